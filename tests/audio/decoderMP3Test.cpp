#include "audio/code/decoderMP3.h"
#include "audioTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace audio;

namespace {

struct decoded_t {
    decodeResult_t detected = drEndOfStream;
    fmtDescription_t fmt;
    std::vector<int16_t> samples;
    std::vector<size_t> parts;
};

decoded_t decodeAll(const std::vector<uint8_t>& file) {
    decoded_t d;
    decoderMP3 decoder;
    d.detected = decoder.detectFormat(file.data(), file.size(), &d.fmt);
    const auto parts = kvTest::decodeToEnd(decoder, file, 1152, d.fmt.channels ? d.fmt.channels : 1);
    d.parts = parts.parts;
    d.samples = parts.samples;
    return d;
}

} // namespace

// Sines of known frequency encoded by the system's encoder at MPEG-1, MPEG-2 and
// MPEG-2.5 rates: the decoded sound has the sine's rate, channels and frequency.
TEST(decoderMP3, decodesTheSineItWasMadeFrom) {
    struct case_t {
        uint32_t rate;
        uint8_t channels;
        double hz;
        size_t frameSamples;
    };
    const case_t cases[] = {{44100, 1, 1000, 1152}, {48000, 2, 700, 1152}, {16000, 1, 500, 576}, {8000, 1, 300, 576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const auto file = kvTest::encodeMp3(c.hz, c.rate, c.channels);
        ASSERT_FALSE(file.empty()) << "the MP3 encoder (lame) failed";
        const decoded_t d = decodeAll(file);
        ASSERT_EQ(d.detected, drDecoded);
        EXPECT_EQ(d.fmt.sampleRate, c.rate);
        EXPECT_EQ(d.fmt.channels, c.channels);
        EXPECT_EQ(d.fmt.framesPerPart, 1152u);
        EXPECT_EQ(d.fmt.expectedFrames, 524288u);
        ASSERT_FALSE(d.parts.empty());
        for (size_t part : d.parts)
            EXPECT_EQ(part, c.frameSamples);
        const size_t frames = d.samples.size() / c.channels;
        // One second was encoded; the encoder adds its delay and padding.
        EXPECT_GE(frames, c.rate * 95 / 100);
        EXPECT_LE(frames, c.rate + 4 * 1152);
        const double found = kvTest::dominantFrequency(d.samples, c.channels, c.rate, 2000, c.rate / 2);
        EXPECT_NEAR(found, c.hz, c.hz * 0.02);
    }
}

TEST(decoderMP3, findsFramesBehindOtherBytes) {
    const auto mp3 = kvTest::encodeMp3(1000, 44100, 1);
    ASSERT_FALSE(mp3.empty());
    // A tag-like run of bytes that are no frame before the stream.
    std::vector<uint8_t> file(700, 0x20);
    file.insert(file.end(), mp3.begin(), mp3.end());
    const decoded_t d = decodeAll(file);
    ASSERT_EQ(d.detected, drDecoded);
    EXPECT_EQ(d.fmt.sampleRate, 44100u);
    EXPECT_NEAR(kvTest::dominantFrequency(d.samples, 1, 44100, 2000, 22050), 1000, 20);
}

TEST(decoderMP3, refusesWhatItCannotDecode) {
    const auto mp3 = kvTest::encodeMp3(1000, 44100, 1);
    ASSERT_FALSE(mp3.empty());
    decoderMP3 decoder;
    fmtDescription_t fmt;
    fmt.sampleRate = 777;
    EXPECT_EQ(decoder.detectFormat(nullptr, 0, &fmt), drEndOfStream);
    EXPECT_EQ(fmt.sampleRate, 777u) << "a failed detection writes nothing";
    const std::vector<uint8_t> noise(5000, 0x5A);
    EXPECT_EQ(decoder.detectFormat(noise.data(), noise.size(), &fmt), drEndOfStream);
    const auto wave = kvTest::makeWave({});
    EXPECT_EQ(decoder.detectFormat(wave.data(), wave.size(), &fmt), drEndOfStream);
    EXPECT_EQ(decoder.detectFormat(mp3.data(), mp3.size(), nullptr), drDecoded);

    // Less room than a frame: nothing decoded.
    std::vector<int16_t> out(1152 * 2);
    size_t position = 0;
    size_t produced = 99;
    EXPECT_EQ(decoderMP3().decodeNextPart(mp3.data(), mp3.size(), &position, out.data(), 1151, &produced),
              drEndOfStream);
    EXPECT_EQ(produced, 99u);
    // At or beyond the end of the data: the end.
    decoderMP3 atEnd;
    position = 0;
    ASSERT_EQ(atEnd.decodeNextPart(mp3.data(), mp3.size(), &position, out.data(), 1152, &produced), drDecoded);
    for (size_t beyond : {mp3.size(), mp3.size() + 10}) {
        position = beyond;
        EXPECT_EQ(atEnd.decodeNextPart(mp3.data(), mp3.size(), &position, out.data(), 1152, &produced),
                  drEndOfStream);
    }
    // A stream cut in its middle decodes its whole frames.
    const std::vector<uint8_t> half(mp3.begin(), mp3.begin() + mp3.size() / 2);
    const decoded_t d = decodeAll(half);
    ASSERT_EQ(d.detected, drDecoded);
    EXPECT_GT(d.samples.size(), 44100u / 3);
    EXPECT_LT(d.samples.size(), 44100u * 2 / 3);
}

// A stereo stream spliced behind a mono one: the output has room for the
// first stream's channels only, so the stereo frames are passed over.
TEST(decoderMP3, passesOverFramesOfOtherChannels) {
    const auto mono = kvTest::encodeMp3(1000, 44100, 1, 0.5);
    const auto stereo = kvTest::encodeMp3(700, 44100, 2, 0.5);
    ASSERT_FALSE(mono.empty() || stereo.empty());
    std::vector<uint8_t> spliced = mono;
    spliced.insert(spliced.end(), stereo.begin(), stereo.end());
    decoderMP3 decoder;
    const size_t total = kvTest::decodeToEnd(decoder, spliced, 1152, 1).frames();
    EXPECT_GE(total, 44100u / 2 - 1152);
    EXPECT_LE(total, 44100u / 2 + 3 * 1152);
}

// Damaged streams: bytes replaced anywhere and cut at random. Decoding ends,
// never writes beyond a part, and never moves past the data.
TEST(decoderMP3, survivesDamagedStreams) {
    const auto mp3 = kvTest::encodeMp3(1000, 22050, 1, 0.5);
    ASSERT_FALSE(mp3.empty());
    std::mt19937 random(20261214);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file = mp3;
        const int damages = 1 + static_cast<int>(random() % 30);
        for (int d = 0; d < damages; ++d)
            file[random() % file.size()] = static_cast<uint8_t>(random());
        file.resize(random() % (file.size() + 1));
        decoderMP3 decoder;
        kvTest::decodeToEnd(decoder, file, 1152, 1);
    }
}
