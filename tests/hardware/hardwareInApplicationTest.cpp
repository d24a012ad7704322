// Hardware sets in the application: made from "app.hardwares", found by uid
// and index, disabled from the command line, offered to the sessions, asked
// by the log cleaner and the log search; a session linked to a set's channel decodes what the
// channel delivers and leaves the channel when it goes.
#include "appCore/audioServices.h"
#include "appCore/kvAppConfiguration.h"
#include "debugging/logFilesSearcher.h"
#include "decoders/decoderTestSupport.h"
#include "decoders/decodersRegistry.h"
#include "hardware/hwTestSupport.h"
#include "hardware/simulating/streamWriter.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionFactory.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/waitUntil.h"
#include "utilities/pathUtils.h"
#include "utilities/textMacros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// The audio controller's part the sessions call, recording what they hand it.
class recordingAudio : public kvApp::audioServices {
public:
    struct played_t {
        std::string sessionId;
        std::vector<int8_t> samples;
        uint32_t sampleRate = 0;
    };
    void playEvent(int32_t) override {}
    void telemetryPlay(const std::string& sessionId, const int8_t* samples, size_t count,
                       uint32_t sampleRate) override {
        std::lock_guard lock(mutex_);
        played_.push_back({sessionId, std::vector<int8_t>(samples, samples + count), sampleRate});
    }
    std::vector<played_t> played() const {
        std::lock_guard lock(mutex_);
        return played_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<played_t> played_;
};

class hardwareInApplicationTest : public kvTest::hardwareAppTest {
protected:
    kvApp::kvApplication& makeAppWithSessions(int sets, std::vector<std::string> args = {},
                                              std::shared_ptr<kvApp::audioServices> audio = nullptr) {
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
        if (audio)
            options.audioFactory = [audio](kvApp::kvApplication&) { return audio; };
        return makeApp(sets, std::move(options), std::move(args));
    }
};

} // namespace

TEST_F(hardwareInApplicationTest, SetsByUidIndexAndCommandLine) {
    storeOption("hw1.logging.fileMask", std::string("./otherLogs/log%hw.index%.hwbl"));
    auto& app = makeAppWithSessions(2, {"--disable-hw", "hw1"});
    ASSERT_EQ(app.hardwareCount(), 2u);
    auto hw0 = app.findHardware("hw0");
    auto hw1 = app.findHardware("hw1");
    ASSERT_TRUE(hw0 && hw1);
    EXPECT_EQ(hw1->getIndex(), 1);
    EXPECT_FALSE(app.findHardware("hw2"));
    EXPECT_FALSE(app.findHardware("HW1"));
    EXPECT_EQ(app.getHardwareWeak(1).lock(), hw1);
    EXPECT_TRUE(app.getHardwareWeak(2).expired());
    EXPECT_FALSE(hw0->isDisabled());
    EXPECT_TRUE(hw1->isDisabled());
    EXPECT_EQ(app.getOptionsHolder(2, "hw1"), hw1->getOptions());
    EXPECT_FALSE(app.getOptionsHolder(2, "hw7"));
    EXPECT_FALSE(app.getOptionsHolder(3, "hw1"));

    // The set's index in file names and templates.
    kvApp::formatContext_t context;
    context.setHardware(hw1.get());
    EXPECT_EQ(kvApp::textFormatter(context).format("%hw.index%"), "1");
    EXPECT_EQ(hw1->getStreamWriter()->getFileName(), "./otherLogs/log1.hwbl");

    // The session's tree offers the sets; the session links to the first by default.
    auto entry = app.getConfiguration()->findSessionEntry("msess0");
    ASSERT_TRUE(entry);
    auto hardwareChoice = entry->descriptors->findByShortKey("hardware");
    ASSERT_TRUE(hardwareChoice);
    ASSERT_EQ(hardwareChoice->choicesCount(), 2u);
    std::string value, caption, ctx;
    hardwareChoice->getChoice(1, value, caption, ctx);
    EXPECT_EQ(value, "hw1");
    auto session = app.getSession(0);
    EXPECT_EQ(session->getHardware(), hw0);
    kvApp::formatContext_t sessionContext;
    sessionContext.setSession(session.get());
    EXPECT_EQ(kvApp::textFormatter(sessionContext).format("%hw.index%"), "0");

    // The log cleaner gets both sets' folders, then the program's.
    std::vector<std::string> folders;
    for (const auto& path : logsCleanerAppComp::buildPaths(app.hardwareLogs(), "./zmLogs/"))
        folders.push_back(path.path);
    EXPECT_EQ(folders, (std::vector<std::string>{"./zmHwBinLogs/", "./otherLogs/", "./zmLogs/"}));
}

// The log search of the debug report looks into the folder of every set's hardware log.
TEST_F(hardwareInApplicationTest, LogSearchLooksIntoEverySetsLogFolder) {
    storeOption("hw1.logging.fileMask", std::string("./otherLogs/log%hw.index%.hwbl"));
    auto& app = makeAppWithSessions(2);
    const std::string marked = "runId:7_1700000000000_1x\r\n" + std::string(300, '.');
    for (const char* path : {"zmHwBinLogs/earlier.hwbl", "otherLogs/sub/older.hwbl"}) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << marked;
    }
    app.run();
    logFilesSearcher& searcher = *app.getLogFilesSearcher();
    searcher.start();
    std::set<std::string> found;
    EXPECT_TRUE(kvTest::waitUntil([&] {
        logRunGroup_t group;
        for (int32_t seen = 0; searcher.nextChangedGroup(group, seen);)
            for (const auto& file : group.files)
                found.insert(kvUtils::fileNameOfPath(file.path));
        return found.size() == 2;
    }));
    EXPECT_EQ(found, (std::set<std::string>{"earlier.hwbl", "older.hwbl"}));
}

TEST_F(hardwareInApplicationTest, CountsAndFactory) {
    struct countCase {
        const char* name;
        int64_t configured;
        bool withFactory;
        size_t sets;
    };
    const countCase cases[] = {
        {"none", 0, true, 0}, {"negative", -1, true, 0}, {"three", 3, true, 3}, {"no factory", 2, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeOption("app.hardwares", c.configured);
        kvApp::kvApplication::startOptions_t options;
        if (c.withFactory)
            options.hardwareFactory = hardware::makeHardwareSetFactory(kvTest::makeTestDevices);
        auto& app = startApp(std::move(options));
        EXPECT_EQ(app.hardwareCount(), c.sets);
        EXPECT_TRUE(app.getHardwareWeak(c.sets).expired());
        EXPECT_EQ(app.hardwareLogs().size(), c.sets);
    }
}

TEST_F(hardwareInApplicationTest, SessionDecodesWhatItsChannelDelivers) {
    auto& app = makeAppWithSessions(1);
    auto hw = app.findHardware("hw0");
    auto tuner = kvTest::tunerOf(*hw);
    auto channel = tuner->channel;
    auto session = app.getSession(0);
    EXPECT_EQ(session->getTuner(), hw->getTuner());
    EXPECT_EQ(session->getTunerChannel().lock(), channel);
    EXPECT_EQ(channel->telemetryReceiversCount(), 1u);
    app.run();

    // A packet a second later each time, so that no record repeats the one before.
    kvTest::sonde::s7Fields_t fields;
    const auto deliver = [&] {
        ++fields.second;
        const auto samples = kvTest::framed({kvTest::sonde::buildS7(fields)});
        for (size_t at = 0; at < samples.size(); at += 4800)
            channel->deliverTelemetry(samples.data() + at,
                                      static_cast<uint32_t>(std::min<size_t>(4800, samples.size() - at)));
    };
    deliver();
    kvBaseTypes::zmTelemetryRecordStruct last;
    last.clear();
    last.addingCounter = -2;
    ASSERT_TRUE(kvTest::waitUntil([&] { return session->getLastRecord(last) && last.addingCounter >= 0; }));
    EXPECT_TRUE(last.tuner.frequencyValid);
    EXPECT_DOUBLE_EQ(last.tuner.frequency, 403.0e6);
    EXPECT_DOUBLE_EQ(last.tuner.rssi, -80.0);

    // Without a valid signal level the bytes are dropped.
    const int32_t before = last.addingCounter;
    channel->storeSignalLevel({0.0f, false});
    deliver();
    channel->storeSignalLevel({-70.0f, true});
    deliver();
    ASSERT_TRUE(
        kvTest::waitUntil([&] { return session->getLastRecord(last) && last.addingCounter > before; }));
    EXPECT_DOUBLE_EQ(last.tuner.rssi, -70.0);

    // The launch keeps the set's log; in flight the tuner holds the power on.
    EXPECT_FALSE(hw->getStreamWriter()->isKept());
    kvTest::forceState(*session, "flyup");
    EXPECT_TRUE(hw->getStreamWriter()->isKept());
    EXPECT_EQ(tuner->powerOffLock.load(), 1);
    kvTest::forceState(*session, "done");
    EXPECT_EQ(tuner->powerOffLock.load(), 0);

    // The session leaves the channel when it goes; the set goes with the application.
    session.reset();
    tuner.reset();
    hw.reset();
    app_.reset();
    EXPECT_EQ(channel->telemetryReceiversCount(), 0u);
}

// What the channel delivers is heard: each block reaches the audio controller
// with the session's uid, the same bytes and the channel's rate, in order;
// without a valid signal level nothing does.
TEST_F(hardwareInApplicationTest, SessionPlaysWhatItsChannelDelivers) {
    auto audio = std::make_shared<recordingAudio>();
    auto& app = makeAppWithSessions(1, {}, audio);
    auto hw = app.findHardware("hw0");
    auto tuner = kvTest::tunerOf(*hw);
    auto channel = tuner->channel;
    auto session = app.getSession(0);
    app.run();

    std::vector<std::vector<int8_t>> blocks;
    for (int b = 0; b < 4; ++b) {
        std::vector<int8_t> block(900 + 300 * size_t(b));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<int8_t>((i * 13 + size_t(b) * 71) % 256 - 128);
        blocks.push_back(std::move(block));
    }
    for (const auto& block : blocks)
        channel->deliverTelemetry(block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_TRUE(kvTest::waitUntil([&] { return audio->played().size() >= blocks.size(); }));
    auto played = audio->played();
    ASSERT_EQ(played.size(), blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(played[b].sessionId, session->getUid());
        EXPECT_EQ(played[b].samples, blocks[b]);
        EXPECT_EQ(played[b].sampleRate, 48000u) << "the tuner channel's rate";
    }

    // Without a valid level the blocks go nowhere: a marker delivered after the
    // level is back is the next one heard.
    channel->storeSignalLevel({0.0f, false});
    for (const auto& block : blocks)
        channel->deliverTelemetry(block.data(), static_cast<uint32_t>(block.size()));
    channel->storeSignalLevel({-70.0f, true});
    const std::vector<int8_t> marker(500, 42);
    channel->deliverTelemetry(marker.data(), static_cast<uint32_t>(marker.size()));
    ASSERT_TRUE(kvTest::waitUntil([&] { return audio->played().size() > blocks.size(); }));
    played = audio->played();
    ASSERT_EQ(played.size(), blocks.size() + 1);
    EXPECT_EQ(played.back().samples, marker);
}

TEST_F(hardwareInApplicationTest, SessionLinksWhatItsOptionsName) {
    storeOption("msess0.tunerchannel", int64_t(3));
    storeOption("msess1.hardware", std::string("hw9"));
    storeOption("app.meteosessions", int64_t(3));
    storeOption("msess2.hardware", std::string("hw1"));
    auto& app = makeAppWithSessions(2);
    auto hw1 = app.findHardware("hw1");
    // A channel the tuner does not have, a set that does not exist: no link.
    auto noChannel = app.getSession(0);
    EXPECT_TRUE(noChannel->getHardware());
    EXPECT_TRUE(noChannel->getTuner());
    EXPECT_TRUE(noChannel->getTunerChannel().expired());
    auto noSet = app.getSession(1);
    EXPECT_FALSE(noSet->getHardware());
    EXPECT_FALSE(noSet->getTuner());
    EXPECT_FALSE(noSet->hasLinkedLocator());
    auto second = app.getSession(2);
    EXPECT_EQ(second->getHardware(), hw1);
    EXPECT_EQ(second->getTunerChannel().lock(), kvTest::tunerOf(*hw1)->channel);

    // Relinking moves the session from one channel to another.
    second->getOptions()->setString("hardware", "hw0", false);
    second->relinkHardware();
    EXPECT_EQ(kvTest::tunerOf(*hw1)->channel->telemetryReceiversCount(), 0u);
    EXPECT_EQ(kvTest::tunerOf(*app.findHardware("hw0"))->channel->telemetryReceiversCount(), 1u);
}
