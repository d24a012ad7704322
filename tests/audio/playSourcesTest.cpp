#include "audio/code/playSourceFile.h"
#include "audio/code/playSourceRAWStream.h"
#include "audio/code/playSourceTest.h"
#include "audioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace audio;

namespace {

std::vector<uint8_t> stereoWave(uint32_t frames) {
    kvTest::waveSpec_t s;
    s.channels = 2;
    s.rate = 44100;
    s.payload = kvTest::sampleBytes(kvTest::sine(440, 44100, 2, frames));
    return kvTest::makeWave(s);
}

// Reads a source to its end in parts of the given size; the frames got.
std::vector<int16_t> readAll(playSource& source, uint32_t part, uint8_t channels) {
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(size_t(part) * channels);
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t got = 0;
        uint32_t rate = 44100;
        uint8_t width = channels;
        if (source.readSamples(buffer.data(), part, &got, &rate, &width) != srOk)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + size_t(got) * channels);
    }
    return all;
}

} // namespace

TEST(playSourceFile, choosesTheDecoderByTheNamesExtension) {
    kvTest::tempDir dir("kvAudioSrc");
    const auto wave = stereoWave(1500);
    const auto mp3 = kvTest::encodeMp3(1000, 44100, 1);
    ASSERT_FALSE(mp3.empty());
    struct case_t {
        const char* name;
        const std::vector<uint8_t>* content;
        bool ready;
        audioSrcFmt_t format;
    };
    const case_t cases[] = {
        {"beep.wav", &wave, true, asfWAVE},
        {"BEEP.Wav", &wave, true, asfWAVE},
        {"beep.mp3", &mp3, true, asfMP3},
        {"sound.mp3", &wave, false, asfMP3},  // the name decides, not the content
        {"beep.mp3.bak", &mp3, false, asfAuto},
        {"beep", &wave, false, asfAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / c.name).string();
        kvTest::writeFile(path, *c.content);
        playSourceFile source(path, asfAuto);
        EXPECT_EQ(source.isReady(), c.ready);
        EXPECT_EQ(source.sourceFormat(), c.format);
        uint32_t rate = 0;
        uint8_t channels = 0;
        EXPECT_EQ(source.getFormat(&rate, &channels), c.ready ? srOk : srEnd);
    }
    playSourceFile missing((dir.path() / "missing.wav").string(), asfAuto);
    EXPECT_FALSE(missing.isReady());
    uint32_t rate = 0, got = 0;
    uint8_t channels = 2;
    int16_t buffer[8];
    EXPECT_EQ(missing.readSamples(buffer, 4, &got, &rate, &channels), srEnd);
    EXPECT_EQ(missing.getFormat(&rate, &channels), srEnd);
}

TEST(playSourceFile, recognisesMemoryByContent) {
    playSourceFile wave(stereoWave(100), asfAuto);
    EXPECT_TRUE(wave.isReady());
    EXPECT_EQ(wave.sourceFormat(), asfWAVE);
    uint32_t rate = 0;
    uint8_t channels = 0;
    ASSERT_EQ(wave.getFormat(&rate, &channels), srOk);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 2);

    const auto mp3 = kvTest::encodeMp3(1000, 44100, 1);
    playSourceFile fromMp3(mp3.data(), mp3.size(), asfAuto);
    EXPECT_TRUE(fromMp3.isReady());
    EXPECT_EQ(fromMp3.sourceFormat(), asfMP3);

    // Recognised, but no frame to decode.
    playSourceFile empty(kvTest::makeWave({}), asfAuto);
    EXPECT_FALSE(empty.isReady());
    playSourceFile noise(std::vector<uint8_t>(3000, 7), asfAuto);
    EXPECT_FALSE(noise.isReady());
    kvTest::waveSpec_t wide;
    wide.bits = 24;
    wide.payload.assign(6000, 0x10);
    playSourceFile unplayable(kvTest::makeWave(wide), asfAuto);
    EXPECT_FALSE(unplayable.isReady()) << "24-bit samples read as 16-bit would play as noise";
    // 8-bit samples are widened to 16 bits and play.
    kvTest::waveSpec_t eightBit;
    eightBit.bits = 8;
    eightBit.payload.assign(4000, 0xC0);
    playSourceFile playable(kvTest::makeWave(eightBit), asfAuto);
    EXPECT_TRUE(playable.isReady());
}

TEST(playSourceFile, playsOnceAndCopiesShareTheSamples) {
    playSourceFile source(stereoWave(1500), asfWAVE);
    ASSERT_TRUE(source.isReady());
    playSourceFile copy(source);
    EXPECT_EQ(copy.decodedSamples(), source.decodedSamples());

    std::vector<int16_t> buffer(2000 * 2);
    uint32_t got = 0, rate = 44100;
    uint8_t channels = 2;
    ASSERT_EQ(source.readSamples(buffer.data(), 1000, &got, &rate, &channels), srOk);
    EXPECT_EQ(got, 1000u);
    // More asked than is left: the rest, then the end.
    ASSERT_EQ(source.readSamples(buffer.data(), 2000, &got, &rate, &channels), srOk);
    EXPECT_EQ(got, 500u);
    EXPECT_EQ(source.readSamples(buffer.data(), 2000, &got, &rate, &channels), srEnd);
    // The copy plays from its own start.
    EXPECT_EQ(readAll(copy, 700, 2), kvTest::sine(440, 44100, 2, 1500));
    playSourceFile second(source);
    EXPECT_EQ(readAll(second, 1024, 2).size(), 3000u);
}

TEST(playSourceRAWStream, prefillsBeforePlayingAndAgainWhenDry) {
    playSourceRAWStream stream(1, 48000);
    EXPECT_EQ(stream.maxQueuedFrames(), 24000u);
    std::vector<int8_t> block(2500, 1);
    std::vector<int16_t> out(4096);
    uint32_t got = 0, rate = 48000;
    uint8_t channels = 1;
    for (int i = 0; i < 3; ++i) {
        stream.putSamples(block.data(), block.size(), 1, 48000);
        EXPECT_EQ(stream.readSamples(out.data(), 2048, &got, &rate, &channels), srWait);
    }
    stream.putSamples(block.data(), block.size(), 1, 48000);
    EXPECT_EQ(stream.queuedFrames(), 10000u);
    ASSERT_EQ(stream.readSamples(out.data(), 2048, &got, &rate, &channels), srOk);
    EXPECT_EQ(got, 2048u);
    EXPECT_EQ(out[0], 256);
    // Drain to 2000 frames queued; a read of 2048 then empties and waits.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(stream.readSamples(out.data(), 2048, &got, &rate, &channels), srOk);
    ASSERT_EQ(stream.readSamples(out.data(), 1856, &got, &rate, &channels), srOk);
    EXPECT_EQ(stream.queuedFrames(), 2000u);
    EXPECT_EQ(stream.readSamples(out.data(), 2048, &got, &rate, &channels), srWait);
    EXPECT_EQ(stream.queuedFrames(), 0u);
    stream.putSamples(block.data(), block.size(), 1, 48000);
    EXPECT_EQ(stream.readSamples(out.data(), 100, &got, &rate, &channels), srWait) << "buffering again";
}

TEST(playSourceRAWStream, boundsItsQueue) {
    playSourceRAWStream stream(1, 48000);
    std::vector<int8_t> big(30000, 0);
    stream.putSamples(big.data(), big.size(), 1, 48000);
    EXPECT_EQ(stream.queuedFrames(), 0u) << "a block beyond the bound goes at once";
    std::vector<int8_t> block(5000, 0);
    for (int i = 0; i < 10; ++i) {
        stream.putSamples(block.data(), block.size(), 1, 48000);
        EXPECT_LT(stream.queuedFrames(), 24000u);
    }
    EXPECT_EQ(stream.queuedFrames(), 20000u);
    // The bound stays that of the construction after a format change.
    stream.putSamples(block.data(), block.size(), 1, 8000);
    EXPECT_EQ(stream.maxQueuedFrames(), 24000u);
    EXPECT_EQ(stream.queuedFrames(), 5000u);
}

TEST(playSourceRAWStream, followsTheTelemetrysRate) {
    playSourceRAWStream stream(1, 48000);
    std::vector<int8_t> block(12000, 3);
    stream.putSamples(block.data(), block.size(), 1, 48000);
    stream.putSamples(block.data(), block.size(), 1, 8000);
    EXPECT_EQ(stream.queuedFrames(), 12000u) << "the change emptied the queue first";
    std::vector<int16_t> out(2048);
    uint32_t got = 0, rate = 48000;
    uint8_t channels = 1;
    EXPECT_EQ(stream.readSamples(out.data(), 2048, &got, &rate, &channels), srWait);
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(stream.queuedFrames(), 0u) << "a reader of another format empties it";

    uint32_t r = 0;
    uint8_t c = 0;
    ASSERT_EQ(stream.getFormat(&r, &c), srOk);
    EXPECT_EQ(r, 8000u);
}

TEST(playSourceRAWStream, turnsTelemetryBytesIntoSamples) {
    playSourceRAWStream stream(1, 48000);
    const int8_t values[] = {-128, 0, 127, -1};
    std::vector<int8_t> block;
    for (int i = 0; i < 2500; ++i)
        block.insert(block.end(), std::begin(values), std::end(values));
    stream.putSamples(block.data(), block.size(), 1, 48000);
    std::vector<int16_t> out(4);
    uint32_t got = 0, rate = 48000;
    uint8_t channels = 1;
    ASSERT_EQ(stream.readSamples(out.data(), 4, &got, &rate, &channels), srOk);
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 0, 32512, -256}));

    // 16-bit blocks are queued as they are.
    playSourceRAWStream wide(2, 44100);
    const std::vector<int16_t> samples = kvTest::sine(440, 44100, 2, 10000);
    wide.putSamples(samples.data(), 10000, 2, 44100);
    std::vector<int16_t> all(20000);
    rate = 44100;
    channels = 2;
    ASSERT_EQ(wide.readSamples(all.data(), 10000, &got, &rate, &channels), srOk);
    EXPECT_EQ(all, samples);
}

// The telemetry path puts on its own thread while the output's callback thread
// reads: blocks alternate between two rates (every put changes the format and
// empties the queue). Whatever a read delivers must be samples that were put,
// never more frames than asked, and both sides end.
TEST(playSourceRAWStream, aWriterAndAReaderOnTwoThreads) {
    playSourceRAWStream stream(1, 48000);
    // Block i holds one value: positive at 48 kHz, negative at 8 kHz, never 0.
    constexpr int valueRange = 3000;
    auto valueOf = [](int block) { return static_cast<int16_t>(1 + block % valueRange); };
    std::atomic<bool> writerDone{false};
    std::atomic<int> puts{0};

    std::thread writer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::vector<int16_t> block;
        // Bounded by count as well as by the few seconds.
        for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < until; ++i) {
            const bool high = i % 2 == 0;
            const size_t frames = 500 + size_t(i * 7919) % 14000;
            const int16_t v = valueOf(i);
            block.assign(frames, high ? v : static_cast<int16_t>(-v));
            stream.putSamples(block.data(), frames, 1, high ? 48000 : 8000);
            puts.store(i + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        writerDone.store(true);
    });

    size_t badSamples = 0, oversized = 0, delivered = 0, reads = 0;
    std::thread reader([&] {
        std::vector<int16_t> dst(2048); // exactly one read's worth: the sanitizer watches its end
        uint32_t rate = 48000;
        uint8_t channels = 1;
        for (int guard = 0; guard < 1000000 && !writerDone.load(); ++guard) {
            uint32_t got = 0;
            if (stream.readSamples(dst.data(), 2048, &got, &rate, &channels) != srOk) {
                std::this_thread::sleep_for(std::chrono::microseconds(200)); // as a callback thread paces
                continue;
            }
            ++reads;
            if (got > 2048) {
                ++oversized;
                continue;
            }
            for (uint32_t i = 0; i < got; ++i)
                if (dst[i] == 0 || dst[i] > valueRange || dst[i] < -valueRange)
                    ++badSamples;
            delivered += got;
        }
    });
    writer.join();
    reader.join();
    EXPECT_GT(puts.load(), 100);
    EXPECT_EQ(oversized, 0u);
    EXPECT_EQ(badSamples, 0u);
    EXPECT_GT(reads, 0u) << "the reader never got a pre-fill";
    EXPECT_GT(delivered, 0u);
}

TEST(playSourceTest, fadesInPlaysTwoSecondsAndFadesOut) {
    playSourceTest tone;
    uint32_t rate = 0;
    uint8_t channels = 0;
    ASSERT_EQ(tone.getFormat(&rate, &channels), srOk);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(channels, 2);
    std::vector<int16_t> out(1000 * 2);
    uint32_t got = 0;
    uint32_t frames = 0;
    int16_t loudest = 0;
    sourceResult_t result = srOk;
    for (int i = 0; i < 200 && result == srOk; ++i) {
        result = tone.readSamples(out.data(), 1000, &got, &rate, &channels);
        EXPECT_EQ(got, 1000u);
        frames += got;
        for (int16_t v : out)
            loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(v)));
        if (frames <= 96000) {
            EXPECT_EQ(result, srOk);
        }
    }
    EXPECT_EQ(result, srEnd);
    // Two seconds, then the fade-out of about 1000 frames.
    EXPECT_GE(frames, 97000u);
    EXPECT_LE(frames, 98000u);
    EXPECT_GT(loudest, 30000);
    EXPECT_LE(loudest, 32000);
}
