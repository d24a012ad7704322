// The model flight: ground wait, ascent, burst, fall and landing times,
// heights, drift with the wind and the earth-centred values.
#include "tools/sondesim/flightModel.h"
#include "tools/sondesim/icaoAtmosphere.h"

#include "geoMath/geoUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sondeSim;

constexpr double degToRad = 0.017453292519943295;

struct timingCase {
    const char* name;
    double ground, ascent, burst;
};

TEST(FlightModel, GroundAscentBurstFallLandingTiming) {
    const timingCase cases[] = {{"standard", 120.0, 5.0, 30000.0}, {"compact", 60.0, 8.0, 18000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flightParameters_t p;
        p.groundSeconds = c.ground;
        p.ascentRate = c.ascent;
        p.burstHeight = c.burst;
        flightModel m(p);
        const double burst = c.ground + (c.burst - p.stationHeight) / c.ascent;
        EXPECT_DOUBLE_EQ(m.launchTime(), c.ground);
        EXPECT_DOUBLE_EQ(m.burstTime(), burst);
        EXPECT_GT(m.landingTime(), burst + 600.0);

        const flightSample_t waiting = m.sampleAt(c.ground - 0.5);
        EXPECT_EQ(waiting.phase, flightPhase::ground);
        EXPECT_DOUBLE_EQ(waiting.heightGeometric, p.stationHeight);
        EXPECT_DOUBLE_EQ(waiting.lat, p.stationLat);
        EXPECT_DOUBLE_EQ(waiting.lon, p.stationLon);
        EXPECT_EQ(waiting.velocityUp, 0.0);

        const flightSample_t rising = m.sampleAt(c.ground + 100.0);
        EXPECT_EQ(rising.phase, flightPhase::ascent);
        EXPECT_NEAR(rising.heightGeometric, p.stationHeight + 100.0 * c.ascent, 1e-6);
        EXPECT_DOUBLE_EQ(rising.velocityUp, c.ascent);

        const flightSample_t top = m.sampleAt(burst - 0.01);
        EXPECT_EQ(top.phase, flightPhase::ascent);
        EXPECT_NEAR(top.heightGeometric, c.burst, 0.1);

        const flightSample_t falling = m.sampleAt(burst + 10.0);
        EXPECT_EQ(falling.phase, flightPhase::fall);
        EXPECT_LT(falling.velocityUp, -15.0); // thin air: fast
        EXPECT_LT(falling.heightGeometric, c.burst - 150.0);

        const flightSample_t low = m.sampleAt(m.landingTime() - 1.0);
        EXPECT_EQ(low.phase, flightPhase::fall);
        EXPECT_NEAR(low.velocityUp, -p.fallRate, 0.2); // sea-level speed near the ground
        EXPECT_NEAR(low.heightGeometric, p.stationHeight + p.fallRate, 0.5);

        const flightSample_t landed = m.sampleAt(m.landingTime() + 5.0);
        EXPECT_EQ(landed.phase, flightPhase::landed);
        EXPECT_DOUBLE_EQ(landed.heightGeometric, p.stationHeight);
        EXPECT_EQ(landed.velocityUp, 0.0);
        EXPECT_EQ(landed.velocityEast, 0.0);
    }
}

// The sample times of a run do not change the flight: one model sampled
// every second and one sampled only now and then agree.
TEST(FlightModel, SamplingDoesNotChangeTheTrack) {
    flightParameters_t p;
    flightModel dense(p), sparse(p);
    flightSample_t a, b;
    for (int t = 0; t <= 4000; ++t)
        a = dense.sampleAt(t + 0.2);
    b = sparse.sampleAt(4000.2);
    EXPECT_NEAR(a.lat, b.lat, 1e-9);
    EXPECT_NEAR(a.lon, b.lon, 1e-9);
    EXPECT_NEAR(a.heightGeometric, b.heightGeometric, 1e-6);
}

TEST(FlightModel, DriftsEastWithTheWesterlies) {
    flightParameters_t p;
    flightModel m(p);
    const flightSample_t atJet = m.sampleAt(m.launchTime() + (11000.0 - p.stationHeight) / p.ascentRate);
    EXPECT_NEAR(atJet.heightGeopotential, 11000.0, 60.0);
    EXPECT_GT(atJet.air.windSpeed, 44.0);
    EXPECT_NEAR(atJet.velocityEast, atJet.air.windEast, 1e-12);
    EXPECT_NEAR(atJet.velocityNorth, atJet.air.windNorth, 1e-12);
    // 1 degree of longitude at 51.5 N is about 69 km; the ascent to the jet drifts tens of km.
    EXPECT_GT(atJet.lon - p.stationLon, 0.2);

    const double east = (atJet.lon - p.stationLon) * degToRad * 6.39e6 * std::cos(p.stationLat * degToRad);
    EXPECT_GT(east, 10000.0);
    EXPECT_LT(east, 60000.0);
}

TEST(FlightModel, HeightsAndEarthCentredValues) {
    flightParameters_t p;
    p.surfacePressureHpa = 1000.0;
    flightModel m(p, [](double, double) { return 47.5; });
    EXPECT_NEAR(m.sampleAt(0.0).air.pressureHpa, 1000.0, 1e-9);

    const flightSample_t f = m.sampleAt(2000.2);
    EXPECT_DOUBLE_EQ(f.heightEllipsoid, f.heightGeometric + 47.5);
    EXPECT_DOUBLE_EQ(f.heightGeopotential,
                     geoUtils::geopotential_height(f.heightGeometric, f.lat * degToRad));
    EXPECT_DOUBLE_EQ(f.utc, p.startTime + 2000.2);

    kvBaseTypes::EcefVector_t ecef;
    kvBaseTypes::Wgs84Coord_t{f.lat, f.lon, f.heightEllipsoid}.toEcef(ecef);
    EXPECT_DOUBLE_EQ(f.ecef.x, ecef.x);
    EXPECT_DOUBLE_EQ(f.ecef.y, ecef.y);
    EXPECT_DOUBLE_EQ(f.ecef.z, ecef.z);

    // The earth-centred velocity is the east-north-up one turned: same length,
    // and its component along the local vertical is the climb.
    const double enu = std::sqrt(f.velocityEast * f.velocityEast + f.velocityNorth * f.velocityNorth +
                                 f.velocityUp * f.velocityUp);
    const auto& v = f.ecefVelocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), enu, 1e-9);
    const double up[3] = {std::cos(f.lat * degToRad) * std::cos(f.lon * degToRad),
                          std::cos(f.lat * degToRad) * std::sin(f.lon * degToRad),
                          std::sin(f.lat * degToRad)};
    EXPECT_NEAR(v.x * up[0] + v.y * up[1] + v.z * up[2], p.ascentRate, 1e-9);
}

} // namespace
