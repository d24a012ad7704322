#include "gui/guiUtils/calcGridStep.h"

#include <algorithm>
#include <cmath>

namespace {

int decimalsOf(double value) {
    const double fraction = value - std::floor(value);
    if (fraction <= 0.0)
        return 0;
    return std::max(0, static_cast<int>(std::ceil(-std::log10(fraction))));
}

} // namespace

double calcGridStep(double minSpacing, const std::vector<double>& mantissas, const std::vector<double>& exponents,
                    int* decimals) {
    if (decimals)
        *decimals = 0;
    double step = std::ceil(minSpacing / 10.0) * 100.0;
    for (double exponent : exponents) {
        const double scale = std::pow(10.0, exponent);
        for (double mantissa : mantissas) {
            const double candidate = mantissa * scale;
            if (candidate > minSpacing && candidate < step) {
                step = candidate;
                if (decimals)
                    *decimals = decimalsOf(candidate);
            }
        }
    }
    return step;
}
