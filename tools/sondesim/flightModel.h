#pragma once
// The model flight: a sonde waits on the ground at the station, rises at a
// constant rate to its burst height, drifting with the wind, and falls back on
// its parachute, faster where the air is thin, until it reaches the station's
// height again. Heights: geometric above sea level (the geoid), the
// geopotential height of the session's own formula, and the height above the
// WGS-84 ellipsoid that the positions carry (geometric plus the geoid
// undulation where one is given).
#include "tools/sondesim/weatherProfile.h"
#include "utilities/telemetryRecord.h"

#include <functional>

namespace sondeSim {

struct flightParameters_t {
    double stationLat = 51.5;      // degrees
    double stationLon = 10.5;      // degrees
    double stationHeight = 120.0;  // m above sea level
    double surfacePressureHpa = 0; // <= 0: the standard pressure at the station
    double startTime = 1718449200; // UTC seconds since 1970 of the first sample: 2024-06-15 11:00:00
    double groundSeconds = 120.0;  // from the start to the launch
    double ascentRate = 5.0;       // m/s
    double burstHeight = 30000.0;  // m above sea level
    double fallRate = 6.0;         // m/s of the parachute in sea-level air
};

enum class flightPhase { ground, ascent, fall, landed };
const char* phaseName(flightPhase phase);

struct flightSample_t {
    double t = 0;   // seconds since the start
    double utc = 0; // seconds since 1970
    flightPhase phase = flightPhase::ground;
    double lat = 0;                // degrees
    double lon = 0;                // degrees
    double heightGeometric = 0;    // m above sea level
    double heightEllipsoid = 0;    // m above the WGS-84 ellipsoid
    double heightGeopotential = 0; // m
    double velocityEast = 0;       // m/s
    double velocityNorth = 0;      // m/s
    double velocityUp = 0;         // m/s
    kvBaseTypes::EcefVector_t ecef;
    kvBaseTypes::EcefVector_t ecefVelocity;
    airState_t air;
};

class flightModel {
public:
    // Geoid undulation (m above the ellipsoid) at latitude and longitude in degrees.
    using undulationFunction = std::function<double(double lat, double lon)>;

    explicit flightModel(const flightParameters_t& parameters, undulationFunction undulation = {});

    const flightParameters_t& parameters() const { return parameters_; }
    const weatherProfile& weather() const { return weather_; }
    double launchTime() const { return parameters_.groundSeconds; }
    double burstTime() const { return burstTime_; }
    double landingTime() const { return landingTime_; }

    // The flight at t seconds after the start. The drift is integrated
    // forward: t must not be less than at the previous call.
    flightSample_t sampleAt(double t);

private:
    struct state_t {
        double t = 0;
        double lat = 0; // degrees
        double lon = 0; // degrees
        double z = 0;   // geometric m above sea level
    };
    struct rate_t {
        double lat = 0, lon = 0, z = 0;
    };

    flightPhase phaseAt(double t) const;
    double verticalSpeed(flightPhase phase, const airState_t& air) const;
    double geopotentialOf(double z, double lat) const;
    rate_t rateOf(const state_t& s, flightPhase phase) const;
    void step(state_t& s, double dt, flightPhase phase) const;
    // Integrates s forward to t, cutting the steps at the phase changes.
    void advance(state_t& s, double t) const;
    double findLanding() const;

    flightParameters_t parameters_;
    undulationFunction undulation_;
    weatherProfile weather_;
    double burstTime_ = 0;
    double landingTime_ = 0;
    state_t state_;
};

} // namespace sondeSim
