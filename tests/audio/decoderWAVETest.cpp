#include "audio/code/decoderWAVE.h"
#include "audioTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace audio;
using kvTest::makeWave;
using kvTest::waveSpec_t;

namespace {

// The parts' frame counts of a stereo or mono file decoded to its end.
std::vector<size_t> decodeParts(const std::vector<uint8_t>& file, size_t capacity, std::vector<int16_t>* all = nullptr) {
    decoderWAVE decoder;
    auto d = kvTest::decodeToEnd(decoder, file, capacity, 2);
    if (all)
        *all = d.samples;
    return d.parts;
}

struct waveCase_t {
    const char* name;
    waveSpec_t spec;
    bool detected;
    uint32_t rate;
    uint8_t channels;
    uint32_t expectedFrames;
    size_t decodedFrames; // 0: decodeNextPart refuses
};

waveSpec_t spec(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t payloadBytes,
                int64_t declared = -1, const char* before = "") {
    waveSpec_t s;
    s.tag = tag;
    s.channels = channels;
    s.rate = rate;
    s.bits = bits;
    s.payload.assign(payloadBytes, 0x11);
    s.declaredDataSize = declared;
    s.chunkBeforeData = before;
    return s;
}

} // namespace

TEST(decoderWAVE, formatsAsTheHeaderSays) {
    // expectedFrames is (data size - data offset) * 8 / bits / channels: the data
    // offset is 44, or 56 after a 4-byte "fact" chunk.
    const waveCase_t cases[] = {
        {"mono 48 kHz", spec(1, 1, 48000, 16, 2000), true, 48000, 1, (2000 - 44) * 8 / 16, 1000},
        {"stereo 44.1 kHz", spec(1, 2, 44100, 16, 4000), true, 44100, 2, (4000 - 44) * 8 / 16 / 2, 1000},
        {"mono 8 kHz", spec(1, 1, 8000, 16, 200), true, 8000, 1, (200 - 44) * 8 / 16, 100},
        {"after a fact chunk", spec(1, 1, 22050, 16, 400, -1, "fact"), true, 22050, 1, (400 - 56) * 8 / 16, 200},
        {"8-bit mono decoded", spec(1, 1, 16000, 8, 400), true, 16000, 1, (400 - 44) * 8 / 8, 400},
        {"8-bit stereo decoded", spec(1, 2, 16000, 8, 400), true, 16000, 2, (400 - 44) * 8 / 8 / 2, 200},
        {"24-bit: detected, not decoded", spec(1, 2, 48000, 24, 600), true, 48000, 2, (600 - 44) * 8 / 24 / 2, 0},
        {"odd data size drops the last byte", spec(1, 2, 48000, 16, 4003), true, 48000, 2, (4003 - 44) * 8 / 16 / 2,
         1000},
        {"data chunk smaller than its offset", spec(1, 1, 48000, 16, 40), true, 48000, 1, 8388608, 20},
        {"data size beyond the cap", spec(1, 1, 48000, 16, 64, 0xFFFFFFF0), true, 48000, 1, 8388608, 32},
        {"truncated data chunk plays what is there", spec(1, 1, 48000, 16, 100, 100000), true, 48000, 1,
         (100000 - 44) * 8 / 16, 50},
        {"3 channels: detected, not decoded", spec(1, 3, 48000, 16, 600), true, 48000, 3, (600 - 44) * 8 / 16 / 3, 0},
        {"7999 Hz: detected, not decoded", spec(1, 1, 7999, 16, 600), true, 7999, 1, (600 - 44) * 8 / 16, 0},
        {"floating point refused", spec(3, 1, 48000, 32, 600), false, 0, 0, 0, 0},
        {"compressed refused", spec(2, 1, 48000, 4, 600), false, 0, 0, 0, 0},
        {"no channels refused", spec(1, 0, 48000, 16, 600), false, 0, 0, 0, 0},
        {"no bits refused", spec(1, 1, 48000, 0, 600), false, 0, 0, 0, 0},
        {"LIST before data refused", spec(1, 1, 48000, 16, 600, -1, "LIST"), false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = makeWave(c.spec);
        decoderWAVE decoder;
        fmtDescription_t fmt;
        fmt.sampleRate = 12345;
        ASSERT_EQ(decoder.detectFormat(file.data(), file.size(), &fmt), c.detected ? drDecoded : drEndOfStream);
        if (!c.detected) {
            EXPECT_EQ(fmt.sampleRate, 12345u) << "a failed detection writes nothing";
            EXPECT_TRUE(decodeParts(file, 1024).empty());
            continue;
        }
        EXPECT_EQ(fmt.sampleRate, c.rate);
        EXPECT_EQ(fmt.channels, c.channels);
        EXPECT_EQ(fmt.framesPerPart, 1024u);
        EXPECT_EQ(fmt.expectedFrames, c.expectedFrames);
        EXPECT_EQ(decoder.detectFormat(file.data(), file.size(), nullptr), drDecoded);
        size_t total = 0;
        for (size_t part : decodeParts(file, 1024))
            total += part;
        EXPECT_EQ(total, c.decodedFrames);
    }
}

// The sound ends with the data chunk: what follows it is no sound, whatever
// the buffer holds after it.
TEST(decoderWAVE, soundEndsWithItsDataChunk) {
    struct afterCase_t {
        const char* name;
        uint16_t channels;
        uint16_t bits;
        size_t payloadBytes;
        const char* after;
        size_t frames;
    };
    const afterCase_t cases[] = {
        {"LIST behind 1000 mono frames", 1, 16, 2000, "LIST", 1000},
        {"id3 behind 1000 stereo frames", 2, 16, 4000, "id3 ", 1000},
        {"cue behind 1000 mono frames", 1, 16, 2000, "cue ", 1000},
        {"odd 8-bit data chunk with its pad byte", 1, 8, 999, "LIST", 999},
        {"8-bit stereo, id3 behind", 2, 8, 2000, "id3 ", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        waveSpec_t s = spec(1, c.channels, 48000, c.bits, c.payloadBytes);
        // Anything not the payload's value came from outside the data chunk.
        for (size_t i = 0; i < s.payload.size(); ++i)
            s.payload[i] = static_cast<uint8_t>(c.bits == 8 ? 0x40 : 0x11);
        s.chunkAfterData = c.after;
        const auto file = makeWave(s);
        decoderWAVE decoder;
        const auto decoded = kvTest::decodeToEnd(decoder, file, 1024, static_cast<uint8_t>(c.channels));
        const auto& all = decoded.samples;
        EXPECT_EQ(decoded.frames(), c.frames);
        // Every sample is the payload's: (0x40 - 128) * 256 for 8 bits, 0x1111 for 16.
        const int16_t expected = c.bits == 8 ? static_cast<int16_t>((0x40 - 128) * 256) : int16_t(0x1111);
        EXPECT_EQ(std::count(all.begin(), all.end(), expected), static_cast<ptrdiff_t>(all.size()));
    }
}

// An 8-bit file made by an independent tool decodes to the samples that tool
// makes when it widens the same file to 16 bits.
TEST(decoderWAVE, eightBitFilesDecodeAsTheToolWidensThem) {
    kvTest::tempDir dir("kvAudioWave8");
    for (const char* channels : {"1", "2"}) {
        SCOPED_TRACE(channels);
        const std::string narrow = (dir.path() / (std::string("u8-") + channels + ".wav")).string();
        const std::string wide = (dir.path() / (std::string("s16-") + channels + ".wav")).string();
        const std::string make = std::string("sox -q -n -r 11025 -c ") + channels + " -b 8 -e unsigned-integer '" +
                                 narrow + "' synth 0.25 sine 440 sine 1250 vol 0.9";
        const std::string widen = "sox -q '" + narrow + "' -b 16 -e signed-integer '" + wide + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << "sox (scripts/setup.sh) makes the 8-bit file";
        ASSERT_EQ(std::system(widen.c_str()), 0);
        const auto narrowFile = kvTest::readFile(narrow);
        const auto wideFile = kvTest::readFile(wide);
        decoderWAVE d8, d16;
        fmtDescription_t f8, f16;
        ASSERT_EQ(d8.detectFormat(narrowFile.data(), narrowFile.size(), &f8), drDecoded);
        ASSERT_EQ(d16.detectFormat(wideFile.data(), wideFile.size(), &f16), drDecoded);
        ASSERT_EQ(f8.channels, f16.channels);
        const auto a = kvTest::decodeToEnd(d8, narrowFile, 1024, f8.channels);
        const auto b = kvTest::decodeToEnd(d16, wideFile, 1024, f16.channels);
        EXPECT_EQ(a.frames(), size_t(11025 / 4));
        EXPECT_EQ(a.samples, b.samples);
        // Sound, not silence.
        EXPECT_GT(*std::max_element(a.samples.begin(), a.samples.end()), 20000);
    }
}

TEST(decoderWAVE, shortOrForeignBuffersAreNoWave) {
    decoderWAVE decoder;
    fmtDescription_t fmt;
    EXPECT_EQ(decoder.detectFormat(nullptr, 0, &fmt), drEndOfStream);
    auto file = makeWave(spec(1, 1, 48000, 16, 0));
    ASSERT_EQ(file.size(), 44u);
    EXPECT_EQ(decoder.detectFormat(file.data(), 43, &fmt), drEndOfStream);
    EXPECT_EQ(decoder.detectFormat(file.data(), 44, &fmt), drDecoded);
    file[0] = 'X';
    EXPECT_EQ(decoder.detectFormat(file.data(), file.size(), &fmt), drEndOfStream);
    file = makeWave(spec(1, 1, 48000, 16, 0));
    file[8] = 'X';
    EXPECT_EQ(decoder.detectFormat(file.data(), file.size(), &fmt), drEndOfStream);
}

TEST(decoderWAVE, deliversTheSamplesInPartsOfTheCapacity) {
    const auto samples = kvTest::sine(440, 48000, 2, 2500);
    waveSpec_t s;
    s.channels = 2;
    s.payload = kvTest::sampleBytes(samples);
    const auto file = makeWave(s);
    std::vector<int16_t> all;
    EXPECT_EQ(decodeParts(file, 1024, &all), (std::vector<size_t>{1024, 1024, 452}));
    EXPECT_EQ(all, samples);
    EXPECT_EQ(decodeParts(file, 1151), (std::vector<size_t>{1151, 1151, 198}));

    // Exactly 1024 frames at the end of the buffer: one part, then the end.
    s.payload = kvTest::sampleBytes(kvTest::sine(440, 48000, 2, 1024));
    EXPECT_EQ(decodeParts(makeWave(s), 1024), (std::vector<size_t>{1024}));
}

// Damaged headers: every byte of the header and the sizes replaced at random,
// truncations everywhere. Neither call may read outside the buffer (the sanitizers
// watch) and a part never exceeds the capacity.
TEST(decoderWAVE, survivesDamagedHeaders) {
    waveSpec_t s;
    s.channels = 2;
    s.payload = kvTest::sampleBytes(kvTest::sine(440, 48000, 2, 300));
    const auto good = makeWave(s);
    std::mt19937 random(20261214);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> file = good;
        const int damages = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damages; ++d) {
            const size_t at = random() % 60;
            file[at] = static_cast<uint8_t>(random());
        }
        file.resize(random() % (file.size() + 1));
        file.shrink_to_fit(); // reading past the bytes kept is caught
        decoderWAVE decoder;
        fmtDescription_t fmt;
        (void)decoder.detectFormat(file.data(), file.size(), &fmt);
        kvTest::decodeToEnd(decoder, file, 256, 2);
    }
}
