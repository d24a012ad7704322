#include "meteoSessions/msTelemetryProcessing/handlers/handlerFlyTime.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include "dataContainers/telemetryDataClass.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerFlyTime;
using namespace meteoSession::telemetryProcessing;

namespace {

constexpr double invalid = NAN; // a record without reference time

struct flyTimeCase_t {
    const char* name;
    std::vector<double> times; // reference times as decoded
    int32_t launch;
    std::vector<double> expectedTimes; // reference times after the handler
    std::vector<double> expectedFly;   // NAN: flight time invalid
};

void PrintTo(const flyTimeCase_t& c, std::ostream* os) {
    *os << c.name;
}

class FlyTime : public ::testing::TestWithParam<flyTimeCase_t> {};

TEST_P(FlyTime, ComputesTimesSinceLaunch) {
    const auto& c = GetParam();
    telemetryDataClass data(false, false);
    for (double t : c.times) {
        kvBaseTypes::zmTelemetryRecordStruct record{};
        record.referenceTimeValid = !std::isnan(t);
        record.referenceTime = record.referenceTimeValid ? t : 0;
        record.recalcFlags = reqFlightTime | reqNewRecord;
        data.appendRecord(record, meteoSession::noLockHeld);
    }
    data.startIndex(c.launch, meteoSession::noLockHeld);
    handlerFlyTime handler;
    int32_t from = 0, to = static_cast<int32_t>(c.times.size()) - 1;
    EXPECT_TRUE(handler.telemetryProcessing(data, from, to));
    const auto& records = data.telemetry().records();
    for (size_t i = 0; i < c.times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<uint32_t>(records[i].recalcFlags), reqNewRecord);
        if (!std::isnan(c.expectedTimes[i])) {
            EXPECT_DOUBLE_EQ(records[i].referenceTime, c.expectedTimes[i]);
        }
        if (std::isnan(c.expectedFly[i])) {
            EXPECT_FALSE(records[i].flyTimeValid);
        } else {
            EXPECT_TRUE(records[i].flyTimeValid);
            EXPECT_DOUBLE_EQ(records[i].flyTime, c.expectedFly[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlyTime,
    ::testing::Values(
        flyTimeCase_t{"acrossMidnight",
                      {86390, 86395, 0, 5, 10},
                      0,
                      {86390, 86395, 86400, 86405, 86410},
                      {0, 5, 10, 15, 20}},
        flyTimeCase_t{"jumpOfExactly80000IsNoNewDay", {80000, 0, 1}, 0, {80000, 0, 1}, {0, -80000, -79999}},
        flyTimeCase_t{"nearestValidBehindInvalidOnes",
                      {86390, invalid, invalid, 5},
                      0,
                      {86390, invalid, invalid, 86405},
                      {0, invalid, invalid, 15}},
        flyTimeCase_t{"recordsBeforeLaunchAreNegative", {100, 110, 120}, 1, {100, 110, 120}, {-10, 0, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlyTimeHandler, LaunchWithoutTimeGivesInvalidFlightTimes) {
    telemetryDataClass data(false, false);
    for (int i = 0; i < 3; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct record{};
        record.referenceTime = 100 + i;
        record.referenceTimeValid = i != 0;
        record.recalcFlags = reqFlightTime;
        data.appendRecord(record, meteoSession::noLockHeld);
    }
    handlerFlyTime handler;
    int32_t from = 0, to = 2;
    handler.telemetryProcessing(data, from, to);
    for (const auto& record : data.telemetry().records())
        EXPECT_FALSE(record.flyTimeValid);
}

TEST(FlyTimeHandler, LockedRecordKeepsRequestAndValues) {
    telemetryDataClass data(false, false);
    for (int i = 0; i < 3; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct record{};
        record.referenceTime = 86398 + 2 * i;
        record.referenceTimeValid = true;
        record.recalcFlags = reqFlightTime;
        data.appendRecord(record, meteoSession::noLockHeld);
    }
    auto& records = data.telemetry().records();
    records[1].referenceTime = 0; // past midnight, but locked
    records[1].locked = true;
    records[1].flyTime = 42;
    handlerFlyTime handler;
    int32_t from = 0, to = 2;
    handler.telemetryProcessing(data, from, to);
    EXPECT_EQ(static_cast<uint32_t>(records[1].recalcFlags), reqFlightTime);
    EXPECT_EQ(records[1].referenceTime, 0);
    EXPECT_EQ(records[1].flyTime, 42);
    EXPECT_EQ(records[2].recalcFlags, 0);
}

} // namespace
