#include "tools/sondesim/randomSource.h"

namespace sondeSim {

namespace {
uint64_t splitMix(uint64_t& x) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Four 16-bit uniforms summed have mean 4 * 32767.5 and variance
// 4 * (65536^2 - 1) / 12; the scale turns that into unit variance.
constexpr double irwinHallMean = 4.0 * 32767.5;
constexpr double irwinHallScale = 1.0 / 37837.227237206; // 1 / sqrt(4 * (65536^2 - 1) / 12)
} // namespace

randomSource::randomSource(uint64_t seed, uint64_t stream) {
    uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ull);
    for (auto& s : state_)
        s = splitMix(x);
}

uint64_t randomSource::next() {
    // xoshiro256**
    const uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

double randomSource::uniform() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

bool randomSource::chance(double p) {
    if (p <= 0.0)
        return false;
    if (p >= 1.0)
        return true;
    return uniform() < p;
}

double randomSource::gaussian() {
    const uint64_t r = next();
    const uint64_t sum = (r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48);
    return (static_cast<double>(sum) - irwinHallMean) * irwinHallScale;
}

} // namespace sondeSim
