// The monthly context and the CLIMAT TEMP table over a month of archived
// soundings: the month's files are chosen by the reference time, a flight
// stored twice and the sounding being saved count once, the means and
// counts equal a golden table, a calm level has no steadiness, and an
// interactive write does not wait for the data cache while a
// non-interactive one does.
#include "formats/climat/climatBasic.h"
#include "formats/climat/climatTemp.h"
#include "formats/tae3Table.h"
#include "monthlyTestSupport.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
