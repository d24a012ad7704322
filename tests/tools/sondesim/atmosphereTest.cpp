// The model atmosphere: the standard atmosphere's published values by
// geopotential height, the surface-pressure scaling, humidity and the jet.
#include "tools/sondesim/icaoAtmosphere.h"
#include "tools/sondesim/weatherProfile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sondeSim;

struct standardCase {
    double height; // geopotential m
    double pressureHpa;
    double temperatureC;
};

// ISO 2533 / ICAO Doc 7488 values by geopotential height (the layer bases and 5 km).
TEST(IcaoAtmosphere, PublishedValuesAtGeopotentialHeights) {
    const standardCase cases[] = {
        {0.0, 1013.25, 15.0},    {5000.0, 540.20, -17.5},  {11000.0, 226.32, -56.5},
        {20000.0, 54.75, -56.5}, {32000.0, 8.6802, -44.5}, {47000.0, 1.1091, -2.5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(icao::pressureHpa(c.height), c.pressureHpa, 0.005 + c.pressureHpa * 1e-5) << c.height;
        EXPECT_NEAR(icao::temperatureK(c.height) - icao::kelvinOffset, c.temperatureC, 1e-9) << c.height;
    }
    EXPECT_NEAR(icao::seaLevelDensity(), 1.2250, 0.0001);
}

// 226.32 and 54.75 hPa belong to geopotential 11 and 20 km: the same
// geometric heights lie lower in the column, where the pressure is higher
// (the tables by geometric altitude give 540.48 hPa at 5 km).
TEST(IcaoAtmosphere, FiguresAreForGeopotentialNotGeometricHeight) {
    const double r = 6356766.0; // the standard's earth radius
    auto geopotential = [&](double z) { return r * z / (r + z); };
    EXPECT_NEAR(icao::pressureHpa(geopotential(11000.0)), 227.0, 0.1);
    EXPECT_NEAR(icao::pressureHpa(geopotential(20000.0)), 55.29, 0.05);
    EXPECT_NEAR(icao::pressureHpa(geopotential(5000.0)), 540.48, 0.005);
}

TEST(IcaoAtmosphere, PressureFallsAndIsContinuousAcrossLayerBases) {
    double previous = icao::pressureHpa(-500.0);
    for (double h = -490.0; h <= 50000.0; h += 10.0) {
        const double p = icao::pressureHpa(h);
        ASSERT_LT(p, previous) << h;
        ASSERT_LT(previous / p, 1.002) << h; // no jump at a layer base
        previous = p;
    }
}

TEST(WeatherProfile, SurfacePressureScalesTheWholeColumn) {
    const weatherProfile standard(100.0, 0.0);
    EXPECT_NEAR(standard.surfacePressureHpa(), icao::pressureHpa(100.0), 1e-9);
    EXPECT_NEAR(standard.at(11000.0).pressureHpa, 226.32, 0.005);

    const weatherProfile low(100.0, 990.0);
    EXPECT_NEAR(low.at(100.0).pressureHpa, 990.0, 1e-9);
    const double ratio = 990.0 / icao::pressureHpa(100.0);
    for (double h : {0.0, 5000.0, 11000.0, 25000.0})
        EXPECT_NEAR(low.at(h).pressureHpa, icao::pressureHpa(h) * ratio, 1e-9) << h;
    // Temperature stays the standard one.
    EXPECT_DOUBLE_EQ(low.at(5000.0).temperatureC, standard.at(5000.0).temperatureC);
}

TEST(WeatherProfile, JetOfAbout45MetresASecondNear11Km) {
    const weatherProfile w(0.0, 0.0);
    double best = 0, bestHeight = 0;
    for (double h = 0.0; h <= 30000.0; h += 50.0) {
        const airState_t a = w.at(h);
        if (a.windSpeed > best) {
            best = a.windSpeed;
            bestHeight = h;
        }
        ASSERT_NEAR(std::hypot(a.windEast, a.windNorth), a.windSpeed, 1e-9) << h;
    }
    EXPECT_NEAR(best, 45.0, 0.01);
    EXPECT_NEAR(bestHeight, 11000.0, 100.0);
    EXPECT_LT(w.at(2000.0).windSpeed, 10.0);
    EXPECT_LT(w.at(20000.0).windSpeed, 10.0);
    // A westerly jet: the air moves east.
    const airState_t jet = w.at(11000.0);
    EXPECT_NEAR(jet.windFromDeg, 270.0, 1e-9);
    EXPECT_NEAR(jet.windEast, 45.0, 1e-6);
    EXPECT_NEAR(jet.windNorth, 0.0, 1e-6);
}

TEST(WeatherProfile, HumidityMoistBelowDryAbove) {
    const weatherProfile w(0.0, 0.0);
    for (double h = 0.0; h <= 35000.0; h += 250.0) {
        const double rh = w.at(h).humidityPct;
        ASSERT_GE(rh, 1.0) << h;
        ASSERT_LE(rh, 100.0) << h;
    }
    EXPECT_GT(w.at(0.0).humidityPct, 70.0);
    EXPECT_GT(w.at(1500.0).humidityPct, w.at(0.0).humidityPct); // the damp layer
    EXPECT_LT(w.at(12000.0).humidityPct, 25.0);
}

} // namespace
