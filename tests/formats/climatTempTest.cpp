// The monthly context and the CLIMAT TEMP table over a month of archived
// soundings: the month's files are chosen by the reference time, a flight
// stored twice and the sounding being saved count once, the means and
// counts equal a golden table, a calm level has no steadiness, a 1000 hPa
// surface below the ground counts for height and pressure, and an
// interactive write does not wait for the data cache while a
// non-interactive one does.
#include "formats/climat/climatBasic.h"
#include "formats/climat/climatTemp.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "monthlyTestSupport.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace monthlyTest;

const std::string climatDataDir = std::string(KV_SOURCE_DIR) + "/tests/formats/data/";

class climatMonth : public monthFolder {};

TEST_F(climatMonth, MeansAndCountsOfTheMonthEqualTheGoldenTable) {
    makeArchiveApp();
    writeMonth();
    runAndWaitListed();
    // The sounding being saved is the month's third, which the archive holds twice.
    auto saved = makeMonthSounding(may[2], may2024);
    auto format = registry().makeFormat("cliTmp");
    ASSERT_EQ(format->prepareSaveMode(), 6);
    formats::fmtIOContext_t ctx(nullptr, saved, 0, format.get(), app_->formatIO(), "default");
    formats::fmtPrepareSaveContext byTime;
    byTime.flyTime = may2024 + 9 * day + 6.5 * 3600;
    byTime.flags = formats::fmtPrepareSaveContext::prepByTime;
    ASSERT_TRUE(format->prepareSave(ctx, byTime));
    std::vector<std::string> listed;
    for (const auto& item : ctx.getPrepareContext().items)
        listed.push_back(std::filesystem::path(item.name).filename().string());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"may0.zoro", "may1.zoro", "may2.zoro", "may2copy.zoro", "may3.zoro",
                                                "may4.zoro"}));
    preset = ctx.getPrepareContext();
    bool ok = false;
    const std::string text = write("cliTmp", saved, true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    if (std::getenv("KV_UPDATE_GOLDEN"))
        formatsTest::writeFile(climatDataDir + "climatTemp.golden", text);
    EXPECT_EQ(text, formatsTest::readFile(climatDataDir + "climatTemp.golden"));
    // Five distinct soundings at the surface and at 850 hPa.
    EXPECT_NE(text.find("\r\n  1013.2     0   5   5   5   5   5   5\r\n"), std::string::npos);
    // The calm 500 hPa surface: no steadiness, and no count for it.
    const size_t row500 = text.find("  500.0");
    ASSERT_NE(row500, std::string::npos);
    const std::string row = text.substr(row500 - 7, text.find("\r\n", row500) - row500 + 7);
    EXPECT_EQ(row.substr(row.size() - 6), "     -") << row;
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_NE(text.find("Station 27612 VP1 Year 2024 Month 05(02-20 May)\r\n"), std::string::npos);

    // A deselected file is not averaged: four soundings remain.
    for (auto& item : preset->items)
        if (item.name.find("may4") != std::string::npos)
            item.include = false;
    const std::string fewer = write("cliTmp", saved, true, ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(fewer.find("\r\n  1013.2     0   4   4   4   4   4   4\r\n"), std::string::npos) << fewer;
}

TEST_F(climatMonth, NumbersUseAPointUnderACommaLocale) {
    makeArchiveApp();
    writeMonth(2);
    runAndWaitListed();
    kvTest::scopedLocale comma("de_DE.UTF-8");
    ASSERT_TRUE(comma.commaActive());
    bool ok = false;
    const std::string text = write("cliTmp", makeMonthSounding(may[0], may2024), true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    EXPECT_NE(text.find("1013.2"), std::string::npos);
    EXPECT_EQ(text.find("1013,3"), std::string::npos);
}

TEST_F(climatMonth, InteractiveWriteDoesNotWaitForTheCache) {
    makeArchiveApp();
    writeMonth(3);
    // Not running yet: the cache's loaders wait for the application, so nothing loads.
    formats::fmtPrepareSaveContext listed;
    listed.flyTime = may2024 + 1 * day + 6.5 * 3600;
    listed.flags = formats::fmtPrepareSaveContext::prepByTime | formats::fmtPrepareSaveContext::prepDaysAdded;
    for (const char* name : {"may0.zoro", "may1.zoro", "may2.zoro"})
        listed.items.push_back({true, (archiveDir / name).string()});
    preset = listed;
    auto saved = makeMonthSounding(may[0], may2024);
    bool ok = true;
    EXPECT_EQ(write("cliTmp", saved, false, ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(context->getError().text.rfind("Not all data loaded yet:", 0), 0u) << context->getError().text;
    EXPECT_EQ(context->getResultCode(), 300);

    runAndWaitListed();
    const std::string text = write("cliTmp", saved, true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    EXPECT_NE(text.find("\r\n  1013.2     0   3   3   3   3   3   3\r\n"), std::string::npos) << text;
    // Once the cache holds them, an interactive write succeeds as well.
    EXPECT_EQ(write("cliTmp", saved, false, ok), text);
    EXPECT_TRUE(ok);
}

TEST_F(climatMonth, FailuresOfTheMonth) {
    makeArchiveApp();
    writeMonth(1);
    runAndWaitListed();
    bool ok = true;
    // No telemetry and no prepared context.
    write("cliTmp", nullptr, true, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(context->getError().text, "File save context not prepared");

    // The sounding being saved without surface data (no attributes): the archived one is the reference.
    formats::fmtPrepareSaveContext listed;
    listed.flyTime = may2024 + 1 * day + 6.5 * 3600;
    listed.flags = formats::fmtPrepareSaveContext::prepByTime | formats::fmtPrepareSaveContext::prepDaysAdded;
    listed.items.push_back({true, (archiveDir / "may0.zoro").string()});
    preset = listed;
    const std::string archivedOnly = write("cliTmp", nullptr, true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    EXPECT_NE(archivedOnly.find("\r\n  1013.2     0   1   1   1   1   1   1\r\n"), std::string::npos);
    EXPECT_EQ(write("cliTmp", std::make_shared<telemetryDataClass>(true, true), true, ok), archivedOnly);
    EXPECT_TRUE(ok);

    // A month without archived soundings whose own sounding has no surface data.
    listed.items.clear();
    listed.flyTime = may2024 + 40 * day;
    preset = listed;
    write("cliTmp", std::make_shared<telemetryDataClass>(true, true), true, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(context->getError().text, "No data for making telegram");
    EXPECT_EQ(context->getResultCode(), 300);
}

// A prepared table of a station at 150 m with its 1000 hPa surface: computed
// below the ground (no temperature, no wind), or crossed by the sounding.
struct preparedFlight_t {
    double surfacePressure;
    double height1000; // m
    bool belowGround;
    double temperature;
    double deficit;
};

formats::climatBasic::tablePtr preparedTable(const preparedFlight_t& f) {
    formats::fmtPreparedDataRequest_t request;
    auto table = std::make_shared<formats::tae3::tae3Table>(nullptr, nullptr, nullptr, request);
    table->surfaceDataValid = true;
    table->stationHeight = 150;
    table->surfacePressure = f.surfacePressure;
    table->surfaceTemperature = f.temperature;
    table->surfaceDewPoint = f.temperature - f.deficit;
    formats::fmtPreparedLevel_t level;
    level.height = f.height1000;
    level.pressure = 1000;
    if (f.belowGround) {
        level.flags = formats::flagOnly1000hpa;
    } else {
        level.flags = formats::flagIsobar;
        level.temperature = formats::fmtPreparedLevel_t::value_t(f.temperature);
        level.dewPointDeficit = formats::fmtPreparedLevel_t::value_t(f.deficit);
        level.windSpeed = formats::fmtPreparedLevel_t::value_t(5.0);
        level.windDirection = formats::fmtPreparedLevel_t::value_t(270.0); // from the west
    }
    table->levels.push_back(level);
    return table;
}

TEST(climatPreparedMonth, The1000hPaSurfaceBelowTheGroundCountsForHeightAndPressure) {
    const preparedFlight_t below{995, 111, true, 9, 1};
    const preparedFlight_t above{1003, 175, false, 10, 2};
    const preparedFlight_t wellAbove{1030, 399, false, 12, 4};
    struct monthCase_t {
        const char* name;
        std::vector<preparedFlight_t> flights;
        const char* meanRow;  // the 1000 hPa line of the means
        const char* countRow; // its line of the numbers of observations
    };
    // By hand: height (111 + 175 + 399) / 3 = 228.3 from three soundings;
    // temperature (10 + 12) / 2 = 11.0, dew point (8 + 8) / 2 = 8.0 and
    // deficit 3.0 from the two above the ground; a west wind of 5 m/s in both
    // gives the components 5.00 and 0.00, 270 degrees, 5.0 m/s and 100 %.
    const monthCase_t cases[] = {
        {"one of three below the ground",
         {below, above, wellAbove},
         "   228 1000.0   11.0    8.0    3.0   5.00   0.00   270    5.0    5.0 100.0",
         "  1000.0   228   3   3   2   2   2   2"},
        {"only below the ground",
         {below},
         "   111 1000.0      -      -      -      -      -     -      -      -     -",
         "  1000.0   111   1   1   0   0   0   0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        formats::climatBasic month;
        for (const auto& f : c.flights)
            month.tables.push_back(preparedTable(f));
        month.refTable = month.tables.front();
        month.averageTables();
        std::ostringstream out;
        formats::climatTemp::writeMonth(out, month, [](const dt::trString& text) { return text.text; });
        const std::string text = out.str();
        EXPECT_NE(text.find(std::string("\r\n") + c.meanRow + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\r\n") + c.countRow + "\r\n"), std::string::npos) << text;
    }
}

TEST(climatLevels, DerivedValues) {
    formats::climatLevel_t level;
    level.avgWindU.add(-5.0); // wind from the east
    level.avgWindU.add(-5.0);
    level.avgWindV.add(0.0);
    level.avgWindV.add(0.0);
    level.avgWindSpeed.add(5.0);
    level.avgWindSpeed.add(10.0);
    level.avgTemp.add(-10.0);
    level.avgDewPoint.add(-14.0);
    level.computeDerived();
    EXPECT_NEAR(level.vectorWindSpeed.value(), 5.0, 1e-9);
    EXPECT_NEAR(level.vectorWindDir.value(), 90.0, 1e-9);
    EXPECT_NEAR(level.windSteadiness.value(), 100.0 * 5.0 / 7.5, 1e-9);
    EXPECT_EQ(level.windSteadiness.count, 2);
    EXPECT_NEAR(level.dewPointDeficit.value(), 4.0, 1e-9);

    formats::climatLevel_t calm;
    calm.avgWindU.add(0.0);
    calm.avgWindV.add(0.0);
    calm.avgWindSpeed.add(0.0);
    calm.computeDerived();
    EXPECT_EQ(calm.windSteadiness.count, 0);
    EXPECT_EQ(calm.windSteadiness.value(), 0.0);
    EXPECT_EQ(calm.vectorWindSpeed.count, 1);
    EXPECT_EQ(calm.dewPointDeficit.count, 0);
}

} // namespace
