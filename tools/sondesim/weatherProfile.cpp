#include "tools/sondesim/weatherProfile.h"

#include "tools/sondesim/icaoAtmosphere.h"

#include <algorithm>
#include <cmath>

namespace sondeSim {

namespace {
constexpr double degToRad = 0.017453292519943295;

constexpr double calmSpeed = 5.0;       // m/s away from the jet
constexpr double jetHalfDepth = 3500.0; // m, where the jet's excess falls to 1/e
constexpr double surfaceWindFrom = 240.0;
constexpr double jetWindFrom = 270.0;
constexpr double topWindFrom = 280.0;
constexpr double topHeight = 30000.0;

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
} // namespace

weatherProfile::weatherProfile(double stationGeopotential, double surfacePressureHpa) {
    const double standard = icao::pressureHpa(stationGeopotential);
    surfacePressure_ = surfacePressureHpa > 0.0 ? surfacePressureHpa : standard;
    pressureScale_ = surfacePressure_ / standard;
}

airState_t weatherProfile::at(double geopotentialHeight) const {
    airState_t a;
    const double h = geopotentialHeight;
    const double temperatureK = icao::temperatureK(h);
    a.temperatureC = temperatureK - icao::kelvinOffset;
    a.pressureHpa = icao::pressureHpa(h) * pressureScale_;
    a.density = a.pressureHpa * 100.0 / (icao::gasConstantAir * temperatureK);
    a.humidityPct = humidityAt(h);
    const double jet = (h - jetHeight) / jetHalfDepth;
    a.windSpeed = calmSpeed + (jetSpeed - calmSpeed) * std::exp(-jet * jet);
    a.windFromDeg = windFromAt(h);
    a.windEast = -a.windSpeed * std::sin(a.windFromDeg * degToRad);
    a.windNorth = -a.windSpeed * std::cos(a.windFromDeg * degToRad);
    return a;
}

} // namespace sondeSim
