#include "audio/code/playSourceRAWStream.h"

#include "logControl/processLogger.h"

#include <algorithm>
#include <cstring>

KV_LOG_GROUP("audpsrs", "Audio play source: stream", 5);

namespace audio {

playSourceRAWStream::playSourceRAWStream(uint8_t channels, uint32_t sampleRate)
    : channels_(channels), sampleRate_(sampleRate), maxQueuedFrames_(sampleRate / 2) {}

playSourceRAWStream::~playSourceRAWStream() = default;

void playSourceRAWStream::adoptFormatLocked(uint8_t channels, uint32_t sampleRate) {
    if (channels == channels_ && sampleRate == sampleRate_)
        return;
    queue_.clear();
    channels_ = channels;
    sampleRate_ = sampleRate;
}

void playSourceRAWStream::setFormat(uint8_t channels, uint32_t sampleRate) {
    std::lock_guard lock(mutex_);
    adoptFormatLocked(channels, sampleRate);
}

void playSourceRAWStream::putSamples(const int8_t* data, size_t frames, uint8_t channels, uint32_t sampleRate) {
    putConverted(frames, channels, sampleRate, [data](int16_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(data[i])) << 8);
    });
}

void playSourceRAWStream::putSamples(const int16_t* data, size_t frames, uint8_t channels, uint32_t sampleRate) {
    putConverted(frames, channels, sampleRate,
                 [data](int16_t* out, size_t count) { std::memcpy(out, data, count * sizeof(int16_t)); });
}

void playSourceRAWStream::putConverted(size_t frames, uint8_t channels, uint32_t sampleRate,
                                       const std::function<void(int16_t*, size_t)>& fill) {
    setFormat(channels, sampleRate);
    const size_t count = frames * channels;
    storedSamples_t block;
    block.data.reset(static_cast<int16_t*>(std::malloc(std::max<size_t>(count, 1) * sizeof(int16_t))));
    if (!block.data)
        return; // dropped: the stream goes on without it
    fill(block.data.get(), count);
    block.frames = frames;
    block.channels = channels;
    putBuffer(std::move(block));
}

void playSourceRAWStream::putBuffer(storedSamples_t&& block) {
    KVLOGO_V << "putBuffer: "
             << " stream=" << static_cast<const void*>(this) << " samples=" << block.frames
             << " data=" << static_cast<const void*>(block.data.get());
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(block));
    size_t total = queuedFramesLocked();
    while (!queue_.empty() && total >= maxQueuedFrames_) {
        total -= queue_.front().frames - queue_.front().readPos;
        queue_.pop_front();
    }
}

void playSourceRAWStream::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

size_t playSourceRAWStream::queuedFramesLocked() const {
    size_t total = 0;
    for (const auto& block : queue_)
        total += block.frames - block.readPos;
    return total;
}

size_t playSourceRAWStream::queuedFrames() const {
    std::lock_guard lock(mutex_);
    return queuedFramesLocked();
}

sourceResult_t playSourceRAWStream::readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot,
                                                uint32_t* sampleRate, uint8_t* channels) {
    size_t queued = 0;
    uint8_t streamChannels = 0;
    {
        std::lock_guard lock(mutex_);
        if (*sampleRate != sampleRate_ || *channels != channels_) {
            *sampleRate = sampleRate_;
            *channels = channels_;
            queue_.clear();
        }
        streamChannels = channels_;
        queued = queuedFramesLocked();
        // More than a second behind: drop the oldest block to catch up.
        if (queued > sampleRate_ && !queue_.empty())
            queue_.pop_front();
    }
    if (buffering_) {
        if (queued < prefillFrames)
            return srWait;
        buffering_ = false;
    } else if (maxFrames > queued) {
        clear();
        buffering_ = true;
        return srWait;
    }
    *framesGot = 0;
    while (*framesGot < maxFrames) {
        storedSamples_t block;
        {
            std::lock_guard lock(mutex_);
            // Another thread's put may have dropped blocks since the count.
            if (queue_.empty())
                break;
            block = std::move(queue_.front());
            queue_.pop_front();
            streamChannels = channels_;
        }
        if (block.channels != streamChannels) {
            block.data.reset();
            clear();
            return srWait;
        }
        const size_t n = std::min<size_t>(maxFrames - *framesGot, block.frames - block.readPos);
        std::memcpy(dst + size_t(*framesGot) * block.channels, block.data.get() + block.readPos * block.channels,
                    n * block.channels * sizeof(int16_t));
        *framesGot += static_cast<uint32_t>(n);
        block.readPos += n;
        if (block.readPos < block.frames) {
            std::lock_guard lock(mutex_);
            queue_.push_front(std::move(block));
        }
    }
    return srOk;
}

sourceResult_t playSourceRAWStream::getFormat(uint32_t* sampleRate, uint8_t* channels) {
    std::lock_guard lock(mutex_);
    *sampleRate = sampleRate_;
    *channels = channels_;
    return srOk;
}

} // namespace audio
