// The headless replay of a Russian station: kvreplay under the Russian locale
// archives the flight's raw text with the labels a Russian station prints, as
// the program with its window does for the same station.
#include "formats/formatsTestSupport.h"
#include "support/commandOutput.h"
#include "support/e2eFlight.h"
#include "support/flatGeoid.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

class russianReplayEndToEnd : public formatsTest::appFolder {};

TEST_F(russianReplayEndToEnd, TheRawTextOfARussianStationCarriesRussianLabels) {
    const std::string bin = KV_TEST_BIN_DIR;
    const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
    ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
    const std::string station = (dir_ / "station").string();
    kvTest::writeFlatGeoid(dir_ / "station" / "zmSysData" / "egm2.5.dat", 45.0);
    // The station's language is the system's: the demo configuration names none.
    const auto replay =
        kvTest::runCommand("LC_ALL=ru_RU.UTF-8 " + bin + "/kvreplay --folder " + station + " --hwbl " +
                           flight.hwbl + " --truth " + flight.truth + " --speed " +
                           kvUtils::integerText(int(kvTest::e2eToolReplaySpeed)) + " --timeout 600");
    ASSERT_EQ(replay.status, 0) << replay.output;
    std::string rawText;
    std::istringstream lines(replay.output);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("archived ", 0) == 0 && std::filesystem::path(l.substr(9)).extension() == ".txt")
            rawText = formatsTest::readFile(std::filesystem::path(station) / "arch" /
                                            std::filesystem::path(l.substr(9)).filename());
    ASSERT_FALSE(rawText.empty()) << replay.output;

    // The header's labels in order, each followed by the tab delimiter.
    const char* labels[] = {"СиноптическийИндексСтанции:", "ДолготаСтанции:",    "ШиртораСтанции:",
                            "ВысотаСтартовойПлощадки:",    "ПриземноеДавление:", "ПриземноеНаправлениеВетра:",
                            "ПриземнаяСкоростьВетра:",     "КодОблачности:"};
    std::istringstream text(rawText);
    std::string line;
    for (const char* label : labels) {
        ASSERT_TRUE(std::getline(text, line)) << rawText.substr(0, 2000);
        EXPECT_EQ(line.rfind(std::string(label) + "\t", 0), 0u) << label << ": " << line;
    }
    EXPECT_NE(rawText.find("<Начало данных выпуска>\r\n"), std::string::npos);
    EXPECT_NE(rawText.find("<Конец данных выпуска>"), std::string::npos);
    EXPECT_EQ(rawText.find("Station"), std::string::npos);
}

} // namespace
