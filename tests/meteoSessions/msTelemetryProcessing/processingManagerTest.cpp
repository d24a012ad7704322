#include "meteoSessions/msTelemetryProcessing/processingManager.h"

#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerPressure.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerPressure;
using meteoSession::telemetryProcessing::processingManager;
using meteoSession::telemetryProcessing::telemetryHandlerBase;
using namespace meteoSession::telemetryProcessing;

namespace {

// Probe stages serve bits that no real stage uses.
constexpr uint32_t probeA = 1u << 1;
constexpr uint32_t probeB = 1u << 2;
static_assert(((probeA | probeB) & ~servedByNoStage) == 0);

struct call_t {
    std::string handler;
    int32_t from;
    int32_t to;
};

// A stage that records its calls and clears its bits on the range it gets;
// what it answers is up to the test.
class probeHandler : public telemetryHandlerBase {
public:
    using action_t = std::function<bool(telemetryDataClass&, int32_t&, int32_t&)>;

    probeHandler(std::string name, uint32_t mask, std::vector<call_t>& calls, action_t action = {})
        : name_(std::move(name)), mask_(mask), calls_(calls), action_(std::move(action)) {}

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override {
        calls_.push_back({name_, from, to});
        auto& records = data.telemetry().records();
        for (int32_t i = from; i <= to; ++i)
            dropRequests(records[i].recalcFlags, mask_);
        return action_ ? action_(data, from, to) : false;
    }
    const std::string& handlerName() const override { return name_; }

private:
    std::string name_;
    uint32_t mask_;
    std::vector<call_t>& calls_;
    action_t action_;
};

struct ProcessingManager : ::testing::Test {
    telemetryDataClass data{false, false};
    std::vector<call_t> calls;

    void addRecords(const std::vector<uint32_t>& flags) {
        for (uint32_t f : flags) {
            kvBaseTypes::zmTelemetryRecordStruct record{};
            record.recalcFlags = static_cast<int32_t>(f);
            data.appendRecord(record, meteoSession::noLockHeld);
        }
    }
    uint32_t flags(size_t i) { return static_cast<uint32_t>(data.telemetry().records()[i].recalcFlags); }

    void add(processingManager::chain_t& chain, const std::string& name, uint32_t mask,
             probeHandler::action_t action = {}) {
        chain.emplace_back(static_cast<int32_t>(mask),
                           std::make_unique<probeHandler>(name, mask, calls, std::move(action)));
    }
};

TEST_F(ProcessingManager, EmptyTableCallsNoHandler) {
    processingManager::chain_t chain;
    add(chain, "a", probeA, [](auto&, auto&, auto&) { return true; });
    processingManager manager(std::move(chain));
    manager.processNewRecords(data, meteoSession::noLockHeld);
    manager.recalculateAll(data, meteoSession::noLockHeld);
    EXPECT_FALSE(manager.reprocessFlightRange(data, probeA, meteoSession::noLockHeld));
    int32_t from = 0, to = 5;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ProcessingManager, RecordWithOnlyUnservedBitsRunsNoHandlerAndKeepsNewMark) {
    processingManager::chain_t chain;
    add(chain, "a", reqFlightTime);
    add(chain, "b", reqCoordsFilter);
    processingManager manager(std::move(chain));
    addRecords({0, reqStoredMark | reqNewRecord});
    manager.processNewRecords(data, meteoSession::noLockHeld);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(flags(1), reqStoredMark | reqNewRecord);
}

TEST_F(ProcessingManager, RealChainSkipsRecordWithOnlyUnservedBits) {
    processingManager manager(nullptr);
    ASSERT_EQ(manager.chain().size(), 9u);
    const std::vector<uint32_t> masks{stageFlightTime,        stageCoordsFilter,    stageWgsCalculator,
                                      stageEgmCorrector,      stageWindSpeed,       stageHumidityFilter,
                                      stageTemperatureFilter, stageDewPointRadCorr, stagePressure};
    for (size_t i = 0; i < masks.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(manager.chain()[i].first), masks[i]) << i;
    addRecords({reqStoredMark | reqNewRecord});
    manager.processNewRecords(data, meteoSession::noLockHeld);
    EXPECT_EQ(flags(0), reqStoredMark | reqNewRecord);
}

TEST_F(ProcessingManager, ThrowingHandlerIsLoggedAndLaterHandlersStillRun) {
    auto ram = std::make_shared<ramLogger>();
    kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
    kvLog::addSink(ram);
    ram->setEnabled(true);

    processingManager::chain_t chain;
    add(chain, "thrower", probeA, [](auto&, auto&, auto&) -> bool { throw std::runtime_error("boom"); });
    add(chain, "after", probeB);
    processingManager manager(std::move(chain));
    addRecords(
        {0, reqNewRecord | probeA | probeB, reqNewRecord | probeA | probeB, reqNewRecord | probeA | probeB});
    int32_t from = 1, to = 3;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());

    std::vector<kvLog::logRecord_t> records;
    uint64_t counter = 0;
    ram->getNewRecords(records, counter);
    kvLog::shutdownProcessLogger();

    // A throw is no change: one pass only.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].handler, "after");
    bool found = false;
    for (const auto& r : records)
        found |= r.message.find("Exception in telemetry processing handler \"thrower\", from = 1, to = 3") !=
                 std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(ProcessingManager, RangeNeverStartsOrEndsOnLockedRecord) {
    processingManager::chain_t chain;
    add(chain, "a", probeA);
    processingManager manager(std::move(chain));
    addRecords({probeA, probeA, probeA, probeA, probeA, probeA});
    auto& records = data.telemetry().records();
    records[0].locked = true;
    records[2].locked = true;
    records[5].locked = true;
    int32_t from = 0, to = 5;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 1);
    EXPECT_EQ(calls[0].to, 4);
}

// from/to given, flags of the records, expected range handed to the handler (or none).
struct widenCase_t {
    const char* name;
    std::vector<uint32_t> flags;
    int32_t from;
    int32_t to;
    bool called;
    int32_t start;
    int32_t end;
};

void PrintTo(const widenCase_t& c, std::ostream* os) {
    *os << c.name;
}

class ProcessingManagerWiden : public ProcessingManager, public ::testing::WithParamInterface<widenCase_t> {};

TEST_P(ProcessingManagerWiden, HandsTheRunOfDueRecords) {
    const auto& c = GetParam();
    processingManager::chain_t chain;
    add(chain, "a", probeA);
    processingManager manager(std::move(chain));
    addRecords(c.flags);
    int32_t from = c.from, to = c.to;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());
    ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
    if (c.called) {
        EXPECT_EQ(calls[0].from, c.start);
        EXPECT_EQ(calls[0].to, c.end);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessingManagerWiden,
    ::testing::Values(widenCase_t{"runBelowNewRecord", {0, probeA, probeA, probeA}, 3, 3, true, 1, 3},
                      widenCase_t{"runAboveTo", {probeA, probeA, probeA, 0}, 0, 0, true, 0, 2},
                      widenCase_t{"notDue", {0, probeB, probeB}, 0, 2, false, 0, 0},
                      widenCase_t{"dueInsideOnly", {0, probeA, 0}, 0, 2, true, 1, 1},
                      widenCase_t{"rangeOutsideTable", {probeA, probeA}, -5, 40, true, 0, 1},
                      widenCase_t{"toBelowFrom", {0, 0, probeA}, 2, 0, true, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessingManager, WideningHandlerWidensLaterHandlers) {
    processingManager::chain_t chain;
    add(chain, "widen", probeA, [](auto&, int32_t& from, int32_t&) {
        from = 1;
        return true;
    });
    add(chain, "later", probeB);
    processingManager manager(std::move(chain));
    addRecords({0, probeB, 0, 0, 0, reqNewRecord | probeA | probeB});
    int32_t from = 5, to = 5;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].handler, "later");
    EXPECT_EQ(calls[1].from, 1);
    EXPECT_EQ(calls[1].to, 5);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    // The new mark goes from every record but the last of the range.
    EXPECT_EQ(flags(5) & reqNewRecord, reqNewRecord);
}

TEST_F(ProcessingManager, AtMostThreePasses) {
    processingManager::chain_t chain;
    // Always changed, and always asks itself again.
    add(chain, "again", probeA, [](telemetryDataClass& d, int32_t& from, int32_t& to) {
        for (int32_t i = from; i <= to; ++i)
            d.telemetry().records()[i].recalcFlags |= static_cast<int32_t>(probeA);
        return true;
    });
    processingManager manager(std::move(chain));
    addRecords({reqNewRecord | probeA, reqNewRecord | probeA});
    int32_t from = 0, to = 1;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(flags(0) & reqNewRecord, 0u);
    EXPECT_EQ(flags(1) & reqNewRecord, reqNewRecord);
}

TEST_F(ProcessingManager, LaterChangeReachesEarlierHandlerInNextPass) {
    processingManager::chain_t chain;
    add(chain, "first", probeA);
    add(chain, "second", probeB, [](telemetryDataClass& d, int32_t& from, int32_t&) {
        d.telemetry().records()[from].recalcFlags |= static_cast<int32_t>(probeA);
        return true;
    });
    processingManager manager(std::move(chain));
    addRecords({probeB});
    int32_t from = 0, to = 0;
    manager.doCascadeProcessing(data, from, to, data.lockWrite());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].handler, "second");
    EXPECT_EQ(calls[1].handler, "first");
}

TEST_F(ProcessingManager, RecalculateAllRequestsFlightTimeEverywhere) {
    processingManager::chain_t chain;
    add(chain, "flytime", reqFlightTime);
    processingManager manager(std::move(chain));
    addRecords({0, 0, 0});
    manager.recalculateAll(data, meteoSession::noLockHeld);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 0);
    EXPECT_EQ(calls[0].to, 2);
}

TEST_F(ProcessingManager, ReprocessFlightRangeCoversLaunchToEnd) {
    processingManager::chain_t chain;
    add(chain, "pressure", reqPressure);
    processingManager manager(std::move(chain));
    addRecords({0, 0, 0, 0, 0});
    data.startIndex(1, meteoSession::noLockHeld);
    data.setEndIndex(3, meteoSession::noLockHeld);
    const int32_t before = data.changeCounter();
    EXPECT_TRUE(manager.reprocessFlightRange(data, reqPressure, meteoSession::noLockHeld));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 1);
    EXPECT_EQ(calls[0].to, 3);
    EXPECT_GT(data.changeCounter(), before);
}

TEST_F(ProcessingManager, SurfacePressureWithoutManagerOnlyRequestsPressure) {
    addRecords({0, 0, 0, 0});
    data.startIndex(1, meteoSession::noLockHeld);
    data.setEndIndex(2, meteoSession::noLockHeld);
    processingManager::changeSurfacePressure(1005.0, &data, nullptr, nullptr);
    EXPECT_EQ(flags(0), 0u);
    EXPECT_EQ(flags(1), reqPressure);
    EXPECT_EQ(flags(2), reqPressure);
    EXPECT_EQ(flags(3), 0u);
}

// Records that have no height yet (no position, or no geoid grid to correct it) cannot have a
// pressure. Each new record is then handed to the pressure stage alone, not with every record
// before it that still waits: a flight without heights would otherwise cost more per record the
// longer it runs.
TEST_F(ProcessingManager, RecordsWithoutAHeightAreNotHandedOverAgainWithEachNewRecord) {
    handlerPressure pressure(nullptr);
    processingManager::chain_t chain;
    // Delegates to the real stage; clears nothing itself.
    add(chain, "pressure", 0, [&pressure](auto& table, auto& from, auto& to) {
        return pressure.telemetryProcessing(table, from, to);
    });
    chain.back().first = static_cast<int32_t>(stagePressure);
    processingManager manager(std::move(chain));
    constexpr int32_t count = 30;
    for (int32_t i = 0; i < count; ++i) {
        addRecords({reqNewRecord | reqPressure});
        manager.processNewRecords(data, meteoSession::noLockHeld);
    }
    ASSERT_GE(calls.size(), static_cast<size_t>(count));
    for (const auto& call : calls)
        EXPECT_EQ(call.from, call.to)
            << "a range of " << call.to - call.from + 1 << " records ending at " << call.to;
    for (int32_t i = 0; i < count; ++i)
        EXPECT_FALSE(data.telemetry().records()[i].pressureCalcValid) << i;
}

TEST(ProcessingManagerPrepare, FilteredFieldsCopyRawOnes) {
    processingManager manager(processingManager::chain_t{});
    kvBaseTypes::zmTelemetryRecordStruct record{};
    record.humiTemp.humidity = 55;
    record.humiTemp.humidityValid = true;
    // "tmp" is the source; the radiation-corrected raw value is not.
    record.humiTemp.temperatureNoRadCorr = -12.5;
    record.humiTemp.temperatureNoRadCorrValid = true;
    record.humiTemp.temperature = 99.0;
    record.humiTemp.temperatureValid = false;
    record.humiTemp.dewPoint = -20;
    record.humiTemp.dewPointValid = false;
    geoUtils::wgs84_to_ecef({0, 0, 1000.0}, record.coord.ecef);
    record.coord.ecefValid = true;
    manager.prepareNewRecord(record);
    EXPECT_EQ(record.humiTempFilt.humidity, 55);
    EXPECT_TRUE(record.humiTempFilt.humidityValid);
    EXPECT_EQ(record.humiTempFilt.temperature, -12.5);
    EXPECT_TRUE(record.humiTempFilt.temperatureValid);
    EXPECT_EQ(record.humiTempFilt.temperatureNoRadCorr, -12.5);
    EXPECT_TRUE(record.humiTempFilt.temperatureNoRadCorrValid);
    EXPECT_FALSE(record.humiTempFilt.dewPointValid);
    ASSERT_TRUE(record.coord.wgs84Valid);
    EXPECT_NEAR(record.coord.wgs84.alt, 1000.0, 0.01);
    EXPECT_TRUE(record.coord.heightCorrectedValid);
    EXPECT_EQ(record.coordFilt.ecef.x, record.coord.ecef.x);
    EXPECT_TRUE(record.coordFilt.ecefValid);
    EXPECT_EQ(record.coordFilt.wgs84.alt, record.coord.wgs84.alt);
    EXPECT_EQ(record.coordFilt.geopotentialHeight, record.coord.geopotentialHeight);
    EXPECT_TRUE(record.coordFilt.geopotentialHeightValid);
}

} // namespace
