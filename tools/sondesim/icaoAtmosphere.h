#pragma once
// The ICAO standard atmosphere (ISO 2533) by geopotential height: the layers
// up to 80 km with their lapse rates, from 1013.25 hPa and 15 degrees C at
// sea level. Below sea level the first layer goes on.
namespace sondeSim::icao {

constexpr double seaLevelPressureHpa = 1013.25;
constexpr double seaLevelTemperatureK = 288.15;
constexpr double gasConstantAir = 287.05287; // J/(kg K)
constexpr double standardGravity = 9.80665;  // m/s2
constexpr double kelvinOffset = 273.15;

double temperatureK(double geopotentialHeight);
double pressureHpa(double geopotentialHeight);
// kg/m3, from the pressure and temperature above.
double density(double geopotentialHeight);
double seaLevelDensity();

} // namespace sondeSim::icao
