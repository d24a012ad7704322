#include "locatorControlProtocol/lcp/proto/transValue.h"

#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <type_traits>

namespace lcp {

namespace {

// "%f", then trailing zeros and a bare separator dropped; infinities and NaN
// have no separator and give "".
std::string trimmedFixed(double value) {
    const std::string text = kvUtils::fixedText(value, 6);
    if (text.find('.', 1) == std::string::npos)
        return {};
    return kvUtils::trimTrailingZeros(text);
}

} // namespace

transValue::transValue(uint32_t type, uint8_t size) : type(type), size(size) {
    if (valueType::fixedSize(type) && size > 0)
        bytes.assign(size, 0);
}

bool transValue::wellFormed() const {
    return !valueType::fixedSize(type) || bytes.size() == size;
}

std::string transValue::toText() const {
    if (type == valueType::text)
        return std::string(bytes.begin(), bytes.end());
    std::string text;
    withNumber([&text](auto number) {
        if constexpr (std::is_floating_point_v<decltype(number)>)
            text = trimmedFixed(number);
        else
            text = kvUtils::integerText(number);
    });
    return text;
}

} // namespace lcp
