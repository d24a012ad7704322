#include "appCore/kvAppConfiguration.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "audio/audioController.h"
#include "audio/code/portAudioOutput.h"
#include "logControl/logGroup.h"
#include "audioTestSupport.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionDescriptor.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace audio;

namespace {

// Each event's sound file is a sine of its own frequency, so that what was
// played tells which event it was.
double eventHz(int32_t event) {
    return 300.0 + 150.0 * event;
}

class audioControllerTest : public ::testing::Test {
protected:
    void TearDown() override { app_.reset(); }

    // An application with the sessions and an audio controller on the collecting output.
    kvApp::kvApplication& makeApp() {
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.fullStopLimitMs = 20000;
        options.audioFactory = [this](kvApp::kvApplication& app) {
            auto made = std::make_shared<audioController>(app, output_);
            controller_ = made.get();
            return made;
        };
        app_ = std::make_unique<kvApp::kvApplication>("audioTest", args_.argc(), args_.argv(), "run-1", options);
        return *app_;
    }

    void writeEventSound(int32_t event) {
        static std::vector<std::vector<uint8_t>> made(7);
        if (made[event].empty())
            made[event] = kvTest::encodeMp3(eventHz(event), 22050, 1, 0.3);
        ASSERT_FALSE(made[event].empty()) << "the MP3 encoder (lame) failed";
        std::filesystem::create_directories("zmSysData");
        kvTest::writeFile(audioController::eventSoundPath(event), made[event]);
    }

    std::string key(const std::string& shortKey) const { return app_->getAppId() + "." + shortKey; }

    void setOption(const std::string& shortKey, bool value) {
        app_->getOptions()->setBool(key(shortKey), value, false);
        runChangeHandler(shortKey);
    }
    void setOption(const std::string& shortKey, double value) {
        app_->getOptions()->setDouble(key(shortKey), value, false);
        runChangeHandler(shortKey);
    }
    void runChangeHandler(const std::string& shortKey) {
        if (auto d = app_->getConfiguration()->findDescriptor(0, kvOptions::ownerApplication, shortKey))
            d->runChangeHandler();
    }

    // The streams opened at 22050 Hz: the event sounds, in the order played.
    std::vector<std::shared_ptr<kvTest::collectingOutput::streamRecord_t>> eventStreams() const {
        std::vector<std::shared_ptr<kvTest::collectingOutput::streamRecord_t>> found;
        for (auto& s : output_->streams())
            if (s->params.sampleRate == 22050)
                found.push_back(s);
        return found;
    }
    bool eventStreamsDone(size_t count) const {
        auto streams = eventStreams();
        return streams.size() == count &&
               std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->closed.load(); });
    }
    // The events whose sounds were played, told by their frequencies.
    std::vector<int32_t> playedEvents() const {
        std::vector<int32_t> events;
        for (auto& s : eventStreams()) {
            const double hz = kvTest::dominantFrequency(kvTest::collectingOutput::samplesOf(*s), 1, 22050, 1500, 3000);
            int32_t best = 0;
            for (int32_t e = 1; e <= 6; ++e)
                if (std::abs(hz - eventHz(e)) < 30)
                    best = e;
            events.push_back(best);
        }
        return events;
    }

    kvTest::workingFolder folder_{"kvAudioCtl"};
    kvTest::argumentList args_;
    std::shared_ptr<kvTest::collectingOutput> output_ = std::make_shared<kvTest::collectingOutput>(
        std::vector<kvTest::collectingOutput::device_t>{{"First", 8, 2}, {"Second", 12, 2}, {"Microphone", 8, 0}}, 0);
    audioController* controller_ = nullptr;
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace

TEST_F(audioControllerTest, eachApplicationEventPlaysItsOwnSound) {
    auto& app = makeApp();
    ASSERT_NE(controller_, nullptr);
    for (int32_t e = 1; e <= 6; ++e)
        writeEventSound(e);
    app.run();
    auto session = app.getSession(0);
    ASSERT_TRUE(session);

    // The flight's states through the session, the notifications through the centre.
    kvTest::forceState(*session, "flyup");
    kvTest::forceState(*session, "falling");
    kvTest::forceState(*session, "done");
    notifications::notifications* centre = app.getNotifications();
    ASSERT_NE(centre, nullptr);
    centre->create()->setKind({2, 1}).setTitle("error").setVisible(true, true);
    centre->create()->setKind({1, 1}).setTitle("information").setVisible(true, true);
    centre->create()->setKind({1, 1}).setTitle("silent").setVisible(true, false);
    ASSERT_TRUE(kvTest::waitUntil([&] { return eventStreamsDone(5); }));
    EXPECT_EQ(playedEvents(), (std::vector<int32_t>{1, 2, 3, 4, 6}));
    for (auto& s : eventStreams())
        EXPECT_EQ(s->params.channels, 1);
}

TEST_F(audioControllerTest, eventsWithTheirOptionOffOrUnknownAreDropped) {
    auto& app = makeApp();
    for (int32_t e = 1; e <= 6; ++e)
        writeEventSound(e);
    app.run();
    setOption("audio.evt.2", false);
    controller_->playEvent(2);
    controller_->playEvent(0);
    controller_->playEvent(7);
    controller_->playEvent(-1);
    // Played oldest first: had any of the above been queued it would come first.
    controller_->playEvent(5);
    controller_->playEvent(3);
    ASSERT_TRUE(kvTest::waitUntil([&] { return eventStreamsDone(2); }));
    EXPECT_EQ(playedEvents(), (std::vector<int32_t>{5, 3}));
}

TEST_F(audioControllerTest, aMissingSoundFileIsTriedAgainNextTime) {
    auto& app = makeApp();
    writeEventSound(6);
    app.run();
    controller_->playEvent(1); // no file yet
    controller_->playEvent(6);
    ASSERT_TRUE(kvTest::waitUntil([&] { return eventStreamsDone(1); }));
    writeEventSound(1);
    controller_->playEvent(1);
    ASSERT_TRUE(kvTest::waitUntil([&] { return eventStreamsDone(2); }));
    EXPECT_EQ(playedEvents(), (std::vector<int32_t>{6, 1}));
    // Every play is a fresh copy of the one decoded sound.
    auto first = controller_->getEventSource(1);
    auto second = controller_->getEventSource(1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->decodedSamples(), second->decodedSamples());
}

TEST_F(audioControllerTest, playsNothingWhenItsSoundIsOff) {
    auto& app = makeApp();
    for (int32_t e = 1; e <= 6; ++e) {
        writeEventSound(e);
        setOption("audio.evt." + std::to_string(e), false);
    }
    app.run();
    auto session = app.getSession(0);
    kvTest::forceState(*session, "flyup");
    kvTest::forceState(*session, "done");
    app.getNotifications()->create()->setKind({2, 1}).setTitle("error").setVisible(true, true);
    std::vector<int8_t> telemetry(20000, 50);
    controller_->telemetryPlay(session->getUid(), telemetry.data(), telemetry.size(), 48000);
    // A marker event behind them all.
    setOption("audio.evt.6", true);
    controller_->playEvent(6);
    ASSERT_TRUE(kvTest::waitUntil([&] { return eventStreamsDone(1); }));
    EXPECT_EQ(playedEvents(), (std::vector<int32_t>{6}));
    // The session's telemetry stream plays silence only.
    for (auto& s : output_->streams())
        if (s->params.sampleRate == 48000) {
            const auto samples = kvTest::collectingOutput::samplesOf(*s);
            EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; }));
        }
}

TEST_F(audioControllerTest, telemetryIsHeardAtItsVolumeAndRate) {
    auto& app = makeApp();
    app.run();
    const std::string msid = app.getSession(0)->getUid();
    const auto* entry = controller_->telemetryEntry(msid);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->enabled.load());
    EXPECT_EQ(controller_->telemetryEntry("nobody"), nullptr);
    setOption("audio.tlp." + msid + ".en", true);
    setOption("audio.tlp." + msid + ".vol", 50.0);
    setOption("audio.out.vol", 50.0);
    EXPECT_TRUE(entry->enabled.load());
    EXPECT_DOUBLE_EQ(controller_->getMasterVolume(), 0.5);
    EXPECT_DOUBLE_EQ(entry->player->getVolume(), 0.5);

    // A quarter of 64 × 256.
    auto heard = [&](uint32_t rate, int16_t value) {
        for (auto& s : output_->streams())
            if (s->params.sampleRate == rate) {
                const auto samples = kvTest::collectingOutput::samplesOf(*s);
                if (std::find(samples.begin(), samples.end(), value) != samples.end())
                    return true;
            }
        return false;
    };
    std::vector<int8_t> block(4000, 64);
    ASSERT_TRUE(kvTest::waitUntil([&] {
        controller_->telemetryPlay(msid, block.data(), block.size(), 48000);
        return heard(48000, 4096);
    }));
    // At 8000 Hz the stream re-opens at that rate; nothing is resampled.
    // The test's output reads far faster than 8000 frames a second, and a queue
    // above a second's frames loses a block per read: blocks come three at a time.
    std::vector<int8_t> slow(1000, -32);
    ASSERT_TRUE(kvTest::waitUntil([&] {
        for (int i = 0; i < 3; ++i)
            controller_->telemetryPlay(msid, slow.data(), slow.size(), 8000);
        return heard(8000, -2048);
    }));
}

TEST_F(audioControllerTest, choosesTheConfiguredDeviceAndRebuildsOnChange) {
    auto& app = makeApp();
    const auto devices = controller_->devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].label, "<ALSA> First");
    EXPECT_EQ(devices[1].label, "<JACK> Second");
    auto d = app.getConfiguration()->findDescriptor(0, kvOptions::ownerApplication, "audio.out.def");
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->rebuildChoices());
    ASSERT_EQ(d->choicesCount(), 2u) << "devices that can play";
    EXPECT_EQ(d->choices()[1].first, "<JACK> Second");
    EXPECT_EQ(controller_->getOutputDevice(false), 0) << "the default output";

    app.run();
    const std::string msid = app.getSession(0)->getUid();
    setOption("audio.tlp." + msid + ".vol", 30.0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return output_->streamCount() == 1; }));
    auto oldPlayer = controller_->telemetryEntry(msid)->player;
    app.getOptions()->setString(key("audio.out.def"), "<JACK> Second", false);
    d->runChangeHandler();
    EXPECT_EQ(controller_->getOutputDevice(false), 1);
    auto newPlayer = controller_->telemetryEntry(msid)->player;
    EXPECT_NE(newPlayer, oldPlayer);
    EXPECT_DOUBLE_EQ(newPlayer->getVolume(), 0.3);
    ASSERT_TRUE(kvTest::waitUntil([&] {
        auto streams = output_->streams();
        return streams.size() == 2 && streams[1]->params.device == 1 && streams[0]->closed.load() &&
               oldPlayer->isFinished();
    }));
    // An unknown label falls back to the default output.
    app.getOptions()->setString(key("audio.out.def"), "<ALSA> Gone", false);
    EXPECT_EQ(controller_->getOutputDevice(true), 0);
}

TEST_F(audioControllerTest, keepsWorkingWithoutAnyOutputDevice) {
    output_->setDevices({}, -1);
    auto& app = makeApp();
    writeEventSound(1);
    EXPECT_TRUE(controller_->devices().empty());
    app.run();
    controller_->playEvent(1);
    controller_->playTestTone();
    // The players end without a stream; the worker drops all but the telemetry player.
    ASSERT_TRUE(kvTest::waitUntil([&] { return controller_->playersCount() == app.sessionsCount(); }));
    const auto* entry = controller_->telemetryEntry(app.getSession(0)->getUid());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(kvTest::waitUntil([&] { return entry->player->isFinished(); }));
    EXPECT_EQ(output_->streamCount(), 0u);
}

TEST_F(audioControllerTest, staysInertWhenTheLibraryDoesNotStart) {
    output_->initResult = -9999;
    auto& app = makeApp();
    ASSERT_NE(controller_, nullptr);
    EXPECT_TRUE(controller_->isInert());
    EXPECT_FALSE(app.getConfiguration()->findDescriptor(0, kvOptions::ownerApplication, "audio.out.vol"));
    EXPECT_EQ(controller_->telemetryEntry(app.getSession(0)->getUid()), nullptr);
    app.run();
    controller_->playEvent(1);
    std::vector<int8_t> block(100, 1);
    controller_->telemetryPlay(app.getSession(0)->getUid(), block.data(), block.size(), 48000);
    EXPECT_EQ(controller_->playersCount(), 0u);
    app_.reset();
    EXPECT_FALSE(output_->terminated.load()) << "what never started is not ended";
}

TEST_F(audioControllerTest, testTonePlaysTwoSecondsOnItsOwnPlayer) {
    auto& app = makeApp();
    app.run();
    auto d = app.getConfiguration()->findDescriptor(0, kvOptions::ownerApplication, "audio.out.test");
    ASSERT_TRUE(d);
    d->runActionHandler();
    ASSERT_TRUE(kvTest::waitUntil([&] {
        for (auto& s : output_->streams())
            if (s->params.channels == 2 && s->closed.load())
                return true;
        return false;
    }));
    for (auto& s : output_->streams())
        if (s->params.channels == 2) {
            EXPECT_EQ(s->params.sampleRate, 48000u);
            EXPECT_GE(kvTest::collectingOutput::samplesOf(*s).size(), 96000u * 2);
        }
    ASSERT_TRUE(kvTest::waitUntil([&] { return controller_->playersCount() == app.sessionsCount(); }));
}

// The station's own output on a machine without a sound card: starting the
// library and opening on the missing device fail with an error, never a hang.
TEST(portAudioOutput, withoutADeviceOpeningFailsCleanly) {
    static logGroup_t hostMessages("tstPaOut", "PortAudio output test", 5);
    portAudioOutput output(hostMessages);
    ASSERT_EQ(output.initialize(), 0);
    const int32_t device = output.defaultOutputDevice();
    outputStreamParams_t params;
    params.device = device;
    params.channels = 1;
    params.sampleRate = 48000;
    params.framesPerBuffer = 2048;
    std::unique_ptr<outputStream> stream;
    if (device < 0) {
        EXPECT_NE(output.openStream(params, [](int16_t*, uint32_t) { return 0; }, &stream), 0);
        EXPECT_FALSE(stream);
    }
    params.device = output.deviceCount() < 0 ? 0 : output.deviceCount();
    EXPECT_NE(output.openStream(params, [](int16_t*, uint32_t) { return 0; }, &stream), 0);
    EXPECT_FALSE(stream);
    EXPECT_FALSE(output.deviceInfo(params.device));
    EXPECT_FALSE(output.deviceInfo(-1));
    EXPECT_EQ(output.terminate(), 0);
}
