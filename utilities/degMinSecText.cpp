#include "utilities/degMinSecText.h"

#include "utilities/numberText.h"

#include <cmath>
#include <cstdint>

namespace kvUtils {

std::string degMinSecText(double value, const std::string& negativeName, const std::string& positiveName) {
    const std::string& name = value < 0 ? negativeName : positiveName;
    if (value < 0)
        value = -value;
    // Truncated as the decimal degrees read, not their binary neighbour: 64.8
    // is 64.79999... in a double and would lose its whole second. The
    // allowance lies far below the resolution of any stored position.
    constexpr double binaryAllowance = 1e-6; // seconds
    const auto total = static_cast<int64_t>(std::floor(value * 3600.0 + binaryAllowance));
    const int64_t degrees = total / 3600;
    const int64_t minutes = total % 3600 / 60;
    const int64_t seconds = total % 60;
    return name + " " + integerText(degrees) + "'" + integerText(minutes) + "\"" + integerText(seconds);
}

} // namespace kvUtils
