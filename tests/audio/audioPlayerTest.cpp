#include "application/taskControl.h"
#include "audio/code/audioPlayer.h"
#include "audioTestSupport.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace audio;

namespace {

struct testTaskHost : kvApp::taskControlHost {
    std::atomic<bool> running{true};
    bool isRunning() const override { return running.load(); }
    std::string getAppId() const override { return "audioTest"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

// What the controller gives a player, with a collecting output.
struct testPlayerHost : playerHost {
    testTaskHost taskHost;
    kvApp::taskControl tasks{taskHost, 10000};
    kvTest::collectingOutput out;
    std::mutex library;
    std::atomic<double> master{1.0};
    std::atomic<int32_t> device{0};

    int32_t getOutputDevice(bool) override { return device.load(); }
    double getMasterVolume() const override { return master.load(); }
    kvApp::taskControl* getTaskControl() const override { return const_cast<kvApp::taskControl*>(&tasks); }
    audioOutput& output() override { return out; }
    std::mutex& libraryMutex() override { return library; }
};

// A source whose answers the test scripts: the format it reports and what each read does.
class scriptedSource : public playSource {
public:
    using reader_t = std::function<sourceResult_t(int16_t*, uint32_t, uint32_t*, uint32_t*, uint8_t*, int call)>;
    scriptedSource(sourceResult_t formatResult, reader_t reader) : formatResult_(formatResult), reader_(reader) {}

    sourceResult_t readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* got, uint32_t* rate,
                               uint8_t* channels) override {
        return reader_(dst, maxFrames, got, rate, channels, calls++);
    }
    sourceResult_t getFormat(uint32_t* rate, uint8_t* channels) override {
        *rate = 48000;
        *channels = 1;
        return formatResult_;
    }
    std::atomic<int> calls{0};

private:
    sourceResult_t formatResult_;
    reader_t reader_;
};

// Delivers the samples once, then ends.
std::shared_ptr<scriptedSource> onceSource(std::vector<int16_t> samples) {
    return std::make_shared<scriptedSource>(
        srOk, [samples](int16_t* dst, uint32_t, uint32_t* got, uint32_t*, uint8_t*, int call) {
            if (call > 0)
                return srEnd;
            std::copy(samples.begin(), samples.end(), dst);
            *got = static_cast<uint32_t>(samples.size());
            return srOk;
        });
}

class audioPlayerTest : public ::testing::Test {
protected:
    testPlayerHost host_;
};

} // namespace

TEST_F(audioPlayerTest, playsWhatTheSourceGivesThenEnds) {
    audioPlayer player(host_);
    EXPECT_TRUE(player.isFinished()) << "idle";
    player.setSource(onceSource({1000, -1000, 5}), "Event audio");
    ASSERT_TRUE(kvTest::waitUntil([&] { return player.isFinished(); }, 30));
    ASSERT_EQ(host_.out.streamCount(), 1u);
    auto stream = host_.out.streams()[0];
    EXPECT_EQ(stream->params.sampleRate, 48000u);
    EXPECT_EQ(stream->params.channels, 1);
    EXPECT_EQ(stream->params.framesPerBuffer, 2048u);
    EXPECT_TRUE(stream->completed.load());
    EXPECT_TRUE(stream->closed.load());
    const auto samples = kvTest::collectingOutput::samplesOf(*stream);
    ASSERT_EQ(samples.size(), 2048u) << "one buffer, the rest of it silence";
    EXPECT_EQ(samples[0], 1000);
    EXPECT_EQ(samples[1], -1000);
    EXPECT_EQ(samples[2], 5);
    EXPECT_TRUE(std::all_of(samples.begin() + 3, samples.end(), [](int16_t v) { return v == 0; }));

    // An ended player does not start again.
    player.setSource(onceSource({1}), "Event audio");
    EXPECT_TRUE(player.isFinished());
    EXPECT_EQ(host_.out.streamCount(), 1u);
}

TEST_F(audioPlayerTest, scalesByBothVolumesTowardZero) {
    host_.master.store(0.5);
    audioPlayer player(host_);
    player.setVolume(0.5);
    player.setSource(onceSource({-3, 7, 1000, -1000, 32767, -32768}), "Event audio");
    ASSERT_TRUE(kvTest::waitUntil([&] { return player.isFinished(); }, 30));
    ASSERT_EQ(host_.out.streamCount(), 1u);
    const auto samples = kvTest::collectingOutput::samplesOf(*host_.out.streams()[0]);
    ASSERT_GE(samples.size(), 6u);
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 6),
              (std::vector<int16_t>{0, 1, 250, -250, 8191, -8192}));

    // Above 100 % the samples are limited to their range.
    host_.master.store(2.0);
    audioPlayer loud(host_);
    loud.setSource(onceSource({20000, -20000, 100}), "Event audio");
    ASSERT_TRUE(kvTest::waitUntil([&] { return loud.isFinished(); }, 30));
    const auto limited = kvTest::collectingOutput::samplesOf(*host_.out.streams()[1]);
    EXPECT_EQ(std::vector<int16_t>(limited.begin(), limited.begin() + 3),
              (std::vector<int16_t>{32767, -32768, 200}));
}

TEST_F(audioPlayerTest, waitingSourcePlaysSilenceUntilStopped) {
    auto source = std::make_shared<scriptedSource>(
        srOk, [](int16_t* dst, uint32_t, uint32_t*, uint32_t*, uint8_t*, int) {
            dst[0] = 1234; // a waiting source's buffer is silenced whatever it holds
            return srWait;
        });
    audioPlayer player(host_);
    player.setSource(source, "Meteo session telemetry to audio player");
    ASSERT_TRUE(kvTest::waitUntil([&] {
        auto streams = host_.out.streams();
        return !streams.empty() && kvTest::collectingOutput::samplesOf(*streams[0]).size() >= 5 * 2048;
    }));
    EXPECT_FALSE(player.isFinished());
    auto stream = host_.out.streams()[0];
    EXPECT_FALSE(stream->completed.load());
    const auto samples = kvTest::collectingOutput::samplesOf(*stream);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; }));
    player.stop();
    ASSERT_TRUE(kvTest::waitUntil([&] { return player.isFinished(); }, 30));
    EXPECT_TRUE(stream->closed.load());
}

TEST_F(audioPlayerTest, reopensTheStreamWhenTheSourcesRateChanges) {
    auto source = std::make_shared<scriptedSource>(
        srOk, [](int16_t*, uint32_t, uint32_t*, uint32_t* rate, uint8_t* channels, int call) {
            if (call >= 3) {
                *rate = 8000;
                *channels = 2;
            }
            return srWait;
        });
    audioPlayer player(host_);
    player.setSource(source, "Meteo session telemetry to audio player");
    ASSERT_TRUE(kvTest::waitUntil([&] { return host_.out.streamCount() >= 2; }));
    auto streams = host_.out.streams();
    EXPECT_EQ(streams[0]->params.sampleRate, 48000u);
    EXPECT_EQ(streams[0]->params.channels, 1);
    EXPECT_TRUE(streams[0]->closed.load());
    EXPECT_EQ(streams[1]->params.sampleRate, 8000u);
    EXPECT_EQ(streams[1]->params.channels, 2);
    player.stopAndWait();
    EXPECT_TRUE(player.isFinished());
    EXPECT_EQ(host_.out.streamCount(), 2u) << "the new format holds: no further re-open";
}

TEST_F(audioPlayerTest, endsWithoutAStreamWhenItCannotPlay) {
    struct case_t {
        const char* name;
        int32_t device;
        sourceResult_t format;
        bool stopFirst;
    };
    const case_t cases[] = {
        {"no output device", -1, srOk, false},
        {"device without a record", 5, srOk, false},
        {"source ends before its format", 0, srEnd, false},
        {"stopped while waiting for the format", 0, srWait, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.device.store(c.device);
        const size_t before = host_.out.streamCount();
        audioPlayer player(host_);
        player.setSource(std::make_shared<scriptedSource>(
                             c.format, [](int16_t*, uint32_t, uint32_t*, uint32_t*, uint8_t*, int) { return srOk; }),
                         "Event audio");
        if (c.stopFirst) {
            EXPECT_FALSE(player.isFinished()) << "waits for the format";
            player.stop();
        }
        ASSERT_TRUE(kvTest::waitUntil([&] { return player.isFinished(); }, 30));
        EXPECT_EQ(host_.out.streamCount(), before);
    }
}

TEST_F(audioPlayerTest, destroyingAStartingPlayerWaitsForItsThread) {
    host_.taskHost.running.store(false);
    auto player = std::make_unique<audioPlayer>(host_);
    player->setSource(onceSource({1}), "Event audio");
    EXPECT_FALSE(player->isFinished());
    player.reset(); // returns once the thread that waited for the run has ended
    EXPECT_EQ(host_.out.streamCount(), 0u);
}
