// The documented headless demo as scripts/run.sh --demo-headless runs it: the
// geoid grid and the 30 km model flight made by the demo script's own
// functions, replayed by kvreplay into the demo station (here as fast as it
// decodes, not at the demo's 30 times the flight's pace).
// Its TEMP's part AA must carry every standard surface from the first above
// the surface to 100 hPa, and the station's pad its entered pressure.
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsTestSupport.h"
#include "programStart/demoConfiguration.h"
#include "support/commandOutput.h"
#include "support/e2eFlight.h"
#include "support/upperAirChecks.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class demoEndToEnd : public formatsTest::appFolder {};

TEST_F(demoEndToEnd, TheHeadlessDemosTempHasEveryStandardSurfaceOfPartAA) {
    const std::filesystem::path bin = KV_TEST_BIN_DIR;
    const std::filesystem::path build = bin.parent_path();
    const std::filesystem::path demo = dir_ / "demo";
    const std::filesystem::path grid = dir_ / "zmSysData" / "egm2.5.dat";
    const std::string script = std::string(KV_SOURCE_DIR) + "/scripts/demoFlight.sh";
    const auto made =
        kvTest::runCommand("bash -c 'source \"" + script + "\" && kv_demo_geoid \"" + build.string() +
                           "\" \"" + grid.string() + "\" && kv_demo_flight \"" + build.string() + "\" \"" +
                           demo.string() + "\" \"" + grid.string() + "\"'");
    ASSERT_EQ(made.status, 0) << made.output;
    if (!std::filesystem::exists(grid))
        GTEST_SKIP() << "no EGM96 grid to make the demo's geoid from: " << made.output;

    const std::filesystem::path station = demo / "station";
    std::filesystem::create_directories(station / "zmSysData");
    std::filesystem::copy_file(grid, station / "zmSysData" / "egm2.5.dat");
    const auto replay = kvTest::runCommand(
        (bin / "kvreplay").string() + " --folder " + station.string() + " --hwbl " +
        (demo / "flight.hwbl").string() + " --truth " + (demo / "flight.csv").string() + " --speed " +
        kvUtils::integerText(int(kvTest::e2eToolReplaySpeed)) + " --timeout 800");
    ASSERT_EQ(replay.status, 0) << replay.output;
    std::map<std::string, std::filesystem::path> archived;
    std::istringstream lines(replay.output);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("archived ", 0) == 0) {
            const std::filesystem::path f = std::filesystem::path(l.substr(9)).filename();
            archived[f.extension().string()] = station / "arch" / f;
        }
    ASSERT_TRUE(archived.count(".FM35") && archived.count(".zoro")) << replay.output;
    const std::string temp = formatsTest::readFile(archived[".FM35"]);

    // The sonde on the pad has the station's entered pressure: the flight's
    // heights and the station's agree about the geoid.
    std::map<std::string, double> model;
    ASSERT_TRUE(programStart::readModelStation((demo / "flight.csv").string(), model));
    makeApp();
    configure("zoro");
    auto format = registry().makeFormat("zoro");
    ASSERT_TRUE(format);
    auto table = formatsTest::makeTable(0, "loaded");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    ASSERT_TRUE(format->loadFromFile(archived[".zoro"].string(), ctx)) << ctx.getError().text;
    // Ten seconds before the launch the sonde still lies on the pad.
    const int32_t onPad = table->beginIndex() - 10;
    ASSERT_GE(onPad, 0);
    meteoSession::telemetryDataClass::record_t pad;
    pad.clear();
    ASSERT_TRUE(table->getRecord(pad, onPad, meteoSession::noLockHeld));
    ASSERT_TRUE(pad.pressureCalcValid);
    EXPECT_NEAR(pad.pressureCalc, model.at("model_pressure_hPa"), 0.1);

    // The surface group carries the model's pad pressure as entered.
    const std::vector<std::string> aa = kvTest::partGroups(temp, "TTAA");
    ASSERT_GT(aa.size(), 6u) << temp;
    ASSERT_EQ(aa[3].substr(0, 2), "99") << temp;
    const int surface = std::stoi(aa[3].substr(2)) + (aa[3][2] == '0' ? 1000 : 0);
    std::vector<std::string> written;
    for (size_t i = 6; i + 2 < aa.size() && aa[i].substr(0, 2) != "88"; i += 3)
        written.push_back(aa[i].substr(0, 2));
    std::vector<std::string> expected;
    for (const int p : {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100})
        if (p < surface || (p == 1000 && surface > 900)) // 1000 hPa below the ground: its computed line
            expected.push_back(kvUtils::integerText(p % 1000 / 10 + 100).substr(1));
    EXPECT_EQ(written, expected) << temp;
    EXPECT_EQ(aa[1].substr(4), "1") << "Id: the last surface of part AA is 100 hPa\n" << temp;
}

} // namespace
