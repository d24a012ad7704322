#include "hardware/ostra-eth-sb/spectrumTransform.h"

#include <cmath>
#include <utility>

namespace bsOstraEth {

namespace {

constexpr double pi2 = 6.283185307179586;

// The twiddle factors of every stage, one stage after the other (a stage of
// length L takes L/2 from offset L/2 - 1), real and imaginary interleaved, so
// each stage reads its factors in order. Kept per thread for the last N,
// since a channel's spectra keep their length.
struct twiddles_t {
    size_t n = 0;
    std::vector<double> w;
};

const twiddles_t& twiddlesFor(size_t n) {
    thread_local twiddles_t t;
    if (t.n != n) {
        t.n = n;
        t.w.assign(2 * n, 0.0);
        for (size_t len = 2; len <= n; len <<= 1)
            for (size_t k = 0; k < len / 2; ++k) {
                const double angle = -pi2 * double(k) / double(len);
                t.w[2 * (len / 2 - 1 + k)] = std::cos(angle);
                t.w[2 * (len / 2 - 1 + k) + 1] = std::sin(angle);
            }
    }
    return t;
}

} // namespace

bool isSpectrumLength(uint64_t n) {
    return n >= 2 && n <= maxSpectrumSamples && (n & (n - 1)) == 0;
}

void magnitudeSpectrum(const std::vector<double>& samples, std::vector<double>& out) {
    const size_t n = samples.size();
    // Real and imaginary parts interleaved: a butterfly's two values and its
    // factor lie close; plain products, no complex-library calls.
    std::vector<double> z(2 * n, 0.0);
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        z[2 * j] = samples[i];
    }
    z[0] = samples[0];
    const double* w = twiddlesFor(n).w.data();
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        const double* stage = w + 2 * (half - 1);
        for (size_t i = 0; i < n; i += len) {
            double* a = z.data() + 2 * i;
            double* b = a + 2 * half;
            for (size_t k = 0; k < half; ++k) {
                const double wr = stage[2 * k];
                const double wi = stage[2 * k + 1];
                const double br = b[2 * k];
                const double bi = b[2 * k + 1];
                const double vr = br * wr - bi * wi;
                const double vi = br * wi + bi * wr;
                b[2 * k] = a[2 * k] - vr;
                b[2 * k + 1] = a[2 * k + 1] - vi;
                a[2 * k] += vr;
                a[2 * k + 1] += vi;
            }
        }
    }
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = 2.0 * std::hypot(z[2 * i], z[2 * i + 1]) / double(n);
}

} // namespace bsOstraEth
