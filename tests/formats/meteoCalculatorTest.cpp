// The meteo calculator: Gauss-Krüger coordinates against PROJ, a sounding of
// the normal artillery atmosphere, the normal profile's joins, wind
// directions, the code tables and the interpolation between equal heights.
#include "formats/meteo/meteoCalculator.h"
#include "formats/fmtIOContext.h"
#include "messageTestSupport.h"
#include "support/commandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using formats::meteo::gkCoord_t;
using formats::meteo::meteoCalculator;
using namespace messageTest;

TEST(meteoCalculator, GaussKrugerAgreesWithProj) {
    struct point_t {
        double lon, lat;
        int zone;
    };
    for (const point_t p : {point_t{37.6173, 55.7512, 7},
                            {30.3, 59.94, 6},
                            {131.9, 43.1, 22},
                            {2.35, 48.85, 1},
                            {151.21, -33.87, 26},
                            {18.42, -33.92, 4},
                            {-74.0, 40.7, 48},
                            {-58.38, -34.6, 51}}) {
        const gkCoord_t g = meteoCalculator::gaussKruger(p.lon, p.lat);
        EXPECT_EQ(g.zone, p.zone) << p.lon;
        EXPECT_EQ(g.south, p.lat < 0);
        std::ostringstream command;
        command.precision(10);
        command << "echo '" << p.lon << ' ' << p.lat
                << "' | cs2cs -f %.4f +proj=longlat +ellps=krass +to +proj=tmerc +ellps=krass +lon_0="
                << 6 * p.zone - 3 << " +k=1 +x_0=" << p.zone * 1000000.0 + 500000 << " +y_0=0";
        const kvTest::commandOutput_t result = kvTest::runCommand(command.str());
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream in(result.output);
        double easting = 0;
        double northing = 0;
        ASSERT_TRUE(in >> easting >> northing) << result.output;
        EXPECT_NEAR(g.y, easting, 0.01) << p.lon << " " << p.lat;
        EXPECT_NEAR(g.x, northing, 0.01) << p.lon << " " << p.lat;
    }
}

TEST(meteoCalculator, NormalProfileJoinsAndTable) {
    EXPECT_DOUBLE_EQ(meteoCalculator::normalVirtualTemp(0, 0), 15.9);
    EXPECT_NEAR(meteoCalculator::normalVirtualTemp(9299.999, 0), meteoCalculator::normalVirtualTemp(9300, 0),
                0.06);
    EXPECT_NEAR(meteoCalculator::normalVirtualTemp(12000, 0),
                meteoCalculator::normalVirtualTemp(12000.001, 0), 0.05);
    EXPECT_DOUBLE_EQ(meteoCalculator::normalVirtualTemp(20000, 0), -51.5);
    EXPECT_DOUBLE_EQ(meteoCalculator::normalDensity(1000, 0, 0), 1.206 * 289.05 / 289.05);
    EXPECT_DOUBLE_EQ(meteoCalculator::virtualTemperature(10, 1000, 0), 10);
}

TEST(meteoCalculator, WindDirectionsInSixDegreeUnits) {
    struct wind_t {
        double from; // degrees
        double speed;
        double direction; // 6° units
        double resultSpeed;
    };
    for (const wind_t w : {wind_t{0, 10, 0, 10},
                           {90, 10, 15, 10},
                           {180, 10, 30, 10},
                           {270, 10, 45, 10},
                           {359, 10, 59.8333, 10},
                           {45, 0.4, 0, 0}}) {
        const double rad = w.from * M_PI / 180.0;
        double speed = -1;
        double direction = -1;
        meteoCalculator::windFromComponents(-w.speed * std::sin(rad), -w.speed * std::cos(rad), speed,
                                            direction);
        EXPECT_NEAR(direction, w.direction, 1e-3) << w.from;
        EXPECT_NEAR(speed, w.resultSpeed, 1e-9) << w.from;
    }
}

TEST(meteoCalculator, CodeTables) {
    struct code_t {
        std::string (*encode)(double);
        double value;
        const char* text;
    };
    const auto code2 = [](double x) { return meteoCalculator::formatCode(x, 0, 2); };
    const auto code3 = [](double x) { return meteoCalculator::formatCode(x, 0, 3); };
    for (const code_t c : {code_t{+code2, -3, "53"},
                           {+code2, -3.4, "53"},
                           {+code2, -60, "110"},
                           {+code2, 12.5, "13"},
                           {+code2, -7.4, "57"},
                           {+code2, 250, "250"},
                           {+code2, 0.4, "00"},
                           {+code3, 7, "007"},
                           {&meteoCalculator::formatCode3, -2, "502"},
                           {&meteoCalculator::formatCode3, -12, "512"},
                           {&meteoCalculator::formatCode3, 3, "003"},
                           {&meteoCalculator::formatCode2, -60, "60"},
                           {&meteoCalculator::formatCode2, -52, "52"},
                           {&meteoCalculator::formatCode2, -7, "57"},
                           {&meteoCalculator::formatCode2, -12.4, "62"},
                           {&meteoCalculator::formatCode2, 2.5, "02"},
                           {&meteoCalculator::formatHeightCode2, 2, "02"},
                           {&meteoCalculator::formatHeightCode2, 30, "30"},
                           {&meteoCalculator::formatHeightCode2, 123, "12"}})
        EXPECT_EQ(c.encode(c.value), c.text) << c.value;
    EXPECT_EQ(meteoCalculator::formatCode(-3, 0, 1), "8");
    EXPECT_EQ(meteoCalculator::roundToDecimals(-2.5, 0), -3);
    EXPECT_EQ(meteoCalculator::roundToDecimals(1234, 2), 1200);
}

// A sounding through the normal atmosphere: dry air whose temperature is the
// normal virtual temperature and whose pressure follows it, every 10 m.
class normalAtmosphere : public writerFixture {
protected:
    std::shared_ptr<telemetryDataClass> sounding(double top, double step = 10) {
        auto table = std::make_shared<telemetryDataClass>(true, true);
        auto a = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
        for (const auto& [key, value] : std::map<std::string, double>{{"surface.pressure", 1000},
                                                                      {"surface.temp", 15.9},
                                                                      {"surface.humidity", 0},
                                                                      {"surface.wind.speed", 10},
                                                                      {"surface.wind.dir", 270},
                                                                      {"station.pos.lat", 55.75},
                                                                      {"station.pos.lon", 37.62}})
            a->setDouble(key, value, false);
        a->setDouble("raw.flyoutDate", flightDate, false);
        table->setOptions(a, meteoSession::noLockHeld);
        auto lock = table->lockWrite();
        auto& records = table->telemetry().records();
        double pressure = 1000;
        double previous = 0;
        for (double h = 0; h <= top; h += step) {
            const double t = meteoCalculator::normalVirtualTemp(h, 0);
            pressure *= meteoCalculator::normalPressureRatio(h, previous, t,
                                                             meteoCalculator::normalVirtualTemp(previous, 0));
            previous = h;
            record_t r{};
            r.clear();
            r.coordFilt.geopotentialHeight = h;
            r.coordFilt.geopotentialHeightValid = true;
            r.humiTempFilt.temperature = t;
            r.humiTempFilt.temperatureValid = true;
            r.humiTempFilt.humidity = 0;
            r.humiTempFilt.humidityValid = true;
            r.pressureCalc = pressure;
            r.pressureCalcValid = true;
            r.windFilt.speed = 10;
            r.windFilt.speedValid = true;
            r.windFilt.dirGrad = 270;
            r.windFilt.dirGradValid = true;
            r.referenceTime = 6 * 3600 + h / 5;
            r.referenceTimeValid = true;
            records.push_back(r);
        }
        table->startIndex(0, &lock);
        table->setEndIndex(static_cast<int32_t>(records.size() - 1), &lock);
        return table;
    }
};

TEST_F(normalAtmosphere, DeviationsStayNearZero) {
    const auto table = sounding(30000, 2);
    auto format = registry().makeFormat("met-ac");
    for (const auto& [heights, count, kind] :
         {std::tuple{formats::meteo::actualHeights, std::size(formats::meteo::actualHeights),
                     formats::meteo::calcActual},
          {formats::meteo::averageHeights, std::size(formats::meteo::averageHeights),
           formats::meteo::calcAverage}}) {
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
        const meteoCalculator c(ctx, heights, count, kind);
        ASSERT_TRUE(c.valid);
        ASSERT_EQ(c.records.size(), count);
        EXPECT_NEAR(c.groundPressureDelta, 0, 1e-9);
        EXPECT_NEAR(c.groundTempDelta, 0, 1e-9);
        for (const auto& r : c.records) {
            EXPECT_LT(std::fabs(r.meanDensityDelta), 0.1) << r.height;
            EXPECT_LT(std::fabs(r.meanVirtTempDelta), 0.1) << r.height;
            // The means run up to the record below the height.
            EXPECT_NEAR(r.meanWindDir, 45, 1e-6) << r.height;
            if (r.height >= 1000) {
                EXPECT_NEAR(r.meanWindSpeed, 10, 0.1) << r.height;
            }
            if (kind != formats::meteo::calcActual)
                continue;
            EXPECT_LT(std::fabs(r.virtTemp), 0.1) << r.height;
            EXPECT_NEAR(r.windDir, 45, 1e-6) << r.height;
            if (r.height <= 10000)
                EXPECT_LT(std::fabs(r.densityDelta), 0.1) << r.height;
            else
                EXPECT_EQ(r.densityDelta, -1000) << r.height;
        }
    }
}

TEST_F(normalAtmosphere, EqualHeightsTakeTheLowerRecord) {
    auto table = sounding(2000, 100);
    auto& records = table->telemetry().records();
    // Records 5 and 6 at the same height (500 m), the upper one warmer.
    records[6].coordFilt.geopotentialHeight = 500;
    records[6].humiTempFilt.temperature += 5;
    auto format = registry().makeFormat("met-sn");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    const meteoCalculator c(ctx, formats::meteo::soundHeights, std::size(formats::meteo::soundHeights),
                            formats::meteo::calcSound);
    ASSERT_TRUE(c.valid);
    const double value = c.valueAtHeight(formats::meteo::valVirtTemp, 500, 5);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_DOUBLE_EQ(value, c.getValue(formats::meteo::valVirtTemp, 5));
    // Between two heights it interpolates.
    EXPECT_NEAR(c.valueAtHeight(formats::meteo::valRowHeight, 250, 2), 250, 1e-9);
}

TEST_F(normalAtmosphere, NotEnoughData) {
    auto table = sounding(1000);
    table->setEndIndex(0, meteoSession::noLockHeld);
    auto format = registry().makeFormat("met-44");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    std::stringstream out;
    EXPECT_FALSE(format->saveToStream(out, ctx, nullptr));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(ctx.getError().text, "Not enough data for building telegram");
}

} // namespace
