#include "tools/sondesim/weatherProfile.h"

#include "geoMath/geoUtils.h"
#include "tools/sondesim/icaoAtmosphere.h"

#include <algorithm>
#include <cmath>

namespace sondeSim {

namespace {

constexpr double calmSpeed = 5.0;       // m/s away from the jet
constexpr double jetHalfDepth = 3500.0; // m, where the jet's excess falls to 1/e
constexpr double surfaceWindFrom = 240.0;
constexpr double jetWindFrom = 270.0;
constexpr double topWindFrom = 280.0;
constexpr double topHeight = 30000.0;

// Gas constants of dry air over water vapour.
constexpr double molarRatio = 0.621980;

// The pressure column: 10 m steps (ln p is linear between them to 1e-7) from
// 1 km below the station or sea level up to the top of the standard's layers.
constexpr double gridStep = 10.0;
constexpr double gridBelow = 1000.0;
constexpr double gridTop = 80000.0;

double humidityAt(double h) {
    // Moist near the ground with a damp layer at 1.5 km, drying aloft.
    const double cloud = (h - 1500.0) / 600.0;
    const double rh = 10.0 + 65.0 * std::exp(-h / 6000.0) + 20.0 * std::exp(-cloud * cloud);
    return std::clamp(rh, 1.0, 100.0);
}

double windFromAt(double h) {
    // Veering from south-west at the ground to west at the jet and a little beyond aloft.
    const double low = std::clamp(h / weatherProfile::jetHeight, 0.0, 1.0);
    const double high =
        std::clamp((h - weatherProfile::jetHeight) / (topHeight - weatherProfile::jetHeight), 0.0, 1.0);
    return surfaceWindFrom + (jetWindFrom - surfaceWindFrom) * low + (topWindFrom - jetWindFrom) * high;
}

double virtualTemperatureAt(double h, double pressureHpa) {
    const double t = icao::temperatureK(h);
    const double vapour = humidityAt(h) / 100.0 * weatherProfile::saturationVapourHpa(t - icao::kelvinOffset);
    return weatherProfile::virtualTemperatureK(t, vapour, pressureHpa);
}

// d ln p / dh of the hydrostatic balance.
double logPressureSlope(double h, double logPressure) {
    return -icao::standardGravity / (icao::gasConstantAir * virtualTemperatureAt(h, std::exp(logPressure)));
}

// One fourth-order Runge-Kutta step of ln p from h by dh (either sign).
double stepLogPressure(double h, double y, double dh) {
    const double k1 = logPressureSlope(h, y);
    const double k2 = logPressureSlope(h + dh / 2, y + dh / 2 * k1);
    const double k3 = logPressureSlope(h + dh / 2, y + dh / 2 * k2);
    const double k4 = logPressureSlope(h + dh, y + dh * k3);
    return y + dh / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
}
} // namespace

double weatherProfile::saturationVapourHpa(double tC) {
    return 6.112 * std::exp(17.62 * tC / (243.12 + tC));
}

double weatherProfile::virtualTemperatureK(double tK, double vapourHpa, double pressureHpa) {
    return tK / (1.0 - vapourHpa / pressureHpa * (1.0 - molarRatio));
}

weatherProfile::weatherProfile(double stationGeopotential, double surfacePressureHpa) {
    surfacePressure_ = surfacePressureHpa > 0.0 ? surfacePressureHpa : icao::pressureHpa(stationGeopotential);
    // Grid points fall on the station's height, so the station has its
    // pressure exactly.
    const long below = static_cast<long>(
        std::ceil((stationGeopotential - std::min(stationGeopotential, 0.0) + gridBelow) / gridStep));
    const long above = static_cast<long>(std::ceil(std::max(gridTop - stationGeopotential, 0.0) / gridStep));
    gridBase_ = stationGeopotential - below * gridStep;
    logPressure_.assign(static_cast<size_t>(below + above + 1), 0.0);
    logPressure_[below] = std::log(surfacePressure_);
    for (long i = below; i < below + above; ++i)
        logPressure_[i + 1] = stepLogPressure(gridBase_ + i * gridStep, logPressure_[i], gridStep);
    for (long i = below; i > 0; --i)
        logPressure_[i - 1] = stepLogPressure(gridBase_ + i * gridStep, logPressure_[i], -gridStep);
}

double weatherProfile::pressureAt(double h) const {
    const double top = gridBase_ + static_cast<double>(logPressure_.size() - 1) * gridStep;
    // Beyond the column the air is dry: the standard curve from its edge.
    if (h < gridBase_)
        return std::exp(logPressure_.front()) * icao::pressureHpa(h) / icao::pressureHpa(gridBase_);
    if (h >= top)
        return std::exp(logPressure_.back()) * icao::pressureHpa(h) / icao::pressureHpa(top);
    const double x = (h - gridBase_) / gridStep;
    const size_t i = std::min(static_cast<size_t>(x), logPressure_.size() - 2);
    const double f = x - static_cast<double>(i);
    return std::exp(logPressure_[i] + f * (logPressure_[i + 1] - logPressure_[i]));
}

airState_t weatherProfile::at(double geopotentialHeight) const {
    airState_t a;
    const double h = geopotentialHeight;
    const double temperatureK = icao::temperatureK(h);
    a.temperatureC = temperatureK - icao::kelvinOffset;
    a.pressureHpa = pressureAt(h);
    a.humidityPct = humidityAt(h);
    a.density = a.pressureHpa * 100.0 / (icao::gasConstantAir * virtualTemperatureAt(h, a.pressureHpa));
    const double jet = (h - jetHeight) / jetHalfDepth;
    a.windSpeed = calmSpeed + (jetSpeed - calmSpeed) * std::exp(-jet * jet);
    a.windFromDeg = windFromAt(h);
    a.windEast = -a.windSpeed * std::sin(a.windFromDeg * geoUtils::degToRad);
    a.windNorth = -a.windSpeed * std::cos(a.windFromDeg * geoUtils::degToRad);
    return a;
}

} // namespace sondeSim
