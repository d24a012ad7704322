#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/geoMath/geoUtils.h"
#include "meteoSessions/msTelemetryProcessing/processingManager.h"
#include "processingTestSession.h"

#include <gtest/gtest.h>

#include <cmath>

using meteoSession::telemetryDataClass;

namespace {

// The request bits the record intake sets on a decoded record that has only a raw position.
constexpr uint32_t newPositionRecordFlags = 0x40000000u | 0x20000000u | 0x10000000u | 0x80000000u |
                                            0x08000000u | 0x04000000u | 0x02000000u | 0x1C0200u | 0xE00000u |
                                            0x1000C01u;

TEST(ProcessingChain, RecordsArrivingOneByOneAreFullyProcessed) {
    auto session = makeTestSession();
    // The start wind correction would blend the first seconds towards a calm surface.
    session->getOptions()->setBool("start.wsi.use", false, false);
    auto& manager = session->getProcessingManager();
    telemetryDataClass data(false, false);
    const double metrePerDegree = 110574.0;
    const int count = 40;
    // Launch just before midnight: 10 m/s north, 5 m/s up.
    for (int i = 0; i < count; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct record{};
        geoUtils::wgs84_to_ecef({i * 10.0 / metrePerDegree, 0, 100 + 5.0 * i}, record.coord.ecef);
        record.coord.ecefValid = true;
        record.referenceTime = std::fmod(86390.0 + i, 86400.0);
        record.referenceTimeValid = true;
        record.recalcFlags = static_cast<int32_t>(newPositionRecordFlags);
        data.appendRecord(record);
        manager.processNewRecords(data, true);
    }
    const auto& records = data.telemetry().records();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto& r = records[i];
        EXPECT_EQ(r.recalcFlags & 1, i == count - 1 ? 1 : 0);
        EXPECT_TRUE(r.flyTimeValid);
        EXPECT_DOUBLE_EQ(r.flyTime, i);
        ASSERT_TRUE(r.coordFilt.ecefValid);
        ASSERT_TRUE(r.coordFilt.wgs84Valid);
        EXPECT_NEAR(r.coordFilt.wgs84.alt, 100 + 5.0 * i, 0.5);
        EXPECT_TRUE(r.coordFilt.geopotentialHeightValid);
        EXPECT_TRUE(r.coord.geopotentialHeightValid);
        EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags) & 0xFEFC0600u & ~0x800u, 0u);
        if (i >= 2) {
            ASSERT_TRUE(r.windFilt.speedValid);
            EXPECT_NEAR(r.windFilt.speed, 10.0, 0.2);
            EXPECT_NEAR(r.windFilt.dirGrad, 180.0, 1.0);
            EXPECT_NEAR(r.verticalVelocityFilt, 5.0, 0.2);
        }
    }
}

} // namespace
