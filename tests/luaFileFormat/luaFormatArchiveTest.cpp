// A scripted format in a session's archive formats list: the archiver writes
// the finished flight through the script, with '.' whatever the process locale.
#include "archive/archiveTestSupport.h"
#include "luaFileFormat/luascriptFileFormatComp.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

constexpr const char* csvExport = R"(
local d = telemetry.data
local s = result.stream
s:configureFormat(true, iostream.strFmtRN)
local function num(value, format)
  if value ~= value then return '-' end
  return string.format(format, value)
end
for i = 0, d.size - 1 do
  local r = d[i]
  s:writeStr(num(r.flyTime, '%.3f') .. ';' .. num(r.pressurem, '%.2f'))
end
return true
)";

std::string fixed(bool valid, double value, int decimals) {
    if (!valid)
        return "-";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

class luaFormatArchive : public archiveTest::archiveFolder, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        archiveFolder::SetUp();
        makeArchiveApp(true);
        session_ = app_->getSession(0);
        ASSERT_TRUE(session_);
        component_ = std::make_shared<comps::luascriptFileFormatComp>(*app_, formats_);
        ASSERT_TRUE(component_->setUidLoadConfig("U1"));
        component_->getOptions()->setString("script.export", csvExport, false);
        component_->getOptions()->setString("fmt.ext", "csv", false);
        component_->formatReRegistration(true);
        auto options = session_->getOptions();
        options->setLLong("arch.rows", 1);
        options->setString("arch.cv.0.fmtid", "lua_sfmt_cmp.U1", false);
        options->setString("arch.cv.0.fmtcfg", "default", false);
        options->setString("arch.cv.0.mask", "flight.%fmt.ext%", false);
    }
    void TearDown() override {
        locale_.reset();
        component_.reset();
        session_.reset();
        archiveFolder::TearDown();
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<comps::luascriptFileFormatComp> component_;
    std::optional<kvTest::scopedLocale> locale_;
};

TEST_P(luaFormatArchive, AFinishedFlightIsWrittenWithDecimalPoints) {
    app_->run();
    locale_.emplace(GetParam());
    ASSERT_TRUE(locale_->commaActive()) << GetParam() << " is not available; scripts/setup.sh generates it";

    kvTest::forceState(*session_, "flyup");
    const auto table = session_->getTelemetryData();
    const auto source = formatsTest::makeTable(12);
    for (size_t i = 0; i < source->recordCount(); ++i)
        table->appendRecord(source->telemetry().records()[i], meteoSession::noLockHeld);
    kvTest::forceState(*session_, "done");
    ASSERT_TRUE(kvTest::waitUntil([&] { return log->contains("End archiving, result: OK: 1/1"); }));

    std::string expected;
    for (const auto& record : source->telemetry().records())
        expected += fixed(record.flyTimeValid, record.flyTime, 3) + ";" +
                    fixed(record.pressureMeasuredValid, record.pressureMeasured, 2) + "\r\n";
    ASSERT_NE(expected.find('.'), std::string::npos);
    std::ifstream file(archiveDir / "flight.csv", std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), expected);
}

// An export script stuck inside a pattern function (the count hook never
// runs there) fails its row with the limit's message; the next row is
// archived and the archiving ends.
TEST_P(luaFormatArchive, AScriptStuckInAPatternFailsItsRowAndTheNextIsArchived) {
    auto stuck = std::make_shared<comps::luascriptFileFormatComp>(*app_, formats_);
    ASSERT_TRUE(stuck->setUidLoadConfig("U2"));
    stuck->getOptions()->setString(
        "script.export", "string.find(string.rep('a', 60), '.-.-.-.-.-.-.-.-b')\nreturn true", false);
    stuck->getOptions()->setString("fmt.ext", "txt", false);
    stuck->formatReRegistration(true);
    auto options = session_->getOptions();
    options->setLLong("arch.rows", 2);
    options->setString("arch.cv.0.fmtid", "lua_sfmt_cmp.U2", false);
    options->setString("arch.cv.0.fmtcfg", "default", false);
    options->setString("arch.cv.0.mask", "stuck.%fmt.ext%", false);
    options->setString("arch.cv.1.fmtid", "lua_sfmt_cmp.U1", false);
    options->setString("arch.cv.1.fmtcfg", "default", false);
    options->setString("arch.cv.1.mask", "flight.%fmt.ext%", false);
    app_->run();
    locale_.emplace(GetParam());

    kvTest::forceState(*session_, "flyup");
    const auto table = session_->getTelemetryData();
    const auto source = formatsTest::makeTable(12);
    for (size_t i = 0; i < source->recordCount(); ++i)
        table->appendRecord(source->telemetry().records()[i], meteoSession::noLockHeld);
    kvTest::forceState(*session_, "done");
    // Bounded well past the limit; before, the row ran for minutes.
    ASSERT_TRUE(kvTest::waitUntil([&] { return log->contains("End archiving, result: "); }, 60));
    EXPECT_TRUE(log->contains("Too long execution"));
    EXPECT_TRUE(log->contains("End archiving, result: Fail: 1/2"));
    EXPECT_TRUE(std::filesystem::exists(archiveDir / "flight.csv"));
    locale_.reset();
    stuck.reset();
}

KV_INSTANTIATE_COMMA_LOCALES(luaFormatArchive);

} // namespace
