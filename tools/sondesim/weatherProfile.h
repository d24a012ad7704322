#pragma once
// The weather the model sonde flies through, by geopotential height: the
// standard atmosphere's temperature, a moist boundary layer drying upwards,
// a westerly wind with a jet near the tropopause, and the pressure in
// hydrostatic balance with the virtual temperature of that humid air, from
// the station's surface pressure up and down. A receiving station integrates
// the same balance from its heights, so the model's pressures must follow it
// too, or every pressure surface lands metres off in the moist layers.
#include <vector>

namespace sondeSim {

struct airState_t {
    double temperatureC = 0;
    double pressureHpa = 0;
    double humidityPct = 0;
    double density = 0;     // kg/m3 of the humid air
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

    // The station (geopotential height) has surfacePressureHpa; a value <= 0
    // takes the standard pressure there.
    weatherProfile(double stationGeopotential, double surfacePressureHpa);

    airState_t at(double geopotentialHeight) const;
    double surfacePressureHpa() const { return surfacePressure_; }

    // Water vapour's saturation pressure over water (hPa) at tC degrees C.
    static double saturationVapourHpa(double tC);
    // The virtual temperature (K) of air at tK with vapour pressure e in total pressure p.
    static double virtualTemperatureK(double tK, double vapourHpa, double pressureHpa);

private:
    double pressureAt(double h) const;

    double surfacePressure_ = 0.0;
    // ln(hPa) at gridBase_ + i * gridStep, integrated once from the station.
    double gridBase_ = 0.0;
    std::vector<double> logPressure_;
};

} // namespace sondeSim
