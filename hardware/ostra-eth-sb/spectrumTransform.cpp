#include "hardware/ostra-eth-sb/spectrumTransform.h"

#include <algorithm>
#include <cmath>

namespace bsOstraEth {

namespace {

constexpr double pi2 = 6.283185307179586;

// A sub-transform of this many complex values (16 KiB, and 16 KiB of its
// factors) runs all its stages while it stays in the first-level cache;
// only the stages above it sweep the whole array.
constexpr size_t cacheBlock = 1024;

// The reordering moves tiles of 8 x 8 complex values: 8 rows of 128 bytes
// read and 8 written, which stay in the cache together even though their
// rows lie a power of two apart.
constexpr int tileBits = 3;
constexpr size_t tile = size_t(1) << tileBits;

uint32_t reversedBits(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((v >> b) & 1u) << (bits - 1 - b);
    return r;
}

// The N real samples are transformed as N/2 complex values (even samples
// real, odd ones imaginary) and the halves split apart afterwards: half the
// work and half the memory of a complex transform of N.
struct workspace_t {
    size_t n = 0;
    // Factors of every complex stage, one stage after the other (a stage of
    // length L takes L/2 from offset L/2 - 1), real and imaginary
    // interleaved, so each stage reads its factors in order.
    std::vector<double> stages;
    // exp(-2 pi i k / N) for k up to N/4, for the split.
    std::vector<double> split;
    std::vector<double> z; // the complex values, interleaved
    // The bit-reversed middle part of an index (see bitReversedCopy).
    std::vector<uint32_t> middleReversed;
    int bits = 0; // log2 of N/2
};

void putFactor(std::vector<double>& to, size_t at, double angle) {
    to[2 * at] = std::cos(angle);
    to[2 * at + 1] = std::sin(angle);
}

// Kept per thread for the last N, since a channel's spectra keep their length.
workspace_t& workspaceFor(size_t n) {
    thread_local workspace_t ws;
    if (ws.n != n) {
        const size_t m = n / 2;
        ws.n = n;
        ws.stages.assign(2 * m, 0.0);
        for (size_t len = 2; len <= m; len <<= 1)
            for (size_t k = 0; k < len / 2; ++k)
                putFactor(ws.stages, len / 2 - 1 + k, -pi2 * double(k) / double(len));
        ws.split.assign(2 * (m / 2 + 1), 0.0);
        for (size_t k = 0; k <= m / 2; ++k)
            putFactor(ws.split, k, -pi2 * double(k) / double(n));
        ws.z.resize(2 * m);
        ws.bits = 0;
        while ((size_t(1) << ws.bits) < m)
            ++ws.bits;
        const int middle = std::max(ws.bits - 2 * tileBits, 0);
        ws.middleReversed.resize(size_t(1) << middle);
        for (uint32_t i = 0; i < ws.middleReversed.size(); ++i)
            ws.middleReversed[i] = reversedBits(i, middle);
    }
    return ws;
}

// z[rev(i)] = c[i] for the m = 2^bits complex values c. One value after the
// other, the writes would land a power of two apart and evict each other
// from the cache; with the index split into high, middle and low bits,
// rev(high, middle, low) = (rev(low), rev(middle), rev(high)), and each
// middle value moves one tile whose reads and writes are whole cache lines.
void bitReversedCopy(const double* c, double* z, const workspace_t& ws) {
    const int bits = ws.bits;
    const size_t m = size_t(1) << bits;
    if (bits < 2 * tileBits) {
        for (size_t i = 0; i < m; ++i) {
            const size_t j = reversedBits(uint32_t(i), bits);
            z[2 * j] = c[2 * i];
            z[2 * j + 1] = c[2 * i + 1];
        }
        return;
    }
    const int highShift = bits - tileBits;
    size_t tileReversed[tile];
    for (size_t i = 0; i < tile; ++i)
        tileReversed[i] = reversedBits(uint32_t(i), tileBits);
    for (size_t middle = 0; middle < ws.middleReversed.size(); ++middle) {
        const size_t from = middle << tileBits;
        const size_t to = size_t(ws.middleReversed[middle]) << tileBits;
        for (size_t high = 0; high < tile; ++high) {
            const double* row = c + 2 * ((high << highShift) | from);
            const size_t column = to | tileReversed[high];
            for (size_t low = 0; low < tile; ++low) {
                double* v = z + 2 * ((tileReversed[low] << highShift) | column);
                v[0] = row[2 * low];
                v[1] = row[2 * low + 1];
            }
        }
    }
}

// The butterflies of one stage of length len over count values.
void stage(double* z, size_t count, size_t len, const double* factors) {
    const size_t half = len / 2;
    for (size_t i = 0; i < count; i += len) {
        double* a = z + 2 * i;
        double* b = a + 2 * half;
        for (size_t k = 0; k < half; ++k) {
            const double wr = factors[2 * k];
            const double wi = factors[2 * k + 1];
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

// In-place complex transform of m values in bit-reversed order.
void complexTransform(double* z, size_t m, const double* factors) {
    if (m < 4) {
        if (m == 2)
            stage(z, 2, 2, factors);
        return;
    }
    // Lengths 2 and 4 together: their factors are 1 and -i, no products.
    for (size_t i = 0; i < m; i += 4) {
        double* v = z + 2 * i;
        const double s0r = v[0] + v[2], s0i = v[1] + v[3];
        const double d0r = v[0] - v[2], d0i = v[1] - v[3];
        const double s1r = v[4] + v[6], s1i = v[5] + v[7];
        const double d1r = v[4] - v[6], d1i = v[5] - v[7];
        v[0] = s0r + s1r;
        v[1] = s0i + s1i;
        v[4] = s0r - s1r;
        v[5] = s0i - s1i;
        // -i times (d1r + i d1i) is d1i - i d1r.
        v[2] = d0r + d1i;
        v[3] = d0i - d1r;
        v[6] = d0r - d1i;
        v[7] = d0i + d1r;
    }
    const size_t block = std::min(m, cacheBlock);
    for (size_t at = 0; at < m; at += block)
        for (size_t len = 8; len <= block; len <<= 1)
            stage(z + 2 * at, block, len, factors + 2 * (len / 2 - 1));
    for (size_t len = 2 * block; len <= m; len <<= 1)
        stage(z, m, len, factors + 2 * (len / 2 - 1));
}

} // namespace

bool isSpectrumLength(uint64_t n) {
    return n >= 2 && n <= maxSpectrumSamples && (n & (n - 1)) == 0;
}

void magnitudeSpectrum(const std::vector<double>& samples, std::vector<double>& out) {
    const size_t n = samples.size();
    const size_t m = n / 2;
    workspace_t& ws = workspaceFor(n);
    double* z = ws.z.data();
    // Pairs of samples in bit-reversed order of their index.
    bitReversedCopy(samples.data(), z, ws);
    complexTransform(z, m, ws.stages.data());

    // Bins k and m - k from the complex values C(k) and C(m - k): with
    // E = (C(k) + C*(m-k)) / 2, O = (C(k) - C*(m-k)) / 2i and P = W^k O,
    // X(k) = E + P and |X(m - k)| = |E - P|. Bins above m mirror those below.
    out.resize(n);
    const double scale = 2.0 / double(n);
    out[0] = scale * std::abs(z[0] + z[1]);
    out[m] = scale * std::abs(z[0] - z[1]);
    const double* w = ws.split.data();
    for (size_t k = 1; k <= m / 2; ++k) {
        const double ar = z[2 * k], ai = z[2 * k + 1];
        const double br = z[2 * (m - k)], bi = -z[2 * (m - k) + 1];
        const double er = (ar + br) / 2, ei = (ai + bi) / 2;
        // (a - b) / 2i is (Im, -Re) of (a - b) / 2.
        const double or_ = (ai - bi) / 2, oi = -(ar - br) / 2;
        const double pr = or_ * w[2 * k] - oi * w[2 * k + 1];
        const double pi = or_ * w[2 * k + 1] + oi * w[2 * k];
        out[k] = scale * std::sqrt((er + pr) * (er + pr) + (ei + pi) * (ei + pi));
        out[m - k] = scale * std::sqrt((er - pr) * (er - pr) + (ei - pi) * (ei - pi));
    }
    for (size_t k = 1; k < m; ++k)
        out[n - k] = out[k];
}

} // namespace bsOstraEth
