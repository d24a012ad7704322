#include "meteoSessions/msTelemetryProcessing/handlers/handlerWindSpeed.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "processingTestSession.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerWindSpeed;
using namespace meteoSession::telemetryProcessing;

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

record_t positionRecord(double lat, double lon, double alt, double t, uint32_t flags) {
    record_t record{};
    kvBaseTypes::Wgs84Coord_t geo{lat, lon, alt};
    geoUtils::wgs84_to_ecef(geo, record.coord.ecef);
    record.coord.ecefValid = true;
    geoUtils::ecef_to_wgs84(record.coord.ecef, record.coord.wgs84);
    record.coord.wgs84Valid = true;
    record.coordFilt = record.coord;
    record.referenceTime = t;
    record.referenceTimeValid = true;
    record.recalcFlags = static_cast<int32_t>(flags);
    return record;
}

int32_t lastIndex(const telemetryDataClass& data) {
    return static_cast<int32_t>(data.recordCount()) - 1;
}

TEST(WindSpeed, SondeGoingNorthGivesWindFromSouth) {
    telemetryDataClass data(false, false);
    // Metres of latitude near the equator: 10 m/s north, 5 m/s up.
    const double metrePerDegree = 110574.0;
    for (int i = 0; i < 10; ++i)
        data.appendRecord(
            positionRecord(i * 10.0 / metrePerDegree, 0, 100 + 5.0 * i, 1000 + i, stageWindSpeed),
            meteoSession::noLockHeld);
    handlerWindSpeed handler(nullptr);
    int32_t from = 0, to = lastIndex(data);
    EXPECT_TRUE(handler.telemetryProcessing(data, from, to));
    const auto& records = data.telemetry().records();
    EXPECT_FALSE(records[0].wind.speedValid);
    EXPECT_FALSE(records[0].verticalVelocityValid);
    EXPECT_EQ(records[0].wind.plainAngleOffset, 0);
    for (int i = 2; i < 10; ++i) {
        SCOPED_TRACE(i);
        for (const auto* wind : {&records[i].wind, &records[i].windFilt}) {
            ASSERT_TRUE(wind->speedValid);
            EXPECT_NEAR(wind->speed, 10.0, 0.05);
            EXPECT_NEAR(wind->dirGrad, 180.0, 0.1);
            EXPECT_NEAR(wind->speedNorth, -10.0, 0.05);
            EXPECT_NEAR(wind->speedEast, 0.0, 0.05);
            EXPECT_TRUE(wind->dirGradPlainValid);
            EXPECT_DOUBLE_EQ(wind->dirGradPlain, wind->dirGrad);
        }
        ASSERT_TRUE(records[i].verticalVelocityValid);
        EXPECT_NEAR(records[i].verticalVelocity, 5.0, 1e-3);
        EXPECT_NEAR(records[i].verticalVelocityFilt, 5.0, 1e-3);
        EXPECT_EQ(records[i].recalcFlags, 0);
    }
}

struct plainCase_t {
    const char* name;
    std::vector<double> directions;
    std::vector<double> plain;
};

void PrintTo(const plainCase_t& c, std::ostream* os) {
    *os << c.name;
}

class WindPlainAngle : public ::testing::TestWithParam<plainCase_t> {};

TEST_P(WindPlainAngle, ContinuesAcrossNorth) {
    const auto& c = GetParam();
    telemetryDataClass data(false, false);
    for (double d : c.directions) {
        record_t record{};
        record.wind.dirGrad = d;
        record.wind.dirGradValid = true;
        record.recalcFlags = reqPlainAngleRaw;
        data.appendRecord(record, meteoSession::noLockHeld);
    }
    handlerWindSpeed handler(nullptr);
    int32_t from = 0, to = lastIndex(data);
    handler.telemetryProcessing(data, from, to);
    for (size_t i = 0; i < c.plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(data.telemetry().records()[i].wind.dirGradPlainValid);
        EXPECT_DOUBLE_EQ(data.telemetry().records()[i].wind.dirGradPlain, c.plain[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindPlainAngle,
                         ::testing::Values(plainCase_t{"acrossNorthAndBack", {350, 10, 355}, {350, 370, 355}},
                                           plainCase_t{"jumpOf181KeepsOffset", {10, 191}, {10, 191}},
                                           plainCase_t{
                                               "backwardsAcrossNorth", {10, 350, 340}, {10, -10, -20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindSpeed, EqualReferenceTimesLeaveVerticalVelocityInvalid) {
    telemetryDataClass data(false, false);
    data.appendRecord(positionRecord(0, 0, 100, 50, reqVerticalVelocityRaw | reqVerticalVelocityFilt),
                      meteoSession::noLockHeld);
    data.appendRecord(positionRecord(0, 0, 110, 50, reqVerticalVelocityRaw | reqVerticalVelocityFilt),
                      meteoSession::noLockHeld);
    data.telemetry().records()[1].verticalVelocityValid = true;
    handlerWindSpeed handler(nullptr);
    int32_t from = 0, to = 1;
    handler.telemetryProcessing(data, from, to);
    EXPECT_FALSE(data.telemetry().records()[1].verticalVelocityValid);
    EXPECT_FALSE(data.telemetry().records()[1].verticalVelocityFiltValid);
    EXPECT_TRUE(std::isfinite(data.telemetry().records()[1].verticalVelocity));
}

TEST(WindSpeed, InvalidPositionGivesNoWind) {
    telemetryDataClass data(false, false);
    data.appendRecord(positionRecord(0, 0, 100, 50, stageWindSpeed), meteoSession::noLockHeld);
    data.appendRecord(positionRecord(0.001, 0, 110, 51, stageWindSpeed), meteoSession::noLockHeld);
    auto& r = data.telemetry().records()[1];
    r.coord.ecefValid = false;
    r.coordFilt.ecefValid = false;
    r.coordFilt.wgs84Valid = false;
    r.coord.wgs84Valid = false;
    handlerWindSpeed handler(nullptr);
    int32_t from = 0, to = 1;
    handler.telemetryProcessing(data, from, to);
    EXPECT_FALSE(r.wind.speedValid);
    EXPECT_FALSE(r.windFilt.speedValid);
    EXPECT_FALSE(r.verticalVelocityValid);
    EXPECT_FALSE(r.raeValid);
}

TEST(WindSpeed, LockedRecordIsLeftAlone) {
    telemetryDataClass data(false, false);
    data.appendRecord(positionRecord(0, 0, 100, 50, stageWindSpeed), meteoSession::noLockHeld);
    data.appendRecord(positionRecord(0.001, 0, 110, 51, stageWindSpeed), meteoSession::noLockHeld);
    data.telemetry().records()[1].locked = true;
    handlerWindSpeed handler(nullptr);
    int32_t from = 0, to = 1;
    handler.telemetryProcessing(data, from, to);
    EXPECT_EQ(static_cast<uint32_t>(data.telemetry().records()[1].recalcFlags), stageWindSpeed);
    EXPECT_FALSE(data.telemetry().records()[1].wind.speedValid);
}

struct WindWithSession : ::testing::Test {
    std::shared_ptr<meteoSession::MeteoSessionController> session = makeTestSession();
    telemetryDataClass data{false, false};
    void SetUp() override {
        auto options = session->getOptions();
        options->setDouble("station.pos.lat", 45.0, false);
        options->setDouble("station.pos.lon", 30.0, false);
        options->setDouble("station.pos.alt", 200.0, false);
        options->setDouble("surface.wind.speed", 5.0, false);
        options->setDouble("surface.wind.dir", 90.0, false);
        options->setDouble("start.wsi.tust", 6.0, false);
    }
};

TEST_F(WindWithSession, LocatorGeometryOfSondeNorthAndAbove) {
    // 1000 m north of the station along the meridian and 1000 m higher.
    const double metrePerDegree = 111132.0;
    data.appendRecord(positionRecord(45.0 + 1000.0 / metrePerDegree, 30.0, 1200.0, 10, reqLocatorGeometry),
                      meteoSession::noLockHeld);
    record_t byLocator = positionRecord(46, 31, 5000, 11, reqLocatorGeometry);
    byLocator.originFlags = kvBaseTypes::originLocatorRae;
    byLocator.rae = {1234, 56, 7};
    byLocator.raeValid = true;
    data.appendRecord(byLocator, meteoSession::noLockHeld);
    handlerWindSpeed handler(session.get());
    int32_t from = 0, to = 1;
    handler.telemetryProcessing(data, from, to);
    const auto& r = data.telemetry().records()[0];
    ASSERT_TRUE(r.raeValid);
    EXPECT_NEAR(r.rae.range, std::sqrt(2.0) * 1000.0, 10.0);
    EXPECT_NEAR(r.rae.elevation, 45.0, 0.5);
    const double az = r.rae.azimuth > 180 ? r.rae.azimuth - 360 : r.rae.azimuth;
    EXPECT_NEAR(az, 0.0, 0.5);
    const auto& l = data.telemetry().records()[1];
    EXPECT_EQ(l.rae.range, 1234);
    EXPECT_EQ(l.rae.azimuth, 56);
    EXPECT_EQ(l.recalcFlags, 0);
}

TEST_F(WindWithSession, EveryPointCorrectionBlendsTowardsSurfaceWind) {
    session->getOptions()->setLLong("start.wsi.type", 0);
    const double metrePerDegree = 110574.0;
    // Launch at t0 = 100, sonde going north at 10 m/s: wind (-10, 0) from the south.
    for (int i = 0; i < 8; ++i)
        data.appendRecord(positionRecord(i * 10.0 / metrePerDegree, 0, 100 + 5.0 * i, 100 + i, reqWindRaw),
                          meteoSession::noLockHeld);
    handlerWindSpeed handler(session.get());
    int32_t from = 0, to = lastIndex(data);
    handler.telemetryProcessing(data, from, to);
    const auto& records = data.telemetry().records();
    // t0 + 3 s: half the surface wind (0, 5) and half its own (-10, 0).
    EXPECT_NEAR(records[3].wind.speedNorth, -5.0, 0.05);
    EXPECT_NEAR(records[3].wind.speedEast, 2.5, 0.05);
    // t0 + 6 s and later keep their own wind.
    EXPECT_NEAR(records[6].wind.speedNorth, -10.0, 0.05);
    EXPECT_NEAR(records[6].wind.speedEast, 0.0, 0.05);
}

TEST_F(WindWithSession, FirstGoodPointCorrectionBlendsTowardsThatPoint) {
    session->getOptions()->setLLong("start.wsi.type", 1);
    const double metrePerDegree = 110574.0;
    for (int i = 0; i < 10; ++i)
        data.appendRecord(positionRecord(i * 10.0 / metrePerDegree, 0, 100 + 5.0 * i, 100 + i, reqWindRaw),
                          meteoSession::noLockHeld);
    handlerWindSpeed handler(session.get());
    int32_t from = 0, to = lastIndex(data);
    handler.telemetryProcessing(data, from, to);
    // The blend reads record c's wind as it stands: a recalculation sees the wind of the first run.
    for (auto& record : data.telemetry().records())
        record.recalcFlags = reqWindRaw;
    handler.telemetryProcessing(data, from, to);
    const auto& records = data.telemetry().records();
    // c is the first record later than t0 + 6 s: record 7 with the wind (-10, 0).
    const double w = 3.0 / 7.0;
    EXPECT_NEAR(records[3].wind.speedNorth, w * -10.0, 0.05);
    EXPECT_NEAR(records[3].wind.speedEast, 5.0 * (1 - w), 0.05);
    EXPECT_NEAR(records[7].wind.speedNorth, -10.0, 0.05);
    EXPECT_NEAR(records[8].wind.speedEast, 0.0, 0.05);
}

} // namespace
