#include "formats/fm35/fm35Groups.h"

#include "formats/telegramTextWriter.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"
#include "utilities/stringUtils.h"

#include <cmath>

namespace formats::fm35 {

std::string digits(long long value, size_t width) {
    return kvUtils::padLeft(kvUtils::integerText(value), width, '0');
}

std::string temperatureCode(double t) {
    long long a;
    if (t < 0) {
        a = std::llround(-10.0 * t);
        if (a % 2 == 0)
            ++a;
    } else {
        a = std::llround(10.0 * t);
        if (a % 2 != 0)
            --a;
    }
    return a > 999 ? "///" : digits(a, 3);
}

std::string dewPointDepressionCode(double depression) {
    const double x = std::fabs(depression);
    if (x >= 49.5)
        return "//";
    long long code;
    if (x <= 5.0)
        code = std::llround(10.0 * x);
    else if (x < 5.5)
        code = 50;
    else if (x < 6.0)
        code = 56;
    else
        code = kvUtils::roundHalfEven(50.0 + x);
    return digits(code, 2);
}

std::string windCode(double direction, double speed) {
    roundWind(speed, direction, 0, 1);
    long long ddd = std::llround(direction / 5.0) * 5;
    const long long ff = std::llround(speed);
    if (ddd == 0 && ff > 0)
        ddd = 360;
    std::string d = digits(ddd, 3);
    const std::string f = digits(ff, 2);
    if (f.size() == 2)
        return d + f;
    // 100 m/s and more: the hundreds go into the units of the direction.
    d.back() = static_cast<char>('0' + (d.back() - '0' + f[0] - '0') % 10);
    return d + f.substr(1, 2);
}

std::string isobarHeightCode(double pressure, double height) {
    double h = height;
    if (h < 0)
        h = std::fabs(h) + 500;
    const long long hhh = pressure >= 700 ? static_cast<long long>(h) % 1000 : std::llround(h / 10.0) % 1000;
    return digits(hhh, 3);
}

std::string isobarIndicator(double pressure, bool partA) {
    if (!partA)
        return kvUtils::integerText(static_cast<long long>(std::floor(pressure / 10.0)));
    auto near = [pressure](double p) { return std::fabs(pressure - p) <= 1.0; };
    if (near(100) || near(150))
        return "1";
    if (near(200) || near(250))
        return "2";
    if (pressure >= 299.9 && pressure <= 1000.1)
        return kvUtils::integerText(static_cast<long long>(std::floor(pressure / 100.0)) % 10);
    return "/";
}

int marsdenSquare(double latitude, double longitude) {
    const int lat = static_cast<int>(std::floor(std::fabs(latitude)));
    const int lon = static_cast<int>(std::floor(std::fabs(longitude)));
    if (latitude >= 0)
        return longitude <= 0 ? (lat / 10) * 36 + lon / 10 + 1 : (lat / 10) * 36 + 36 - lon / 10;
    return longitude <= 0 ? (lat / 10) * 36 + 300 + lon / 10 : (lat / 10) * 36 + 335 - lon / 10;
}

positionGroups_t positionGroups(double latitude, double longitude) {
    positionGroups_t g;
    g.latitude = "99" + digits(static_cast<long long>(std::floor(10.0 * std::fabs(latitude))), 3);
    const char quadrant = latitude > 0 ? (longitude > 0 ? '1' : '7') : (longitude > 0 ? '3' : '5');
    g.longitude = digits(static_cast<long long>(std::floor(10.0 * std::fabs(longitude))), 4);
    g.longitude.insert(g.longitude.begin(), quadrant);
    g.square = digits(marsdenSquare(latitude, longitude), 3) +
               kvUtils::integerText(static_cast<long long>(std::floor(std::fabs(latitude))) % 10) +
               kvUtils::integerText(static_cast<long long>(std::floor(std::fabs(longitude))) % 10);
    return g;
}

} // namespace formats::fm35
