#pragma once
// The thermodynamics of a lifted air parcel as the aerological diagram draws
// it: the dry adiabat (Poisson's equation with the diagram's exponent), the
// moisture invariant of a saturated parcel that the diagram follows above the
// condensation level, and the pseudo-adiabatic lapse rate from which the
// diagram's stored moist adiabats are built. Temperatures in °C, pressures in
// hPa.

namespace parcelThermo {

inline constexpr double kelvin = 273.15;
// The diagram's exponent R/cp of the dry adiabats and the pressure axis.
inline constexpr double poissonExponent = 0.286;

// Temperature at p of the dry adiabat of potential temperature theta (°C).
double dryAdiabat(double theta, double p);
// Potential temperature (°C) of (t, p).
double potentialTemperature(double t, double p);

// Saturation vapour pressure over water of the invariant, hPa (Magnus form).
double invariantVapourPressure(double t);
// The moisture invariant of a saturated parcel at (t, p), °C: its temperature
// raised by the latent heat of its saturation mixing ratio, brought dry-
// adiabatically to 1000 hPa. Not a number when the vapour pressure swamps p.
double moistInvariant(double t, double p);
// The temperature at p whose invariant is g, by bisection on [lowest, highest]
// to within tolerance of the invariant; NaN when the invariant is not a
// number there or g lies outside.
double temperatureOfInvariant(double g, double p, double lowest, double highest, double tolerance);

// Saturation vapour pressure over water after Bolton, hPa.
double saturationPressure(double t);
// The pseudo-adiabatic lapse rate dT/dp of a saturated parcel, °C per hPa.
double pseudoAdiabaticLapse(double t, double p);
// Follows the pseudo-adiabat through (t, p) to pressure `to` (fourth-order
// Runge-Kutta, steps of at most `step` hPa).
double followPseudoAdiabat(double t, double p, double to, double step = 0.5);

} // namespace parcelThermo
