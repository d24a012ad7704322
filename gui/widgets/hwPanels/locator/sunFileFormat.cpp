#include "gui/widgets/hwPanels/locator/sunFileFormat.h"

#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <algorithm>
#include <cmath>

namespace sunFileFormat {

// UTF-8 (the source is UTF-8): sun azimuth, sun elevation, locator azimuth and elevation, differences.
const char* const header = "T\t\tАзС\tУмС\tАзЛ\tУмЛ\tАзС-Л\tУмС-Л";
const char* const lineEnd = "\r\n";
const char* const invalidValue = "--.--";

namespace {

std::string angle(double value) {
    return kvUtils::fixedText(value, 2);
}

std::string angleOr(const kvBaseTypes::validatableValue<double>& value) {
    return value.valid ? angle(value.value) : std::string(invalidValue);
}

} // namespace

std::string fileName(const std::string& folder, double localTime) {
    return folder + "sun-" + kvUtils::timeFormat("%Y.%m.%d", localTime) + ".txt";
}

std::string line(double localTime, double sunAzimuth, double sunElevation,
                 const kvBaseTypes::validatableValue<double>& locatorAzimuth,
                 const kvBaseTypes::validatableValue<double>& locatorElevation) {
    const double whole = std::floor(localTime);
    // Through whole microseconds, as a clock gives them: a time of day as a
    // double holds its fraction only to about a microsecond.
    const long long micro = std::llround((localTime - whole) * 1e6);
    const int hundredths = std::min(99, static_cast<int>(micro / 10000));
    std::string text = kvUtils::timeFormat("%H:%M:%S", whole) + "." + (hundredths < 10 ? "0" : "") +
                       kvUtils::integerText(hundredths);
    const kvBaseTypes::validatableValue<double> azimuthDifference(sunAzimuth - locatorAzimuth.value,
                                                                  locatorAzimuth.valid);
    const kvBaseTypes::validatableValue<double> elevationDifference(sunElevation - locatorElevation.value,
                                                                    locatorElevation.valid);
    for (const std::string& field : {angle(sunAzimuth), angle(sunElevation), angleOr(locatorAzimuth),
                                     angleOr(locatorElevation), angleOr(azimuthDifference),
                                     angleOr(elevationDifference)})
        text += "\t" + field;
    return text;
}

std::string intervalText(double seconds) {
    std::string text = kvUtils::fixedText(seconds, 3);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

} // namespace sunFileFormat
