#include "geoMath/geoUtils.h"

#include "geoTestSupport.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace {

using kvBaseTypes::EcefVector_t;
using kvBaseTypes::RaeVector_t;
using kvBaseTypes::Wgs84Coord_t;
using kvBaseTypes::zmTelemetryPartWindSpeed;

constexpr double pi = 3.141592653589793;
constexpr double degToRad = pi / 180.0;

double lonDifference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

// ---- ECEF <-> WGS-84 ----

TEST(GeoUtilsEcef, RoundTripMatchesProjAtRandomPoints) {
    if (!geoTest::haveProgram("cct"))
        GTEST_SKIP() << "PROJ's cct is not installed (package proj-bin); reference conversion unavailable";
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> latDist(-89.99, 89.99);
    std::uniform_real_distribution<double> lonDist(-180.0, 180.0);
    std::uniform_real_distribution<double> altDist(0.0, 40000.0);
    constexpr int count = 1000;
    std::vector<Wgs84Coord_t> points(count);
    std::ostringstream input;
    input.precision(12);
    for (auto& p : points) {
        p.lat = latDist(rng);
        p.lon = lonDist(rng);
        p.alt = altDist(rng);
        input << p.lon << ' ' << p.lat << ' ' << p.alt << '\n';
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(geoTest::runFilter("cct -d 6 +proj=cart +ellps=WGS84", input.str(), lines));
    ASSERT_EQ(lines.size(), points.size());
    for (int i = 0; i < count; ++i) {
        const auto v = geoTest::numbers(lines[i]);
        ASSERT_GE(v.size(), 3u) << lines[i];
        const EcefVector_t reference(v[0], v[1], v[2]);
        SCOPED_TRACE(testing::Message()
                     << "lat " << points[i].lat << " lon " << points[i].lon << " alt " << points[i].alt);

        EcefVector_t forward;
        ASSERT_TRUE(geoUtils::wgs84_to_ecef(points[i], forward));
        EXPECT_NEAR(forward.x, reference.x, 0.005);
        EXPECT_NEAR(forward.y, reference.y, 0.005);
        EXPECT_NEAR(forward.z, reference.z, 0.005);

        Wgs84Coord_t back;
        ASSERT_TRUE(geoUtils::ecef_to_wgs84(reference, back));
        EXPECT_NEAR(back.lat, points[i].lat, 1e-7);
        EXPECT_NEAR(lonDifference(back.lon, points[i].lon), 0.0, 1e-7);
        EXPECT_NEAR(back.alt, points[i].alt, 0.005);
    }
}

TEST(GeoUtilsEcef, SpecialPlaces) {
    constexpr double a = 6378137.0;
    struct Case {
        const char* name;
        EcefVector_t in;
        double lat, lon, alt;
    } cases[] = {
        {"equator at Greenwich", {a, 0, 0}, 0, 0, 0},
        {"negative x on the axis", {-a, 0, 0}, 0, 180, 0},
        {"just west of the date line", {-a, -1.0, 0}, 0, -180 + 1.0 / a / degToRad, 0},
        {"positive y", {0, a + 100, 0}, 0, 90, 100},
        {"negative y", {0, -a, 0}, 0, -90, 0},
        {"near the pole", {1.5, 0, 6356752.314245 + 20}, 90 - 1.5 / (6399593.6259 + 20) / degToRad, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wgs84Coord_t out;
        ASSERT_TRUE(geoUtils::ecef_to_wgs84(c.in, out));
        EXPECT_NEAR(out.lat, c.lat, 1e-7);
        EXPECT_NEAR(out.lon, c.lon, 1e-9);
        EXPECT_GT(out.lon, -180.0);
        EXPECT_LE(out.lon, 180.0);
        EXPECT_NEAR(out.alt, c.alt, 0.001);
    }
}

TEST(GeoUtilsEcef, RefusesPointsOnThePolarAxisAndLeavesOutputUntouched) {
    const EcefVector_t refused[] = {{0.5, 0, 6356752.0}, {0, -0.3, -6356752.0}, {0, 0, 0}, {0.2, 0.2, 0.0}};
    for (const auto& in : refused) {
        Wgs84Coord_t out;
        out.lat = 1;
        out.lon = 2;
        out.alt = 3;
        EXPECT_FALSE(geoUtils::ecef_to_wgs84(in, out));
        EXPECT_EQ(out.lat, 1);
        EXPECT_EQ(out.lon, 2);
        EXPECT_EQ(out.alt, 3);
    }
}

TEST(GeoUtilsEcef, RefusesNonFiniteCoordinatesAndLeavesOutputUntouched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // hypot() turns an infinity paired with NaN into infinity, so each axis counts.
    const EcefVector_t refused[] = {{nan, 0, 0},   {6378137.0, nan, 0}, {6378137.0, 0, nan},
                                    {inf, nan, 0}, {0, -inf, 100},      {6378137.0, 0, inf}};
    for (const auto& in : refused) {
        SCOPED_TRACE(::testing::Message() << in.x << " " << in.y << " " << in.z);
        Wgs84Coord_t out{1, 2, 3};
        EXPECT_FALSE(geoUtils::ecef_to_wgs84(in, out));
        EXPECT_EQ(out.lat, 1);
        EXPECT_EQ(out.lon, 2);
        EXPECT_EQ(out.alt, 3);
    }
}

// ---- locator measurement to ECEF ----

TEST(GeoUtilsRae, MatchesProjTopocentricFrame) {
    if (!geoTest::haveProgram("cct"))
        GTEST_SKIP() << "PROJ's cct is not installed (package proj-bin); reference conversion unavailable";
    const Wgs84Coord_t stations[] = {{55.75, 37.62, 150}, {-33.9, 151.2, 20}, {64.5, -147.7, 900}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> rangeDist(10.0, 250000.0);
    std::uniform_real_distribution<double> azDist(0.0, 360.0);
    std::uniform_real_distribution<double> elDist(-2.0, 90.0);
    for (const auto& station : stations) {
        SCOPED_TRACE(testing::Message() << "station " << station.lat << ", " << station.lon);
        EcefVector_t stationEcef;
        geoUtils::wgs84_to_ecef(station, stationEcef);
        std::vector<RaeVector_t> measurements(50);
        std::ostringstream input;
        input.precision(15);
        for (auto& m : measurements) {
            m.range = rangeDist(rng);
            m.azimuth = azDist(rng);
            m.elevation = elDist(rng);
            EcefVector_t out;
            geoUtils::rae_to_ecef(stationEcef, station, m, out);
            input << out.x << ' ' << out.y << ' ' << out.z << '\n';
        }
        std::ostringstream cmd;
        cmd.precision(15);
        cmd << "cct -d 6 +proj=topocentric +ellps=WGS84 +lat_0=" << station.lat << " +lon_0=" << station.lon
            << " +h_0=" << station.alt;
        std::vector<std::string> lines;
        ASSERT_TRUE(geoTest::runFilter(cmd.str(), input.str(), lines));
        ASSERT_EQ(lines.size(), measurements.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto v = geoTest::numbers(lines[i]);
            ASSERT_GE(v.size(), 3u);
            const auto& m = measurements[i];
            const double az = m.azimuth * degToRad;
            const double el = m.elevation * degToRad;
            EXPECT_NEAR(v[0], m.range * std::cos(el) * std::sin(az), 0.001) << "east";
            EXPECT_NEAR(v[1], m.range * std::cos(el) * std::cos(az), 0.001) << "north";
            EXPECT_NEAR(v[2], m.range * std::sin(el), 0.001) << "up";
        }
    }
}

TEST(GeoUtilsRae, OutputMayBeTheStationVector) {
    const Wgs84Coord_t station{10, 20, 0};
    EcefVector_t stationEcef;
    geoUtils::wgs84_to_ecef(station, stationEcef);
    const RaeVector_t rae{1000, 30, 40};
    EcefVector_t expected;
    geoUtils::rae_to_ecef(stationEcef, station, rae, expected);
    EcefVector_t inPlace = stationEcef;
    geoUtils::rae_to_ecef(inPlace, station, rae, inPlace);
    EXPECT_DOUBLE_EQ(inPlace.x, expected.x);
    EXPECT_DOUBLE_EQ(inPlace.y, expected.y);
    EXPECT_DOUBLE_EQ(inPlace.z, expected.z);
}

// ---- geopotential height ----

TEST(GeoUtilsGeopotential, KnownValues) {
    EXPECT_NEAR(geoUtils::geopotential_height(10000.0, 45.0 * degToRad), 9983.79, 0.005);
    for (double lat = -90.0; lat <= 90.0; lat += 15.0)
        EXPECT_EQ(geoUtils::geopotential_height(0.0, lat * degToRad), 0.0) << lat;
    // Gravity grows towards the poles, so the same height is more geopotential there.
    EXPECT_GT(geoUtils::geopotential_height(20000.0, 80.0 * degToRad),
              geoUtils::geopotential_height(20000.0, 10.0 * degToRad));
}

// ---- sun position ----

TEST(GeoUtilsSun, DaysSinceJ2000) {
    EXPECT_DOUBLE_EQ(geoUtils::days_since_j2000(2000, 1, 1, 12), 0.0);
    EXPECT_DOUBLE_EQ(geoUtils::days_since_j2000(2000, 1, 2, 0), 0.5);
    EXPECT_DOUBLE_EQ(geoUtils::days_since_j2000(2001, 1, 1, 12), 366.0);
}

// Reference: the NREL Solar Position Algorithm report (Reda and Andreas,
// 2004), worked example: 2003-10-17 12:30:30 local time, zone -7 h, latitude
// 39.742476, longitude -105.1786; topocentric zenith 50.11162 deg including
// about 0.016 deg of refraction (elevation without refraction about 39.872),
// azimuth 194.34024 deg.
TEST(GeoUtilsSun, MatchesAlmanacExample) {
    const double utc = kvUtils::dateToTime(2003, 10, 17) + 19 * 3600 + 30 * 60 + 30;
    const double localAsUtc = kvUtils::dateToTime(2003, 10, 17) + 12 * 3600 + 30 * 60 + 30;
    struct Case {
        const char* name;
        double time;
        double zone;
    } cases[] = {{"UTC time", utc, 0.0}, {"local time with zone offset", localAsUtc, -7 * 3600.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double out[2] = {0, 0};
        geoUtils::calcSunPosition(out, 39.742476, -105.1786, c.time, c.zone);
        EXPECT_NEAR(out[1], 39.872, 0.05);
        EXPECT_NEAR(out[0], 194.340, 0.1);
    }
}

TEST(GeoUtilsSun, AzimuthStaysInRangeAndSunPeaksOverheadAtEquinox) {
    // 2024-03-20 is the March equinox; at 12:07 UTC (equation of time about
    // -7.5 min) the sun culminates over Greenwich.
    const double noon = kvUtils::dateToTime(2024, 3, 20) + 12 * 3600 + 7 * 60;
    double out[2];
    geoUtils::calcSunPosition(out, 0.0, 0.0, noon, 0.0);
    EXPECT_GT(out[1], 89.0);
    for (int hour = 0; hour < 48; ++hour) {
        geoUtils::calcSunPosition(out, 48.0, 11.0, noon + hour * 1800.0, 0.0);
        EXPECT_GE(out[0], 0.0);
        EXPECT_LT(out[0], 360.0);
        EXPECT_GE(out[1], -90.0);
        EXPECT_LE(out[1], 90.0);
    }
}

// ---- wind ----

struct windFixture : testing::Test {
    // Station-like place and a sonde displaced by (north, east) metres in dt seconds.
    Wgs84Coord_t here{50.0, 30.0, 5000.0};
    EcefVector_t start;

    void SetUp() override { geoUtils::wgs84_to_ecef(here, start); }

    EcefVector_t moved(double north, double east) const {
        const double phi = here.lat * degToRad;
        const double lambda = here.lon * degToRad;
        return EcefVector_t(start.x - std::sin(phi) * std::cos(lambda) * north - std::sin(lambda) * east,
                            start.y - std::sin(phi) * std::sin(lambda) * north + std::cos(lambda) * east,
                            start.z + std::cos(phi) * north);
    }
};

TEST_F(windFixture, DirectionIsWhereTheWindComesFrom) {
    struct Case {
        const char* name;
        double north, east; // sonde displacement over 2 s
        double speed, dirDeg, windNorth, windEast;
    } cases[] = {
        {"moving north", 20, 0, 10, 180, -10, 0},
        {"moving east", 0, 20, 10, 270, 0, -10},
        {"moving south", -20, 0, 10, 0, 10, 0},
        {"moving west", 0, -20, 10, 90, 0, 10},
        {"moving north-east", 6, 8, 5, 180 + 53.13010235415598, -3, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zmTelemetryPartWindSpeed w;
        w.dirGradPlain = 77;
        w.plainAngleOffset = 360;
        ASSERT_TRUE(geoUtils::wind_from_positions(start, true, moved(c.north, c.east), true, here, true,
                                                  100.0, true, 102.0, true, w));
        EXPECT_NEAR(w.speed, c.speed, 1e-6);
        EXPECT_NEAR(std::fmod(w.dirGrad + 1e-9, 360.0), c.dirDeg, 1e-6);
        EXPECT_NEAR(w.dirRad, w.dirGrad * degToRad, 1e-12);
        EXPECT_GE(w.dirRad, 0.0);
        EXPECT_LT(w.dirRad, 2 * pi);
        EXPECT_NEAR(w.speedNorth, c.windNorth, 1e-6);
        EXPECT_NEAR(w.speedEast, c.windEast, 1e-6);
        EXPECT_TRUE(w.speedValid && w.dirRadValid && w.dirGradValid && w.speedNorthValid && w.speedEastValid);
        EXPECT_EQ(w.dirGradPlain, 77);
        EXPECT_EQ(w.plainAngleOffset, 360);
    }
}

TEST_F(windFixture, RefusedInputsClearTheWind) {
    const EcefVector_t end = moved(20, 0);
    struct Case {
        const char* name;
        bool prevValid, curValid, geoValid, prevTimeValid, curTimeValid;
        double prevTime, curTime;
    } cases[] = {
        {"times 0.00005 s apart", true, true, true, true, true, 100.0, 100.00005},
        {"equal times", true, true, true, true, true, 100.0, 100.0},
        {"previous position invalid", false, true, true, true, true, 100.0, 102.0},
        {"current position invalid", true, false, true, true, true, 100.0, 102.0},
        {"geodetic position invalid", true, true, false, true, true, 100.0, 102.0},
        {"previous time invalid", true, true, true, false, true, 100.0, 102.0},
        {"current time invalid", true, true, true, true, false, 100.0, 102.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zmTelemetryPartWindSpeed w;
        w.speedValid = w.dirRadValid = w.dirGradValid = w.speedNorthValid = w.speedEastValid = true;
        w.dirGradPlainValid = true;
        EXPECT_FALSE(geoUtils::wind_from_positions(start, c.prevValid, end, c.curValid, here, c.geoValid,
                                                   c.prevTime, c.prevTimeValid, c.curTime, c.curTimeValid,
                                                   w));
        EXPECT_FALSE(w.speedValid || w.dirRadValid || w.dirGradValid || w.speedNorthValid ||
                     w.speedEastValid);
        EXPECT_TRUE(w.dirGradPlainValid);
    }
}

TEST_F(windFixture, NonFinitePositionsGiveNoWind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const EcefVector_t end = moved(20, 0);
    struct Case {
        const char* name;
        EcefVector_t prev, cur;
    } cases[] = {
        {"previous NaN", {nan, start.y, start.z}, end},
        {"current NaN", start, {end.x, end.y, nan}},
        {"previous infinite", {start.x, -inf, start.z}, end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zmTelemetryPartWindSpeed w;
        w.speedValid = w.dirRadValid = w.dirGradValid = w.speedNorthValid = w.speedEastValid = true;
        EXPECT_FALSE(geoUtils::wind_from_positions(c.prev, true, c.cur, true, here, true, 100.0, true, 102.0,
                                                   true, w));
        EXPECT_FALSE(w.speedValid || w.dirRadValid || w.dirGradValid || w.speedNorthValid ||
                     w.speedEastValid);
    }
}

TEST(GeoUtilsBlend, InterpolatesBetweenSurfaceAndSourceWind) {
    // Surface: 10 m/s from the east (north 0, east 10). Source: from the north, 4 m/s.
    zmTelemetryPartWindSpeed src;
    src.speed = 4;
    src.speedValid = true;
    src.dirRad = 0;
    src.dirRadValid = true;
    struct Case {
        const char* name;
        double t0, t, t1;
        double north, east;
    } cases[] = {
        {"at t0 the surface wind", 0, 0, 10, 0, 10},
        {"at t1 the source wind", 0, 10, 10, 4, 0},
        {"half way", 0, 5, 10, 2, 5},
        {"t1 equals t0 gives the mean", 3, 7, 3, 2, 5},
        {"beyond t1 extrapolates", 0, 20, 10, 8, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zmTelemetryPartWindSpeed dst;
        dst.speedValid = dst.dirRadValid = true;
        ASSERT_TRUE(geoUtils::blend_surface_wind(10, 90, c.t0, c.t, c.t1, src, dst));
        EXPECT_NEAR(dst.speedNorth, c.north, 1e-9);
        EXPECT_NEAR(dst.speedEast, c.east, 1e-9);
        EXPECT_NEAR(dst.speed, std::hypot(c.north, c.east), 1e-9);
        double dir = std::atan2(c.east, c.north);
        if (dir < 0)
            dir += 2 * pi;
        EXPECT_NEAR(dst.dirRad, dir, 1e-9);
        EXPECT_NEAR(dst.dirGrad, dir / degToRad, 1e-7);
        EXPECT_TRUE(dst.speedNorthValid && dst.speedEastValid && dst.dirGradValid);
    }
}

TEST(GeoUtilsBlend, PrefersSourceComponentsWhenPresent) {
    zmTelemetryPartWindSpeed src;
    src.speed = 100; // inconsistent on purpose: the components must win
    src.speedValid = src.dirRadValid = true;
    src.speedNorth = 3;
    src.speedEast = 4;
    src.speedNorthValid = src.speedEastValid = true;
    zmTelemetryPartWindSpeed dst;
    dst.speedValid = dst.dirRadValid = true;
    ASSERT_TRUE(geoUtils::blend_surface_wind(0, 0, 0, 1, 1, src, dst));
    EXPECT_NEAR(dst.speed, 5, 1e-12);
}

TEST(GeoUtilsBlend, MissingFlagsLeaveDestinationUntouched) {
    for (int missing = 0; missing < 4; ++missing) {
        zmTelemetryPartWindSpeed src, dst;
        src.speedValid = src.dirRadValid = dst.speedValid = dst.dirRadValid = true;
        bool* flags[] = {&src.speedValid, &src.dirRadValid, &dst.speedValid, &dst.dirRadValid};
        *flags[missing] = false;
        dst.speed = 42;
        dst.speedNorthValid = false;
        EXPECT_FALSE(geoUtils::blend_surface_wind(10, 90, 0, 5, 10, src, dst)) << missing;
        EXPECT_EQ(dst.speed, 42);
        EXPECT_FALSE(dst.speedNorthValid);
    }
}

TEST(GeoUtilsVector, Length) {
    EXPECT_DOUBLE_EQ(geoUtils::vector_length(3, 4, 12), 13.0);
    EXPECT_DOUBLE_EQ(geoUtils::vector_length(0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(geoUtils::vector_length(-3, -4, 0), 5.0);
}

} // namespace
