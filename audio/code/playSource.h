#pragma once
// What an audio player pulls sound from: interleaved signed 16-bit frames at a
// rate and channel count that the source reports.
#include <cstdint>

namespace audio {

enum sourceResult_t : int32_t {
    srWait = 0, // nothing now, but the source goes on: the player plays silence
    srOk = 1,   // frames delivered, or the format is known
    srEnd = 2,  // nothing more (or never anything): the player ends
};

class playSource {
public:
    virtual ~playSource() = default;

    // The caller passes its stream's format in sampleRate and channels; a
    // source may overwrite both with its own, and the caller then reopens its
    // output in that format.
    virtual sourceResult_t readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot, uint32_t* sampleRate,
                                       uint8_t* channels) {
        (void)dst, (void)maxFrames, (void)framesGot, (void)sampleRate, (void)channels;
        return srEnd;
    }
    virtual sourceResult_t getFormat(uint32_t* sampleRate, uint8_t* channels) {
        (void)sampleRate, (void)channels;
        return srEnd;
    }
};

} // namespace audio
