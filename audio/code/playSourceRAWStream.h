#pragma once
// Received telemetry made audible: blocks of samples pushed by the telemetry
// path, pulled by the player on the audio output's thread. Playing starts only
// once a pre-fill is queued, restarts with a pre-fill when the queue runs dry,
// and the queue holds less than half a second (of the rate at construction).
#include "audio/code/playSource.h"

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace audio {

class playSourceRAWStream : public playSource {
public:
    // Frames that must be queued before playing starts or restarts.
    static constexpr size_t prefillFrames = 10000;

    struct freeSamples_t {
        void operator()(int16_t* p) const { std::free(p); }
    };
    // One queued block; its unread frames are frames - readPos.
    struct storedSamples_t {
        std::unique_ptr<int16_t[], freeSamples_t> data;
        size_t frames = 0;
        uint8_t channels = 0;
        size_t readPos = 0;
    };

    playSourceRAWStream(uint8_t channels, uint32_t sampleRate);
    ~playSourceRAWStream() override;

    // Each signed 8-bit sample becomes the 16-bit value times 256. A format
    // other than the stream's empties the queue and becomes the stream's.
    void putSamples(const int8_t* data, size_t frames, uint8_t channels, uint32_t sampleRate);
    void putSamples(const int16_t* data, size_t frames, uint8_t channels, uint32_t sampleRate);
    void setFormat(uint8_t channels, uint32_t sampleRate);
    // Appends a block and drops the oldest ones while the queue holds too much.
    void putBuffer(storedSamples_t&& block);
    void clear();
    size_t queuedFrames() const;
    uint32_t maxQueuedFrames() const { return maxQueuedFrames_; }

    sourceResult_t readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot, uint32_t* sampleRate,
                               uint8_t* channels) override;
    sourceResult_t getFormat(uint32_t* sampleRate, uint8_t* channels) override;

private:
    // Empties the queue when the format changes; the caller holds mutex_.
    void adoptFormatLocked(uint8_t channels, uint32_t sampleRate);
    // Adopts the format and queues a block that fill writes count samples into.
    void putConverted(size_t frames, uint8_t channels, uint32_t sampleRate,
                      const std::function<void(int16_t*, size_t)>& fill);
    size_t queuedFramesLocked() const;

    // mutex_ guards the queue and the format, so a reader never sees half a change.
    mutable std::mutex mutex_;
    uint8_t channels_;
    uint32_t sampleRate_;
    const uint32_t maxQueuedFrames_;
    bool buffering_ = true; // the reader's own state
    std::deque<storedSamples_t> queue_;
};

} // namespace audio
