#include "meteoSessions/msTelemetryProcessing/handlers/handlerCoordsFilter.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include "dataContainers/telemetryDataClass.h"
#include "processingTestSession.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerCoordsFilter;
using namespace meteoSession::telemetryProcessing;

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

// A straight climb: the truth the filter should come near.
kvBaseTypes::EcefVector_t truth(double t) {
    return {6378136.49 + 5.0 * t, 3.0 * t, 10.0 * t};
}

struct CoordsFilter : ::testing::Test {
    telemetryDataClass data{false, false};
    handlerCoordsFilter filter{nullptr};

    // A track of n records, one a second, with noise of the given size on every axis.
    void addTrack(int n, double noise, uint32_t flags) {
        std::mt19937 random(12345);
        std::normal_distribution<double> error(0.0, noise);
        for (int i = 0; i < n; ++i) {
            record_t record{};
            const auto p = truth(i);
            record.coord.ecef = {p.x + error(random), p.y + error(random), p.z + error(random)};
            record.coord.ecefValid = true;
            record.referenceTime = i;
            record.referenceTimeValid = true;
            record.recalcFlags = static_cast<int32_t>(flags);
            data.appendRecord(record, meteoSession::noLockHeld);
        }
    }
    record_t& at(int i) { return data.telemetry().records()[i]; }
    void run(int32_t from, int32_t to) { EXPECT_TRUE(filter.telemetryProcessing(data, from, to)); }
};

double distance(const kvBaseTypes::EcefVector_t& a, const kvBaseTypes::EcefVector_t& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(CoordsFilter, NoisyTrackComesCloserToTruth) {
    // More than one central part: several windows must cover the track.
    addTrack(300, 5.0, reqCoordsFilter);
    run(0, 299);
    double rawError = 0, filteredError = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(at(i).coordFilt.ecefValid);
        EXPECT_EQ(static_cast<uint32_t>(at(i).recalcFlags), filteredTrackRequests);
        rawError += distance(at(i).coord.ecef, truth(i));
        filteredError += distance(at(i).coordFilt.ecef, truth(i));
    }
    EXPECT_LT(filteredError, rawError * 0.7);
}

// Records usable, the one index handed in, expected: filtered written?
struct usableCase_t {
    const char* name;
    int records;
    bool written;
};

void PrintTo(const usableCase_t& c, std::ostream* os) {
    *os << c.name;
}

class CoordsFilterUsable : public CoordsFilter, public ::testing::WithParamInterface<usableCase_t> {};

TEST_P(CoordsFilterUsable, NeedsFourUsableRecords) {
    const auto& c = GetParam();
    addTrack(c.records, 0.0, reqCoordsFilter | reqNewRecord);
    run(c.records - 1, c.records - 1);
    for (int i = 0; i < c.records; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(i).coordFilt.ecefValid, c.written);
        // The request is served even when no fit was possible.
        EXPECT_EQ(static_cast<uint32_t>(at(i).recalcFlags) & reqCoordsFilter, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoordsFilterUsable,
                         ::testing::Values(usableCase_t{"three", 3, false}, usableCase_t{"four", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoordsFilter, NewRecordsReachBackByTheMargin) {
    addTrack(100, 1.0, 0);
    for (int i = 95; i < 100; ++i)
        at(i).recalcFlags = static_cast<int32_t>(reqCoordsFilter | reqNewRecord);
    int32_t from = 99, to = 99;
    filter.telemetryProcessing(data, from, to);
    EXPECT_EQ(from, 75);
    EXPECT_EQ(to, 99);
    EXPECT_FALSE(at(74).coordFilt.ecefValid);
    for (int i = 75; i < 100; ++i)
        EXPECT_TRUE(at(i).coordFilt.ecefValid) << i;
}

TEST_F(CoordsFilter, LockedAndTimelessRecordsAreNotWritten) {
    addTrack(30, 2.0, reqCoordsFilter);
    at(10).locked = true;
    at(10).coordFilt.ecef = {1, 2, 3};
    at(20).referenceTimeValid = false;
    run(0, 29);
    EXPECT_FALSE(at(10).coordFilt.ecefValid);
    EXPECT_EQ(at(10).coordFilt.ecef.x, 1);
    EXPECT_FALSE(at(20).coordFilt.ecefValid);
    EXPECT_TRUE(at(11).coordFilt.ecefValid);
    EXPECT_TRUE(at(21).coordFilt.ecefValid);
}

TEST_F(CoordsFilter, NonFiniteInputRaisesForTheManager) {
    addTrack(10, 0.0, reqCoordsFilter);
    at(5).coord.ecef.x = NAN;
    int32_t from = 0, to = 9;
    EXPECT_ANY_THROW(filter.telemetryProcessing(data, from, to));
}

TEST(CoordsFilterOptions, DisabledFilteringCopiesRawPositions) {
    auto session = makeTestSession();
    session->getOptions()->setBool("filt.coords.en", true, false);
    handlerCoordsFilter filter(session.get());
    telemetryDataClass data(false, false);
    for (int i = 0; i < 3; ++i) {
        record_t record{};
        record.coord.ecef = {1.0 * i, 2.0 * i, 3.0 * i};
        record.coord.ecefValid = i != 1;
        record.coordFilt.ecefValid = true;
        record.referenceTime = i;
        record.referenceTimeValid = true;
        record.recalcFlags = static_cast<int32_t>(reqCoordsFilter);
        record.locked = i == 2;
        data.appendRecord(record, meteoSession::noLockHeld);
    }
    int32_t from = 0, to = 2;
    EXPECT_TRUE(filter.telemetryProcessing(data, from, to));
    EXPECT_TRUE(filter.filteringDisabled());
    for (int i = 0; i < 3; ++i) {
        const auto& r = data.telemetry().records()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.coordFilt.ecefValid, r.coord.ecefValid);
        EXPECT_EQ(r.coordFilt.ecef.z, 3.0 * i);
        EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags), filteredTrackRequests);
    }
}

} // namespace
