#include "hardware/ostra-eth-sb/spectrumTransform.h"

#include <cmath>
#include <complex>
#include <utility>

namespace bsOstraEth {

namespace {

constexpr double pi2 = 6.283185307179586;

} // namespace

bool isSpectrumLength(uint64_t n) {
    return n >= 2 && n <= maxSpectrumSamples && (n & (n - 1)) == 0;
}

void magnitudeSpectrum(const std::vector<double>& samples, std::vector<double>& out) {
    const size_t n = samples.size();
    std::vector<std::complex<double>> x(samples.begin(), samples.end());
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -pi2 / double(len);
        const size_t half = len / 2;
        // Twiddles from a table per stage keep the rounding of a long product chain out.
        std::vector<std::complex<double>> w(half);
        for (size_t k = 0; k < half; ++k)
            w[k] = std::polar(1.0, angle * double(k));
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> u = x[i + k];
                const std::complex<double> v = x[i + k + half] * w[k];
                x[i + k] = u + v;
                x[i + k + half] = u - v;
            }
    }
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = 2.0 * std::abs(x[i]) / double(n);
}

} // namespace bsOstraEth
