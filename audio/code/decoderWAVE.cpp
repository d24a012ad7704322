#include "audio/code/decoderWAVE.h"

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

constexpr size_t minimumHeader = 44;
constexpr uint16_t formatIntegerPcm = 1;
constexpr uint16_t sampleBits = 16;
constexpr uint16_t byteSampleBits = 8;
// Unsigned 8-bit samples centre on 128.
constexpr int byteSampleZero = 128;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool idIs(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

} // namespace

decodeResult_t decoderWAVE::detectFormat(const uint8_t* data, size_t size, fmtDescription_t* fmt) {
    if (!data || size < minimumHeader || !idIs(data, "RIFF") || !idIs(data + 8, "WAVE"))
        return drEndOfStream;
    const uint64_t formatSize = le32(data + 16);
    // The header of the chunk after the format chunk must lie in the buffer.
    if (uint64_t(size) < formatSize + 28)
        return drEndOfStream;
    uint64_t p = 20 + formatSize;
    if (idIs(data + p, "fact")) {
        p += 8 + uint64_t(le32(data + p + 4));
        if (p + 8 > size)
            return drEndOfStream;
    }
    if (!idIs(data + p, "data"))
        return drEndOfStream;
    const uint16_t tag = le16(data + 20);
    const uint16_t channels = le16(data + 22);
    const uint16_t bits = le16(data + 34);
    if (tag != formatIntegerPcm || channels == 0 || bits == 0)
        return drEndOfStream;
    bytesPerFrame_ = size_t(channels) * (bits == byteSampleBits ? 1 : 2);
    dataOffset_ = static_cast<size_t>(p + 8);
    bitsPerSample_ = bits;
    dataSize_ = le32(data + p + 4);

    fmtDescription_t found;
    found.sampleRate = le32(data + 24);
    found.channels = static_cast<uint8_t>(channels & 0xFF);
    found.framesPerPart = framesPerPart;
    const uint32_t dataSize = le32(data + p + 4);
    uint64_t frames = maxExpectedFrames;
    if (dataSize >= dataOffset_)
        frames = (uint64_t(dataSize) - dataOffset_) * 8u / bits / channels;
    found.expectedFrames = static_cast<uint32_t>(std::min<uint64_t>(frames, maxExpectedFrames));
    if (fmt)
        *fmt = found;
    return drDecoded;
}

decodeResult_t decoderWAVE::decodeNextPart(const uint8_t* data, size_t size, size_t* readPos, int16_t* out,
                                           size_t outFrames, size_t* producedFrames) {
    if (format_.sampleRate == 0 && detectFormat(data, size, &format_) != drDecoded)
        return drEndOfStream;
    // Other widths would play as noise.
    if (format_.sampleRate < 8000 || (format_.channels != 1 && format_.channels != 2) ||
        (bitsPerSample_ != sampleBits && bitsPerSample_ != byteSampleBits))
        return drEndOfStream;
    if (*readPos < dataOffset_)
        *readPos = dataOffset_;
    // The sound ends with the data chunk: chunks after it ("LIST", "id3 ") are no
    // sound. A cut file plays what it has.
    const size_t end = static_cast<size_t>(std::min<uint64_t>(size, uint64_t(dataOffset_) + dataSize_));
    if (end <= dataOffset_ || *readPos >= end)
        return drEndOfStream;
    const size_t done = (*readPos - dataOffset_) / bytesPerFrame_;
    const size_t available = (end - dataOffset_) / bytesPerFrame_;
    if (done >= available)
        return drEndOfStream;
    const size_t n = std::min(available - done, outFrames);
    if (n == 0)
        return drEndOfStream;
    if (bitsPerSample_ == byteSampleBits) {
        const uint8_t* in = data + *readPos;
        for (size_t i = 0; i < n * format_.channels; ++i)
            out[i] = static_cast<int16_t>((int(in[i]) - byteSampleZero) * 256);
    } else {
        std::memcpy(out, data + *readPos, n * bytesPerFrame_);
    }
    *readPos += n * bytesPerFrame_;
    *producedFrames = n;
    return drDecoded;
}

} // namespace audio
