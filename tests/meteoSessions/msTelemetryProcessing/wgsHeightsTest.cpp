#include "meteoSessions/msTelemetryProcessing/handlers/handlerWgsHeights.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include "dataContainers/telemetryDataClass.h"
#include "geoMath/egmCorrectorInterpolator.h"
#include "geoMath/geoUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerEgmCorrector;
using meteoSession::telemetryProcessing::handlerWgsCalculator;
using namespace meteoSession::telemetryProcessing;

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;
constexpr uint32_t allHeightBits = stageWgsCalculator | stageEgmCorrector;

record_t recordAt(double lat, double lon, double alt, uint32_t flags) {
    record_t record{};
    geoUtils::wgs84_to_ecef({lat, lon, alt}, record.coord.ecef);
    record.coord.ecefValid = true;
    record.coordFilt.ecef = record.coord.ecef;
    record.coordFilt.ecefValid = true;
    record.recalcFlags = static_cast<int32_t>(flags);
    return record;
}

struct WgsHeights : ::testing::Test {
    telemetryDataClass data{false, false};
    handlerWgsCalculator wgs;

    void run(handlerEgmCorrector& egm) {
        int32_t from = 0, to = static_cast<int32_t>(data.recordCount()) - 1;
        EXPECT_TRUE(wgs.telemetryProcessing(data, from, to));
        EXPECT_TRUE(egm.telemetryProcessing(data, from, to));
    }
    record_t& at(size_t i) { return data.telemetry().records()[i]; }
};

// A coarse grid with a constant undulation, written by the grid writer.
struct WgsHeightsWithGrid : WgsHeights {
    std::string path;
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() / ("kv_geoid_" + std::to_string(::getpid()) + ".dat"))
                   .string();
        std::string error;
        ASSERT_TRUE(egm2008::writeGridFile(
            path, 60.0f, [](double, double) { return 30.0f; }, error))
            << error;
    }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(WgsHeights, WithoutGeoidHeightsMatchGeodesy) {
    data.appendRecord(recordAt(55.75, 37.6, 12000.0, allHeightBits | reqNewRecord), meteoSession::noLockHeld);
    handlerEgmCorrector egm(std::shared_ptr<egm2008::correctorInterpolator>{});
    run(egm);
    const auto& r = at(0);
    for (const auto* coord : {&r.coord, &r.coordFilt}) {
        ASSERT_TRUE(coord->wgs84Valid);
        EXPECT_NEAR(coord->wgs84.lat, 55.75, 1e-6);
        EXPECT_NEAR(coord->wgs84.lon, 37.6, 1e-6);
        EXPECT_NEAR(coord->wgs84.alt, 12000.0, 0.01);
        ASSERT_TRUE(coord->heightCorrectedValid);
        EXPECT_EQ(coord->heightCorrected, coord->wgs84.alt);
        ASSERT_TRUE(coord->geopotentialHeightValid);
        EXPECT_DOUBLE_EQ(
            coord->geopotentialHeight,
            geoUtils::geopotential_height(coord->heightCorrected, coord->wgs84.lat * M_PI / 180));
    }
    EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags), reqPressure | reqNewRecord);
}

TEST_F(WgsHeightsWithGrid, GeoidUndulationIsSubtracted) {
    data.appendRecord(recordAt(48.2, 16.4, 1030.0, allHeightBits), meteoSession::noLockHeld);
    handlerEgmCorrector egm(std::make_shared<egm2008::correctorInterpolator>(path, 60.0f));
    run(egm);
    const auto& r = at(0);
    ASSERT_TRUE(r.coord.heightCorrectedValid);
    ASSERT_TRUE(r.coordFilt.heightCorrectedValid);
    EXPECT_NEAR(r.coord.heightCorrected, 1000.0, 0.01);
    EXPECT_NEAR(r.coordFilt.heightCorrected, 1000.0, 0.01);
    EXPECT_TRUE(r.coordFilt.geopotentialHeightValid);
    EXPECT_DOUBLE_EQ(
        r.coordFilt.geopotentialHeight,
        geoUtils::geopotential_height(r.coordFilt.heightCorrected, r.coordFilt.wgs84.lat * M_PI / 180));
}

TEST_F(WgsHeights, MissingGridLeavesCorrectedHeightsInvalid) {
    record_t record = recordAt(10, 20, 500, allHeightBits);
    record.coord.geopotentialHeight = 7;
    record.coord.geopotentialHeightValid = true;
    data.appendRecord(record, meteoSession::noLockHeld);
    handlerEgmCorrector egm(
        std::make_shared<egm2008::correctorInterpolator>("/nonexistent/kv/egm.dat", 60.0f));
    run(egm);
    const auto& r = at(0);
    EXPECT_FALSE(r.coord.heightCorrectedValid);
    EXPECT_FALSE(r.coordFilt.heightCorrectedValid);
    // Geopotential heights are not recomputed from an unknown corrected height.
    EXPECT_EQ(r.coord.geopotentialHeight, 7);
    EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags), reqPressure);
}

TEST_F(WgsHeights, InvalidEcefOnlyClearsRequest) {
    record_t record{};
    record.recalcFlags = reqGeodeticRaw;
    record.coord.wgs84 = {1, 2, 3};
    data.appendRecord(record, meteoSession::noLockHeld);
    handlerEgmCorrector egm(std::shared_ptr<egm2008::correctorInterpolator>{});
    run(egm);
    const auto& r = at(0);
    EXPECT_EQ(r.recalcFlags, 0);
    EXPECT_FALSE(r.coord.wgs84Valid);
    EXPECT_EQ(r.coord.wgs84.alt, 3);
    EXPECT_FALSE(r.coord.heightCorrectedValid);
}

TEST_F(WgsHeights, LockedRecordKeepsBitsAndValues) {
    data.appendRecord(recordAt(10, 20, 500, allHeightBits), meteoSession::noLockHeld);
    at(0).locked = true;
    handlerEgmCorrector egm(std::shared_ptr<egm2008::correctorInterpolator>{});
    run(egm);
    EXPECT_EQ(static_cast<uint32_t>(at(0).recalcFlags), allHeightBits);
    EXPECT_FALSE(at(0).coord.wgs84Valid);
}

TEST_F(WgsHeights, PointOnPolarAxisGivesNoPosition) {
    record_t record{};
    record.coord.ecef = {0.5, 0, 6356752};
    record.coord.ecefValid = true;
    record.recalcFlags = reqGeodeticRaw;
    data.appendRecord(record, meteoSession::noLockHeld);
    handlerEgmCorrector egm(std::shared_ptr<egm2008::correctorInterpolator>{});
    run(egm);
    EXPECT_FALSE(at(0).coord.wgs84Valid);
    EXPECT_FALSE(at(0).coord.heightCorrectedValid);
    EXPECT_EQ(static_cast<uint32_t>(at(0).recalcFlags), reqPressure);
}

} // namespace
