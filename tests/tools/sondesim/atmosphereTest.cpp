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
    EXPECT_NEAR(standard.at(100.0).pressureHpa, icao::pressureHpa(100.0), 1e-9);

    const weatherProfile low(100.0, 990.0);
    EXPECT_NEAR(low.at(100.0).pressureHpa, 990.0, 1e-9);
    // The vapour's share of the pressure moves a little with it: the ratio
    // holds to 1e-4 rather than exactly.
    const double ratio = 990.0 / icao::pressureHpa(100.0);
    for (double h : {0.0, 5000.0, 11000.0, 25000.0})
        EXPECT_NEAR(low.at(h).pressureHpa / standard.at(h).pressureHpa, ratio, 1e-4) << h;
    // Temperature stays the standard one.
    EXPECT_DOUBLE_EQ(low.at(5000.0).temperatureC, standard.at(5000.0).temperatureC);
}

// The column's weight: d ln p / dh = -g / (R Tv), Tv the virtual temperature
// of the air at that height with its own humidity. A receiving station
// integrates this balance from its heights; a column of dry standard
// pressures under humid air puts every pressure surface metres too low.
TEST(WeatherProfile, PressureBalancesTheWeightOfTheHumidAir) {
    struct balanceCase {
        double height; // geopotential m
        bool moist;    // the vapour changes the slope by more than 0.1 %
    };
    const balanceCase cases[] = {{0.0, true},      {120.0, true},    {1500.0, true},
                                 {3000.0, true},   {8000.0, false},  {11000.0, false},
                                 {20000.0, false}, {30000.0, false}, {-400.0, true}};
    const weatherProfile w(120.0, 0.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const airState_t a = w.at(c.height);
        const double t = a.temperatureC + icao::kelvinOffset;
        // Saturation over water (Bolton's fit), independent of the model's own.
        const double vapour =
            a.humidityPct / 100.0 * 6.112 * std::exp(17.67 * a.temperatureC / (a.temperatureC + 243.5));
        const double virtualT = t / (1.0 - 0.378 * vapour / a.pressureHpa);
        const double dh = 5.0;
        const double slope =
            (std::log(w.at(c.height + dh).pressureHpa) - std::log(w.at(c.height - dh).pressureHpa)) /
            (2 * dh);
        const double expected = -icao::standardGravity / (icao::gasConstantAir * virtualT);
        EXPECT_NEAR(slope / expected, 1.0, 5e-4);
        const double dry = -icao::standardGravity / (icao::gasConstantAir * t);
        EXPECT_EQ(std::abs(slope / dry - 1.0) > 1e-3, c.moist) << slope / dry;
        // The humid air is lighter.
        EXPECT_LT(a.density, a.pressureHpa * 100.0 / (icao::gasConstantAir * t));
    }
    // Over the moist layers the standard surfaces lie metres above the dry
    // standard's; the dry air aloft adds nothing more.
    const auto heightOf = [](auto pressureOf, double p) {
        double lo = -500.0, hi = 40000.0;
        for (int i = 0; i < 100; ++i) {
            const double mid = (lo + hi) / 2;
            (pressureOf(mid) > p ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    };
    const auto moist = [&](double h) { return w.at(h).pressureHpa; };
    const auto dry = [](double h) { return icao::pressureHpa(h); };
    const double at850 = heightOf(moist, 850.0) - heightOf(dry, 850.0);
    const double at200 = heightOf(moist, 200.0) - heightOf(dry, 200.0);
    const double at50 = heightOf(moist, 50.0) - heightOf(dry, 50.0);
    EXPECT_GT(at850, 3.0);
    EXPECT_GT(at200, at850 + 3.0);
    EXPECT_NEAR(at50, at200, 1.0);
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
