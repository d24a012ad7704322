#pragma once
// The output test tone: about two seconds of a stereo tone near 535 Hz, faded in
// and out, the channels panning slowly against each other.
#include "audio/code/playSource.h"

namespace audio {

class playSourceTest : public playSource {
public:
    static constexpr uint32_t toneRate = 48000;
    static constexpr uint8_t toneChannels = 2;

    playSourceTest() = default;

    // Always fills every frame asked for.
    sourceResult_t readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot, uint32_t* sampleRate,
                               uint8_t* channels) override;
    sourceResult_t getFormat(uint32_t* sampleRate, uint8_t* channels) override;

private:
    double gain_ = 0;
    double phase_ = 0;
    double targetGain_ = 1.0;
    double gainStep_ = 0.001;
    uint32_t framesPlayed_ = 0;
};

} // namespace audio
