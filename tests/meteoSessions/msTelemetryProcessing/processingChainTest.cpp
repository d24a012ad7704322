// The whole chain over records that carry the requests the intake gives them.
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msTelemetryProcessing/processingManager.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "processingTestSession.h"

#include <gtest/gtest.h>

#include <cmath>

using meteoSession::MeteoSessionController;
using meteoSession::noLockHeld;
using meteoSession::telemetryDataClass;
using namespace meteoSession::telemetryProcessing;

namespace {

constexpr double metrePerDegree = 110574.0;

// Launch just before midnight: 10 m/s north, 5 m/s up, raised by lift metres.
kvBaseTypes::zmTelemetryRecordStruct positionRecord(int i, double lift = 0) {
    kvBaseTypes::zmTelemetryRecordStruct record{};
    geoUtils::wgs84_to_ecef({i * 10.0 / metrePerDegree, 0, 100 + 5.0 * i + lift}, record.coord.ecef);
    record.coord.ecefValid = true;
    record.referenceTime = std::fmod(86390.0 + i, 86400.0);
    record.referenceTimeValid = true;
    return record;
}

class ProcessingChain : public ::testing::Test {
protected:
    void SetUp() override {
        // The start wind correction would blend the first seconds towards a calm surface.
        session->getOptions()->setBool("start.wsi.use", false, false);
    }
    // Appended and processed one by one, each with the requests the intake gives it.
    void feed(int count) {
        for (int i = 0; i < count; ++i) {
            auto record = positionRecord(i);
            addRequests(record.recalcFlags, MeteoSessionController::processingRequestsFor(record));
            const auto lock = data.lockWrite();
            data.appendRecord(record, &lock);
            manager().processNewRecords(data, &lock);
        }
    }
    processingManager& manager() { return session->getProcessingManager(); }
    const kvBaseTypes::zmTelemetryRecordStruct& at(int i) { return data.telemetry().records()[i]; }

    std::shared_ptr<MeteoSessionController> session = makeTestSession();
    telemetryDataClass data{false, false};
};

TEST_F(ProcessingChain, RecordsArrivingOneByOneAreFullyProcessed) {
    const int count = 40;
    const uint32_t asked = MeteoSessionController::processingRequestsFor(positionRecord(0));
    // A raw position alone asks for the filter, both geodetic and height chains and the wind.
    EXPECT_EQ(asked & (stageCoordsFilter | stageWgsCalculator | stageEgmCorrector | stageWindSpeed),
              stageCoordsFilter | stageWgsCalculator | stageEgmCorrector | stageWindSpeed);
    feed(count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto& r = at(i);
        // Every request a stage could serve has been served; the marks stay.
        EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags) & everyStage, 0u);
        EXPECT_TRUE(hasRequest(r.recalcFlags, reqStoredMark));
        EXPECT_EQ(hasRequest(r.recalcFlags, reqNewRecord), i == count - 1) << "only the newest is still new";
        EXPECT_TRUE(r.flyTimeValid);
        EXPECT_DOUBLE_EQ(r.flyTime, i);
        ASSERT_TRUE(r.coordFilt.ecefValid);
        ASSERT_TRUE(r.coordFilt.wgs84Valid);
        EXPECT_NEAR(r.coordFilt.wgs84.alt, 100 + 5.0 * i, 0.5);
        EXPECT_TRUE(r.coordFilt.geopotentialHeightValid);
        EXPECT_TRUE(r.coord.geopotentialHeightValid);
        EXPECT_TRUE(r.pressureCalcValid);
        if (i >= 2) {
            ASSERT_TRUE(r.windFilt.speedValid);
            EXPECT_NEAR(r.windFilt.speed, 10.0, 0.2);
            EXPECT_NEAR(r.windFilt.dirGrad, 180.0, 1.0);
            EXPECT_NEAR(r.verticalVelocityFilt, 5.0, 0.2);
        }
    }
}

// A record whose position is known only later (a late fix) gets its pressure then.
TEST_F(ProcessingChain, ARecordWithoutAHeightGetsItsPressureOnceItsPositionArrives) {
    // A dry surface at sea level: without temperatures of their own, the records lie in an
    // isothermal layer at the surface temperature.
    auto options = session->getOptions();
    options->setDouble("surface.pressure", 1013.25, false);
    options->setDouble("surface.height", 0.0, false);
    options->setDouble("surface.temp", 15.0, false);
    options->setDouble("surface.humidity", 0.0, false);
    const int count = 30;
    for (int i = 0; i < count; ++i) {
        auto record = positionRecord(i);
        record.coord.ecefValid = false;
        addRequests(record.recalcFlags, MeteoSessionController::processingRequestsFor(record));
        const auto lock = data.lockWrite();
        data.appendRecord(record, &lock);
        manager().processNewRecords(data, &lock);
    }
    for (int i = 0; i < count; ++i)
        ASSERT_FALSE(at(i).pressureCalcValid) << i;
    {
        const auto lock = data.lockWrite();
        for (int i = 0; i < count; ++i) {
            auto& record = data.telemetry().records()[i];
            record.coord = positionRecord(i).coord;
            addRequests(record.recalcFlags, MeteoSessionController::processingRequestsFor(record));
        }
        int32_t from = 0;
        int32_t to = count - 1;
        manager().doCascadeProcessing(data, from, to, lock);
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(at(i).coordFilt.geopotentialHeightValid);
        EXPECT_TRUE(at(i).pressureCalcValid);
        // p = p0 exp(-g h / (R T)) at 100 to 245 m (within 0.3 % of that as geopotential metres).
        const double h = 100 + 5.0 * i;
        EXPECT_NEAR(at(i).pressureCalc, 1013.25 * std::exp(-9.80665 * h / (287.05 * 288.15)), 0.2);
    }
}

TEST_F(ProcessingChain, ARequestReachesOnlyTheStagesItsOutputFeeds) {
    const int count = 40;
    feed(count);
    const int probe = 20;
    const double rawHeight = at(probe).coord.geopotentialHeight;
    const double filteredHeight = at(probe).coordFilt.geopotentialHeight;
    // The raw track is lifted by 100 m, but only the filter is asked to run again.
    for (int i = 0; i < count; ++i)
        data.telemetry().records()[i].coord.ecef = positionRecord(i, 100.0).coord.ecef;
    ASSERT_TRUE(manager().reprocessFlightRange(data, reqCoordsFilter, noLockHeld));

    // The filter's output asked for the filtered geodetic position, its heights and the
    // filtered wind; nothing asked for the raw ones, which keep the old track.
    EXPECT_NEAR(at(probe).coordFilt.geopotentialHeight, filteredHeight + 100.0, 0.5);
    EXPECT_DOUBLE_EQ(at(probe).coord.geopotentialHeight, rawHeight);
    EXPECT_NEAR(at(probe).windFilt.speed, 10.0, 0.2);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(static_cast<uint32_t>(at(i).recalcFlags) & everyStage, 0u) << i;
}

} // namespace
