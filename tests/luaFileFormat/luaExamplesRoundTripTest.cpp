// The example scripts the script editor offers (gui/guiUtils/resources/luaExamples)
// really work: set up as a scripted format's export and import scripts, the
// export writes a flight as a text table and the import reads the text back
// into records holding what the table printed.
#include "formats/fmtIOContext.h"
#include "formats/fmtPreparedLevel.h"
#include "formats/formatsHost.h"
#include "formats/formatsTestSupport.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "luaFileFormat/luascriptFileFormatComp.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/optionValueAttributes.h"
#include "support/commaLocales.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The example's script: the file after its title line.
std::string exampleScript(int number, std::string* title = nullptr) {
    std::ifstream file(std::string(KV_SOURCE_DIR "/gui/guiUtils/resources/luaExamples/") + std::to_string(number) +
                           ".lua",
                       std::ios::binary);
    EXPECT_TRUE(file.is_open()) << number;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t lineEnd = text.find('\n');
    if (title)
        *title = text.substr(0, lineEnd);
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 2;
    }
    return lines;
}

class luaExamplesRoundTrip : public formatsTest::appFolder {
protected:
    void SetUp() override {
        makeApp();
        component_ = std::make_shared<comps::luascriptFileFormatComp>(*app_, formats_);
        ASSERT_TRUE(component_->setUidLoadConfig("TAE1"));
    }

    // As the configuration page stores an edited option: through the
    // component's descriptor set, which runs the option's change handler.
    kvOptions::kvOptDescriptors::descriptorPtr descriptor(const std::string& key) {
        for (const auto& d : component_->getConfigDescriptors()->descriptors())
            if (d->shortKey() == key)
                return d;
        ADD_FAILURE() << "no option " << key;
        return nullptr;
    }
    void setOption(const std::string& key, const std::string& text) {
        const auto set = component_->getConfigDescriptors();
        set->setValueFromText(descriptor(key), text);
        EXPECT_EQ(set->getValueText(descriptor(key)), text) << key;
    }
    void setBoolOption(const std::string& key, bool value) {
        component_->getConfigDescriptors()->setValueBool(descriptor(key), nullptr, value);
    }

    void TearDown() override {
        component_.reset(); // before the application
        appFolder::TearDown();
    }

    std::shared_ptr<comps::luascriptFileFormatComp> component_;
};

TEST_F(luaExamplesRoundTrip, TheExportExampleIsReadBackByTheImportExample) {
    std::string exportTitle, importTitle;
    const std::string exportScript = exampleScript(1, &exportTitle);
    const std::string importScript = exampleScript(2, &importTitle);
    EXPECT_EQ(exportTitle, "1#TAE text export example 1\r");
    EXPECT_EQ(importTitle, "2#TAE text import example 1\r");
    setOption("fmt.name", "TAE text");
    setBoolOption("fmt.readable", true);
    setOption("script.export", exportScript);
    setOption("script.import", importScript);
    const std::string formatId = component_->makeFormatId();
    ASSERT_TRUE(registry().getInfoById(formatId).canLoad);

    // A flight from a station below 1000 hPa, so the table has a level under ground.
    soundingTest::flight_t flight;
    flight.stationPressure = 990;
    flight.topPressure = 50;
    const auto table = soundingTest::makeSoundingWithPoints(flight);
    const auto source = std::make_shared<meteoSession::snapshotSoundingSource>(table);

    kvTest::scopedLocale comma(kvTest::commaLocales[0]);
    auto exporter = registry().makeFormat(formatId);
    ASSERT_TRUE(exporter);
    std::stringstream out;
    formats::fmtIOContext_t exportContext(source, table, 0, exporter.get(), app_->formatIO(), "");
    ASSERT_TRUE(exporter->saveToStream(out, exportContext, nullptr)) << exportContext.getError().text;
    const std::string text = out.str();

    // The header: 13 blanks, the label in 21 characters, the value.
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], std::string(13, ' ') + "Synoptic index:      27612");
    EXPECT_EQ(lines[4], std::string(13, ' ') + "Clouds code:         71564");
    // 2024-05-10, launched 06:30:00 UTC; the last record is its index in seconds later.
    const auto& records = table->telemetry().records();
    const auto flightSeconds = static_cast<int>(records.back().flyTime);
    char end[32];
    std::snprintf(end, sizeof end, "10.05.2024 %02d-%02d-%02d UTC", 6 + (30 + flightSeconds / 60) / 60,
                  (30 + flightSeconds / 60) % 60, flightSeconds % 60);
    EXPECT_EQ(lines[5], std::string(13, ' ') + "Begin time:          10.05.2024 06-30-00 UTC");
    EXPECT_EQ(lines[6], std::string(13, ' ') + "End time:            " + end);
    EXPECT_EQ(lines[7].substr(0, 34), std::string(13, ' ') + "Sun angle, deg:      ");
    EXPECT_EQ(lines[8], std::string(13, ' ') + "Lift speed, m/min:   300.0") << "5 m/s";
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], " flags    P      H      T     U    S    D       lat       lon");
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', comma + 1))
        EXPECT_FALSE(comma > 0 && std::isdigit(static_cast<unsigned char>(text[comma - 1])))
            << "a decimal comma";

    // What the export printed: the levels of the table it made.
    formats::fmtPreparedDataRequest_t request;
    request.kind = 6; // the BUFR table
    request.pressureDecimals = 1;
    const formats::tae3::tae3Table printed(app_.get(), source.get(), table, request);
    ASSERT_EQ(lines.size(), 11 + printed.levels.size());
    std::vector<const formats::fmtPreparedLevel_t*> expected;
    size_t underGround = 0;
    for (const auto& level : printed.levels) {
        if (level.flags & formats::flagOnly1000hpa)
            ++underGround;
        else if (level.latitude.isValid() && level.longitude.isValid())
            expected.push_back(&level);
    }
    EXPECT_EQ(underGround, 1u);
    ASSERT_GT(expected.size(), 20u);

    auto loaded = std::make_shared<meteoSession::telemetryDataClass>(false, false);
    auto importer = registry().makeFormat(formatId);
    std::stringstream in(text);
    formats::fmtIOContext_t importContext(nullptr, loaded, 0, importer.get(), app_->formatIO(), "");
    ASSERT_TRUE(importer->loadFromStream(in, importContext)) << importContext.getError().text;
    const auto& back = loaded->telemetry().records();
    ASSERT_EQ(back.size(), expected.size());
    const auto near = [](bool valid, double value, const formats::fmtPreparedLevel_t::value_t& truth,
                         double step) {
        if (!truth.isValid())
            return !valid;
        return valid && std::abs(value - truth.value) <= step / 2 + 1e-9;
    };
    for (size_t i = 0; i < back.size(); ++i) {
        const auto& r = back[i];
        const formats::fmtPreparedLevel_t& level = *expected[i];
        EXPECT_NEAR(r.coordFilt.geopotentialHeight, level.height, 0.5) << i;
        EXPECT_EQ(r.coordFilt.wgs84.alt, r.coordFilt.geopotentialHeight) << i;
        EXPECT_NEAR(r.coordFilt.wgs84.lat, level.latitude.value, 0.000005 + 1e-9) << i;
        EXPECT_NEAR(r.coordFilt.wgs84.lon, level.longitude.value, 0.000005 + 1e-9) << i;
        EXPECT_NEAR(r.pressureMeasured, level.pressure, 0.05 + 1e-9) << i;
        EXPECT_TRUE(near(r.humiTempFilt.temperatureValid, r.humiTempFilt.temperature, level.temperature, 0.1))
            << i;
        EXPECT_TRUE(near(r.humiTempFilt.humidityValid, r.humiTempFilt.humidity, level.humidity, 1)) << i;
        EXPECT_TRUE(near(r.windFilt.speedValid, r.windFilt.speed, level.windSpeed, 0.1)) << i;
        EXPECT_TRUE(near(r.windFilt.dirGradValid, r.windFilt.dirGrad, level.windDirection, 1)) << i;
        EXPECT_TRUE(near(r.windFilt.dirGradPlainValid, r.windFilt.dirGradPlain, level.windDirection, 1)) << i;
    }
}

TEST_F(luaExamplesRoundTrip, TheImportExampleRefusesATextWithoutTheEmptyLine) {
    setBoolOption("fmt.readable", true);
    setOption("script.import", exampleScript(2));
    auto importer = registry().makeFormat(component_->makeFormatId());
    ASSERT_TRUE(importer);
    auto loaded = std::make_shared<meteoSession::telemetryDataClass>(false, false);
    std::stringstream in("             Synoptic index:      27612\r\n");
    formats::fmtIOContext_t context(nullptr, loaded, 0, importer.get(), app_->formatIO(), "");
    EXPECT_FALSE(importer->loadFromStream(in, context));
    EXPECT_NE(context.getError().text.find("Unexpected end of file"), std::string::npos)
        << context.getError().text;
    EXPECT_TRUE(loaded->telemetry().records().empty());
}

// Fault: the import example's trim ended in "%s+$", which from each blank of
// a run inside a line scans the run again: a line with 100,000 blanks between
// two values took 44 s and ran into the time limit. Now the text with such
// lines (in the header, in the empty line, among the levels and behind a
// level) imports within the limit into the same rows as the text without.
TEST_F(luaExamplesRoundTrip, TheImportExampleReadsLongBlankRunsWithinItsLimit) {
    setBoolOption("fmt.readable", true);
    setOption("script.import", exampleScript(2));
    const std::string formatId = component_->makeFormatId();
    const auto import = [&](const std::string& text, std::string& error) {
        auto loaded = std::make_shared<meteoSession::telemetryDataClass>(false, false);
        auto importer = registry().makeFormat(formatId);
        EXPECT_TRUE(importer);
        std::stringstream in(text);
        formats::fmtIOContext_t context(nullptr, loaded, 0, importer.get(), app_->formatIO(), "");
        if (!importer || !importer->loadFromStream(in, context))
            error = context.getError().text;
        return loaded;
    };
    const std::string blanks(100000, ' ');
    const std::string levels[] = {
        "    0 1000.0    100   15.2   80   3.0  180   59.95000   30.30000",
        "    0  850.0   1500    5.1   70   8.0  200   59.96000   30.31000",
    };
    const std::string columns = "Flags     P      H      T    U     S    D          lat        lon";
    // The table with the given text after the station's label, as its empty
    // line, as a line between the levels and behind the first level.
    const auto text = [&](const std::string& label, const std::string& empty, const std::string& between,
                          const std::string& behind) {
        return "Station:" + label + "26063\r\nFlight: F-1\r\n" + empty + "\r\n" + columns + "\r\n" +
               levels[0] + behind + "\r\n" + between + levels[1] + "\r\n";
    };
    std::string error;
    const auto expected = import(text(" ", "", "", ""), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(expected->telemetry().records().size(), 2u);

    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"between a header's label and value", text(blanks, "", "", "")},
        {"as the empty line", text(" ", blanks, "", "")},
        {"a blank line between the levels", text(" ", "", blanks + "\r\n", "")},
        {"behind a level, before a note past its columns", text(" ", "", "", blanks + "note")},
    };
    const auto fields = [](const kvBaseTypes::zmTelemetryRecordStruct& r) {
        return std::vector<double>{r.pressureMeasured,         r.coordFilt.geopotentialHeight,
                                   r.coordFilt.wgs84.lat,      r.coordFilt.wgs84.lon,
                                   r.humiTempFilt.temperature, r.humiTempFilt.humidity,
                                   r.windFilt.speed,           r.windFilt.dirGrad};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        const auto loaded = import(c.text, error);
        // Before, the run was stopped at its limit.
        EXPECT_EQ(error, "");
        const auto& back = loaded->telemetry().records();
        ASSERT_EQ(back.size(), expected->telemetry().records().size());
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(fields(back[i]), fields(expected->telemetry().records()[i])) << i;
    }
}

TEST_F(luaExamplesRoundTrip, TheExportExampleRefusesAnEmptyFlight) {
    setOption("script.export", exampleScript(1));
    auto exporter = registry().makeFormat(component_->makeFormatId());
    ASSERT_TRUE(exporter);
    std::stringstream out;
    formats::fmtIOContext_t context(nullptr, std::make_shared<meteoSession::telemetryDataClass>(false, false),
                                    0, exporter.get(), app_->formatIO(), "");
    EXPECT_FALSE(exporter->saveToStream(out, context, nullptr));
    EXPECT_EQ(context.getError().text, "No data!");
}

} // namespace
