#pragma once
// The decoder of a sound held whole in memory: it recognises its format and
// turns the encoded bytes into interleaved signed 16-bit frames, one part per
// call. A decoder keeps no pointer to the data: every call gets the whole
// buffer and a byte position that the call advances.
#include <cstddef>
#include <cstdint>

namespace audio {

// Every failure (another format, unsupported parameters, too small an output,
// the plain end of the data) is drEndOfStream; callers stop at it.
enum decodeResult_t : int32_t { drDecoded = 0, drEndOfStream = 1 };

struct fmtDescription_t {
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    // The most frames one decodeNextPart delivers; passed back as the capacity.
    uint32_t framesPerPart = 0;
    // A length estimate that only sizes the first allocation.
    uint32_t expectedFrames = 0;
};

class decoderInterface {
public:
    virtual ~decoderInterface() = default;

    // Decodes the next part at *readPos into out (capacity outFrames frames).
    // On drDecoded at least one frame was written and *producedFrames holds
    // the count; on drEndOfStream the count is not written.
    virtual decodeResult_t decodeNextPart(const uint8_t* data, size_t size, size_t* readPos, int16_t* out,
                                          size_t outFrames, size_t* producedFrames) {
        (void)data, (void)size, (void)readPos, (void)out, (void)outFrames, (void)producedFrames;
        return drEndOfStream;
    }
    // Whether the data is in this decoder's format; on success the description
    // goes to fmt (when not null). A failure changes nothing.
    virtual decodeResult_t detectFormat(const uint8_t* data, size_t size, fmtDescription_t* fmt) {
        (void)data, (void)size, (void)fmt;
        return drEndOfStream;
    }
};

} // namespace audio
