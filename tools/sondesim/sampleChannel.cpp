#include "tools/sondesim/sampleChannel.h"

#include <algorithm>
#include <cmath>

namespace sondeSim {

namespace {
constexpr uint64_t noiseStream = 1;
constexpr double sampleLimit = 127.0;
} // namespace

sampleChannel::sampleChannel(double amplitude, double noiseSigma, uint64_t seed)
    : amplitude_(amplitude), noiseSigma_(noiseSigma), noise_(seed, noiseStream) {}

void sampleChannel::render(const int8_t* levels, int8_t* samples, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        double v = amplitude_ * levels[i];
        if (noiseSigma_ > 0.0)
            v += noiseSigma_ * noise_.gaussian();
        samples[i] = static_cast<int8_t>(std::nearbyint(std::clamp(v, -sampleLimit, sampleLimit)));
    }
}

} // namespace sondeSim
