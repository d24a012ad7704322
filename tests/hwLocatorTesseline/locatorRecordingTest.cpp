// Recording into the hardware log and replaying it: the records the device
// writes for telemetry and parameters, and the replay that rebuilds the
// locator's state from them, damaged records included.
#include "locatorDeviceSupport.h"

#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hwLocatorTesseline/tesseLineTunerChannel.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "hardware/simulating/streamWriter.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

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

// Every telemetry block with the antenna azimuth the device reads when the
// block arrives: the live run on the connection's thread, the replay on the
// simulator's.
class azimuthTrail : public kvBaseTypes::telemetryReceiver {
public:
    explicit azimuthTrail(hardware::hwLocatorTesseline& device) : device_(device) {}
    int receiveTelemetry(const int8_t* bytes, uint32_t count, kvBaseTypes::telemetryAttributes_t*) override {
        const auto azimuth = device_.getAzimuth();
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        if (azimuth.valid && (azimuths_.empty() || azimuths_.back() != azimuth.value))
            azimuths_.push_back(azimuth.value);
        return 0;
    }
    std::vector<int8_t> bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    std::vector<double> azimuths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return azimuths_;
    }

private:
    hardware::hwLocatorTesseline& device_;
    std::mutex mutex_;
    std::vector<int8_t> bytes_;
    std::vector<double> azimuths_;
};

// A minute of 48 kHz telemetry, sent eight times as fast as it was taken (the
// device keeps no clock of its own on this path), while the antenna turns and
// the locator sends data windows and spectra: recorded into the set's
// hardware log, then replayed by the set's simulator into the same device.
TEST_F(LocatorRecording, AMinuteRecordedReplaysTheSameTelemetryAndAzimuths) {
    auto& device = start();
    ASSERT_TRUE(online());
    azimuthTrail live(device);
    device.addTelemetryReceiver(&live);
    constexpr uint32_t rate = 48000;
    constexpr uint32_t pace = 8;
    constexpr size_t minute = 60 * rate;
    peer.streamTelemetry(rate, pace);
    lcp::dataWindowHeader_t header;
    header.points = 64;
    header.highlightEnd = 10;
    std::vector<uint8_t> first(64), second(64), levels(200);
    // The antenna turns by a degree every 400 ms; each step waits until the
    // device has seen it, so that no step is lost between two subscribed values.
    std::vector<double> turned;
    for (int step = 0; step < 60 && live.bytes().size() < minute; ++step) {
        const double az = 100.5 + step;
        peer.set("loc.az.c", az);
        ASSERT_TRUE(waitUntil([&] { return device.getAzimuth().value == az; }, 30));
        turned.push_back(az);
        std::fill(first.begin(), first.end(), uint8_t(step));
        std::fill(levels.begin(), levels.end(), uint8_t(2 * step));
        peer.sendWindow(first, second, header);
        peer.sendSpectrum(400e6, 406e6, -120, -20, levels);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ASSERT_TRUE(waitUntil([&] { return live.bytes().size() >= minute; }, 120));
    ASSERT_TRUE(peer.stopTelemetry());
    // A value the locator reports after its last block comes in behind it on
    // the same link: once the device has it, every block has arrived.
    constexpr double parked = 300.5;
    peer.set("loc.az.c", parked);
    ASSERT_TRUE(waitUntil([&] { return device.getAzimuth().value == parked; }, 60));
    const auto liveBytes = live.bytes();
    const auto liveAzimuths = live.azimuths();
    device.removeTelemetryReceiver(&live);
    EXPECT_GE(liveAzimuths.size(), turned.size());

    // Once the live blocks are all in the file, logging ends, which closes it.
    auto writer = set("hw0")->getStreamWriter();
    const std::string path = writer->getFileName();
    ASSERT_FALSE(path.empty());
    std::vector<kvTest::loggedRecord_t> records;
    int locatorIndex = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            records = kvTest::readLog(path);
            for (const auto& r : records)
                if (r.componentId == device.getComponentId())
                    locatorIndex = r.componentIndex;
            size_t recorded = 0;
            for (const auto& r : records)
                if (int(r.index) == locatorIndex && r.kind == 6 && r.componentId.empty())
                    recorded += r.payload.size() - 8;
            return recorded >= liveBytes.size();
        },
        60));
    writer->setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !writer->hasOpenFile(); }, 30));
    records = kvTest::readLog(path);
    std::map<uint32_t, int> kinds;
    for (const auto& r : records)
        if (int(r.index) == locatorIndex && r.componentId.empty())
            ++kinds[r.kind];
    for (uint32_t kind : {6u, 7u, 8u, 9u, 10u, 12u})
        EXPECT_GT(kinds[kind], 0) << "record type " << kind;
    size_t recordedBytes = 0;
    for (const auto& r : records)
        if (int(r.index) == locatorIndex && r.kind == 6 && r.componentId.empty())
            recordedBytes += r.payload.size() - 8;
    EXPECT_EQ(recordedBytes, liveBytes.size());

    // The replay, at its fastest, into the device switched to simulation.
    azimuthTrail replayed(device);
    device.addTelemetryReceiver(&replayed);
    auto simulator = set("hw0")->createSimulator(path);
    ASSERT_TRUE(simulator);
    simulator->setSpeed(simulator->getMaxSpeed());
    EXPECT_TRUE(device.getSimulationMode());
    // Every block of the file played: a block played twice, or one the live
    // run never saw, shows in the comparison below.
    ASSERT_TRUE(waitUntil([&] { return replayed.bytes().size() >= recordedBytes; }, 120))
        << "replayed " << replayed.bytes().size() << " of " << recordedBytes;
    const auto replayedBytes = replayed.bytes();
    const auto replayedAzimuths = replayed.azimuths();
    device.removeTelemetryReceiver(&replayed);
    simulator->stop();
    EXPECT_FALSE(device.getSimulationMode());

    EXPECT_TRUE(replayedBytes == liveBytes)
        << "replayed " << replayedBytes.size() << ", live " << liveBytes.size();
    EXPECT_EQ(replayedAzimuths, liveAzimuths);
    // The last window and spectrum came back too.
    std::vector<uint8_t> a, b;
    lcp::dataWindowHeader_t got;
    int32_t seenFrame = 0;
    ASSERT_TRUE(device.getOscilloscopeData(a, b, got, seenFrame));
    EXPECT_EQ(got.points, 64);
    EXPECT_EQ(b, first);
    hardware::tunerChannelInfo_t spectrum;
    ASSERT_TRUE(device.getTunerChannel()->getSpectrum(spectrum));
    ASSERT_EQ(spectrum.values.size(), levels.size());
    EXPECT_DOUBLE_EQ(spectrum.values[0], -120 + levels[0] * 100.0 / 255);
}

// The parameters trap is fully locked: traps on several threads at once
// write each description once into the file and every value exactly once.
// Each value carries its own serial number, so a lost or doubled record shows.
TEST_F(LocatorRecording, ConcurrentTrapsWriteEachDescriptionOnceAndEveryValueOnce) {
    auto& device = start(false);
    auto writer = set("hw0")->getStreamWriter();
    ASSERT_TRUE(writer->isEnabled());
    // The file is open and begun (its run id record follows the count of
    // files opened): every trap sees this one file, whose first sight clears
    // the bookkeeping once.
    const std::string path = writer->getFileName();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(waitUntil([&] { return writer->hasOpenFile() && !kvTest::readLog(path).empty(); }, 30));
    constexpr uint32_t threads = 4;
    constexpr uint32_t perThread = 300;
    constexpr uint16_t parameters = 16;
    std::vector<lcp::parameterDescription> descriptions;
    const uint8_t limit[8] = {};
    for (uint16_t id = 0; id < parameters; ++id)
        descriptions.emplace_back("p" + std::to_string(id), "Parameter", id, lcp::noParent,
                                  lcp::valueType::signedInteger, 4, 0, limit, limit, false);
    std::latch begin(threads);
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            begin.arrive_and_wait();
            for (uint32_t i = 0; i < perThread; ++i) {
                const uint32_t serial = t * perThread + i;
                lcp::transValue value(lcp::valueType::signedInteger, 4);
                std::memcpy(value.data().data(), &serial, 4);
                device.recordParameter(value, descriptions[serial % parameters], lcp::operational);
            }
        });
    for (auto& w : workers)
        w.join();

    const auto locatorRecords = [&](uint32_t kind) {
        std::vector<kvTest::loggedRecord_t> out;
        int index = -1;
        for (const auto& r : kvTest::readLog(path)) {
            if (r.componentId == device.getComponentId())
                index = r.componentIndex;
            else if (r.componentId.empty() && int(r.index) == index && r.kind == kind)
                out.push_back(r);
        }
        return out;
    };
    ASSERT_TRUE(waitUntil(
        [&] { return locatorRecords(simulator::locatorKindParameterValue).size() >= threads * perThread; },
        60));
    writer->setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !writer->hasOpenFile(); }, 30));

    std::vector<int> seen(threads * perThread, 0);
    const auto values = locatorRecords(simulator::locatorKindParameterValue);
    EXPECT_EQ(values.size(), threads * perThread);
    for (const auto& r : values) {
        ASSERT_EQ(r.payload.size(), 2u + 2u + 4u + 4u);
        uint16_t id = 0;
        uint32_t serial = 0;
        std::memcpy(&id, r.payload.data() + 2, 2);
        std::memcpy(&serial, r.payload.data() + 8, 4);
        ASSERT_LT(serial, seen.size());
        ++seen[serial];
        EXPECT_EQ(id, serial % parameters) << serial;
    }
    for (uint32_t serial = 0; serial < seen.size(); ++serial)
        EXPECT_EQ(seen[serial], 1) << "value " << serial;
    std::map<uint16_t, int> described;
    for (const auto& r : locatorRecords(simulator::locatorKindParameterDescription)) {
        uint16_t id = 0;
        std::memcpy(&id, r.payload.data() + 2, 2);
        ++described[id];
    }
    EXPECT_EQ(described.size(), size_t(parameters));
    for (const auto& [id, count] : described)
        EXPECT_EQ(count, 1) << "description " << id;
}
