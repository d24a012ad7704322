#include "locatorControlProtocol/lcp/proto/transValue.h"

#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <cstring>

namespace lcp {

namespace {

template <class T> T readAs(const std::vector<uint8_t>& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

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
    if (!wellFormed())
        return {};
    switch (type) {
    case valueType::flag:
        return size == 1 ? kvUtils::integerText(bytes[0]) : "0";
    case valueType::signedInteger:
        switch (size) {
        case 1:
            return kvUtils::integerText(readAs<int8_t>(bytes));
        case 2:
            return kvUtils::integerText(readAs<int16_t>(bytes));
        case 4:
            return kvUtils::integerText(readAs<int32_t>(bytes));
        case 8:
            return kvUtils::integerText(readAs<int64_t>(bytes));
        default:
            return {};
        }
    case valueType::listChoice:
        switch (size) {
        case 1:
            return kvUtils::integerText(readAs<uint8_t>(bytes));
        case 2:
            return kvUtils::integerText(readAs<uint16_t>(bytes));
        default:
            return {};
        }
    case valueType::floatingPoint:
        switch (size) {
        case 4:
            return trimmedFixed(readAs<float>(bytes));
        case 8:
            return trimmedFixed(readAs<double>(bytes));
        default:
            return {};
        }
    case valueType::text:
        return std::string(bytes.begin(), bytes.end());
    default:
        return {};
    }
}

} // namespace lcp
