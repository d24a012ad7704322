#include "geoMath/parcelThermodynamics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace parcelThermo {

namespace {

// The invariant's latent-heat factor: K per unit of its mixing-ratio term,
// near L / cp; with the vapour pressure in hPa, and the vapour pressure's
// weight in the denominator scaled alike.
constexpr double invariantLatentFactor = 2800.0;
constexpr double invariantVapourWeight = 3.78;
constexpr double epsilon = 0.622;

constexpr double gasConstantDry = 287.04; // J/(kg K)
constexpr double heatCapacityDry = 1005.7;

double latentHeat(double t) { return 2.501e6 - 2370.0 * t; }

} // namespace

double dryAdiabat(double theta, double p) {
    return (theta + kelvin) * std::pow(p / 1000.0, poissonExponent) - kelvin;
}

double potentialTemperature(double t, double p) {
    return (t + kelvin) * std::pow(1000.0 / p, poissonExponent) - kelvin;
}

double invariantVapourPressure(double t) { return 6.11 * std::pow(10.0, 8.25 * t / (t + kelvin)); }

double moistInvariant(double t, double p) {
    const double e = invariantVapourPressure(t);
    const double mixing = epsilon * e / (p - invariantVapourWeight * e);
    return potentialTemperature(t + invariantLatentFactor * mixing, p);
}

double temperatureOfInvariant(double g, double p, double lowest, double highest, double tolerance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The invariant grows with temperature only while the weighted vapour
    // pressure stays below p; search below that pole.
    const double level = std::log10(p / (invariantVapourWeight * 6.11));
    const double pole = level < 8.25 ? kelvin * level / (8.25 - level) : highest;
    double lo = lowest;
    double hi = std::min(highest, pole - 0.01);
    if (!(hi > lo))
        return nan;
    const double gLo = moistInvariant(lo, p);
    const double gHi = moistInvariant(hi, p);
    if (!std::isfinite(gLo) || !std::isfinite(gHi) || g < gLo - tolerance || g > gHi + tolerance)
        return nan;
    // The invariant grows with temperature; 60 halvings reach any useful width.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        const double gm = moistInvariant(mid, p);
        if (!std::isfinite(gm))
            return nan;
        if (std::fabs(gm - g) < tolerance)
            return mid;
        (gm < g ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

double saturationPressure(double t) { return 6.112 * std::exp(17.67 * t / (t + 243.5)); }

double pseudoAdiabaticLapse(double t, double p) {
    const double tk = t + kelvin;
    const double e = saturationPressure(t);
    const double rs = epsilon * e / (p - e);
    const double l = latentHeat(t);
    return (gasConstantDry * tk + l * rs) /
           (p * (heatCapacityDry + l * l * rs * epsilon / (gasConstantDry * tk * tk)));
}

double followPseudoAdiabat(double t, double p, double to, double step) {
    const int steps = static_cast<int>(std::ceil(std::fabs(to - p) / step - 1e-9));
    const double h = steps ? (to - p) / steps : 0.0;
    for (int i = 0; i < steps; ++i) {
        const double k1 = pseudoAdiabaticLapse(t, p);
        const double k2 = pseudoAdiabaticLapse(t + h / 2 * k1, p + h / 2);
        const double k3 = pseudoAdiabaticLapse(t + h / 2 * k2, p + h / 2);
        const double k4 = pseudoAdiabaticLapse(t + h * k3, p + h);
        t += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
        p += h;
    }
    return t;
}

} // namespace parcelThermo
