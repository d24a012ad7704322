/*
 * Checks the decoder on frames built by hand: a header for the wanted version, layer, bit rate and
 * sample rate, followed by zeros that decode to silence. One test walks through a stream frame by
 * frame, moving on by the byte count each call reports; the other feeds input without a complete
 * frame and expects nothing to be consumed.
 */
#include "platform/mp3FrameDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A frame of the given header with a silent body: no bits allocated.
std::vector<uint8_t> silentFrame(uint8_t versionBits, uint8_t layerBits, uint8_t rateIndex, uint8_t hzIndex,
                                 int32_t length) {
    std::vector<uint8_t> frame(static_cast<size_t>(length), 0);
    frame[0] = 0xFF;
    // The upper three bits finish the sync pattern begun by 0xFF, and the last bit says that no
    // checksum follows. MPEG-1 layer III, with bits 3 and 1, gives 0xFB.
    frame[1] = static_cast<uint8_t>(0xE0 | versionBits << 3 | layerBits << 1 | 1);
    frame[2] = static_cast<uint8_t>(rateIndex << 4 | hzIndex << 2);
    frame[3] = 0xC0; // mono
    return frame;
}

struct frameCase_t {
    const char* name;
    uint8_t versionBits, layerBits, rateIndex, hzIndex;
    int32_t length, hz, layer, kbps, samples;
};

const frameCase_t frameCases[] = {
    {"MPEG-1 layer III", 3, 1, 9, 0, 417, 44100, 3, 128, 1152},
    {"MPEG-1 layer II", 3, 2, 8, 1, 384, 48000, 2, 128, 1152},
    {"MPEG-1 layer I", 3, 3, 4, 2, 192, 32000, 1, 128, 384},
    {"MPEG-2 layer III", 2, 1, 8, 0, 208, 22050, 3, 64, 576},
    {"MPEG-2.5 layer III", 0, 1, 4, 2, 288, 8000, 3, 32, 576},
};

} // namespace

TEST(mp3FrameDecoder, decodesEveryLayerAndVersion) {
    for (const auto& c : frameCases) {
        SCOPED_TRACE(c.name);
        const auto frame = silentFrame(c.versionBits, c.layerBits, c.rateIndex, c.hzIndex, c.length);
        std::vector<uint8_t> stream(100, 0x33); // bytes that are no frame come first
        for (int i = 0; i < 4; ++i)
            stream.insert(stream.end(), frame.begin(), frame.end());
        platform::mp3FrameDecoder decoder;
        // Room for the largest frame in stereo. The fill of 7 lets the final check on pcm[0] show
        // that silence was really written.
        std::vector<int16_t> pcm(1152 * 2, 7);
        size_t position = 0;
        int32_t samples = 0;
        for (int call = 0; call < 4; ++call) {
            platform::mp3FrameInfo_t info;
            samples += decoder.decodeFrame(stream.data() + position, static_cast<int32_t>(stream.size() - position),
                                           pcm.data(), &info);
            EXPECT_EQ(info.frameOffset, call == 0 ? 100 : 0);
            // The consumed bytes include what was skipped: for a 417-byte frame the first call
            // reports 517 and the later ones 417, so four calls end at 1768, the size of the
            // stream.
            EXPECT_EQ(info.frameBytes, info.frameOffset + c.length);
            EXPECT_EQ(info.hz, c.hz);
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.layer, c.layer);
            EXPECT_EQ(info.bitrateKbps, c.kbps);
            position += static_cast<size_t>(info.frameBytes);
        }
        EXPECT_EQ(position, stream.size());
        // A frame may come out one call late; the silence is all there by the end but one.
        EXPECT_GE(samples, 3 * c.samples);
        EXPECT_EQ(pcm[0], 0);
    }
}

TEST(mp3FrameDecoder, consumesNothingWithoutAWholeFrame) {
    const auto frame = silentFrame(3, 1, 9, 0, 417);
    platform::mp3FrameDecoder decoder;
    std::vector<int16_t> pcm(1152 * 2);
    const std::vector<uint8_t> noise(3000, 0x33);
    // The header announces 417 bytes but only 300 are there.
    const std::vector<uint8_t> cut(frame.begin(), frame.begin() + 300);
    std::vector<uint8_t> freeFormat = frame;
    freeFormat[2] &= 0x0F; // bit-rate index 0: free format, which carries no length
    const std::vector<uint8_t>* inputs[] = {&noise, &cut, &freeFormat};
    for (const std::vector<uint8_t>* input : inputs) {
        platform::mp3FrameInfo_t info;
        // A value that is not zero beforehand proves that the decoder itself sets the count to 0.
        info.frameBytes = 55;
        EXPECT_EQ(decoder.decodeFrame(input->data(), static_cast<int32_t>(input->size()), pcm.data(), &info), 0);
        EXPECT_EQ(info.frameBytes, 0);
    }
    platform::mp3FrameInfo_t info;
    EXPECT_EQ(decoder.decodeFrame(nullptr, 0, pcm.data(), &info), 0);
    EXPECT_EQ(info.frameBytes, 0);
}
