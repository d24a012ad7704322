#include "formats/stationTableText.h"

#include "utilities/degMinSecText.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <cmath>
#include <cstdint>

namespace formats::tableText {

std::string fixed(double value, int decimals) {
    return kvUtils::fixedText(value, decimals);
}

std::string fixedOr(const kvBaseTypes::validatableValue<double>& value, int decimals, const std::string& missing) {
    return value.valid ? fixed(value.value, decimals) : missing;
}

void appendPaddedLeft(std::string& line, const std::string& text, int width) {
    const auto n = static_cast<int>(kvUtils::utf8Length(text));
    if (width > n)
        line.append(static_cast<size_t>(width - n), ' ');
    line += text;
}

void appendPaddedRight(std::string& line, const std::string& text, int width) {
    const auto n = static_cast<int>(kvUtils::utf8Length(text));
    line += text;
    if (width > n)
        line.append(static_cast<size_t>(width - n), ' ');
}

std::string centerText(const std::string& text, size_t width) {
    const size_t n = kvUtils::utf8Length(text);
    if (n >= width)
        return text;
    const size_t d = width - n;
    return std::string(d / 2, ' ') + text + std::string(d - d / 2, ' ');
}

std::string positionText(double value, const std::string& negativeName, const std::string& positiveName) {
    return kvUtils::degMinSecText(value, negativeName, positiveName);
}

} // namespace formats::tableText
