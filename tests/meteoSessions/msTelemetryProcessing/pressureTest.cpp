#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerPressure.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerPressure;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using namespace meteoSession::telemetryProcessing;

namespace {

constexpr double gravity = 9.80665;    // m/s2
constexpr double gasConstant = 287.05; // J/(kg K), dry air

// Dry isothermal layer: p = p0 * exp(-g * dh / (R * T)).
double hypsometric(double p0, double dh, double tCelsius) {
    return p0 * std::exp(-gravity * dh / (gasConstant * (tCelsius + 273.15)));
}

// International standard atmosphere, troposphere.
double standardPressure(double h) {
    return 1013.25 * std::pow(1.0 - 0.0065 * h / 288.15, 5.25588);
}
double standardTemperature(double h) {
    return 15.0 - 0.0065 * h;
}

// Geopotential metres of a height above sea level (WMO's normal gravity at
// the latitude and the Earth radius of the geopotential tables).
double geopotentialOf(double z, double latitudeDegrees) {
    const double c = std::cos(2.0 * latitudeDegrees * M_PI / 180.0);
    const double g = 9.80620 * (1.0 - 0.0026442 * c + 0.0000058 * c * c);
    constexpr double radius = 6356766.0;
    return g / gravity * radius * z / (radius + z);
}

class pressureTest : public ::testing::Test {
protected:
    record_t& add(double h, double t, double rh) {
        record_t r{};
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        r.humiTempFilt.temperatureNoRadCorr = t;
        r.humiTempFilt.temperatureNoRadCorrValid = true;
        r.humiTempFilt.humidity = rh;
        r.humiTempFilt.humidityValid = true;
        r.pressureCalc = -1;
        r.recalcFlags = reqPressure;
        table.telemetry().records().push_back(r);
        return table.telemetry().records().back();
    }
    void run() {
        int32_t from = 0;
        int32_t to = static_cast<int32_t>(table.recordCount()) - 1;
        ASSERT_TRUE(handler.telemetryProcessing(table, from, to));
    }
    record_t& at(size_t i) { return table.telemetry().records()[i]; }

    telemetryDataClass table{false, false};
    handlerPressure handler{nullptr};
};

TEST_F(pressureTest, DryIsothermalLayerFollowsTheHypsometricLaw) {
    struct testCase {
        double h0, h, t;
    };
    const std::vector<testCase> cases = {
        {0, 0, 15}, {0, 1000, 15}, {250, 5000, -20}, {0, 12000, -56.5}, {500, 100, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "h0=" << c.h0 << " h=" << c.h << " t=" << c.t);
        table.telemetry().records().clear();
        handler.setSurfaceValues(1000.0, c.h0, c.t, 0.0);
        add(c.h, c.t, 0.0);
        run();
        ASSERT_TRUE(at(0).pressureCalcValid);
        EXPECT_NEAR(at(0).pressureCalc / hypsometric(1000.0, c.h - c.h0, c.t), 1.0, 1e-4);
        EXPECT_FALSE(hasRequest(at(0).recalcFlags, reqPressure));
    }
}

TEST_F(pressureTest, StandardAtmosphereProfileFromTheSurfacePressure) {
    handler.setSurfaceValues(1013.25, 0.0, 15.0, 0.0);
    for (int k = 1; k <= 110; ++k) {
        const double h = 100.0 * k;
        add(h, standardTemperature(h), 0.0);
    }
    run();
    double previous = 1013.25;
    for (size_t i = 0; i < table.recordCount(); ++i) {
        const double h = at(i).coordFilt.geopotentialHeight;
        ASSERT_TRUE(at(i).pressureCalcValid) << "h=" << h;
        EXPECT_NEAR(at(i).pressureCalc, standardPressure(h), 0.002 * standardPressure(h)) << "h=" << h;
        EXPECT_LT(at(i).pressureCalc, previous) << "h=" << h;
        previous = at(i).pressureCalc;
    }
    EXPECT_NEAR(at(109).pressureCalc, 226.3, 0.5); // 11 km
}

TEST_F(pressureTest, MoistLayerIsTheVapourAndTheScaledDryPart) {
    handler.setSurfaceValues(1000.0, 0.0, 20.0, 60.0);
    add(1000.0, 10.0, 40.0);
    run();
    const double t = 15.0;
    const double vapour = 0.00378 * 50.0 * 6.1078 * std::exp(17.2695 * t / (t + 237.3));
    const double expected = (1000.0 - vapour) * std::exp(-0.0341632 * 1000.0 / (t + 273.15)) + vapour;
    EXPECT_NEAR(at(0).pressureCalc, expected, 1e-9);
}

TEST_F(pressureTest, EachRecordStartsFromTheNearestUsableRecordBelow) {
    handler.setSurfaceValues(1000.0, 0.0, 20.0, 50.0);
    add(100.0, 19.0, 50.0);
    record_t& rawHeightOnly = add(200.0, 18.0, 50.0);
    rawHeightOnly.coordFilt.geopotentialHeightValid = false;
    rawHeightOnly.coord.geopotentialHeight = 200.0;
    rawHeightOnly.coord.geopotentialHeightValid = true;
    add(300.0, 17.0, 50.0);
    add(300.0, 17.0, 50.0); // same height as its reference
    run();
    using meteoSession::pressureAtHeight;
    const double p0 = pressureAtHeight(1000.0, 0.0, 100.0, 50.0, 19.5);
    EXPECT_NEAR(at(0).pressureCalc, p0, 1e-9);
    // Computed from the raw height, but no reference for the next record.
    EXPECT_NEAR(at(1).pressureCalc, pressureAtHeight(p0, 100.0, 200.0, 50.0, 18.5), 1e-9);
    EXPECT_NEAR(at(2).pressureCalc, pressureAtHeight(p0, 100.0, 300.0, 50.0, 18.0), 1e-9);
    EXPECT_NEAR(at(3).pressureCalc, at(2).pressureCalc, 1e-9);
}

TEST_F(pressureTest, SurfaceValuesAreUsedAtAndBelowTheStartIndexAndForTinyReferences) {
    handler.setSurfaceValues(1000.0, 0.0, 20.0, 50.0);
    add(50.0, 20.0, 50.0);
    add(60.0, 20.0, 50.0);
    add(70.0, 20.0, 50.0);
    add(80.0, 20.0, 50.0);
    table.startIndex(2, meteoSession::noLockHeld);
    // Record 2 is the launch: it never looks below itself.
    at(1).pressureCalc = 900.0;
    at(1).pressureCalcValid = true;
    at(1).recalcFlags = 0;
    run();
    const double launch = meteoSession::pressureAtHeight(1000.0, 0.0, 70.0, 50.0, 20.0);
    EXPECT_NEAR(at(2).pressureCalc, launch, 1e-9);
    EXPECT_NEAR(at(3).pressureCalc, meteoSession::pressureAtHeight(launch, 70.0, 80.0, 50.0, 20.0), 1e-9);
    EXPECT_EQ(at(1).pressureCalc, 900.0);

    // A reference with a pressure below 0.001 counts as none.
    at(2).pressureCalc = 0.0005;
    at(3).recalcFlags = reqPressure;
    run();
    EXPECT_NEAR(at(3).pressureCalc, meteoSession::pressureAtHeight(1000.0, 0.0, 80.0, 50.0, 20.0), 1e-9);
}

TEST_F(pressureTest, MissingValuesLockedRecordsAndRecordsNotAsked) {
    handler.setSurfaceValues(1000.0, 0.0, 20.0, 50.0);
    record_t& noHeight = add(0.0, 20.0, 50.0);
    noHeight.coordFilt.geopotentialHeightValid = false;
    record_t& locked = add(100.0, 20.0, 50.0);
    locked.locked = true;
    record_t& notAsked = add(100.0, 20.0, 50.0);
    notAsked.recalcFlags = 0;
    record_t& noTemperature = add(100.0, 20.0, 50.0);
    noTemperature.humiTempFilt.temperatureNoRadCorrValid = false;
    noTemperature.humiTemp.temperatureNoRadCorrValid = false;
    noTemperature.humiTempFilt.temperatureNoRadCorr = 1e6; // never read behind a clear flag
    run();

    EXPECT_FALSE(at(0).pressureCalcValid);
    // Not left waiting: the height stages ask again when they give it a height.
    EXPECT_EQ(static_cast<uint32_t>(at(0).recalcFlags), 0u);
    EXPECT_FALSE(at(1).pressureCalcValid);
    EXPECT_EQ(static_cast<uint32_t>(at(1).recalcFlags), reqPressure);
    EXPECT_FALSE(at(2).pressureCalcValid);
    // Layer temperature is the surface temperature alone.
    EXPECT_NEAR(at(3).pressureCalc, meteoSession::pressureAtHeight(1000.0, 0.0, 100.0, 50.0, 20.0), 1e-9);
}

TEST(pressureSession, SurfaceObservationComesFromTheSessionOptions) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    session->init(session);
    auto options = session->getOptions();
    ASSERT_TRUE(options);
    options->setDouble("surface.pressure", 987.5, false);
    options->setDouble("surface.height", 120.0, false);
    options->setDouble("station.pos.lat", 55.75, false);
    options->setDouble("surface.temp", 5.0, false);
    options->setDouble("surface.humidity", 70.0, false);

    handlerPressure handler(session.get());
    telemetryDataClass table(false, false);
    record_t r{};
    // At the surface (120 m above sea level as geopotential): the surface pressure itself.
    r.coordFilt.geopotentialHeight = geopotentialOf(120.0, 55.75);
    r.coordFilt.geopotentialHeightValid = true;
    r.recalcFlags = reqPressure;
    table.telemetry().records().push_back(r);
    table.telemetry().records().push_back(r);
    table.telemetry().records()[1].recalcFlags = 0;

    int32_t from = 0;
    int32_t to = 0;
    handler.telemetryProcessing(table, from, to);
    EXPECT_EQ(handler.surfaceHeight(), 120.0);
    EXPECT_EQ(handler.surfaceTemperature(), 5.0);
    EXPECT_EQ(handler.surfaceHumidity(), 70.0);
    EXPECT_NEAR(table.telemetry().records()[0].pressureCalc, 987.5, 1e-4);

    // A later change reaches only the records that still ask for a pressure.
    options->setDouble("surface.pressure", 1001.0, false);
    table.telemetry().records()[1].recalcFlags = reqPressure;
    table.telemetry().records()[0].pressureCalcValid = false; // no reference for record 1
    from = 0;
    to = 1;
    handler.telemetryProcessing(table, from, to);
    EXPECT_NEAR(table.telemetry().records()[0].pressureCalc, 987.5, 1e-4);
    EXPECT_NEAR(table.telemetry().records()[1].pressureCalc, 1001.0, 1e-4);
}

// A station at 3,650 m above sea level at 16.5 S: its pad, 11 m lower as
// geopotential, has the entered surface pressure, and a record 1,000 gpm
// above it the hypsometric one.
TEST(pressureSession, TheStationsHeightMeetsTheRecordsAsGeopotential) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    session->init(session);
    auto options = session->getOptions();
    ASSERT_TRUE(options);
    options->setDouble("surface.pressure", 648.9, false);
    options->setDouble("surface.height", 3650.0, false);
    options->setDouble("station.pos.lat", -16.5, false);
    options->setDouble("surface.temp", 0.0, false);
    options->setDouble("surface.humidity", 0.0, false);
    const double pad = geopotentialOf(3650.0, -16.5);
    ASSERT_NEAR(3650.0 - pad, 11.0, 1.0);

    handlerPressure handler(session.get());
    telemetryDataClass table(false, false);
    for (const double h : {pad, pad + 1000.0}) {
        record_t r{};
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        r.recalcFlags = reqPressure;
        table.telemetry().records().push_back(r);
    }
    int32_t from = 0;
    int32_t to = 1;
    handler.telemetryProcessing(table, from, to);
    EXPECT_EQ(handler.surfaceHeight(), 3650.0);
    EXPECT_NEAR(table.telemetry().records()[0].pressureCalc, 648.9, 0.01);
    // Records without temperature: the layers take the surface's 0 °C, dry.
    EXPECT_NEAR(table.telemetry().records()[1].pressureCalc, hypsometric(648.9, 1000.0, 0.0), 0.01);
}

TEST(pressureNames, NameMaskAndDefaults) {
    handlerPressure handler(nullptr);
    EXPECT_EQ(handler.handlerName(), "Pressure calc");
    EXPECT_EQ(handlerPressure::flagMask(), stagePressure);
    // Without session options the declared surface defaults apply.
    EXPECT_EQ(handler.surfacePressure(), 1000.0);
    EXPECT_EQ(handler.surfaceHeight(), 250.0);
    EXPECT_EQ(handler.surfaceTemperature(), 22.0);
    EXPECT_EQ(handler.surfaceHumidity(), 50.0);
}

} // namespace
