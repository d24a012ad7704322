#include "meteoSessions/msTelemetryProcessing/processingManager.h"

#include "debugging/logControl/processLogger.h"
#include "debugging/logControl/ramLogger.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/geoMath/geoUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::processingManager;
using meteoSession::telemetryProcessing::telemetryHandlerBase;

namespace {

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
            records[i].recalcFlags &= ~static_cast<int32_t>(mask_);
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
            data.appendRecord(record);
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
    add(chain, "a", 0x2, [](auto&, auto&, auto&) { return true; });
    processingManager manager(std::move(chain));
    manager.processNewRecords(data, true);
    manager.recalculateAll(data, true);
    EXPECT_FALSE(manager.reprocessFlightRange(data, 0x2, true));
    int32_t from = 0, to = 5;
    manager.doCascadeProcessing(data, from, to);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ProcessingManager, RecordWithOnlyUnservedBitsRunsNoHandlerAndKeepsNewMark) {
    processingManager::chain_t chain;
    add(chain, "a", 0x400);
    add(chain, "b", 0x80000000u);
    processingManager manager(std::move(chain));
    addRecords({0x0, 0x01000001});
    manager.processNewRecords(data, true);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(flags(1), 0x01000001u);
}

TEST_F(ProcessingManager, RealChainSkipsRecordWithOnlyUnservedBits) {
    processingManager manager(nullptr);
    ASSERT_EQ(manager.chain().size(), 9u);
    const std::vector<uint32_t> masks{0x400,      0x80000000u, 0x48000000, 0x36000000, 0x00FC0200,
                                      0x00001000, 0x00020000,  0x0001E000, 0x00000800};
    for (size_t i = 0; i < masks.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(manager.chain()[i].first), masks[i]) << i;
    addRecords({0x01000001});
    manager.processNewRecords(data, true);
    EXPECT_EQ(flags(0), 0x01000001u);
}

TEST_F(ProcessingManager, ThrowingHandlerIsLoggedAndLaterHandlersStillRun) {
    auto ram = std::make_shared<ramLogger>();
    kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
    kvLog::addSink(ram);
    ram->setEnabled(true);

    processingManager::chain_t chain;
    add(chain, "thrower", 0x2, [](auto&, auto&, auto&) -> bool { throw std::runtime_error("boom"); });
    add(chain, "after", 0x4);
    processingManager manager(std::move(chain));
    addRecords({0x0, 0x7, 0x7, 0x7});
    int32_t from = 1, to = 3;
    manager.doCascadeProcessing(data, from, to);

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
    add(chain, "a", 0x2);
    processingManager manager(std::move(chain));
    addRecords({0x2, 0x2, 0x2, 0x2, 0x2, 0x2});
    auto& records = data.telemetry().records();
    records[0].locked = true;
    records[2].locked = true;
    records[5].locked = true;
    int32_t from = 0, to = 5;
    manager.doCascadeProcessing(data, from, to);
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
    add(chain, "a", 0x2);
    processingManager manager(std::move(chain));
    addRecords(c.flags);
    int32_t from = c.from, to = c.to;
    manager.doCascadeProcessing(data, from, to);
    ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
    if (c.called) {
        EXPECT_EQ(calls[0].from, c.start);
        EXPECT_EQ(calls[0].to, c.end);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessingManagerWiden,
    ::testing::Values(widenCase_t{"runBelowNewRecord", {0x0, 0x2, 0x2, 0x2}, 3, 3, true, 1, 3},
                      widenCase_t{"runAboveTo", {0x2, 0x2, 0x2, 0x0}, 0, 0, true, 0, 2},
                      widenCase_t{"notDue", {0x0, 0x4, 0x4}, 0, 2, false, 0, 0},
                      widenCase_t{"dueInsideOnly", {0x0, 0x2, 0x0}, 0, 2, true, 1, 1},
                      widenCase_t{"rangeOutsideTable", {0x2, 0x2}, -5, 40, true, 0, 1},
                      widenCase_t{"toBelowFrom", {0x0, 0x0, 0x2}, 2, 0, true, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessingManager, WideningHandlerWidensLaterHandlers) {
    processingManager::chain_t chain;
    add(chain, "widen", 0x2, [](auto&, int32_t& from, int32_t&) {
        from = 1;
        return true;
    });
    add(chain, "later", 0x4);
    processingManager manager(std::move(chain));
    addRecords({0x0, 0x4, 0x0, 0x0, 0x0, 0x7});
    int32_t from = 5, to = 5;
    manager.doCascadeProcessing(data, from, to);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].handler, "later");
    EXPECT_EQ(calls[1].from, 1);
    EXPECT_EQ(calls[1].to, 5);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    // The new mark goes from every record but the last of the range.
    EXPECT_EQ(flags(5) & 1u, 1u);
}

TEST_F(ProcessingManager, AtMostThreePasses) {
    processingManager::chain_t chain;
    // Always changed, and always asks itself again.
    add(chain, "again", 0x2, [](telemetryDataClass& d, int32_t& from, int32_t& to) {
        for (int32_t i = from; i <= to; ++i)
            d.telemetry().records()[i].recalcFlags |= 0x2;
        return true;
    });
    processingManager manager(std::move(chain));
    addRecords({0x3, 0x3});
    int32_t from = 0, to = 1;
    manager.doCascadeProcessing(data, from, to);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(flags(0) & 1u, 0u);
    EXPECT_EQ(flags(1) & 1u, 1u);
}

TEST_F(ProcessingManager, LaterChangeReachesEarlierHandlerInNextPass) {
    processingManager::chain_t chain;
    add(chain, "first", 0x2);
    add(chain, "second", 0x4, [](telemetryDataClass& d, int32_t& from, int32_t&) {
        d.telemetry().records()[from].recalcFlags |= 0x2;
        return true;
    });
    processingManager manager(std::move(chain));
    addRecords({0x4});
    int32_t from = 0, to = 0;
    manager.doCascadeProcessing(data, from, to);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].handler, "second");
    EXPECT_EQ(calls[1].handler, "first");
}

TEST_F(ProcessingManager, RecalculateAllRequestsFlightTimeEverywhere) {
    processingManager::chain_t chain;
    add(chain, "flytime", 0x400);
    processingManager manager(std::move(chain));
    addRecords({0x0, 0x0, 0x0});
    manager.recalculateAll(data, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 0);
    EXPECT_EQ(calls[0].to, 2);
}

TEST_F(ProcessingManager, ReprocessFlightRangeCoversLaunchToEnd) {
    processingManager::chain_t chain;
    add(chain, "pressure", 0x800);
    processingManager manager(std::move(chain));
    addRecords({0x0, 0x0, 0x0, 0x0, 0x0});
    data.startIndex(1, false);
    data.setEndIndex(3, false);
    const int32_t before = data.changeCounter();
    EXPECT_TRUE(manager.reprocessFlightRange(data, 0x800, true));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 1);
    EXPECT_EQ(calls[0].to, 3);
    EXPECT_GT(data.changeCounter(), before);
}

TEST_F(ProcessingManager, SurfacePressureWithoutManagerOnlyRequestsPressure) {
    addRecords({0x0, 0x0, 0x0, 0x0});
    data.startIndex(1, false);
    data.setEndIndex(2, false);
    processingManager::changeSurfacePressure(1005.0, &data, nullptr, nullptr);
    EXPECT_EQ(flags(0), 0x0u);
    EXPECT_EQ(flags(1), 0x800u);
    EXPECT_EQ(flags(2), 0x800u);
    EXPECT_EQ(flags(3), 0x0u);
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
