// The GUI start-up: numbers in machine text stay in the C locale under a
// user locale with a decimal comma, the scale factor option, and the GUI's
// log groups.
#include "gui/guiUtils/guiStartup.h"

#include "appCore/kvApplication.h"
#include "logControl/logGroup.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "dataContainers/telemetryColumns.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// CTest runs this once more with LC_ALL=de_DE.UTF-8 (guiStartupCommaLocale):
// the toolkit takes that locale, the start-up must put numbers back to C.
TEST(GuiStartup, LeavesNumbersInTheCLocale) {
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // The C library's decimal point, which every locale-following formatter uses.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_EQ(meteoSession::floatColumnText(21.25), "21.25");
    // Only the numbers: the rest follows the user's locale.
    const char* requested = std::getenv("LC_ALL");
    if (requested && *requested && std::setlocale(LC_CTYPE, nullptr)) {
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), requested);
    }
}

TEST(GuiStartup, ScaleFactorText) {
    struct scaleCase {
        std::string text;
        double factor;
        bool valid;
    };
    const scaleCase cases[] = {
        {"1.0", 1.0, true},   {"1.25", 1.25, true}, {"2", 2.0, true},   {"1,5", 1.0, false},
        {"abc", 1.0, false},  {"", 1.0, false},     {"0", 1.0, false},  {"-1.5", 1.0, false},
        {"1.5x", 1.0, false}, {"nan", 1.0, false},  {"inf", 1.0, false},
    };
    for (const auto& c : cases) {
        bool valid = !c.valid;
        EXPECT_DOUBLE_EQ(guiStartup::parseScaleFactor(c.text, &valid), c.factor) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

TEST(GuiStartup, ScaleFactorOptionReachesTheToolkitAndTheDesign) {
    auto ram = std::make_shared<ramLogger>();
    const bool ownLogger = !kvLog::processLoggerExists();
    if (ownLogger)
        kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
    kvLog::addSink(ram);
    ram->setEnabled(true);
    auto options = kvTest::guiApplication().getOptions();

    struct optionCase {
        std::string text;
        double factor;
        std::string exported;
        size_t warnings;
    };
    for (const auto& c : {optionCase{"abc", 1.0, "1.0", 1}, optionCase{"1.25", 1.25, "1.25", 0}}) {
        uint64_t seen = ram->totalWritten();
        options->setString(guiStartup::scaleOption, c.text, false);
        guiStartup::prepareToolkit(kvTest::guiApplication());
        EXPECT_DOUBLE_EQ(DesignConfig::instance().scaleFactor, c.factor) << c.text;
        EXPECT_STREQ(std::getenv("QT_SCALE_FACTOR"), c.exported.c_str()) << c.text;
        std::vector<kvLog::logRecord_t> records;
        ram->getNewRecords(records, seen);
        size_t warnings = 0;
        for (const auto& record : records)
            if (record.severity == kvLog::warning && record.message.find("app.gui.scalef2") != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, c.warnings) << c.text;
    }

    options->setString(guiStartup::scaleOption, "1.0", false);
    guiStartup::prepareToolkit(kvTest::guiApplication());
    kvLog::removeSink(ram);
    if (ownLogger)
        kvLog::shutdownProcessLogger();
}

TEST(GuiStartup, TheNineGuiLogGroupsAreRegistered) {
    struct groupCase {
        const char* code;
        const char* title;
        int32_t level;
    };
    const groupCase groups[] = {
        {"guiMW", "Main window", 6},         {"msgbox", "Message box", 6},
        {"seCaller", "Sync event caller", 6}, {"ttip", "Tool-tip", 3},
        {"notWdg", "Notify area", 6},        {"simpd", "Drawning widget", 6},
        {"luahd", "Lua help dialog", 6},     {"odsdia", "Configuration edit dialog", 6},
        {"mtmap", "Mercator tiled map", 4},
    };
    ASSERT_EQ(guiLog::all().size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        const groupCase& c = groups[i];
        const logGroup_t* group = logGroups().find(c.code);
        ASSERT_NE(group, nullptr) << c.code;
        EXPECT_EQ(group, guiLog::all()[i]) << c.code;
        EXPECT_EQ(group->title(), c.title);
        EXPECT_EQ(group->defaultLevel(), c.level) << c.code;
        EXPECT_EQ(group->level(), c.level) << c.code;
    }
    // "ttip" lets warnings through but not information; "mtmap" information
    // but not debug statements.
    const logGroup_t* toolTip = logGroups().find("ttip");
    const logGroup_t* tileMap = logGroups().find("mtmap");
    EXPECT_GE(toolTip->level(), kvLog::warning);
    EXPECT_LT(toolTip->level(), kvLog::info);
    EXPECT_GE(tileMap->level(), kvLog::info);
    EXPECT_LT(tileMap->level(), kvLog::debug);
}
