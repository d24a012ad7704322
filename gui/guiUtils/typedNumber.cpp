#include "gui/guiUtils/typedNumber.h"

#include "utilities/numberText.h"

#include <cmath>
#include <string>

namespace typedNumber {

std::optional<double> read(const QString& text) {
    const std::string trimmed = text.trimmed().toStdString();
    size_t used = 0;
    const auto value = kvUtils::parseDouble(trimmed, &used);
    if (!value || trimmed.empty() || used != trimmed.size() || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace typedNumber
