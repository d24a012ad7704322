// The prepared sounding table over flights through the standard atmosphere.
#include "formats/tae3Table.h"
#include "formats/preparedDataFlags.h"
#include "formatsTestSupport.h"
#include "support/soundingFlight.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace soundingTest;
using formats::fmtPreparedDataRequest_t;
using formats::fmtPreparedLevel_t;
using formats::tae3::tae3Table;

std::unique_ptr<tae3Table> build(const std::shared_ptr<telemetryDataClass>& table, uint32_t kind,
                                 bool partial = false, uint32_t maxWinds = 3,
                                 const kvApp::kvApplication* app = nullptr) {
    fmtPreparedDataRequest_t request;
    request.kind = kind;
    request.excludeStartPoint = true;
    request.pressureDecimals = 1;
    request.maxWindCount = maxWinds;
    request.stopAt100hPa = partial;
    auto lock = table->lockRead();
    return std::make_unique<tae3Table>(app, nullptr, table, request);
}

const fmtPreparedLevel_t* isobar(const tae3Table& t, double p) {
    const fmtPreparedLevel_t* level = nullptr;
    return t.findLevelByPressure(p, level) ? level : nullptr;
}

size_t countFlags(const tae3Table& t, uint32_t flags) {
    size_t n = 0;
    for (const auto& l : t.levels)
        n += (l.flags & flags) ? 1 : 0;
    return n;
}

TEST(tae3TableIcao, StandardSurfacesLieAtTheIcaoHeights) {
    const auto table = makeSounding(flight_t{});
    const auto t = build(table, formats::tableFM35);
    struct case_t {
        double pressure;
        double icao; // the heights of the standard atmosphere's tables
    };
    for (const case_t c : {case_t{1000, 111}, {850, 1457}, {500, 5574}, {100, 16180}}) {
        const double truth = icaoHeight(c.pressure);
        EXPECT_NEAR(truth, c.icao, 1.0) << c.pressure;
        const fmtPreparedLevel_t* level = isobar(*t, c.pressure);
        ASSERT_NE(level, nullptr) << c.pressure;
        EXPECT_NEAR(level->height, truth, 1.0) << c.pressure;
        EXPECT_NEAR(level->temperature.value, icaoTemperature(truth) - 273.15, 0.05) << c.pressure;
    }
    for (double p : formats::tae3::standardIsobars)
        EXPECT_NE(isobar(*t, p), nullptr) << p;
    // Sorted by height, the surface first, the top last.
    for (size_t i = 1; i < t->levels.size(); ++i)
        EXPECT_LE(t->levels[i - 1].height, t->levels[i].height);
    EXPECT_TRUE(t->levels.front().flags & formats::flagGround);
    EXPECT_TRUE(t->levels.back().flags & formats::flagEndFly);
    // The 100 hPa line closes the lower lists.
    EXPECT_EQ(isobar(*t, 100)->flags & formats::flags100HpaLine, formats::flags100HpaLine);
    EXPECT_EQ(countFlags(*t, formats::flag100Hpa), 1u);
}

TEST(tae3TableIcao, StationsAboveTheLowestSurfaces) {
    struct case_t {
        double stationPressure;
        bool below1000; // the computed 1000 hPa line under the ground
        double firstIsobar;
    };
    for (const case_t c : {case_t{950, true, 925}, {880, false, 850}, {650, false, 500}}) {
        SCOPED_TRACE(c.stationPressure);
        flight_t f;
        f.stationPressure = c.stationPressure;
        f.topPressure = 50;
        const auto table = makeSounding(f);
        const auto t = build(table, formats::tableFM35);
        ASSERT_FALSE(t->levels.empty());
        const double h = stationHeightOf(f);
        EXPECT_EQ(t->levels.front().flags & (formats::flagGround | formats::flagOnly1000hpa),
                  c.below1000 ? formats::flagOnly1000hpa : formats::flagGround);
        EXPECT_EQ(countFlags(*t, formats::flagOnly1000hpa), c.below1000 ? 1u : 0u);
        if (c.below1000) {
            const fmtPreparedLevel_t& line = t->levels.front();
            const double temp = icaoTemperature(h) - 273.15;
            const double e = meteoSession::saturationPressureGoffGratch(temp);
            const double u = humidityAt(h);
            const double p = c.stationPressure;
            const double expected =
                h + ((0.00325 * h + (1 + 0.00378 * (u / 100) * e / p) * (273.15 + temp)) / 0.0341632) *
                        std::log(p / 1000);
            EXPECT_DOUBLE_EQ(line.height, std::round(expected));
            EXPECT_LT(line.height, h);
            EXPECT_EQ(line.pressure, 1000);
            EXPECT_FALSE(line.temperature.valid || line.humidity.valid || line.windSpeed.valid ||
                         line.dewPointDeficit.valid || line.hasRecord);
            EXPECT_TRUE(std::isnan(line.scriptValue("temp")) && std::isnan(line.scriptValue("tempGrad")));
        }
        // The surfaces below the station are missing, those above are there.
        for (double p : formats::tae3::standardIsobars) {
            if (p < 50)
                break;
            const bool expected = p <= c.firstIsobar;
            EXPECT_EQ(isobar(*t, p) != nullptr, expected) << p;
        }
        // The surface level is the station's.
        const fmtPreparedLevel_t& ground = t->levels[c.below1000 ? 1 : 0];
        EXPECT_TRUE(ground.flags & formats::flagGround);
        EXPECT_EQ(ground.pressure, c.stationPressure);
        EXPECT_EQ(ground.height, std::round(h));
    }
}

TEST(tae3TableIcao, SeaLevelStationBelowTheFirstRecordGetsTheInterpolated1000hPaSurface) {
    flight_t f;
    f.stationPressure = 1013.25;
    f.topPressure = 500;
    const auto table = makeSounding(f);
    // The first record lies above the 1000 hPa surface: the sonde was switched on late.
    auto& records = table->telemetry().records();
    records.erase(records.begin(), records.begin() + 40); // 200 m
    table->startIndex(0, meteoSession::noLockHeld);
    table->setEndIndex(static_cast<int32_t>(records.size() - 1), meteoSession::noLockHeld);
    const auto t = build(table, formats::tableBufr);
    const fmtPreparedLevel_t* level = isobar(*t, 1000);
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->hasRecord);
    // Linear in pressure between the station and the first record.
    const double p1 = icaoPressure(200);
    EXPECT_NEAR(level->height, 200 * (1013.25 - 1000) / (1013.25 - p1), 1.0);
}

TEST(tae3TableIcao, MeasuredPressureKeepsTheStandardSurfaces) {
    flight_t f;
    f.topPressure = 400;
    const auto table = makeSounding(f);
    // A sonde with a pressure sensor: the measured pressure reads 0.4 hPa above the calculated one.
    for (auto& r : table->telemetry().records()) {
        r.pressureMeasured = r.pressureCalc + 0.4;
        r.pressureMeasuredValid = true;
    }
    const auto t = build(table, formats::tableFM35);
    for (double p : {1000.0, 925.0, 850.0, 700.0, 500.0, 400.0}) {
        const fmtPreparedLevel_t* level = isobar(*t, p);
        ASSERT_NE(level, nullptr) << p;
        EXPECT_NEAR(level->height, icaoHeight(p), 1.0) << p;
    }
}

TEST(tae3TableIcao, SpecialPointOnAStandardLevelAddsItsFlagsOnly) {
    flight_t f;
    f.topPressure = 300;
    const auto table = makeSounding(f);
    const size_t at1000m = recordNear(*table, 1000);
    ASSERT_EQ(table->telemetry().records()[at1000m].coordFilt.geopotentialHeight, 1000);
    table->specPointsTemp()->setPoint(at1000m, meteoSession::spAutomatic);
    const auto t = build(table, formats::tableT3);
    size_t atHeight = 0;
    for (const auto& l : t->levels)
        if (l.height == 1000) {
            ++atHeight;
            EXPECT_EQ(l.flags, formats::flagStdHeight | formats::flagTemp);
            EXPECT_TRUE(l.hasRecord);
            EXPECT_EQ(l.recordIndex, at1000m);
        }
    EXPECT_EQ(atHeight, 1u);
}

TEST(tae3TableIcao, SaturationCountsAsFullWithoutDeficit) {
    flight_t f;
    f.topPressure = 300;
    const auto table = makeSounding(f);
    const size_t x = recordNear(*table, 2222);
    auto& r = table->telemetry().records()[x];
    r.humiTempFilt.humidity = 99.6;
    r.humiTemp.humidity = 99.6;
    table->specPointsHumi()->setPoint(x, meteoSession::spAutomatic);
    const auto t = build(table, formats::tableBufr);
    bool found = false;
    for (const auto& l : t->levels) {
        if (l.recordIndex == x && (l.flags & formats::flagHumi)) {
            found = true;
            EXPECT_EQ(l.humidity.value, 100);
            EXPECT_TRUE(l.dewPointDeficit.valid);
            EXPECT_EQ(l.dewPointDeficit.value, 0);
        }
        // No dew point above its temperature anywhere.
        if (l.dewPointDeficit.valid) {
            EXPECT_GE(l.dewPointDeficit.value, 0) << l.height;
        }
    }
    EXPECT_TRUE(found);
}

TEST(tae3TableIcao, PartialModeStopsAt100hPaEvenForSpecialPoints) {
    const auto table = makeSounding(flight_t{});
    table->specPointsTemp()->setPoint(recordNear(*table, 20000), meteoSession::spAutomatic);
    table->specPointsSpd()->setPoint(recordNear(*table, 25000), meteoSession::spAutomatic);
    for (uint32_t kind : {formats::tableFM35, formats::tableBufr, formats::tableT16}) {
        const auto t = build(table, kind, true);
        ASSERT_FALSE(t->levels.empty());
        for (const auto& l : t->levels)
            EXPECT_GE(l.pressure, 100) << kind << " " << l.height;
        EXPECT_NE(isobar(*t, 100), nullptr);
        EXPECT_TRUE(t->upperMaxWinds == nullptr || t->upperMaxWinds->items.empty());
    }
}

TEST(tae3TableIcao, NoLevelsWithoutRangeOrForTheKindsWithout) {
    const auto table = makeSounding(flight_t{});
    for (uint32_t kind : {formats::tableLayer, formats::tableMeteo})
        EXPECT_TRUE(build(table, kind)->levels.empty()) << kind;
    // Only the surface and the top for the kinds without families.
    EXPECT_EQ(build(table, formats::tableEol)->levels.size(), 2u);
    // Heights above ground go to their own list.
    const auto glayer = build(table, formats::tableGLayer);
    EXPECT_EQ(glayer->layerLevels.size(), 12u);
    EXPECT_EQ(glayer->layerLevels.back().height, 4000);
    // A first record without calculated pressure: nothing for the isobar kinds.
    table->telemetry().records()[0].pressureCalcValid = false;
    EXPECT_TRUE(build(table, formats::tableClimat)->levels.empty());
    table->setEndIndex(0, meteoSession::noLockHeld);
    EXPECT_TRUE(build(table, formats::tableT3)->levels.empty());
}

TEST(tae3TableTimes, RoundToHourAtTwentyTwoMinutes) {
    const double noon = flightDate + 12 * 3600.0;
    EXPECT_EQ(formats::roundToHour(noon + 22 * 60 + 59), noon);
    EXPECT_EQ(formats::roundToHour(noon + 23 * 60), noon + 3600);
    EXPECT_EQ(formats::roundToHour(noon), noon);
}

class tae3TableZone : public formatsTest::appFolder {};

TEST_F(tae3TableZone, ZoneShiftsTheTelegramHourOnly) {
    auto& app = makeApp();
    app.getOptions()->setLLong("app.tables-time-zone", 30);
    flight_t f;
    f.launchOfDay = 23 * 3600.0 + 30 * 60.0;
    f.topPressure = 700;
    const auto table = makeSounding(f);
    const auto t = build(table, formats::tableT3, false, 3, &app);
    EXPECT_EQ(t->launchTime, flightDate + f.launchOfDay);
    EXPECT_EQ(t->launchHour, flightDate + 86400);
    EXPECT_EQ(t->telegramHour, flightDate + 86400 + 3 * 3600);
    EXPECT_EQ(t->dayHourText, "1103");
    EXPECT_EQ(kvUtils::timeFormat("%d%H", t->launchHour), "1100");
}

// ---- maximum winds

class tae3MaxWinds : public ::testing::Test {
protected:
    void SetUp() override {
        flight_t f;
        f.topPressure = 30;
        table = makeSounding(f);
    }
    // A maximum wind of the given speed at the record nearest the height.
    size_t maxWindAt(double h, double speed, int32_t type = meteoSession::spMaximumWind) {
        const size_t x = recordNear(*table, h);
        auto& r = table->telemetry().records()[x];
        r.windFilt.speed = r.wind.speed = speed;
        table->specPointsSpd()->setPoint(x, type);
        return x;
    }
    std::vector<double> heightsOf(const formats::fmtMaxWindList_t& list, const tae3Table& t) {
        std::vector<double> h;
        for (const auto& item : list.items)
            h.push_back(t.levels[item.levelIndex].height);
        return h;
    }

    std::shared_ptr<telemetryDataClass> table;
};

TEST_F(tae3MaxWinds, SpeedOrderKeepsTheStrongestAndHeightOrderAll) {
    maxWindAt(3000, 30);
    maxWindAt(6000, 41.4);
    maxWindAt(9000, 40.6); // rounds like the one above, and lies higher
    maxWindAt(20000, 20);
    const auto fm35 = build(table, formats::tableFM35, false, 2);
    ASSERT_TRUE(fm35->lowerMaxWinds && fm35->upperMaxWinds);
    EXPECT_EQ(heightsOf(*fm35->lowerMaxWinds, *fm35), (std::vector<double>{6000, 9000}));
    EXPECT_TRUE(fm35->lowerMaxWinds->items[0].first);
    EXPECT_FALSE(fm35->lowerMaxWinds->items[1].first);
    EXPECT_EQ(heightsOf(*fm35->upperMaxWinds, *fm35), (std::vector<double>{20000}));

    const auto bufr = build(table, formats::tableBufr);
    EXPECT_EQ(heightsOf(*bufr->lowerMaxWinds, *bufr), (std::vector<double>{3000, 6000, 9000}));
    EXPECT_TRUE(bufr->lowerMaxWinds->items[1].first); // the strongest
    EXPECT_EQ(bufr->lowerMaxWinds->countMaxMarked(), 3u);
}

TEST_F(tae3MaxWinds, AHigherWindIsListedButNeverMovesAhead) {
    maxWindAt(3000, 30);
    maxWindAt(6000, 50, meteoSession::spHigherWind);
    const auto t = build(table, formats::tableFM35);
    ASSERT_EQ(t->lowerMaxWinds->items.size(), 2u);
    EXPECT_EQ(heightsOf(*t->lowerMaxWinds, *t), (std::vector<double>{3000, 6000}));
    EXPECT_FALSE(t->lowerMaxWinds->items[1].isMaxWind);
    EXPECT_EQ(t->lowerMaxWinds->countMaxMarked(), 1u);
}

TEST_F(tae3MaxWinds, At100hPaTheLowerList) {
    const size_t x = maxWindAt(icaoHeight(100), 33);
    table->telemetry().records()[x].pressureCalc = 100.0;
    const auto t = build(table, formats::tableBufr);
    ASSERT_EQ(t->lowerMaxWinds->items.size(), 1u);
    EXPECT_TRUE(t->upperMaxWinds->items.empty());
    EXPECT_EQ(t->levels[t->lowerMaxWinds->items[0].levelIndex].pressure, 100.0);
}

TEST_F(tae3MaxWinds, ShearsNeedAKilometreOnTheirSide) {
    const double top = table->telemetry().records().back().coordFilt.geopotentialHeight;
    maxWindAt(600, 20);       // less than 1000 m above the first record
    maxWindAt(11000, 45);     // the jet: both shears
    maxWindAt(top - 500, 44); // less than 1000 m below the top: upper list, no shears at all
    maxWindAt(icaoHeight(110), 21);
    const auto t = build(table, formats::tableBufr);
    const auto& items = t->lowerMaxWinds->items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].shearBelow.valid);
    EXPECT_TRUE(items[0].shearAbove.valid);
    ASSERT_TRUE(items[1].shearBelow.valid && items[1].shearAbove.valid);
    // The jet's own record against the undisturbed profile a kilometre away.
    EXPECT_NEAR(items[1].shearBelow.value, 45 - windSpeedAt(10000), 0.05);
    EXPECT_NEAR(items[1].shearAbove.value, 45 - windSpeedAt(12000), 0.05);
    EXPECT_EQ(t->levels[items[1].levelIndex].height, 11000);
    EXPECT_EQ(items[1].nearestRecord, recordNear(*table, 11000));
    EXPECT_FALSE(t->upperMaxWinds->items[0].shearBelow.valid || t->upperMaxWinds->items[0].shearAbove.valid);
}

TEST_F(tae3MaxWinds, TopMarkWhenTheStrongestIsTheLastLevel) {
    maxWindAt(3000, 30);
    const size_t last = table->telemetry().records().size() - 1;
    auto& r = table->telemetry().records()[last];
    r.windFilt.speed = r.wind.speed = 60;
    table->specPointsSpd()->setPoint(last, meteoSession::spMaximumWind);
    const auto t = build(table, formats::tableFM35);
    ASSERT_EQ(t->upperMaxWinds->items.size(), 1u);
    EXPECT_TRUE(t->upperMaxWinds->topMark);
    EXPECT_EQ(t->upperMaxWinds->items[0].levelIndex, t->levels.size() - 1);
    EXPECT_FALSE(t->lowerMaxWinds->topMark);
}

// ---- at the edges: levels coded alike, high stations, midnight

namespace edges {

// Geopotential metres of a height above sea level (WMO's normal gravity
// at the latitude and the Earth radius of the geopotential tables).
double geopotentialOf(double z, double latitudeDegrees) {
    const double c = std::cos(2.0 * latitudeDegrees * M_PI / 180.0);
    const double g = 9.80620 * (1.0 - 0.0026442 * c + 0.0000058 * c * c);
    constexpr double radius = 6356766.0;
    return g / 9.80665 * radius * z / (radius + z);
}

} // namespace edges

TEST(tae3TableEdges, ALevelCodedLikeAStandardSurfaceGivesWayToIt) {
    flight_t f;
    f.topPressure = 400;
    const auto table = makeSounding(f);
    // The sonde's sensor reads 0.8 hPa low: the 3000 m standard height then
    // codes to 700 hPa (700.3), 12 m below the 700 hPa surface placed by the
    // calculated pressure.
    for (auto& r : table->telemetry().records()) {
        r.pressureMeasured = r.pressureCalc - 0.8;
        r.pressureMeasuredValid = true;
    }
    ASSERT_NEAR(icaoPressure(3000) - 0.8, 700.3, 0.05);
    for (const uint32_t kind : {formats::tableFM35, formats::tableBufr, formats::tableT3}) {
        SCOPED_TRACE(kind);
        const auto t = build(table, kind);
        for (double p : {1000.0, 925.0, 850.0, 700.0, 500.0, 400.0}) {
            const fmtPreparedLevel_t* level = isobar(*t, p);
            ASSERT_NE(level, nullptr) << p;
            EXPECT_NEAR(level->height, icaoHeight(p), 1.0) << p;
            EXPECT_NEAR(level->temperature.value, icaoTemperature(icaoHeight(p)) - 273.15, 0.05) << p;
        }
        size_t standard = 0;
        for (const auto& l : t->levels)
            standard += (l.flags & formats::flagIsobar) && std::fabs(l.pressure - 700) < 0.5 ? 1 : 0;
        EXPECT_EQ(standard, 1u);
    }
    // The message still codes the two alike once: one level at 700 hPa.
    const auto t = build(table, formats::tableFM35);
    size_t coded700 = 0;
    for (const auto& l : t->levels)
        coded700 += l.codedPressure == 700 ? 1 : 0;
    EXPECT_EQ(coded700, 1u);
}

TEST(tae3TableEdges, AStandardSurfaceAtTheStationsCodedPressureIsItsOwnLevel) {
    flight_t f;
    f.stationPressure = 925.3; // the 925 hPa surface 3 m above the ground codes like the surface
    f.topPressure = 500;
    const auto table = makeSounding(f);
    const auto t = build(table, formats::tableFM35);
    const fmtPreparedLevel_t* level = isobar(*t, 925);
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->flags & formats::flagGround);
    EXPECT_NEAR(level->height, icaoHeight(925), 1.0);
    EXPECT_TRUE(t->levels.front().flags & formats::flagOnly1000hpa);
    EXPECT_TRUE(t->levels[1].flags & formats::flagGround);
    EXPECT_EQ(t->levels[1].pressure, 925.3);
}

// A station at 3,650 m at 16.5 S: its height above sea level is some 11 m more
// than the geopotential the records' heights are in.
TEST(tae3TableEdges, AHighStationsHeightMeetsTheLevelsAsGeopotential) {
    constexpr double seaLevel = 3650, latitude = -16.5;
    const double geopotential = edges::geopotentialOf(seaLevel, latitude);
    ASSERT_NEAR(seaLevel - geopotential, 11.0, 1.0);
    flight_t f;
    f.stationPressure = icaoPressure(geopotential);
    f.topPressure = 100;
    const auto table = makeSounding(f);
    table->options()->setDouble("surface.height", seaLevel, false);
    table->options()->setDouble("station.pos.lat", latitude, false);
    for (const uint32_t kind : {formats::tableFM35, formats::tableBufr, formats::tableT16}) {
        SCOPED_TRACE(kind);
        const auto t = build(table, kind);
        ASSERT_FALSE(t->levels.empty());
        const fmtPreparedLevel_t& ground = t->levels.front();
        ASSERT_TRUE(ground.flags & formats::flagGround);
        EXPECT_NEAR(ground.height, geopotential, 0.5);
        EXPECT_EQ(t->stationHeight, seaLevel);
        // Nothing below the ground, the 500 hPa surface where the atmosphere has it.
        for (const auto& l : t->levels)
            EXPECT_GE(l.height, ground.height) << l.pressure;
        ASSERT_NE(isobar(*t, 500), nullptr);
        EXPECT_NEAR(isobar(*t, 500)->height, icaoHeight(500), 1.0);
        EXPECT_EQ(isobar(*t, 700), nullptr);
        // Heights above the ground count from the ground's geopotential.
        if (kind == formats::tableT16) {
            ASSERT_FALSE(t->layerLevels.empty());
            EXPECT_NEAR(t->layerLevels.front().unroundedHeight, geopotential + 100, 1.0);
        }
    }
}

// Launches just before midnight UTC: the end is the full instant, its date
// rolled over the day, the month, the year and the leap day.
TEST(tae3TableEdges, TheEndTimeRollsOverMidnight) {
    struct case_t {
        const char* launchDay; // 00:00 UTC of the launch's day
        double launchDate;
        const char* endText;
    };
    // 23:50 UTC, 5,940 s of flight: 01:29 the next day.
    const case_t cases[] = {{"29.02.2024", 1709164800, "01.03.2024 01:29"},
                            {"31.12.2023", 1703980800, "01.01.2024 01:29"},
                            {"30.04.2024", 1714435200, "01.05.2024 01:29"},
                            {"28.02.2023", 1677542400, "01.03.2023 01:29"}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.launchDay);
        ASSERT_EQ(kvUtils::timeFormat("%d.%m.%Y", c.launchDate), c.launchDay);
        flight_t f;
        f.date = c.launchDate;
        f.launchOfDay = 23 * 3600.0 + 50 * 60.0;
        f.ascentRate = 29700.0 / 5940.0;
        f.topPressure = icaoPressure(29699.0);
        const auto table = makeSounding(f);
        // The sonde's clock gives the time of day.
        for (auto& r : table->telemetry().records())
            r.referenceTime = std::fmod(r.referenceTime, 86400.0);
        const auto t = build(table, formats::tableT3);
        EXPECT_EQ(kvUtils::timeFormat("%d.%m.%Y %H:%M", t->launchTime), std::string(c.launchDay) + " 23:50");
        EXPECT_EQ(kvUtils::timeFormat("%d.%m.%Y %H:%M", t->endTime), c.endText);
        EXPECT_NEAR(t->endTime - t->launchTime, 5940, 1);
        EXPECT_NEAR(t->ascentRate, 300.0, 0.5);
    }
}

} // namespace
