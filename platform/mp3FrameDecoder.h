#pragma once
// The system's MPEG audio frame decoder (layers I, II and III of MPEG-1, MPEG-2
// and MPEG-2.5) behind two operations: reset for a new stream, and decode the
// next frame found in a buffer into interleaved signed 16-bit samples.
#include <cstdint>

struct mpg123_handle_struct;

namespace platform {

// What one decode call learnt; fields stay as they were when it found no frame.
struct mp3FrameInfo_t {
    int32_t frameBytes = 0;  // bytes consumed: skipped bytes plus the frame; 0: no frame in the input
    int32_t frameOffset = 0; // offset of the frame within those bytes
    int32_t channels = 0;
    int32_t hz = 0;
    int32_t layer = 0;
    int32_t bitrateKbps = 0;
};

class mp3FrameDecoder {
public:
    // Samples per channel of the longest frame; the output area of a decode
    // call holds that many frames of two channels.
    static constexpr int32_t maxFrameSamples = 1152;

    mp3FrameDecoder();
    ~mp3FrameDecoder();
    mp3FrameDecoder(const mp3FrameDecoder&) = delete;
    mp3FrameDecoder& operator=(const mp3FrameDecoder&) = delete;

    // Forgets everything of the previous stream.
    void reset();
    // Finds the next frame in the bytes, passing over anything that is no frame,
    // and decodes it. Returns the samples per channel written to pcm: 0 when none
    // (no frame, or a frame that gives no sound yet, such as an encoder's info frame).
    int32_t decodeFrame(const uint8_t* data, int32_t bytes, int16_t* pcm, mp3FrameInfo_t* info);

private:
    mpg123_handle_struct* handle_ = nullptr;
};

} // namespace platform
