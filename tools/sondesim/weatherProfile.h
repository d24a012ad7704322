#pragma once
// The weather the model sonde flies through, by geopotential height: the
// standard atmosphere's temperature, its pressure scaled to the station's
// surface pressure (the same hydrostatic curve, shifted), a moist boundary
// layer drying upwards, and a westerly wind with a jet near the tropopause.
namespace sondeSim {

struct airState_t {
    double temperatureC = 0;
    double pressureHpa = 0;
    double humidityPct = 0;
    double density = 0;     // kg/m3
    double windSpeed = 0;   // m/s
    double windFromDeg = 0; // meteorological: where the wind comes from, clockwise from north
    double windEast = 0;    // m/s the air moves towards the east
    double windNorth = 0;   // m/s the air moves towards the north
};

class weatherProfile {
public:
    // The jet: its core height (geopotential m) and core speed.
    static constexpr double jetHeight = 11000.0;
    static constexpr double jetSpeed = 45.0;

    // Pressure follows the standard curve, scaled so that the station
    // (geopotential height) has surfacePressureHpa; a value <= 0 takes the
    // standard pressure there.
    weatherProfile(double stationGeopotential, double surfacePressureHpa);

    airState_t at(double geopotentialHeight) const;
    double surfacePressureHpa() const { return surfacePressure_; }

private:
    double pressureScale_ = 1.0;
    double surfacePressure_ = 0.0;
};

} // namespace sondeSim
