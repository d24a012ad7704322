#pragma once
// The text of the locator service window's sun file: its name, header and
// lines, and the interval as the window shows it. Numbers are written
// locale-free; the caller owns the stream and the clock.
#include "utilities/validatableValue.h"

#include <string>

namespace sunFileFormat {

// Written into a file that is still empty. The double tab after "T" lines the
// columns up in a text view with 8-column tab stops (the time column is wider).
extern const char* const header;
extern const char* const lineEnd;
extern const char* const invalidValue;

// folder + "sun-" + the date of localTime as "%Y.%m.%d" + ".txt"; the folder is
// used exactly as given, so it must end with a separator to name a folder.
std::string fileName(const std::string& folder, double localTime);

// One line without its end: the time of day of localTime (with hundredths of
// its second, two digits), the sun azimuth and elevation, the locator's
// azimuth and elevation and the sun-minus-locator differences, tab separated,
// two decimals; an invalid locator angle gives "--.--" for itself and its
// difference. Differences are plain subtractions, not folded into +-180.
std::string line(double localTime, double sunAzimuth, double sunElevation,
                 const kvBaseTypes::validatableValue<double>& locatorAzimuth,
                 const kvBaseTypes::validatableValue<double>& locatorElevation);

// Three decimals with trailing zeros (and a bare point) removed: 1, 0.25, 1.125.
std::string intervalText(double seconds);

} // namespace sunFileFormat
