// The meteo messages of a flight through the standard atmosphere: meteo-44,
// meteo-actual, meteo-sound and meteo-average, and the meteo-average
// message's continuation with earlier flights from the archive.
#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "formats/meteo/meteoAverage.h"
#include "formats/meteo/meteoCalculator.h"
#include "messageTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/memoryArchive.h"
#include "support/waitUntil.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace messageTest;
using formats::meteo::meteoCalculator;

std::shared_ptr<telemetryDataClass> flight(double topPressure, double date = flightDate) {
    flight_t f;
    f.topPressure = topPressure;
    f.date = date;
    return makeFixture(f);
}

// The groups of a message (the text between the "- " separators, without the trailing blank).
std::vector<std::string> groupsOf(const std::string& text) {
    std::vector<std::string> groups;
    size_t from = 0;
    for (size_t at = text.find("- "); at != std::string::npos; at = text.find("- ", from)) {
        groups.push_back(text.substr(from, at - from - 1));
        from = at + 2;
    }
    groups.push_back(text.substr(from, text.size() - from - 1));
    return groups;
}

class meteoMessages : public writerFixture {};

TEST_F(meteoMessages, GoldenMeteo44) {
    EXPECT_EQ(write("met-44", flight(8)), "Meteo 4400 - 10063 - 0000 - 101316 - 2453 - 25012 ");
}

TEST_F(meteoMessages, GoldenMeteoActual) {
    setConfig("met-ac", "statnum", int64_t{5});
    const auto table = flight(8);
    table->options()->setString("meteodd.hdrtext", "METEODD ", false);
    // The ground deviations, then each height with its density deviation up to 10 km.
    EXPECT_EQ(
        write("met-ac", table),
        "METEODD 05 - 06181699 - 07413345 - 10063 - 0000 - 01001 - 0401 - 014003 - 2501 - 014205 - "
        "7501 - 014205 - 1501 - 004205 - 3001 - 004205 - 5001 - 004205 - 7001 - 004205 - 9001 - 004205 - "
        "1101 - 004205 - 1401 - 004205 - 1801 - 514205 - 2201 - 514205 - 2701 - 514205 - 3502 - 514205 - "
        "4502 - 514205 - 5502 - 524205 - 7002 - 524208 - 9002 - 524226 - 11 - 564245 - 13 - 554226 - "
        "16 - 554206 - 20 - 554205 - 24 - 514230 - 28 - 034205 - 3333 ");
    // Without the session's word the writer's own, which runs into the station number.
    table->options()->remove("meteodd.hdrtext");
    EXPECT_EQ(write("met-ac", table).substr(0, 12), "METEODD05 - ");
}

TEST_F(meteoMessages, GoldenMeteoSound) {
    EXPECT_EQ(
        write("met-sn", flight(8)),
        "Meteo-sound00 - 10063 - 0000 - 164003 - 05 - 164003 - 15 - 154205 - 30 - 144205 - 50 - 134205 - "
        "70 - 124205 - 90 - 104205 - 110 - 094205 ");
}

TEST_F(meteoMessages, GoldenMeteoAverage) {
    EXPECT_EQ(
        write("met-11", flight(8)),
        "Meteo 1100 - 10063 - 0000 - 01001 - 0201 - 004205 - 0401 - 004205 - 0801 - 004205 - 1201 - 004205 - "
        "1601 - 004205 - 2001 - 004205 - 2401 - 004205 - 3001 - 004205 - 4001 - 514205 - 5001 - 514205 - "
        "6002 - 514205 - 8002 - 514206 - 1002 - 514210 - 12 - 524216 - 14 - 524217 - 18 - 534215 - "
        "22 - 534213 - 26 - 534212 - 30 - 524211 - 3333 ");
}

TEST_F(meteoMessages, HeadTailAndDescriptions) {
    setConfig("met-44", "hdr-b", std::string("ZCZC %fmt.ext%\r\n"));
    setConfig("met-44", "hdr-e", std::string("\r\nNNNN"));
    EXPECT_EQ(write("met-44", flight(8)),
              "ZCZC m44\r\nMeteo 4400 - 10063 - 0000 - 101316 - 2453 - 25012 \r\nNNNN");

    auto format = registry().makeFormat("met-44");
    formats::fmtIOContext_t ctx(nullptr, flight(8), 0, format.get(), app_->formatIO(), "default");
    ctx.setWithDescriptions(true);
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, ctx, nullptr));
    const std::string described = out.str();
    EXPECT_NE(described.find("\x02Meteo 44\x03\x12TAG string\x04"), std::string::npos);
    EXPECT_NE(described.find("\x02"
                             "24\x03\x11"),
              std::string::npos);
    EXPECT_NE(described.find("Standart point"), std::string::npos);
}

TEST_F(meteoMessages, TimeGroupInTheTablesZone) {
    // The launch at 06:30 UTC in the tables' zone (UTC+3): 09:30.
    app_->getOptions()->setLLong("app.tables-time-zone", 30);
    EXPECT_EQ(groupsOf(write("met-44", flight(8)))[1], "10093");
    // The completion time is not shifted: 1 h 48 min after the launch, 08:18.
    setConfig("met-44", "time.src", int64_t{1});
    EXPECT_EQ(groupsOf(write("met-44", flight(8)))[1], "10081");
}

TEST_F(meteoMessages, TimeGroupsOfTheLaunchAndTheEndInstant) {
    // Launches late in the day whose flights end on the next day, month or
    // year; the sonde's clock gives the time of day, so it starts again at 0.
    struct Case {
        const char* name;
        int year, month, day, hour, minute; // launch, UTC
        int flightSeconds;
        const char* release;     // time.src 0
        const char* releaseUtc3; // time.src 0, tables in UTC+3
        const char* completion;  // time.src 1
    } cases[] = {
        // 23:50 + 1:39 = 01:29 on the 11th; +3 h: 02:50 on the 11th.
        {"across midnight", 2024, 5, 10, 23, 50, 5940, "10235", "11025", "11012"},
        // 23:40 + 1:35 = 01:15 on 1 May; +3 h: 02:40 on 1 May.
        {"month end", 2024, 4, 30, 23, 40, 5700, "30234", "01024", "01011"},
        // 22:55 + 1:30 = 00:25 on 1 January 2024; +3 h: 01:55 on 1 January.
        {"year end", 2023, 12, 31, 22, 55, 5400, "31225", "01015", "01002"},
        // 23:30 + 1:40 = 01:10 on 29 February; +3 h: 02:30 on the 29th.
        {"into the leap day", 2024, 2, 28, 23, 30, 6000, "28233", "29023", "29011"},
        // 23:45 + 1:36 = 01:21 on 1 March; +3 h: 02:45 on 1 March.
        {"out of the leap day", 2024, 2, 29, 23, 45, 5760, "29234", "01024", "01012"},
        // A flight of 1 h 3x min that stays in its day: 10:05 + 1:35 = 11:40.
        {"same day", 2024, 6, 15, 10, 5, 5700, "15100", "15130", "15114"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flight_t f;
        f.date = kvUtils::dateToTime(c.year, c.month, c.day);
        f.launchOfDay = c.hour * 3600.0 + c.minute * 60.0;
        const auto table = makeFixture(f);
        {
            auto lock = table->lockWrite();
            for (auto& r : table->telemetry().records())
                r.referenceTime = std::fmod(r.referenceTime, 86400.0);
            table->setEndIndex(c.flightSeconds, &lock);
        }
        for (const auto& [source, zone, expected] :
             {std::tuple{int64_t{0}, int64_t{0}, c.release},
              std::tuple{int64_t{0}, int64_t{30}, c.releaseUtc3},
              std::tuple{int64_t{1}, int64_t{0}, c.completion},
              std::tuple{int64_t{1}, int64_t{30}, c.completion},
              // Any other choice names no instant: 1 January 1970, 00:00.
              std::tuple{int64_t{2}, int64_t{0}, "01000"}}) {
            SCOPED_TRACE("time.src " + std::to_string(source) + ", zone " + std::to_string(zone));
            app_->getOptions()->setLLong("app.tables-time-zone", zone);
            // The message and the place of its time group.
            for (const auto& [id, at] : {std::pair{"met-44", size_t{1}}, std::pair{"met-11", size_t{1}},
                                         std::pair{"met-sn", size_t{1}}, std::pair{"met-ac", size_t{3}}}) {
                setConfig(id, "time.src", source);
                const auto groups = groupsOf(write(id, table));
                ASSERT_GT(groups.size(), at) << id;
                EXPECT_EQ(groups[at], expected) << id;
            }
        }
    }
}

TEST_F(meteoMessages, CalmWindAndCacheKeys) {
    // A calm mean wind writes the two backslashes and a speed of 00.
    const auto table = flight(8);
    for (auto& r : table->telemetry().records())
        r.windFilt.speed = 0.3;
    table->options()->setDouble("surface.wind.speed", 0.3, false);
    const std::vector<std::string> groups = groupsOf(write("met-44", table));
    ASSERT_GE(groups.size(), 6u);
    EXPECT_EQ(groups[5], "\\\\00");

    using formats::meteoAverage;
    EXPECT_EQ(meteoAverage::cacheParameter("s1", "default", 0) >> 48, meteoAverage::cacheTagBase);
    EXPECT_EQ(meteoAverage::cacheParameter("s1", "default", 0),
              meteoAverage::cacheParameter("s1", "default", 0));
    EXPECT_NE(meteoAverage::cacheParameter("s1", "default", 0),
              meteoAverage::cacheParameter("s2", "default", 0));
    EXPECT_NE(meteoAverage::cacheParameter("s1", "default", 0), meteoAverage::cacheParameter("s1", "c2", 0));
    EXPECT_NE(meteoAverage::cacheParameter("s1", "default", 0),
              meteoAverage::cacheParameter("s1", "default", 3));
}

class telegramSessionOptions : public formatsTest::appFolder {};

TEST_F(telegramSessionOptions, ANewSessionGetsTheTelegramOptions) {
    parts_t parts;
    parts.sessions = true;
    auto& app = makeApp(parts);
    const auto session = app.getSession(0);
    ASSERT_TRUE(session);
    const auto options = session->getOptions();
    const std::map<std::string, std::string> texts = {
        {"meteo44.hdrtext", "Метео 44"},      {"meteodd.hdrtext", "METEODD "},
        {"meteoSound.hdrtext", "Метео-звук"}, {"meteo11.hdrtext", "Метео 11"},
        {"storm.hdrtext", "STORM"},           {"layer.hdrtext", "LAYER"},
        {"glayer.hdrtext", "GROUND LAYER"}};
    for (const auto& [key, value] : texts)
        EXPECT_EQ(options->getStringOr(key, "absent"), value) << key;
    EXPECT_EQ(options->getLLongOr("meteo.statnum", -7), 99);
    EXPECT_EQ(options->getDouble("storm.speed", -7.0), 40.0);
    EXPECT_EQ(options->getDouble("storm.height", -7.0), 16000.0);
    // A new configuration of a meteo message carries the common options.
    auto format = registry().makeFormat("met-11");
    formats::fmtIOContext_t ctx(nullptr, nullptr, 0, format.get(), app.formatIO(), "fresh");
    ASSERT_TRUE(format->makeConfigDescriptors(ctx.getConfigOptions()));
    EXPECT_EQ(ctx.getConfigOptions()->getLLongOr("statnum", 0), -1);
    EXPECT_TRUE(ctx.getConfigOptions()->getBoolOr("extrapolate", false));
    EXPECT_EQ(ctx.getConfigOptions()->getLLongOr("extrapolate-agemax", 0), 1);
    // The session's word opens its message, and its station number follows.
    options->setLLong("meteo.statnum", 7);
    auto table = flight(8);
    table->setOptions(nullptr, meteoSession::noLockHeld);
    auto meteo44 = registry().makeFormat("met-44");
    formats::fmtIOContext_t write44(meteoSession::sourceOfSession(session), table, 0, meteo44.get(), app.formatIO(),
                                    "default");
    std::stringstream out;
    ASSERT_TRUE(meteo44->saveToStream(out, write44, nullptr)) << write44.getError().text;
    EXPECT_EQ(out.str().substr(0, std::string("Метео 4407 - ").size()), "Метео 4407 - ");
}

// ---- the meteo-average message with earlier flights

// The current flight at 2024-05-10 06:30 UTC, up to 300 hPa (9 km).
constexpr double launch = flightDate + 6 * 3600.0 + 30 * 60.0;
constexpr size_t measuredGroups = 4 + 2 * 12 + 1; // up to 8 km
constexpr size_t fullGroups = 4 + 2 * 19 + 1;     // up to 30 km

// An earlier flight to 8 hPa launched that many hours before the current
// one, its winds scaled so that every flight continues the profile its own way.
std::shared_ptr<telemetryDataClass> earlierFlight(double hoursBefore, double windScale) {
    const double begin = launch - hoursBefore * 3600.0;
    flight_t f;
    f.topPressure = 8;
    f.date = std::floor(begin / 86400.0) * 86400.0;
    f.launchOfDay = begin - f.date;
    auto table = makeFixture(f);
    for (auto& r : table->telemetry().records()) {
        r.windFilt.speed *= windScale;
        r.wind.speed *= windScale;
    }
    return table;
}

class meteoAverageArchive : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        start();
    }
    void TearDown() override {
        archive_->hold(false);
        appFolder::TearDown();
    }

    // The earlier flights: the newest (A), the second newest (B), the oldest (C)
    // and three that the time window leaves out.
    void start() {
        archive_ = std::make_shared<kvTest::memoryArchive>();
        archive_->add("A.zoro", launch - 6 * 3600, earlierFlight(6, 3));
        archive_->add("B.zoro", launch - 12 * 3600, earlierFlight(12, 2));
        archive_->add("C.zoro", launch - 18 * 3600, earlierFlight(18, 1));
        archive_->add("same.zoro", launch, earlierFlight(0, 5));
        archive_->add("old.zoro", launch - 49 * 3600, earlierFlight(49, 5));
        archive_->add("unloaded.zoro", 0, earlierFlight(20, 5));
        parts_t parts;
        const auto archive = archive_;
        parts.archive = [archive](kvApp::kvApplication&, const std::string&) { return archive; };
        makeApp(parts);
        app_->run();
        setConfig("default", "extrapolate", true);
    }

    void setConfig(const std::string& configId, const std::string& key, bool value) {
        app_->getOptions()->setBool("fmtc.met-11." + configId + "." + key, value, false);
    }

    std::string write(const std::shared_ptr<telemetryDataClass>& table, bool nonInteractive = true,
                      const std::string& configId = "default", int32_t* code = nullptr) {
        auto format = registry().makeFormat("met-11");
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), configId);
        ctx.setNonInteractive(nonInteractive);
        std::stringstream out;
        EXPECT_TRUE(format->saveToStream(out, ctx, nullptr)) << ctx.getError().text;
        if (code)
            *code = ctx.getResultCode();
        return out.str();
    }

    // The mean temperature, direction and speed group at 30 km when the flight
    // at that index of the archive continues the current one.
    std::string continuedBy(const std::shared_ptr<telemetryDataClass>& current, const std::string& file) {
        auto format = registry().makeFormat("met-11");
        formats::fmtIOContext_t ctx(nullptr, current, 0, format.get(), app_->formatIO(), "default");
        const meteoCalculator c(ctx, formats::meteo::averageHeights, 19, formats::meteo::calcAverage);
        formats::fmtIOContext_t sourceCtx(nullptr, archive_->files[file], 0, format.get(), app_->formatIO(),
                                          "default");
        const meteoCalculator s(sourceCtx, formats::meteo::averageHeights, 19, formats::meteo::calcAverage);
        formats::meteo::meteoLayerRecord_t below;
        formats::meteo::meteoLayerRecord_t top;
        EXPECT_TRUE(s.findRecord(c.records.back().height, &below));
        EXPECT_TRUE(s.findRecord(30000, &top));
        const auto r = meteoCalculator::combineRecords(c.records.back(), below, top);
        return meteoCalculator::formatCode(r.meanVirtTempDelta, 0, 2) +
               meteoCalculator::formatCode(r.meanWindDir, 0, 2) +
               meteoCalculator::formatCode(r.meanWindSpeed, 0, 2);
    }

    std::shared_ptr<kvTest::memoryArchive> archive_;
};

TEST_F(meteoAverageArchive, ContinuesWithTheSecondNewestEarlierFlight) {
    const auto current = flight(300);
    const std::vector<std::string> groups = groupsOf(write(current));
    ASSERT_EQ(groups.size(), fullGroups) << write(current);
    EXPECT_EQ(groups[4 + 2 * 18], "30");
    const std::string expected = continuedBy(current, "B.zoro");
    EXPECT_EQ(groups[4 + 2 * 18 + 1], expected);
    EXPECT_NE(continuedBy(current, "A.zoro"), expected);
    EXPECT_NE(continuedBy(current, "C.zoro"), expected);
    // The top of the sounding is the one measured.
    EXPECT_EQ(groups.back(), "0909");
    EXPECT_EQ(archive_->loads.load(), 3);
}

TEST_F(meteoAverageArchive, WithoutUsableEarlierFlights) {
    // Extrapolation off: the archive is not asked, the message ends with the measured records.
    setConfig("default", "extrapolate", false);
    EXPECT_EQ(groupsOf(write(flight(300))).size(), measuredGroups);
    EXPECT_EQ(archive_->loads.load(), 0);
    // From 14 km on the highest record fills the heights up to 30 km.
    const std::vector<std::string> filled = groupsOf(write(flight(100)));
    ASSERT_EQ(filled.size(), fullGroups);
    EXPECT_EQ(filled[4 + 2 * 14], "14");
    for (size_t record = 15; record < 19; ++record)
        EXPECT_EQ(filled[4 + 2 * record + 1], filled[4 + 2 * 14 + 1]) << record;
    // A single earlier flight never continues the profile.
    setConfig("default", "extrapolate", true);
    archive_->flights = {archive_->flights[0]};
    EXPECT_EQ(groupsOf(write(flight(300))).size(), measuredGroups);
}

TEST_F(meteoAverageArchive, InteractiveWriteWhileFlightsLoadAsksAgain) {
    archive_->hold(true);
    const auto current = flight(300);
    int32_t code = 0;
    EXPECT_EQ(groupsOf(write(current, false, "default", &code)).size(), measuredGroups);
    EXPECT_EQ(code, formats::meteoAverage::retryDelayMs);
    archive_->hold(false);
    std::string text;
    ASSERT_TRUE(kvTest::waitUntil([&] {
        text = write(current, false, "default", &code);
        return code == 0;
    }));
    EXPECT_EQ(groupsOf(text).size(), fullGroups);
}

TEST_F(meteoAverageArchive, EachConfigurationContinuesWithItsOwnReferenceLevel) {
    const auto current = flight(300);
    for (const auto& [name, table] : archive_->files)
        table->options()->setDouble("station.launchpad.height", 3000, false);
    current->options()->setDouble("station.launchpad.height", 3000, false);
    const auto configure = [&] {
        setConfig("c2", "extrapolate", true);
        app_->getOptions()->setLLong("fmtc.met-11.c2.ref.height", 3);
    };
    configure();
    const std::string alone = write(current, true, "c2");
    ASSERT_EQ(groupsOf(alone).size(), 4 + 2 * 19 + 1u) << alone;

    // A new cache: the station-height configuration asks for the same files first.
    appFolder::TearDown();
    archive_->hold(false);
    const auto files = archive_->files;
    start();
    for (const auto& [name, table] : archive_->files)
        table->options()->setDouble("station.launchpad.height", 3000, false);
    configure();
    const std::string byStation = write(current);
    EXPECT_EQ(write(current, true, "c2"), alone);
    EXPECT_NE(byStation, alone);
}

} // namespace
