// A scripted format in a report's data step: a script stuck past its time
// limit fails its step with the limit's message, and the report goes on with
// its next step and completes its target.
#include "luaFileFormat/luascriptFileFormatComp.h"
#include "reports/reportsTestSupport.h"

#include "application/notificationElement.h"
#include "meteoSessions/soundingSource.h"
#include "reports/reportContext.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class luaFormatReport : public reportsTest::reportsApp {
protected:
    void TearDown() override {
        stuck_.reset(); // before the application
        reportsApp::TearDown();
    }

    std::shared_ptr<comps::luascriptFileFormatComp> stuck_;
};

// Fault: the pattern ran past the limit (the count hook never runs inside
// it), and once the limit held, the failed step ended the run: the report's
// other data never reached its target.
TEST_F(luaFormatReport, AStepStuckInAPatternFailsAndTheReportGoesOnWithItsNextStep) {
    makeReportsApp();
    stuck_ = std::make_shared<comps::luascriptFileFormatComp>(*app_, formats_);
    ASSERT_TRUE(stuck_->setUidLoadConfig("U2"));
    stuck_->getOptions()->setString(
        "script.export", "string.find(string.rep('a', 60), '.-.-.-.-.-.-.-.-b')\nreturn true", false);
    stuck_->getOptions()->setString("fmt.ext", "txt", false);
    stuck_->formatReRegistration(true);
    app_->run();
    const auto out = dir_ / "out";
    std::filesystem::create_directories(out);
    makeSequence("R", "Folder report",
                 {{"f", "addTgtP", "folder"}, {"s", "addData", "stuck"}, {"d", "addData", "next"}},
                 {{elementKey("R", "f", "Target path"), out.string()},
                  {elementKey("R", "s", "fmtId"), "lua_sfmt_cmp.U2"},
                  {elementKey("R", "s", "fnMask"), "stuck.txt"},
                  {elementKey("R", "d", "fmtId"), "test.abc"},
                  {elementKey("R", "d", "fnMask"), "next.txt"}});

    auto run = reports().execute(reports::executionContext("R", meteoSession::sourceOfSession(session()),
                                                           session()->getTelemetryData(), true, true,
                                                           reports::confirmation_t{}));
    // Bounded well past the limit; before, the step ran for minutes.
    ASSERT_TRUE(kvTest::waitUntil([&] { return reports().activeRuns() == 0; }, 60));
    EXPECT_TRUE(log->contains("Format lua_sfmt_cmp.U2 wrote nothing: "));
    EXPECT_TRUE(log->contains("Too long execution"));
    EXPECT_TRUE(log->contains(": step s (stuck) failed: Failed to create data format"));
    EXPECT_TRUE(log->contains(": target f (folder) completed"));
    EXPECT_EQ(formatsTest::readFile(out / "next.txt"), "ABC");
    EXPECT_FALSE(std::filesystem::exists(out / "stuck.txt"));
    // The run ends failed with the stuck step's error.
    ASSERT_TRUE(run && run->notification());
    EXPECT_EQ(run->notification()->getText().text, "Error executing report: %1");
    EXPECT_EQ(run->notification()->getTextArg(), "stuck: Failed to create data format");
}

} // namespace
