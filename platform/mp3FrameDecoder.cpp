/*
 * Finds MPEG audio frames in raw bytes and gives mpg123 one whole frame at a time. findFrame
 * passes over a leading tag and tries each offset with parseHeader, looking at the header that
 * follows where it can. decodeFrame reports the header's facts first, then feeds the frame and
 * copies out the samples. The handle keeps decoder state between calls, so frames go in stream
 * order, with reset between streams.
 */
#include "platform/mp3FrameDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

struct frameHeader_t {
    int32_t version = 0; // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int32_t layer = 0;
    int32_t hz = 0;
    int32_t kbps = 0;
    int32_t channels = 0;
    int32_t length = 0; // bytes of the whole frame
};

// Free-format frames (bit-rate index 0) carry no length and are not taken.
bool parseHeader(const uint8_t* p, frameHeader_t& h) {
    // Eleven set bits mark a frame's start, but the pattern can also turn up inside audio data,
    // hence findFrame's look at the next header.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int rateIndex = p[2] >> 4;
    const int hzIndex = (p[2] >> 2) & 3;
    // Reserved codes are refused here, which also keeps the table indexes below in range.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || hzIndex == 3)
        return false;
    static const int16_t kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int32_t baseHz[3] = {44100, 48000, 32000};
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    h.layer = 4 - layerBits;
    h.hz = baseHz[hzIndex] >> (h.version - 1);
    h.kbps = kbps[h.version == 1 ? 0 : 1][h.layer - 1][rateIndex];
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    const int32_t padding = (p[2] >> 1) & 1;
    const int32_t bps = h.kbps * 1000;
    if (h.layer == 1)
        h.length = (12 * bps / h.hz + padding) * 4;
    else if (h.layer == 3 && h.version != 1)
        h.length = 72 * bps / h.hz + padding;
    else
        h.length = 144 * bps / h.hz + padding;
    return h.length > 4;
}

// Bit rate and channels are left out, since they may differ between frames of one stream.
bool sameStream(const frameHeader_t& a, const frameHeader_t& b) {
    return a.version == b.version && a.layer == b.layer && a.hz == b.hz;
}

// Size of a leading ID3v2 tag at p, or 0.
int32_t id3Size(const uint8_t* p, int32_t bytes) {
    if (bytes < 10 || std::memcmp(p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return 0;
    // Seven bits a byte: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, so 267 with the 10-byte header, or
    // 277 when the flag announces a footer.
    const int32_t size = (p[6] << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    return 10 + size + ((p[5] & 0x10) ? 10 : 0);
}

// The offset of the next frame that lies whole in the buffer and is followed by
// the end of the buffer or by another frame of the same stream; -1 when none.
int32_t findFrame(const uint8_t* data, int32_t bytes, frameHeader_t& h) {
    int32_t start = id3Size(data, bytes);
    for (int32_t i = start; i + 4 <= bytes; ++i) {
        if (!parseHeader(data + i, h) || i + h.length > bytes)
            continue;
        const int32_t next = i + h.length;
        if (next == bytes)
            return i;
        frameHeader_t following;
        if (next + 4 <= bytes && parseHeader(data + next, following) && sameStream(h, following))
            return i;
        // Too few bytes follow to hold a header, so the frame is accepted unconfirmed; when 4 or
        // more follow and do not match, the search moves on one byte.
        if (next + 4 > bytes)
            return i;
    }
    return -1;
}

} // namespace

mp3FrameDecoder::mp3FrameDecoder() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    handle_ = mpg123_new(nullptr, nullptr);
    if (!handle_)
        return;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Every frame delivers its whole length: no encoder delay trimming.
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // Clears the accepted formats, then allows only signed 16-bit at each rate, so that the
    // decoder's bytes can be copied straight into pcm.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(handle_);
}

mp3FrameDecoder::~mp3FrameDecoder() {
    if (handle_)
        mpg123_delete(handle_);
}

void mp3FrameDecoder::reset() {
    if (!handle_)
        return;
    mpg123_close(handle_);
    mpg123_open_feed(handle_);
}

int32_t mp3FrameDecoder::decodeFrame(const uint8_t* data, int32_t bytes, int16_t* pcm, mp3FrameInfo_t* info) {
    frameHeader_t header;
    const int32_t at = data && bytes > 0 ? findFrame(data, bytes, header) : -1;
    if (at < 0) {
        info->frameBytes = 0;
        return 0;
    }
    // Set before decoding, so that a frame that yields no samples still tells the caller how far
    // to advance.
    info->frameBytes = at + header.length;
    info->frameOffset = at;
    info->channels = header.channels;
    info->hz = header.hz;
    info->layer = header.layer;
    info->bitrateKbps = header.kbps;
    if (!handle_ || mpg123_feed(handle_, data + at, static_cast<size_t>(header.length)) != MPG123_OK)
        return 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t audioBytes = 0;
        const int result = mpg123_decode_frame(handle_, &frameNumber, &audio, &audioBytes);
        // A format change is announced without samples; the next round asks for those.
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK || !audio || audioBytes == 0)
            return 0;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2)
            return 0;
        // The room in pcm: 1152 * 2 * 2 = 4608 bytes, which in stereo makes 4608 / 4 = 1152
        // samples per channel.
        const size_t maxBytes = size_t(maxFrameSamples) * 2 * sizeof(int16_t);
        audioBytes = std::min(audioBytes, maxBytes);
        std::memcpy(pcm, audio, audioBytes);
        info->channels = channels;
        info->hz = static_cast<int32_t>(rate);
        return static_cast<int32_t>(audioBytes / (sizeof(int16_t) * static_cast<size_t>(channels)));
    }
    return 0;
}

} // namespace platform
