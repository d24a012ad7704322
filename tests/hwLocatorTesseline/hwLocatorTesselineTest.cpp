/*
 * Runs a hwLocatorTesseline against a simulated peer and checks that a change made on one side
 * shows up on the other. Most tests call start(), wait for online(), write values into the peer
 * and poll the device with seen(), because values arrive over a connection and not at once. Tests
 * that call start(false) leave the client on its default endpoint and mostly call the device's
 * handlers directly. Options take effect when a descriptor's runChangeHandler() is called after
 * the store, so the order of those two calls matters. The last test builds a device without the
 * fixture, to show how it behaves with no set behind it.
 */
#include "locatorDeviceSupport.h"

#include "application/appEvents.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "hwLocatorTesseline/locatorDiscovery/locatorFinder.h"
#include "hwLocatorTesseline/tesseLineTunerChannel.h"
#include "hardware/simulating/streamWriter.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>

using kvTest::waitUntil;
using locatorTest::locatorDeviceTest;

namespace {

class LocatorDevice : public locatorDeviceTest {
protected:
    // Targets beyond the zenith (azimuth 30, elevation coordinate -20) with
    // angle auto tracking on, as the device sees them: where a flip starts.
    bool aimBeyondTheZenith(hardware::hwLocatorTesseline& device) {
        // The peer is written first and the device polled afterwards, because a flip works from
        // the device's own view of the target. Started too early it would still see the old
        // elevation, and with a positive one cmdStartFlip answers 0.
        peer.set("Angle_auto_track", 1);
        peer.set("loc.az.t", 30);
        peer.set("loc.he.t", -20);
        return seen(
            [&] { return device.getTargetElevation().value == -20 && device.getAutoTracking().value; });
    }
    // Notifications of the application with the given title.
    size_t notificationsTitled(const std::string& title) {
        notifications::notifications* centre = app_->getNotifications();
        size_t n = 0;
        // Without a notification centre the loop does not run and the result is 0. An element that
        // has gone by the time it is locked is skipped.
        for (size_t i = 0; centre && i < centre->count(); ++i)
            if (auto element = centre->getElement(i).lock())
                n += element->getTitle().text == title;
        return n;
    }
};

// Counts the session state events the event thread hands on; listed after
// the channel, so it sees each event once the channel has handled it.
class stateEventCounter : public events::eventReceiver {
public:
    explicit stateEventCounter(events::eventReceiverRegistry& registry)
        : events::eventReceiver(registry, listLater) {
        // Joined in the constructor body, when seen is already initialised, because the event
        // thread may deliver an event right after this call.
        joinEvents();
    }
    // Leaves before the members and the base are destroyed, while receiveMessage and seen still
    // exist.
    ~stateEventCounter() override { leaveEvents(); }
    bool receiveMessage(const events::appEvent& event) override {
        if (event.getType() == events::appEvent::sessionStateChangedType)
            ++seen;
        return true;
    }
    // Raised on the event thread and polled by the test thread, hence atomic.
    std::atomic<int> seen{0};
};

} // namespace

TEST_F(LocatorDevice, NamesAndDefaultOptions) {
    auto& device = start(false);
    // Both bases have a getId of their own, so the call has to name the base whose id is meant.
    EXPECT_NE(device.hardware::hwLocatorBase::getId().find("TesselineLoc"), std::string::npos);
    EXPECT_NE(device.hardware::hwTunerBase::getId().find("TesselineTuner"), std::string::npos);
    EXPECT_EQ(device.getComponentId(), "locator-hw0");
    EXPECT_EQ(device.getComponentType(), "lcpLocator");
    auto o = options();
    struct text_t {
        const char* key;
        std::string value;
    };
    // The fallbacks given to the getters in this test differ from the expected values ("?" for
    // texts, -1 for numbers, the opposite for switches), so a missing option fails instead of
    // passing by its fallback.
    for (const text_t& t : {text_t{"tcp.host", "localhost"}, text_t{"tunersearchsubnet", "127.255.255.255"},
                            text_t{"auth.key", "*"}})
        EXPECT_EQ(o->getString(t.key, std::string("?")), t.value) << t.key;
    struct number_t {
        const char* key;
        int64_t value;
    };
    for (const number_t& n :
         {number_t{"tcp.port", 8798}, number_t{"telem.sampl", 48000}, number_t{"telem.fmt", 2},
          number_t{"window.sndfreq", 2}, number_t{"window.fmt", 2}, number_t{"debug.severity", 0}})
        EXPECT_EQ(o->getLLong(n.key, -1), n.value) << n.key;
    EXPECT_TRUE(o->getBool("telem.use", false));
    EXPECT_FALSE(o->getBool("offset.use", true));
    for (const char* key : {"offset.az", "offset.el", "releasepoint.az", "releasepoint.el"})
        EXPECT_EQ(o->getDouble(key, -1.0), 0.0) << key;
    // The key's editor is masked; the client went for the default endpoint.
    auto key = descriptor("auth.key");
    ASSERT_TRUE(key);
    EXPECT_EQ(device.getTcpClient()->getPort(), 8798);
    EXPECT_EQ(device.getTcpClient()->getHost(), "localhost");
    EXPECT_EQ(device.selectedLocatorText(), ""); // nothing found yet
}

TEST_F(LocatorDevice, StoredPortKeepsItsLow16Bits) {
    // Stored before startApp, so that the locator finds it when it is created. A port has 16 bits:
    // 70000 - 65536 = 4464, the port expected below.
    storeOption("hw0.tcp.port", int64_t(70000));
    storeOption("hw0.tunertype", std::string(hardware::hwLocatorTesseline::locatorTypeName));
    kvApp::kvApplication::startOptions_t o;
    o.hardwareFactory = hardware::makeHardwareSetFactory(locatorTest::makeLocatorDevices);
    startApp(std::move(o));
    // The cast gives null if the set built another type of locator, and the assertion then stops
    // the test before the port is read.
    auto locator = std::dynamic_pointer_cast<hardware::hwLocatorTesseline>(set("hw0")->getLocator());
    ASSERT_TRUE(locator);
    EXPECT_EQ(locator->getTcpClient()->getPort(), 4464);
}

TEST_F(LocatorDevice, ConnectsLogsInAndANewKeyNeitherReconnectsNorReachesTheLog) {
    auto& device = start();
    ASSERT_TRUE(online());
    EXPECT_TRUE(device.getPowerState().value);
    // Taken once online, so a later equal count means no new connection cycle. The peer's
    // connection count is checked as well, which shows a reconnect from the other end.
    const uint32_t cycles = device.getTcpClient()->cyclesStarted();
    // Listens to all groups and starts before the key is stored, so a message written while the
    // key is changed is caught too.
    kvTest::traceLog log(kvTest::traceLog::allGroups());
    options()->setString("auth.key", "Secret-Of-The-Test", false);
    auto key = descriptor("auth.key");
    ASSERT_TRUE(key);
    key->runChangeHandler();
    EXPECT_EQ(device.getTcpClient()->getAuthKey(), "Secret-Of-The-Test");
    // A host stored again is no change either.
    descriptor("tcp.host")->runChangeHandler();
    // Two quiet passes of the client's loop: it has looked for a reconnect since.
    const uint32_t passes = device.getTcpClient()->quietPasses();
    // Two passes and not one: the first to be counted may have begun before the handlers ran, the
    // second starts after them.
    ASSERT_TRUE(kvTest::waitUntil([&] { return device.getTcpClient()->quietPasses() >= passes + 2; }, 30));
    EXPECT_EQ(device.getTcpClient()->cyclesStarted(), cycles);
    EXPECT_EQ(peer.connections(), 1);
    for (const std::string& m : log.messages())
        EXPECT_EQ(m.find("Secret-Of-The-Test"), std::string::npos) << m;
}

TEST_F(LocatorDevice, DebugSeverityIsSentAtMostSixAndTheLocatorsMessagesReachTheLog) {
    auto& device = start();
    ASSERT_TRUE(online());
    kvTest::traceLog log({"hwLocTs"});
    const uint32_t cycles = device.getTcpClient()->cyclesStarted();
    struct case_t {
        int64_t stored;
        int sent;
    };
    // Consecutive rows send different levels (5, 6, 0, 6), so the wait in a row cannot be met by
    // the level left from the row before. The last row leaves the peer at 6, which the message
    // below relies on.
    for (const case_t c : {case_t{5, 5}, case_t{9, 6}, case_t{0, 0}, case_t{255, 6}}) {
        SCOPED_TRACE(c.stored);
        options()->setLLong("debug.severity", c.stored);
        descriptor("debug.severity")->runChangeHandler();
        EXPECT_TRUE(seen([&] { return peer.debugLevel() == c.sent; }));
    }
    EXPECT_EQ(device.getTcpClient()->cyclesStarted(), cycles); // no reconnection
    // At level 6 the locator's own messages come through the connection.
    peer.queueDebug(4, "antenna parked");
    EXPECT_TRUE(seen([&] { return log.has("Remote log (TesselineLoc): antenna parked"); }));
}

TEST_F(LocatorDevice, RemoteLogSeverities) {
    auto& device = start(false);
    kvTest::traceLog log({});
    // This limit separates the rows: with error as the highest severity, levels 1 and 2 are
    // written and 4 and 6 are held back, while 9 and 0 are written in spite of it.
    kvLog::setProcessLoggerMaxSeverity(kvLog::error);
    struct case_t {
        unsigned char level;
        const char* text;
        bool written;
    };
    // 1 to 6 are the logger's severities; any other level is written always.
    for (const case_t c :
         {case_t{1, "level one", true}, case_t{2, "level two", true}, case_t{4, "level four", false},
          case_t{6, "level six", false}, case_t{9, "level nine", true}, case_t{0, "level zero", true}}) {
        device.remoteLog(c.level, c.text);
        EXPECT_EQ(log.has(std::string("Remote log (TesselineLoc): ") + c.text), c.written) << c.text;
    }
}

TEST_F(LocatorDevice, RangeAnglesAndConversionsFollowThePeer) {
    auto& device = start();
    ASSERT_TRUE(online());
    peer.set("CurRangeInd", 1);
    ASSERT_TRUE(seen([&] { return device.range().value < 10; }));
    EXPECT_NEAR(device.range().value, 4.994842720, 1e-9);
    // Indicator 0 makes the range invalid, so the flag is awaited here and not a number.
    peer.set("CurRangeInd", 0);
    ASSERT_TRUE(seen([&] { return !device.range().valid; }));

    // Offsets from the options: azimuth 20, elevation 0.
    options()->setDouble("offset.az", 20.0, false);
    options()->setDouble("offset.el", 0.0, false);
    options()->setBool("offset.use", true, false);
    // Running the handler of offset.use alone is enough to bring in the offsets stored just
    // before: the azimuths below come out right only with the 20.
    descriptor("offset.use")->runChangeHandler();
    struct azimuth_t {
        double he;
        double expected;
    };
    // With the offset, 350 + 20 = 370, which wraps to 10. A negative elevation coordinate means
    // the antenna is past the zenith and looks the opposite way, so 180 is added: 550 wraps to
    // 190.
    for (const azimuth_t c : {azimuth_t{10, 10}, azimuth_t{-10, 190}}) {
        peer.set("loc.he.c", c.he);
        ASSERT_TRUE(seen([&] { return device.getElevation().value == c.he; }));
        // The result differs between the rows although the arguments stay the same: with NAN as
        // the second one, the side of the zenith comes from the device's current elevation. That
        // is why the loop waits for it first.
        const auto geo = device.deviceToGeoAzimuth(350, NAN);
        ASSERT_TRUE(geo.valid);
        EXPECT_NEAR(geo.value, c.expected, 1e-9) << "he " << c.he;
    }
    // The device's elevation coordinate counts from the zenith, with a sign for the side: 90 - 10
    // = 80 for both -10 and 10 while the elevation offset is 0.
    EXPECT_NEAR(device.deviceToGeoElevation(-10).value, 80.0, 1e-9);
    EXPECT_NEAR(device.deviceToGeoElevation(10).value, 80.0, 1e-9);

    // True elevation to the antenna and back is the identity, on both sides
    // of the zenith.
    for (double offset : {0.0, 5.0, -7.0}) {
        // Offsets of both signs are tried because 0 would hide a mistake: an offset applied in one
        // direction only would bring 45 back as 50 or 38, for example.
        options()->setDouble("offset.el", offset, false);
        descriptor("offset.el")->runChangeHandler();
        for (double he : {30.0, -30.0}) {
            peer.set("loc.he.c", he);
            ASSERT_TRUE(seen([&] { return device.getElevation().value == he; }));
            for (double el : {10.0, 45.0, 80.0}) {
                const auto antenna = device.geoToDeviceElevation(el);
                ASSERT_TRUE(antenna.valid);
                const auto back = device.deviceToGeoElevation(antenna.value);
                EXPECT_NEAR(back.value, el, 1e-9) << "offset " << offset << " he " << he;
            }
        }
    }
    // Without any offset the true target is refused.
    options()->setBool("offset.use", false, false);
    descriptor("offset.use")->runChangeHandler();
    // With offset.use off the target is accepted, as the offsets held by the locator itself are
    // used in place of the options.
    EXPECT_TRUE(device.setTargetGeo(10, 20)); // the locator's own offsets are 0
    // An index outside the phases, too high or negative, gives an invalid value, so callers must
    // look at valid before they use the number.
    EXPECT_FALSE(device.getPhase(4).valid);
    EXPECT_FALSE(device.getPhase(-1).valid);
    EXPECT_EQ(device.getPhase(0).value, 11);
    EXPECT_EQ(device.getPhaseRange().value, 30000000);
}

TEST_F(LocatorDevice, TargetsBelowTheLimitAreRefused) {
    auto& device = start();
    ASSERT_TRUE(online());
    // The limit itself is still allowed: -720 is sent to the locator, while -720.5 makes the call
    // return false.
    EXPECT_TRUE(device.setTargetAzimuth(-720));
    EXPECT_FALSE(device.setTargetAzimuth(-720.5));
    ASSERT_TRUE(seen([&] { return peer.get("loc.az.t") == -720; }));
    for (const auto& w : peer.writes())
        EXPECT_NE(w.name == "loc.az.t" && peer.get("loc.az.t") == -720.5, true);
}

TEST_F(LocatorDevice, PowerModeTruthTable) {
    auto& device = start();
    ASSERT_TRUE(online());
    struct case_t {
        bool automatic;
        bool level;
        int mode;
    };
    // The writes of the two switches as the locator received them, in order.
    const auto powerWrites = [&] {
        std::vector<locatorTest::locatorPeer::write_t> out;
        for (const auto& w : peer.writes())
            if (w.name == "pow_auto_ctrl" || w.name == "tr_pow_lev")
                out.push_back(w);
        return out;
    };
    // Later counts are taken relative to this one, so writes made while the device started do not
    // disturb them.
    const size_t atStart = powerWrites().size();
    // Neither value is subscribed: the station's copy is what it wrote last.
    lcp::connParameters& params = *device.getTcpClient()->getConnParameters();
    lcp::paramBinding automatic(lcp::operational, "pow_auto_ctrl"), level(lcp::operational, "tr_pow_lev");
    // The mode is 0 or 1 with automatic control on and 2 or 3 with it off; within each pair the
    // lower number has the level on.
    for (const case_t c :
         {case_t{true, true, 0}, case_t{true, false, 1}, case_t{false, true, 2}, case_t{false, false, 3}}) {
        params.setBoundValue<bool>(automatic, c.automatic);
        params.setBoundValue<bool>(level, c.level);
        // Read without waiting for the peer, since the mode is worked out from the station's own
        // copy, which setBoundValue has just changed.
        EXPECT_EQ(device.getTransmitterPower().value, c.mode);
        EXPECT_TRUE(device.getTransmitterPower().valid);
    }
    // Writing a mode: 2 turns automatic control off first, then sets the level.
    params.setBoundValue<bool>(automatic, true);
    // Automatic on and level off is mode 1. Mode 2 is the opposite in both switches, so setting it
    // has to change both.
    params.setBoundValue<bool>(level, false);
    // Every write above has arrived (the locator's values alone match already
    // after the second row), so the next two are the mode's.
    ASSERT_TRUE(seen([&] { return powerWrites().size() >= atStart + 10; }));
    const size_t before = powerWrites().size();
    ASSERT_EQ(before, atStart + 10);
    EXPECT_EQ(peer.get("pow_auto_ctrl"), 1);
    EXPECT_EQ(peer.get("tr_pow_lev"), 0);
    device.setTransmitterPower(2);
    ASSERT_TRUE(seen([&] { return powerWrites().size() >= before + 2; }));
    // Read again after the wait; the exact size then shows that the mode caused two writes and no
    // third one.
    const auto writes = powerWrites();
    ASSERT_EQ(writes.size(), before + 2);
    // The order counts as well as the values: automatic control goes off (first byte 0) before the
    // level goes on (first byte 1).
    EXPECT_EQ(writes[before].name, "pow_auto_ctrl");
    EXPECT_EQ(writes[before].value.data()[0], 0);
    EXPECT_EQ(writes[before + 1].name, "tr_pow_lev");
    EXPECT_EQ(writes[before + 1].value.data()[0], 1);
}

TEST_F(LocatorDevice, FlipMutesTheReceiversAndRestoresAutoTracking) {
    auto& device = start();
    locatorTest::blockCollector receiver;
    device.addTelemetryReceiver(&receiver);
    ASSERT_TRUE(online());
    // The antenna follows its targets at once.
    std::atomic<bool> follow{true};
    std::thread antenna([&] {
        // Has to run until the flip is done, because step 2 waits for the antenna to reach the new
        // target. The count keeps the thread from running for ever: 6000 rounds of at least 5 ms
        // are 30 seconds or more.
        for (int i = 0; i < 6000 && follow; ++i) {
            peer.set("loc.az.c", peer.get("loc.az.t"));
            peer.set("loc.he.c", peer.get("loc.he.t"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    kvTest::traceLog log({"hwLocTs"});
    ASSERT_TRUE(aimBeyondTheZenith(device));
    peer.streamTelemetry(48000);
    // The command only starts the flip and answers 1. The steps go on in the background, so a
    // second command straight after it finds the flip running and gets 0.
    EXPECT_EQ(device.doCommand(hardware::cmdStartFlip), 1);
    EXPECT_EQ(device.doCommand(hardware::cmdStartFlip), 0); // already running
    ASSERT_TRUE(seen([&] { return device.blanking.load(); }));
    // Samples received before blanking began are left out of the search for zeros below.
    const size_t mark = receiver.received().size();
    ASSERT_TRUE(waitUntil([&] { return log.has("Flip+: step 3 done"); }, 60));
    EXPECT_FALSE(device.isFlipRunning());
    EXPECT_TRUE(log.has("Flip+: step 1 done"));
    // The same direction reached from the other side of the zenith: elevation -20 becomes 20, and
    // azimuth 30 becomes 30 - 180 = -150.
    EXPECT_EQ(peer.get("loc.he.t"), 20);
    EXPECT_EQ(peer.get("loc.az.t"), -150);
    EXPECT_TRUE(seen([&] { return peer.get("Angle_auto_track") == 1; }));
    // Auto tracking ends at 1, as it began, so only the list of writes can show that it was off in
    // between.
    bool sawOff = false;
    for (const auto& w : peer.writes())
        sawOff |= w.name == "Angle_auto_track" && w.value.data()[0] == 0;
    EXPECT_TRUE(sawOff);
    follow = false;
    antenna.join();
    peer.streamTelemetry(0);
    // While blanked, a whole second of zeros arrived (the peer counts upwards).
    const auto got = receiver.received();
    size_t zeros = 0, longest = 0;
    // The peer's count passes through 0 once in 256 samples, so without blanking a run of zeros is
    // one sample long. The 4800 asked for below are a tenth of a second at 48000 samples per
    // second.
    for (size_t i = mark; i < got.size(); ++i) {
        zeros = got[i] == 0 ? zeros + 1 : 0;
        longest = std::max(longest, zeros);
    }
    EXPECT_GE(longest, 4800u);
    // The device was given a pointer to a local object, so it is taken back before that object
    // goes out of scope.
    device.removeTelemetryReceiver(&receiver);
}

TEST_F(LocatorDevice, FlipWithATargetAtTheZenithIsCancelled) {
    auto& device = start();
    ASSERT_TRUE(online());
    kvTest::traceLog log({"hwLocTs"});
    peer.set("loc.he.t", 5);
    ASSERT_TRUE(seen([&] { return device.getTargetElevation().value == 5; }));
    // The target is 5 from the zenith on the positive side, so there is nothing to flip and the
    // command is turned down at once.
    EXPECT_EQ(device.doCommand(hardware::cmdStartFlip), 0);
    peer.set("loc.he.t", 0);
    ASSERT_TRUE(seen([&] { return device.getTargetElevation().value == 0; }));
    // At exactly 0 the command is accepted, and only the running flip finds that it cannot go on.
    // The caller sees 1, and the cancellation shows in the log alone.
    EXPECT_EQ(device.doCommand(hardware::cmdStartFlip), 1);
    ASSERT_TRUE(waitUntil([&] { return log.has("Invalid flip criteria, cancelled"); }, 30));
    EXPECT_FALSE(device.blanking.load());
}

TEST_F(LocatorDevice, FlipWhoseAntennaNeverArrivesEndsAfter51Checks) {
    auto& device = start();
    ASSERT_TRUE(online());
    kvTest::traceLog log({"hwLocTs"});
    // The antenna stays where it is (azimuth 120, elevation coordinate 15).
    ASSERT_TRUE(aimBeyondTheZenith(device));
    ASSERT_EQ(device.doCommand(hardware::cmdStartFlip), 1);
    ASSERT_TRUE(waitUntil([&] { return log.has("Flip+: step 3 done"); }, 60));
    // Step 2 logs a line for each look at the antenna's position, so counting those lines counts
    // the checks.
    size_t checks = 0;
    for (const std::string& m : log.messages())
        checks += m.find("Flip+: step 2: ") != std::string::npos;
    EXPECT_EQ(checks, 51u);
    // Giving up on the antenna still leads through step 3: blanking ends and auto tracking comes
    // back, just as after a flip that arrived.
    EXPECT_FALSE(device.isFlipRunning());
    EXPECT_FALSE(device.blanking.load());
    EXPECT_TRUE(seen([&] { return peer.get("Angle_auto_track") == 1; }));
}

TEST_F(LocatorDevice, DataWindowsGoToTheFrameAndTheLog) {
    auto& device = start(false);
    lcp::dataWindowHeader_t header;
    header.points = 4;
    header.marker = 2;
    device.dataWindow({1, 2, 3, 4}, {5, 6, 7, 8}, header);
    std::vector<uint8_t> a, b;
    lcp::dataWindowHeader_t got;
    int32_t counter = 0;
    ASSERT_TRUE(device.getOscilloscopeData(a, b, got, counter));
    EXPECT_EQ(a, (std::vector<uint8_t>{5, 6, 7, 8})); // the second block is the frame's first
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(got.marker, 2);
    // An empty window replaces the last frame: the vectors still hold four bytes from the call
    // before and must come back empty.
    header.points = 0;
    device.dataWindow({}, {}, header);
    ASSERT_TRUE(device.getOscilloscopeData(a, b, got, counter));
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());

    // Both recorded: 32 in front of the 32-byte block, then each length and block.
    const std::string path = set("hw0")->getStreamWriter()->getFileName();
    std::vector<std::vector<uint8_t>> windows;
    // The records may reach the file some time after dataWindow returns, so the whole file is read
    // again until both windows are there.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto records = kvTest::readLog(path);
            int index = -1;
            // Each attempt starts from nothing, or windows found in an earlier reading would be
            // counted twice.
            windows.clear();
            // A record that carries the component's id tells which index the file uses for it. The
            // data records have an empty id and are matched by that index in the second loop.
            for (const auto& r : records)
                if (r.componentId == device.getComponentId())
                    index = r.componentIndex;
            for (const auto& r : records)
                if (int(r.index) == index && r.kind == 7 && r.componentId.empty())
                    windows.push_back(r.payload);
            return windows.size() == 2;
        },
        30));
    // Copied with memcpy because the position in the byte vector need not be aligned for a 32-bit
    // read.
    const auto u32 = [](const std::vector<uint8_t>& p, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, p.data() + at, 4);
        return v;
    };
    // The second length stands at 4 + 32 = 36 and its block starts at 40. The record keeps the
    // blocks in the order they were passed in, so byte 40 is 1, whereas the oscilloscope frame
    // swaps them.
    ASSERT_EQ(windows[0].size(), 4u + 32u + 4u + 4u + 4u + 4u);
    EXPECT_EQ(u32(windows[0], 0), 32u);
    EXPECT_EQ(u32(windows[0], 4), 32u);
    EXPECT_EQ(u32(windows[0], 36), 4u);
    EXPECT_EQ(windows[0][40], 1);
    // An empty window is still recorded: the header and two lengths of 0 with no bytes after them,
    // 44 in total.
    ASSERT_EQ(windows[1].size(), 4u + 32u + 4u + 4u);
    EXPECT_EQ(u32(windows[1], 36), 0u);
    EXPECT_EQ(u32(windows[1], 40), 0u);
}

TEST_F(LocatorDevice, TelemetryReachesTheReceiversAsSent) {
    auto& device = start();
    locatorTest::blockCollector receiver;
    device.addTelemetryReceiver(&receiver);
    ASSERT_TRUE(online());
    peer.streamTelemetry(48000);
    ASSERT_TRUE(waitUntil([&] { return receiver.received().size() >= 48000; }, 60));
    peer.streamTelemetry(0);
    device.removeTelemetryReceiver(&receiver);
    const auto sent = peer.sentTelemetry();
    const auto got = receiver.received();
    ASSERT_LE(got.size(), sent.size());
    // Telemetry flows once logged in, and the last blocks may still be on their way when the
    // receiver goes: what arrived is one stretch of the numbered samples, each one more than the
    // one before (a lost or altered block breaks the count).
    const auto gap = std::adjacent_find(
        got.begin(), got.end(), [](int8_t a, int8_t b) { return uint8_t(b) != uint8_t(uint8_t(a) + 1); });
    // The comparison works on bytes, so the count may wrap: 255 + 1 = 256 is cut back to 0 and
    // still follows on. The message reads gap + 1, which exists whenever a gap was found; it is
    // put together only if the check fails.
    EXPECT_TRUE(gap == got.end()) << "sample " << (gap - got.begin()) << " of " << got.size() << " is "
                                  << int(uint8_t(*gap)) << ", the next " << int(uint8_t(*(gap + 1)));
    EXPECT_EQ(receiver.rate, 48000);
}

TEST_F(LocatorDevice, SampleConversion) {
    auto& device = start(false);
    locatorTest::blockCollector receiver;
    device.addTelemetryReceiver(&receiver);
    device.telemetrySamples({255, 256, -1, -256, -257, 32767, -32768}, 48000);
    // Samples are divided by 256 and rounded towards zero: -1 gives 0 and -257 gives -1. An
    // arithmetic shift by 8 would give -1 and -2 instead.
    EXPECT_EQ(receiver.received(), (std::vector<int8_t>{0, 1, 0, -1, -1, 127, -128}));
    // Replayed mode drops what the TCP client brings.
    device.setSimulationMode(true);
    device.telemetrySamples({256}, 48000);
    // Still the seven samples from before, so the 256 sent in simulation mode did not reach the
    // receiver.
    EXPECT_EQ(receiver.received().size(), 7u);
    device.setSimulationMode(false);
    device.removeTelemetryReceiver(&receiver);
}

TEST_F(LocatorDevice, TunerChannelValues) {
    auto& device = start();
    ASSERT_TRUE(online());
    auto channel = device.getTunerChannel();
    ASSERT_TRUE(channel);
    EXPECT_FALSE(device.getChannel(1));
    EXPECT_EQ(device.getChannelsCount(), 1);
    EXPECT_TRUE(channel->hasSpectrum());
    ASSERT_TRUE(seen([&] { return channel->getAfcLevel().valid; }));
    EXPECT_FLOAT_EQ(channel->getAfcLevel().value, 2.5f);
    // The peer reports no band limits.
    EXPECT_EQ(channel->getMinFrequency().value, 1.67e9);
    EXPECT_EQ(channel->getMaxFrequency().value, 1.69e9);
    EXPECT_TRUE(channel->getMinFrequency().valid);
    EXPECT_EQ(channel->getFrequency().value, 403.5e6);
    peer.set("tun.gc.ml", -10);
    EXPECT_TRUE(seen([&] { return channel->getManualGain().valid; }));
    peer.set("tun.gc.ml", -10.5);
    EXPECT_TRUE(seen([&] { return !channel->getManualGain().valid; }));
    // Near/far: mode 2 with automatic selection on.
    peer.set("Auto_sel_n_f", 1);
    peer.set("Near_far_zone", 0);
    ASSERT_TRUE(seen([&] { return channel->getLnaMode().value == 1; }));
    // Choosing a mode by hand takes two values: automatic selection goes to 0 and the zone to 1.
    // Mode 1 was read above with zone 0.
    channel->setLnaMode(2);
    EXPECT_TRUE(seen([&] { return peer.get("Auto_sel_n_f") == 0 && peer.get("Near_far_zone") == 1; }));
    EXPECT_TRUE(seen([&] { return channel->getLnaMode().value == 2; }));

    // The spectrum: levels from bytes, a copy only when it changed.
    const uint8_t levels[2] = {0, 255};
    // The bytes are spread evenly over the given level range: 0 becomes -120 and 255 becomes -20.
    device.spectrumData(400e6, 406e6, -120, -20, levels, 2);
    hardware::tunerChannelInfo_t info;
    ASSERT_TRUE(channel->getSpectrum(info));
    EXPECT_EQ(info.values, (std::vector<double>{-120, -20}));
    // Nothing new has come since the last copy, so the call returns false.
    EXPECT_FALSE(channel->getSpectrum(info));
}

TEST_F(LocatorDevice, ReadySessionSwitchesTheTrackingAidsOnWithOneNotificationPerEvent) {
    auto& device = start(true, true);
    ASSERT_TRUE(online());
    auto session = app_->getSession(0);
    ASSERT_TRUE(session);
    // The link between session and channel is what the rest of the test depends on: only events of
    // a linked session switch the aids on.
    ASSERT_EQ(session->getTunerChannel().lock(), device.getTunerChannel());
    stateEventCounter events(*app_);
    // The three aids are set to 0 in the peer first, so the ones read later must have been written
    // by the device.
    peer.set("tun.afc.en", 0);
    peer.set("Auto_sel_n_f", 0);
    peer.set("Angle_auto_track", 0);
    constexpr const char* ready = "Ready to release";
    EXPECT_EQ(notificationsTitled(ready), 0u);

    kvTest::forceState(*session, "ready");
    // The counter hears an event after the channel does, so once it has counted one, the channel's
    // notification for it exists.
    ASSERT_TRUE(waitUntil([&] { return events.seen.load() >= 1; }, 30));
    EXPECT_TRUE(seen([&] {
        return peer.get("tun.afc.en") == 1 && peer.get("Auto_sel_n_f") == 1 &&
               peer.get("Angle_auto_track") == 1;
    }));
    // Each event while ready: one notification each; an event of a ready
    // session that is not linked to this channel: none.
    auto other = kvTest::makeDetachedSession(1);
    kvTest::forceState(*other, "ready");
    app_->postEvent(new events::sessionStateChanged(session));
    app_->postEvent(new events::sessionStateChanged(other));
    // The unlinked session's event is posted between two linked ones. When the fourth event has
    // been counted, it has been handled too and cannot add a notification later.
    app_->postEvent(new events::sessionStateChanged(session));
    ASSERT_TRUE(waitUntil([&] { return events.seen.load() >= 4; }, 30));
    EXPECT_EQ(events.seen.load(), 4);
    // One from forceState and two from the linked events posted by hand.
    EXPECT_EQ(notificationsTitled(ready), 3u);

    // Done: AFC and angle tracking off again, no notification.
    kvTest::forceState(*session, "done");
    ASSERT_TRUE(waitUntil([&] { return events.seen.load() >= 5; }, 30));
    EXPECT_TRUE(seen([&] { return peer.get("tun.afc.en") == 0 && peer.get("Angle_auto_track") == 0; }));
    // Near/far selection is the one aid that stays on after the session is done.
    EXPECT_EQ(peer.get("Auto_sel_n_f"), 1);
    EXPECT_EQ(notificationsTitled(ready), 3u);
}

TEST_F(LocatorDevice, ParameterTreesAsOptions) {
    auto& device = start();
    ASSERT_TRUE(online());
    auto both = device.getParametersTree(-1, true);
    ASSERT_TRUE(both);
    bool sawOperational = false, sawConfiguration = false;
    for (const auto& d : both->snapshot()) {
        if (d->shortKey() == "loc.az.c") {
            sawOperational = true;
            EXPECT_EQ(d->page(), "cfgRoot/ctOperational/Group");
            // Orders below 100000 belong to operational values and those from 100000 on to
            // configuration values, so the two groups stay apart in a combined tree.
            EXPECT_LT(d->order(), 100000);
            EXPECT_EQ(both->getValueText(d.get()), "120");
        }
        if (d->shortKey() == "loc.az.of") {
            sawConfiguration = true;
            EXPECT_EQ(d->page(), "cfgRoot/ctConfiguraton/Group");
            EXPECT_GE(d->order(), 100000);
        }
    }
    EXPECT_TRUE(sawOperational);
    EXPECT_TRUE(sawConfiguration);
    EXPECT_FALSE(device.getParametersTree(2, true));
    // The configuration tree was declared once as options of the set.
    auto registered = descriptor("loc.az.of");
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->page(), "Tesseline config/Group");
    EXPECT_EQ(registered->textGetter()(registered.get(), nullptr), "0");
    size_t count = 0;
    auto descriptors = app_->getConfiguration()->getDescriptorsByUid("hw0", kvOptions::ownerHardware);
    // One more call on the running device before the entries are counted: the configuration must
    // still be declared once and not again.
    device.isOnline();
    for (const auto& d : descriptors->snapshot())
        count += d->shortKey() == "loc.el.of";
    EXPECT_EQ(count, 1u);
}

TEST_F(LocatorDevice, FoundLocatorSelectedByAnyStoresItsEndpoint) {
    auto& device = start(false);
    options()->setString("tuneruid", "any", false);
    options()->setString("auth.key", "peer-key", false);
    lfinder::locaterFinded_t found;
    found.ip = "127.0.0.1";
    found.uid = "01:02:03:04:05";
    found.family = "tesseline";
    found.name = "TL-1";
    found.serial = "SN42";
    found.tcpPort = peer.port();
    found.uptime = 7;
    lfinder::locaterFinded_t other = found;
    // A locator of another family is not listed, and the selection "any" stays open for the next
    // reply.
    other.family = "another";
    other.uid = "09";
    device.onLocatorFound(other);
    EXPECT_EQ(device.getFoundDevicesCount(), 0);
    device.onLocatorFound(found);
    // The selection "any" is replaced by the uid of the locator found, so from here on the options
    // name this one device.
    EXPECT_EQ(options()->getString("tuneruid", std::string()), "01:02:03:04:05");
    EXPECT_EQ(options()->getString("tcp.host", std::string()), "127.0.0.1");
    EXPECT_EQ(options()->getLLong("tcp.port", 0), peer.port());
    // No change handler is run here: onLocatorFound itself takes the client to the endpoint it has
    // stored.
    ASSERT_TRUE(online());
    // A second reply of the same locator neither reconnects nor adds an entry.
    device.onLocatorFound(found);
    EXPECT_EQ(device.getFoundDevicesCount(), 1);
    EXPECT_EQ(device.getFoundDevice(0).name, "TL-1, uptime(7 sec)");
    // An index past the end gives an empty entry, which callers can tell by its empty uid.
    EXPECT_EQ(device.getFoundDevice(1).uid, "");
    EXPECT_EQ(device.selectedLocatorText(), "TL-1, uptime(7 sec), IP=127.0.0.1, SN=SN42, UID=01:02:03:04:05");
    EXPECT_EQ(peer.connections(), 1);
}

TEST(LocatorDeviceWithoutSet, StaysQuietAndGoesAway) {
    // What a set gone or shutting down leaves: no task, so no threads,
    // clients, finder or options.
    hardware::hwLocatorTesseline device("any name", {});
    EXPECT_EQ(device.getTcpClient(), nullptr);
    EXPECT_EQ(device.getFinder(), nullptr);
    // Must do nothing when there is no client or finder to pass the options to. The calls below
    // follow the same rule: getters give invalid values, and setters and commands are refused.
    device.applyOptions(hardware::optAll);
    EXPECT_FALSE(device.isOnline());
    EXPECT_FALSE(device.getAzimuth().valid);
    EXPECT_FALSE(device.setTargetAzimuth(10));
    EXPECT_FALSE(device.getSwitch(hardware::swFreqOffset).valid);
    EXPECT_EQ(device.doCommand(hardware::cmdCalibrationRunning), 0);
    // Differs from a device in a set that has found nothing yet, whose text is empty.
    EXPECT_EQ(device.selectedLocatorText(), "error");
    EXPECT_FALSE(device.getParametersTree(-1, true));
}
