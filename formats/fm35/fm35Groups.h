#pragma once
// The characters of FM 35 TEMP groups for one value or one level, as pure
// functions: the message writer adds the descriptions and the group breaks.
// Values the code form has no room for give solidi.
#include <string>

namespace formats::fm35 {

// TTT in tenths of a degree, the tenths digit even above and odd below zero;
// "///" for -100 °C and below (and 100 °C and above).
std::string temperatureCode(double t);
// DD: tenths up to 5 °C, then 50 + whole degrees from 56; "//" from 49.5 °C.
std::string dewPointDepressionCode(double depression);
// dddff: direction to 5 degrees (360 for north, 000 only for calm), speed in
// whole m/s with the hundreds carried into the direction's last digit.
std::string windCode(double direction, double speed);
// hhh of a standard surface: metres from 700 hPa down, decametres above;
// a height below sea level as 500 plus its depth.
std::string isobarHeightCode(double pressure, double height);
// Id: the last standard surface of a part with data (part AA or part CC).
std::string isobarIndicator(double pressure, bool partA);
// The Marsden square of a position (degrees, north and east positive).
int marsdenSquare(double latitude, double longitude);

// The position groups 99LaLaLa QcLoLoLoLo MMMULaULo.
struct positionGroups_t {
    std::string latitude;
    std::string longitude;
    std::string square;
};
positionGroups_t positionGroups(double latitude, double longitude);

// A whole number as decimal digits padded with '0' on the left, never cut.
std::string digits(long long value, size_t width);

} // namespace formats::fm35
