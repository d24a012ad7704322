#include "tools/sondesim/flightModel.h"

#include "geoMath/geoUtils.h"
#include "tools/sondesim/icaoAtmosphere.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sondeSim {

namespace {
// WGS-84, for the radii that turn a drift in metres into degrees.
constexpr double semiMajor = 6378137.0;
constexpr double eccSq = 0.0066943799901413165;

constexpr double maxStep = 0.25;             // s of one integration step
constexpr double longestFall = 4.0 * 3600.0; // s; a fall that takes longer ends there
constexpr double minTimeStep = 1e-9;
} // namespace

const char* phaseName(flightPhase phase) {
    switch (phase) {
    case flightPhase::ground:
        return "ground";
    case flightPhase::ascent:
        return "ascent";
    case flightPhase::fall:
        return "fall";
    case flightPhase::landed:
        return "landed";
    }
    return "";
}

flightModel::flightModel(const flightParameters_t& parameters, undulationFunction undulation)
    : parameters_(parameters), undulation_(std::move(undulation)),
      weather_(
          geoUtils::geopotential_height(parameters.stationHeight, parameters.stationLat * geoUtils::degToRad),
          parameters.surfacePressureHpa) {
    const double climb = std::max(0.0, parameters_.burstHeight - parameters_.stationHeight);
    burstTime_ = parameters_.groundSeconds + climb / parameters_.ascentRate;
    landingTime_ = std::numeric_limits<double>::infinity();
    landingTime_ = findLanding();
    state_ = {0.0, parameters_.stationLat, parameters_.stationLon, parameters_.stationHeight};
}

flightPhase flightModel::phaseAt(double t) const {
    if (t < parameters_.groundSeconds)
        return flightPhase::ground;
    if (t < burstTime_)
        return flightPhase::ascent;
    if (t < landingTime_)
        return flightPhase::fall;
    return flightPhase::landed;
}

double flightModel::geopotentialOf(double z, double lat) const {
    return geoUtils::geopotential_height(z, lat * geoUtils::degToRad);
}

double flightModel::verticalSpeed(flightPhase phase, const airState_t& air) const {
    switch (phase) {
    case flightPhase::ascent:
        return parameters_.ascentRate;
    case flightPhase::fall:
        // Drag balances weight: the speed grows with 1 / sqrt(density).
        return -parameters_.fallRate * std::sqrt(icao::seaLevelDensity() / air.density);
    default:
        return 0.0;
    }
}

flightModel::rate_t flightModel::rateOf(const state_t& s, flightPhase phase) const {
    rate_t r;
    if (phase == flightPhase::ground || phase == flightPhase::landed)
        return r;
    const airState_t air = weather_.at(geopotentialOf(s.z, s.lat));
    const double sinLat = std::sin(s.lat * geoUtils::degToRad);
    const double w = 1.0 - eccSq * sinLat * sinLat;
    const double northRadius = semiMajor * (1.0 - eccSq) / (w * std::sqrt(w)) + s.z;
    const double eastRadius = (semiMajor / std::sqrt(w) + s.z) * std::cos(s.lat * geoUtils::degToRad);
    r.lat = air.windNorth / northRadius * geoUtils::radToDeg;
    r.lon = air.windEast / eastRadius * geoUtils::radToDeg;
    r.z = verticalSpeed(phase, air);
    return r;
}

void flightModel::step(state_t& s, double dt, flightPhase phase) const {
    // Classic fourth-order Runge-Kutta; the phase stays the same over a step.
    auto at = [&](const rate_t& k, double f) {
        state_t m = s;
        m.t += f * dt;
        m.lat += f * dt * k.lat;
        m.lon += f * dt * k.lon;
        m.z += f * dt * k.z;
        return m;
    };
    const rate_t k1 = rateOf(s, phase);
    const rate_t k2 = rateOf(at(k1, 0.5), phase);
    const rate_t k3 = rateOf(at(k2, 0.5), phase);
    const rate_t k4 = rateOf(at(k3, 1.0), phase);
    s.lat += dt / 6.0 * (k1.lat + 2.0 * k2.lat + 2.0 * k3.lat + k4.lat);
    s.lon += dt / 6.0 * (k1.lon + 2.0 * k2.lon + 2.0 * k3.lon + k4.lon);
    s.z += dt / 6.0 * (k1.z + 2.0 * k2.z + 2.0 * k3.z + k4.z);
    s.t += dt;
}

void flightModel::advance(state_t& s, double t) const {
    const double changes[] = {parameters_.groundSeconds, burstTime_, landingTime_};
    while (t - s.t > minTimeStep) {
        double end = std::min(t, s.t + maxStep);
        for (double c : changes)
            if (c > s.t + minTimeStep && c < end)
                end = c;
        const flightPhase phase = phaseAt(0.5 * (s.t + end));
        step(s, end - s.t, phase);
        s.t = end; // no drift of the clock by rounding
        if (phase == flightPhase::landed || (phase == flightPhase::fall && end == landingTime_))
            s.z = parameters_.stationHeight;
    }
}

double flightModel::findLanding() const {
    // Runs a copy of the flight from the burst until it is back at the
    // station's height; the crossing is placed within the last step.
    state_t s{0.0, parameters_.stationLat, parameters_.stationLon, parameters_.stationHeight};
    advance(s, burstTime_);
    const double last = burstTime_ + longestFall;
    while (s.t < last) {
        const state_t before = s;
        step(s, maxStep, flightPhase::fall);
        if (s.z <= parameters_.stationHeight) {
            const double fraction = (before.z - parameters_.stationHeight) / (before.z - s.z);
            return before.t + fraction * maxStep;
        }
    }
    return last;
}

flightSample_t flightModel::sampleAt(double t) {
    advance(state_, t);
    flightSample_t f;
    f.t = t;
    f.utc = parameters_.startTime + t;
    f.phase = phaseAt(t);
    f.lat = state_.lat;
    f.lon = state_.lon;
    f.heightGeometric = state_.z;
    f.heightGeopotential = geopotentialOf(state_.z, state_.lat);
    f.heightEllipsoid = state_.z + (undulation_ ? undulation_(state_.lat, state_.lon) : 0.0);
    f.air = weather_.at(f.heightGeopotential);
    if (f.phase == flightPhase::ascent || f.phase == flightPhase::fall) {
        f.velocityEast = f.air.windEast;
        f.velocityNorth = f.air.windNorth;
        f.velocityUp = verticalSpeed(f.phase, f.air);
    }
    const kvBaseTypes::Wgs84Coord_t geo{f.lat, f.lon, f.heightEllipsoid};
    geo.toEcef(f.ecef);
    // East-north-up to earth-centred.
    const double sinLat = std::sin(f.lat * geoUtils::degToRad), cosLat = std::cos(f.lat * geoUtils::degToRad);
    const double sinLon = std::sin(f.lon * geoUtils::degToRad), cosLon = std::cos(f.lon * geoUtils::degToRad);
    const double e = f.velocityEast, n = f.velocityNorth, u = f.velocityUp;
    f.ecefVelocity.x = -sinLon * e - sinLat * cosLon * n + cosLat * cosLon * u;
    f.ecefVelocity.y = cosLon * e - sinLat * sinLon * n + cosLat * sinLon * u;
    f.ecefVelocity.z = cosLat * n + sinLat * u;
    return f;
}

} // namespace sondeSim
