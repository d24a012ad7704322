#include "formats/fm35/fm35Groups.h"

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
        code = kvUtils::roundCoded(50.0 + x);
    return digits(code, 2);
}

std::string windCode(double direction, double speed) {
    // Each figure rounded once from the full value: a direction first taken
    // to tenths would move 272.46 degrees over to 275.
    if (direction < 0)
        direction += 360;
    else if (direction > 360)
        direction -= 360;
    const long long ff = std::llround(speed);
    long long ddd = ff == 0 ? 0 : std::llround(direction / 5.0) * 5;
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
    const long long hhh = pressure >= 700 ? std::llround(h) % 1000 : std::llround(h / 10.0) % 1000;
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
    // Rounded to tenths once; every group then reads the same rounded position.
    const long long latTenths = std::llround(10.0 * std::fabs(latitude));
    const long long lonTenths = std::llround(10.0 * std::fabs(longitude));
    const double lat = std::copysign(static_cast<double>(latTenths) / 10.0, latitude);
    const double lon = std::copysign(static_cast<double>(lonTenths) / 10.0, longitude);
    positionGroups_t g;
    g.latitude = "99" + digits(latTenths, 3);
    const char quadrant = lat > 0 ? (lon > 0 ? '1' : '7') : (lon > 0 ? '3' : '5');
    g.longitude = digits(lonTenths, 4);
    g.longitude.insert(g.longitude.begin(), quadrant);
    g.square = digits(marsdenSquare(lat, lon), 3) + kvUtils::integerText(latTenths / 10 % 10) +
               kvUtils::integerText(lonTenths / 10 % 10);
    return g;
}

} // namespace formats::fm35
