#pragma once
// MPEG audio through the platform's frame decoder.
#include "audio/code/decoderInterface.h"

#include <memory>
#include <vector>

namespace platform {
class mp3FrameDecoder;
}

namespace audio {

class decoderMP3 : public decoderInterface {
public:
    static constexpr uint32_t framesPerPart = 1152;
    // The length estimate of every MPEG stream.
    static constexpr uint32_t expectedFrames = 524288;

    decoderMP3();
    ~decoderMP3() override;
    decoderMP3(const decoderMP3&) = delete;
    decoderMP3& operator=(const decoderMP3&) = delete;

    decodeResult_t decodeNextPart(const uint8_t* data, size_t size, size_t* readPos, int16_t* out, size_t outFrames,
                                  size_t* producedFrames) override;
    // Three frames in a row must decode (the first may be an encoder's info
    // frame that gives no sound); uses a state of its own.
    decodeResult_t detectFormat(const uint8_t* data, size_t size, fmtDescription_t* fmt) override;

private:
    // Carries the decoding context from one part to the next.
    std::unique_ptr<platform::mp3FrameDecoder> frameDecoderState_;
    std::vector<int16_t> frameOut_; // one frame of up to two channels
    fmtDescription_t format_;
};

} // namespace audio
