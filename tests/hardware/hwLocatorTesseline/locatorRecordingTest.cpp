// Recording into the hardware log and replaying it: the records the device
// writes for telemetry and parameters, and the replay that rebuilds the
// locator's state from them, damaged records included.
#include "locatorDeviceSupport.h"

#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hardware/simulating/streamWriter.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

using kvTest::waitUntil;
using locatorTest::locatorDeviceTest;

namespace {

class LocatorRecording : public locatorDeviceTest {};

struct bytesOut {
    template <class T> bytesOut& number(T v) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        data.insert(data.end(), b, b + sizeof v);
        return *this;
    }
    bytesOut& raw(const std::vector<uint8_t>& b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    bytesOut& text(const std::string& t) {
        number<uint16_t>(uint16_t(t.size()));
        data.insert(data.end(), t.begin(), t.end());
        return *this;
    }
    std::vector<uint8_t> data;
};

std::vector<uint8_t> telemetryRecord(int32_t announced, size_t present) {
    bytesOut r;
    r.number<int32_t>(48000).number<int32_t>(announced);
    for (size_t i = 0; i < present; ++i)
        r.number<int8_t>(int8_t(i));
    return r.data;
}

std::vector<uint8_t> windowRecord(uint32_t blockLength, uint32_t a, uint32_t aPresent, uint32_t b) {
    bytesOut r;
    r.number<uint32_t>(blockLength).number<uint32_t>(32);
    for (uint16_t f : {uint16_t(3), uint16_t(0), uint16_t(100), uint16_t(1), uint16_t(2), uint16_t(4)})
        r.number<uint16_t>(f);
    r.raw(std::vector<uint8_t>(16, 0)).number<uint32_t>(a).raw(std::vector<uint8_t>(aPresent, 7));
    if (aPresent == a)
        r.number<uint32_t>(b).raw(std::vector<uint8_t>(b, 9));
    return r.data;
}

} // namespace

TEST_F(LocatorRecording, DamagedReplayRecordsAreIgnored) {
    auto& device = start(false);
    locatorTest::blockCollector receiver;
    device.addTelemetryReceiver(&receiver);
    device.setSimulationMode(true);
    struct case_t {
        const char* name;
        std::vector<uint8_t> payload;
        size_t delivered;
    };
    const std::vector<case_t> telemetry = {
        {"100 announced, 100 present", telemetryRecord(100, 100), 100},
        {"100 announced, 50 present", telemetryRecord(100, 50), 0},
        {"negative count", telemetryRecord(-1, 50), 0},
        {"most negative count", telemetryRecord(INT32_MIN, 8), 0},
        {"zero samples", telemetryRecord(0, 0), 0},
        {"header cut", std::vector<uint8_t>{1, 2, 3}, 0},
    };
    for (const case_t& c : telemetry) {
        SCOPED_TRACE(c.name);
        const size_t before = receiver.received().size();
        device.simulateMessage(6, c.payload.data(), c.payload.size());
        EXPECT_EQ(receiver.received().size() - before, c.delivered);
    }
    std::vector<uint8_t> a, b;
    lcp::dataWindowHeader_t header;
    int32_t seen = 0;
    device.getOscilloscopeData(a, b, header, seen);
    struct window_t {
        const char* name;
        std::vector<uint8_t> payload;
        bool stored;
    };
    const std::vector<window_t> windows = {
        {"block length 16", windowRecord(16, 4, 4, 4), false},
        {"first length past the end", windowRecord(32, 4000, 10, 0), false},
        {"first length huge", windowRecord(32, 0xFFFFFFFF, 0, 0), false},
        {"whole", windowRecord(32, 4, 4, 3), true},
    };
    for (const window_t& w : windows) {
        SCOPED_TRACE(w.name);
        device.simulateMessage(7, w.payload.data(), w.payload.size());
        EXPECT_EQ(device.getOscilloscopeData(a, b, header, seen), w.stored);
    }
    EXPECT_EQ(a, std::vector<uint8_t>(3, 9)); // the second block comes first
    EXPECT_EQ(b, std::vector<uint8_t>(4, 7));
    EXPECT_EQ(header.points, 4);
    device.removeTelemetryReceiver(&receiver);
}

TEST_F(LocatorRecording, ReplayedParametersAnswerTheOperations) {
    auto& device = start(false);
    kvTest::traceLog log({"hwLocTs"});
    device.setSimulationMode(true);
    EXPECT_TRUE(device.isOnline()); // the simulated client is ready from the start
    const auto description = [](uint16_t id, const std::string& name) {
        bytesOut r;
        r.number<uint16_t>(0).number<uint16_t>(id).number<uint16_t>(lcp::valueType::floatingPoint);
        r.number<uint16_t>(0).number<uint8_t>(8).number<uint16_t>(0xFFFF).text("Caption").text(name);
        r.raw(std::vector<uint8_t>(16, 0));
        return r.data;
    };
    const auto value = [](uint16_t id, double v) {
        bytesOut r;
        r.number<uint16_t>(0).number<uint16_t>(id).number<uint32_t>(8).number<double>(v);
        return r.data;
    };
    const auto d = description(3, "loc.az.c");
    device.simulateMessage(9, d.data(), d.size());
    for (double az : {10.0, 20.5}) {
        const auto v = value(3, az);
        device.simulateMessage(8, v.data(), v.size());
        EXPECT_EQ(device.getAzimuth().value, az);
    }
    const auto unknown = value(9, 1.0);
    device.simulateMessage(8, unknown.data(), unknown.size());
    EXPECT_TRUE(log.has("Parameter value not accepted: "));
    // A short description changes nothing.
    auto cut = description(4, "loc.he.c");
    cut.resize(cut.size() - 3);
    device.simulateMessage(9, cut.data(), cut.size());
    const auto he = value(4, 5.0);
    device.simulateMessage(8, he.data(), he.size());
    EXPECT_FALSE(device.getElevation().valid);
    // Switching on again empties the store.
    device.setSimulationMode(true);
    EXPECT_FALSE(device.getAzimuth().valid);
    device.setSimulationMode(false);
}

TEST_F(LocatorRecording, ALiveRunRecordedReplaysTheSameTelemetryAndAzimuths) {
    auto& device = start();
    ASSERT_TRUE(online());
    peer.streamTelemetry(48000);
    locatorTest::blockCollector live;
    device.addTelemetryReceiver(&live);
    // The antenna turns: 100.5, 101.5 ... seen by the station in order.
    std::vector<double> azimuths;
    for (int i = 0; i < 5; ++i) {
        const double az = 100.5 + i;
        peer.set("loc.az.c", az);
        ASSERT_TRUE(waitUntil([&] { return device.getAzimuth().value == az; }, 30));
        azimuths.push_back(az);
    }
    ASSERT_TRUE(waitUntil([&] { return live.received().size() >= 96000; }, 60));
    peer.streamTelemetry(0);
    device.removeTelemetryReceiver(&live);
    auto writer = set("hw0")->getStreamWriter();
    const std::string path = writer->getFileName();
    ASSERT_FALSE(path.empty());
    // The writer works on its own thread: wait until the last block is in the file.
    std::vector<kvTest::loggedRecord_t> records;
    int locatorIndex = -1;
    std::vector<uint8_t> recorded;
    ASSERT_TRUE(waitUntil(
        [&] {
            records = kvTest::readLog(path);
            recorded.clear();
            for (const auto& r : records)
                if (r.componentId == device.getComponentId())
                    locatorIndex = r.componentIndex;
            for (const auto& r : records)
                if (int(r.index) == locatorIndex && r.kind == 6 && r.componentId.empty())
                    recorded.insert(recorded.end(), r.payload.begin() + 8, r.payload.end());
            return recorded.size() >= live.received().size();
        },
        60));
    std::map<uint32_t, int> kinds;
    for (const auto& r : records)
        if (int(r.index) == locatorIndex && r.componentId.empty())
            ++kinds[r.kind];
    EXPECT_GT(kinds[6], 0);
    EXPECT_GT(kinds[8], 0);
    EXPECT_GT(kinds[9], 0);

    // The replay, record by record as the hardware-log simulator hands them.
    locatorTest::blockCollector replayed;
    device.addTelemetryReceiver(&replayed);
    device.setSimulationMode(true);
    std::vector<double> replayedAzimuths;
    for (const auto& r : records) {
        if (int(r.index) != locatorIndex || !r.componentId.empty())
            continue;
        device.simulateMessage(r.kind, r.payload.data(), r.payload.size());
        const auto az = device.getAzimuth();
        if (r.kind == 8 && az.valid && (replayedAzimuths.empty() || replayedAzimuths.back() != az.value))
            replayedAzimuths.push_back(az.value);
    }
    device.setSimulationMode(false);
    device.removeTelemetryReceiver(&replayed);
    // Every live block is in the log; the live ones are a run of what was replayed.
    const auto liveBytes = live.received();
    const auto replayedBytes = replayed.received();
    ASSERT_GE(replayedBytes.size(), liveBytes.size());
    EXPECT_NE(std::search(replayedBytes.begin(), replayedBytes.end(), liveBytes.begin(), liveBytes.end()),
              replayedBytes.end());
    // The azimuths come back in the order the antenna took them.
    const auto first = std::find(replayedAzimuths.begin(), replayedAzimuths.end(), azimuths.front());
    EXPECT_EQ(std::vector<double>(first, replayedAzimuths.end()), azimuths);
}
