#include "audio/code/decoderMP3.h"

#include "logControl/processLogger.h"
#include "platform/mp3FrameDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

KV_LOG_GROUP("mp3dec", "MP3 audio decoder", 4);

namespace audio {

namespace {

constexpr int32_t minimumFrameSamples = 384;
constexpr int32_t minimumRate = 8000;
constexpr int detectIterations = 3;
constexpr int decodeAttempts = 2;

// The frame decoder counts input bytes in a signed 32-bit value.
int32_t inputBytes(size_t remaining) {
    return static_cast<int32_t>(std::min<size_t>(remaining, size_t(std::numeric_limits<int32_t>::max())));
}

} // namespace

decoderMP3::decoderMP3()
    : frameDecoderState_(std::make_unique<platform::mp3FrameDecoder>()),
      frameOut_(size_t(platform::mp3FrameDecoder::maxFrameSamples) * 2) {
    KVLOGO_V << "Decoder ctor: " << static_cast<const void*>(this);
}

decoderMP3::~decoderMP3() {
    KVLOGO_V << "Decoder dtor: " << static_cast<const void*>(this);
}

decodeResult_t decoderMP3::detectFormat(const uint8_t* data, size_t size, fmtDescription_t* fmt) {
    platform::mp3FrameDecoder state;
    std::vector<int16_t> pcm(size_t(platform::mp3FrameDecoder::maxFrameSamples) * 2);
    size_t position = 0;
    platform::mp3FrameInfo_t info;
    for (int iteration = 0; iteration < detectIterations; ++iteration) {
        const size_t remaining = position < size ? size - position : 0;
        info.channels = 0;
        info.hz = 0;
        info.frameBytes = 0;
        const int32_t samples = state.decodeFrame(data + position, inputBytes(remaining), pcm.data(), &info);
        KVLOGO_V << "Detecting format for " << static_cast<const void*>(this) << ": iteration = " << iteration
                 << ", result = " << samples << ", dataSize = " << remaining;
        if (samples > 0) {
            if (samples < minimumFrameSamples || info.channels < 1 || info.hz < minimumRate)
                return drEndOfStream;
        } else if (iteration != 0 || info.frameBytes < 1) {
            return drEndOfStream;
        }
        position += static_cast<size_t>(info.frameBytes);
    }
    format_.sampleRate = static_cast<uint32_t>(info.hz);
    format_.channels = static_cast<uint8_t>(info.channels);
    format_.framesPerPart = framesPerPart;
    format_.expectedFrames = expectedFrames;
    if (fmt)
        *fmt = format_;
    return drDecoded;
}

decodeResult_t decoderMP3::decodeNextPart(const uint8_t* data, size_t size, size_t* readPos, int16_t* out,
                                          size_t outFrames, size_t* producedFrames) {
    const void* self = this;
    if (*readPos == 0) {
        KVLOGO_V << "Decode part for " << self << ": mp3dec_init";
        frameDecoderState_->reset();
    }
    if (format_.sampleRate == 0) {
        KVLOGO_V << "Call detect format because zero samplerate for " << self;
        if (detectFormat(data, size, nullptr) != drDecoded)
            return drEndOfStream;
    }
    if (format_.sampleRate < minimumRate || (format_.channels != 1 && format_.channels != 2) ||
        outFrames < framesPerPart)
        return drEndOfStream;
    for (int attempt = 0; attempt < decodeAttempts; ++attempt) {
        const size_t remaining = *readPos < size ? size - *readPos : 0;
        platform::mp3FrameInfo_t info;
        int32_t samples = frameDecoderState_->decodeFrame(remaining ? data + *readPos : data, inputBytes(remaining),
                                                          frameOut_.data(), &info);
        // The output has room for the stream's channels only: a frame with
        // other channels (a damaged or spliced stream) is passed over.
        if (samples > 0 && info.channels != format_.channels)
            samples = 0;
        KVLOGO_V << "decode frame for " << self << ": rdPtr = " << *readPos << ", dataSize = " << remaining
                 << ", result.samples = " << samples << ", result.fr_bytes = " << info.frameBytes;
        *readPos += static_cast<size_t>(info.frameBytes);
        if (info.frameBytes > 0 && samples > 0) {
            std::memcpy(out, frameOut_.data(), size_t(samples) * format_.channels * sizeof(int16_t));
            *producedFrames = static_cast<size_t>(samples);
            KVLOGO_V << "Return drDecoded for " << self << ": samples written = " << samples
                     << " outSamples requested = " << outFrames;
            return drDecoded;
        }
        if (info.frameBytes == 0) {
            KVLOGO_V << "Return drEndOfStream for " << self;
            return drEndOfStream;
        }
    }
    return drEndOfStream;
}

} // namespace audio
