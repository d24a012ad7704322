// The TAE-03 and TAE-16 tables of one sounding against golden copies: both
// level codings, the three pressure accuracies, the table without the lapse
// rate, the extended header with the decoder's title from the registry, and
// the TAE-16 table with and without a translator, every table line 71
// characters wide.
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/stationTableText.h"
#include "formats/tae16/tae16FileFormat.h"
#include "formats/tae3/tae3FileFormat.h"
#include "messageTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "tae16RussianLabels.h"

#include "support/commandOutput.h"
#include "utilities/stringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace messageTest;

const std::string stationDataDir = std::string(KV_SOURCE_DIR) + "/tests/formats/data/";

// Compares with the golden copy; with KV_UPDATE_GOLDEN set, writes it instead.
void expectGolden(const std::string& text, const std::string& name) {
    if (std::getenv("KV_UPDATE_GOLDEN")) {
        formatsTest::writeFile(stationDataDir + name, text);
        return;
    }
    EXPECT_EQ(text, formatsTest::readFile(stationDataDir + name)) << name;
}

using formatsTest::linesOf;

class stationTables : public writerFixture {
protected:
    void SetUp() override {
        appFolder::SetUp();
        parts_t parts;
        parts.decodersRegistry = std::make_shared<formatsTest::oneDecoderTypeRegistry>("decTypeS7", "Sonde S7");
        makeApp(parts);
        flight_t f;
        f.topPressure = 80;
        table = makeFixture(f);
        auto a = table->options();
        a->setString("station.descript", "Dolgoprudny", false);
        a->setString("decoder", "decTypeS7", false);
        a->setLLong("consts.0-02-011fm", 27);
    }

    std::shared_ptr<telemetryDataClass> table;
};

TEST_F(stationTables, Tae3GoldenCodingsAndAccuracies) {
    struct case_t {
        int64_t coding;
        int64_t accuracy;
        bool gradient;
        int64_t header;
        const char* golden;
    };
    for (const case_t c : {case_t{0, 1, true, 0, "tae3Letters.golden"},
                           {1, 0, true, 0, "tae3DigitsP0.golden"},
                           {0, 2, false, 1, "tae3ExtendedP2NoGradient.golden"}}) {
        setConfig("tae3", "codingFormat", c.coding);
        setConfig("tae3", "pressureAcc", c.accuracy);
        setConfig("tae3", "useGradient", c.gradient);
        setConfig("tae3", "headerType", c.header);
        expectGolden(write("tae3", table), c.golden);
    }
}

TEST_F(stationTables, Tae3ColumnsFollowTheSettings) {
    struct case_t {
        int64_t accuracy;
        bool gradient;
        size_t width; // of a row with every value
    };
    for (const case_t c : {case_t{0, true, 58}, {1, true, 60}, {2, true, 61}, {1, false, 53}}) {
        setConfig("tae3", "pressureAcc", c.accuracy);
        setConfig("tae3", "useGradient", c.gradient);
        const auto lines = linesOf(write("tae3", table));
        ASSERT_GT(lines.size(), 12u);
        // The row of the 850 hPa surface: code, height, pressure and the seven values.
        const auto row = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("ИП", 0) == 0 && l.find("850") != std::string::npos; });
        ASSERT_NE(row, lines.end());
        EXPECT_EQ(kvUtils::utf8Length(*row), c.width) << *row;
    }
}

TEST_F(stationTables, Tae3ExtendedHeaderNamesTheSondeAndTheLocalTime) {
    setConfig("tae3", "headerType", int64_t{1});
    app_->getOptions()->setLLong("app.tables-time-zone", 30); // UTC+3
    const std::string text = write("tae3", table);
    EXPECT_NE(text.find("Радиозонд: Sonde S7\r\n"), std::string::npos);
    EXPECT_NE(text.find("Время: 09:30\r\n"), std::string::npos);
    EXPECT_NE(text.find("Широта: С 55'45\"0\r\n"), std::string::npos);
    EXPECT_NE(text.find("Станция Dolgoprudny\r\n"), std::string::npos);
    // The standard header keeps UTC.
    setConfig("tae3", "headerType", int64_t{0});
    EXPECT_NE(write("tae3", table).find("НАЧАЛО НАБЛЮДЕНИЙ : 10.05.2024 06:30\r\n"), std::string::npos);
    // A decoder nobody registered has no title.
    table->options()->setString("decoder", "decOther", false);
    setConfig("tae3", "headerType", int64_t{1});
    EXPECT_NE(write("tae3", table).find("Радиозонд: \r\n"), std::string::npos);
}

// The station tables and the Fly page write a position through two functions;
// one table of values, worked out by hand, holds for both.
TEST(degreesMinutesSeconds, BothFunctionsGiveTheSameTexts) {
    const struct {
        double value;
        const char* text; // names S / N
    } cases[] = {
        {20.2, "N 20'12\"0"},      // 20.2 is 20.19999... in a double
        {64.8, "N 64'48\"0"},      {-147.7, "S 147'42\"0"}, {45.9, "N 45'54\"0"},
        {0.1, "N 0'6\"0"},         {-33.87, "S 33'52\"12"}, {151.21, "N 151'12\"36"},
        {-0.01, "S 0'0\"36"},      {-55.5, "S 55'30\"0"},   {55.75, "N 55'45\"0"},
        {0.0, "N 0'0\"0"},         {-90.0, "S 90'0\"0"},    {180.0, "N 180'0\"0"},
        {64.80825, "N 64'48\"29"}, // truncated, not rounded: 29.7 seconds
        {10.99999, "N 10'59\"59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formats::tableText::positionText(c.value, "S", "N"), c.text) << c.value;
        EXPECT_EQ(meteoSession::MeteoSessionController::formatDegMinSec(c.value, "S", "N"), c.text) << c.value;
    }
}

TEST_F(stationTables, PositionsInDegreesMinutesAndWholeSeconds) {
    // Round tenths, hundredths and whole degrees, worked out by hand.
    struct Case {
        double lat, lon;
        const char* latText; // English names; Russian С / Ю
        const char* lonText; // E / W; Russian В / З
    } cases[] = {
        {64.8, -147.7, "N 64'48\"0", "W 147'42\"0"},
        {45.9, 12.3, "N 45'54\"0", "E 12'18\"0"},
        {0.1, 0.7, "N 0'6\"0", "E 0'42\"0"},
        {-33.87, 151.21, "S 33'52\"12", "E 151'12\"36"},
        {55.57, -0.01, "N 55'34\"12", "W 0'0\"36"},
        {-90.0, 180.0, "S 90'0\"0", "E 180'0\"0"},
        {55.0, -37.0, "N 55'0\"0", "W 37'0\"0"},
        // Truncated, not rounded: 29.7 seconds.
        {64.80825, 10.99999, "N 64'48\"29", "E 10'59\"59"},
    };
    const auto russian = [](std::string text) {
        for (const auto& [from, to] :
             {std::pair{"N ", "С "}, std::pair{"S ", "Ю "}, std::pair{"E ", "В "}, std::pair{"W ", "З "}})
            if (text.compare(0, 2, from) == 0)
                return to + text.substr(2);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latText) + " " + c.lonText);
        table->options()->setDouble("station.pos.lat", c.lat, false);
        table->options()->setDouble("station.pos.lon", c.lon, false);
        const std::string tae16 = write("tae16", table);
        EXPECT_NE(tae16.find(std::string("Latitude: ") + c.latText + "\r\n"), std::string::npos) << tae16;
        EXPECT_NE(tae16.find(std::string("Longitude: ") + c.lonText + "\r\n"), std::string::npos) << tae16;
        setConfig("tae3", "headerType", int64_t{1});
        const std::string tae3 = write("tae3", table);
        EXPECT_NE(tae3.find("Широта: " + russian(c.latText) + "\r\n"), std::string::npos) << tae3;
        EXPECT_NE(tae3.find("Долгота: " + russian(c.lonText) + "\r\n"), std::string::npos) << tae3;
    }
}

TEST_F(stationTables, Tae3HeadTailAndNoData) {
    setConfig("tae3", "hdr-b", std::string("HEAD %fmt.ext%\r\n"));
    setConfig("tae3", "hdr-e", std::string("TAIL"));
    const std::string text = write("tae3", table);
    EXPECT_EQ(text.rfind("HEAD TAE3\r\nТАБЛИЦА", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 6), "\r\nTAIL");

    auto empty = std::make_shared<telemetryDataClass>(true, true);
    bool ok = true;
    std::string error;
    EXPECT_EQ(write("tae3", empty, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building table");
}

TEST_F(stationTables, Tae3DescriptionsOnlyWhenAsked) {
    auto format = registry().makeFormat("tae3");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    ctx.setWithDescriptions(true);
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, ctx, nullptr));
    const std::string described = out.str();
    EXPECT_NE(described.find("Tropopause (%1°C)"), std::string::npos);
    EXPECT_NE(described.find("Isobaric surface (%1hPa)"), std::string::npos);
    // The tropopause row links its record (kind 1).
    EXPECT_NE(described.find(std::string("\x1C\x01", 2)), std::string::npos);
    const std::string plain = write("tae3", table);
    EXPECT_EQ(plain.find_first_of(std::string("\x01\x02\x03\x04\x11\x12\x1C\x1D", 8)), std::string::npos);
}

TEST_F(stationTables, Tae16GoldenAndLineWidths) {
    const std::string text = write("tae16", table);
    expectGolden(text, "tae16.golden");
    // Every line of the column pairs counts 71 characters, as wc -m counts them.
    formatsTest::writeFile(dir_ / "tae16.txt", text);
    const std::string widths =
        kvTest::runCommand("export LC_ALL=C.UTF-8; tail -n +10 '" + (dir_ / "tae16.txt").string() +
                           "' | tr -d '\\r' | while IFS= read -r l; do printf '%s\\n' \"$l\" | wc -m; done | sort -u")
            .output;
    EXPECT_EQ(widths, "72\n"); // 71 characters and the line end
}

TEST_F(stationTables, Tae16SpeaksTheTranslatorsLanguage) {
    std::map<std::string, std::string> russian;
    for (const formatsTest::label_t& label : formatsTest::tae16RussianLabels)
        russian.emplace(label.english, label.russian);
    app_->setTranslator([&](const dt::trString& s) {
        const auto it = russian.find(s.text);
        return s.context == formats::tae16FileFormat::className && it != russian.end() ? it->second : s.text;
    });
    const std::string text = write("tae16", table);
    app_->setTranslator({});
    expectGolden(text, "tae16ru.golden");
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.back(), ""); // the text ends with a line end
    for (size_t i = 9; i + 1 < lines.size(); ++i)
        EXPECT_EQ(kvUtils::utf8Length(lines[i]), 71u) << i << ": " << lines[i];
    EXPECT_NE(text.find("Широта: С 55'45\"0"), std::string::npos);
    EXPECT_NE(text.find("Радиозонд: 27"), std::string::npos);
}

TEST_F(stationTables, Tae16CellsWithDescriptionsKeepTheirWidths) {
    auto format = registry().makeFormat("tae16");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    ctx.setWithDescriptions(true);
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, ctx, nullptr));
    const std::string described = out.str();
    EXPECT_NE(described.find("Maximal wind points"), std::string::npos);
    EXPECT_NE(described.find("No temperature data"), std::string::npos);
    // Without the control frames the text is the plain table.
    std::string visible;
    for (size_t i = 0; i < described.size(); ++i) {
        const auto c = static_cast<unsigned char>(described[i]);
        if (c == 0x01) { // heading: up to 0x17
            i = described.find('\x17', i);
        } else if (c == 0x03) { // a group's tail: link, value, description, 0x04
            size_t at = i + 1;
            if (described[at] == '\x1C')
                at += 6;
            at += described[at] == '\x11' ? 13 : 1;
            i = described.find('\x04', at);
        } else if (c != 0x02) {
            visible += described[i];
        }
    }
    EXPECT_EQ(visible, write("tae16", table));
}

TEST_F(stationTables, Tae16SondeCodeFallsBackToTheSondes) {
    table->options()->setLLong("consts.0-02-011fm", 0);
    EXPECT_NE(write("tae16", table).find("Meteo sonde: 27\r\n"), std::string::npos); // sondeCode.0-02-011fm
    table->options()->remove("consts.0-02-011fm");
    EXPECT_NE(write("tae16", table).find("Meteo sonde: 19\r\n"), std::string::npos);
}

} // namespace
