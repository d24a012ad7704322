// Builds the table of moist (pseudo-)adiabats that the aerological diagram
// draws: 39 curves, every 2 hPa from 1050 hPa upwards, each ending at its last
// point warmer than -60 °C or at 100 hPa.
//
// Curve k carries the label -40 + 5k. It is the pseudo-adiabat (saturated
// parcel, condensate falling out at once) through the point where the
// diagram's moisture invariant (as the parcel drawing computes it) equals the
// label, at the curve's label pressure: 918 hPa for curve 0 down to 446 hPa
// for curve 36, the pressures where the diagram writes every fourth label.
// The lapse rate is the usual one (parcelThermodynamics.h), with the
// saturation pressure after Bolton and the latent heat falling with
// temperature, integrated with fourth-order Runge-Kutta in 0.5 hPa steps.
//
// Output, one line per curve, numbers with '.' whatever the locale:
//   <label> <point count> <T at 1050 hPa> <T at 1048 hPa> ...   (°C, 2 decimals)
//
// Usage: moistAdiabatsBuilder <output file>
#include "geoMath/parcelThermodynamics.h"
#include "utilities/numberText.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int curveCount = 39;
constexpr double firstPressure = 1050.0;
constexpr double lastPressure = 100.0;
constexpr double pressureStep = 2.0;
constexpr double coldEnd = -60.0;

// Label pressures of curves 0 and 36; the others lie between, on even hPa.
constexpr double firstLabelPressure = 918.0;
constexpr double lastLabelPressure = 446.0;

double labelPressure(int k) {
    const double p = firstLabelPressure - (firstLabelPressure - lastLabelPressure) * k / (curveCount - 3);
    return 2.0 * std::round(p / 2.0);
}

std::vector<double> curve(int k) {
    const double label = -40.0 + 5.0 * k;
    const double anchorP = labelPressure(k);
    const double anchorT = parcelThermo::temperatureOfInvariant(label, anchorP, -150.0, 40.0, 1e-9);
    std::vector<double> points;
    double t = parcelThermo::followPseudoAdiabat(anchorT, anchorP, firstPressure);
    for (double p = firstPressure; p >= lastPressure - 1e-9; p -= pressureStep) {
        if (p < firstPressure)
            t = parcelThermo::followPseudoAdiabat(t, p + pressureStep, p);
        // Judged as stored, to 0.01 °C.
        if (std::round(t * 100.0) / 100.0 <= coldEnd)
            break;
        points.push_back(t);
    }
    return points;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: moistAdiabatsBuilder <output file>\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "moistAdiabatsBuilder: cannot write " << argv[1] << "\n";
        return 1;
    }
    for (int k = 0; k < curveCount; ++k) {
        const std::vector<double> points = curve(k);
        out << kvUtils::integerText(-40 + 5 * k) << ' ' << kvUtils::integerText(points.size());
        for (double t : points)
            out << ' ' << kvUtils::fixedText(t, 2);
        out << '\n';
    }
    out.close();
    if (!out) {
        std::cerr << "moistAdiabatsBuilder: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
