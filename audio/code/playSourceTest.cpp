#include "audio/code/playSourceTest.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr double amplitude = 32000;
constexpr double phaseStep = 0.07;  // radians per frame
constexpr double panDivider = 500;  // the pan turns this much slower than the tone
constexpr double quarterTurn = 3.14159 * 0.5;

} // namespace

sourceResult_t playSourceTest::readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot,
                                           uint32_t* sampleRate, uint8_t* channels) {
    const uint8_t width = *channels;
    for (uint32_t frame = 0; frame < maxFrames; ++frame) {
        const int32_t s = static_cast<int32_t>(gain_ * amplitude * std::sin(phase_));
        if (gain_ < targetGain_)
            gain_ = std::min(gain_ + gainStep_, targetGain_);
        else if (gain_ > targetGain_)
            gain_ = std::max(gain_ - gainStep_, targetGain_);
        if (width <= 1) {
            *dst++ = static_cast<int16_t>(s);
        } else {
            const int16_t s16 = static_cast<int16_t>(s);
            for (uint8_t j = 0; j < width; ++j)
                *dst++ = static_cast<int16_t>(std::sin(j * quarterTurn + phase_ / panDivider) * s16);
        }
        phase_ += phaseStep;
    }
    *framesGot = maxFrames;
    framesPlayed_ += maxFrames;
    if (framesPlayed_ <= 2 * *sampleRate)
        return srOk;
    targetGain_ = 0;
    return gain_ < gainStep_ ? srEnd : srOk;
}

sourceResult_t playSourceTest::getFormat(uint32_t* sampleRate, uint8_t* channels) {
    *sampleRate = toneRate;
    *channels = toneChannels;
    return srOk;
}

} // namespace audio
