#pragma once
// 16-bit PCM straight out of a RIFF/WAVE file, unsigned 8-bit widened to 16.
// Other PCM widths are recognised (their length estimate counts them) but not
// decoded.
#include "audio/code/decoderInterface.h"

namespace audio {

class decoderWAVE : public decoderInterface {
public:
    static constexpr uint32_t framesPerPart = 1024;
    // The ceiling of the length estimate.
    static constexpr uint32_t maxExpectedFrames = 8388608;

    decoderWAVE() = default;

    decodeResult_t decodeNextPart(const uint8_t* data, size_t size, size_t* readPos, int16_t* out, size_t outFrames,
                                  size_t* producedFrames) override;
    decodeResult_t detectFormat(const uint8_t* data, size_t size, fmtDescription_t* fmt) override;

private:
    size_t bytesPerFrame_ = 0;
    size_t dataOffset_ = 0;
    uint16_t bitsPerSample_ = 0;
    uint32_t dataSize_ = 0;
    fmtDescription_t format_;
};

} // namespace audio
