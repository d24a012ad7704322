// The raw text dump: the whole file against a golden copy under a locale
// with a decimal comma, the delimiter option, CR LF line ends and the edge
// cases of the flight marks.
#include "formats/rawText/rawText.h"

#include "formats/fmtIOContext.h"
#include "formats/formatsTestSupport.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using formats::fmtIOContext_t;
using formatsTest::telemetryDataClass;

namespace {

using formatsTest::linesOf;

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class rawTextDump : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
        format = registry().makeFormat("raw.txt");
        ASSERT_TRUE(format);
    }
    std::string dump(const std::shared_ptr<telemetryDataClass>& table, const std::string& configId = "default") {
        fmtIOContext_t ctx(nullptr, table, 1, format.get(), app_->formatIO(), configId);
        std::stringstream out;
        EXPECT_TRUE(format->saveToStream(out, ctx, nullptr));
        return out.str();
    }

    std::unique_ptr<formats::formatBase> format;
};

} // namespace

TEST_F(rawTextDump, GoldenFileUnderADecimalCommaLocale) {
    kvTest::scopedLocale comma("de_DE.UTF-8");
    ASSERT_TRUE(comma.commaActive());
    const std::string text = dump(formatsTest::makeTable(3));
    const std::string golden = formatsTest::readFile(std::string(KV_SOURCE_DIR) + "/tests/formats/data/rawText.golden");
    EXPECT_EQ(text, golden);
    EXPECT_NE(text.find("StationLongitude:\t37.6173\r\n"), std::string::npos);
    EXPECT_NE(text.find("OnGroundPressure:\t1013.25\r\n"), std::string::npos);
    EXPECT_NE(text.find("StationHeightAboveSeaLevel:\t150\r\n"), std::string::npos);
}

TEST_F(rawTextDump, Layout) {
    const auto table = formatsTest::makeTable(4);
    const std::string text = dump(table);
    // Every line ends in CR LF.
    EXPECT_EQ(countOf(text, "\n"), countOf(text, "\r\n"));
    const auto lines = linesOf(text);
    const auto& columns = table->telemetry().allDescriptors();
    // 8 header lines, an empty line, the codes, "<Start index>" before record 1,
    // 4 records with the end mark after record 2 on its own line, an empty line, the legend.
    ASSERT_EQ(lines.size(), 8 + 1 + 1 + 1 + 4 + 1 + 1 + columns.size() + 1);
    EXPECT_EQ(lines[0], "StationSynopticIndex:\t27612");
    EXPECT_EQ(lines[7], "NebulosityCode:\t8/8");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(countOf(lines[9], "\t"), columns.size() - 1);
    EXPECT_EQ(lines[9].substr(0, lines[9].find('\t')), columns.front().code);
    EXPECT_EQ(countOf(lines[10], "\t"), columns.size() - 1); // record 0
    EXPECT_EQ(lines[11], "<Start index>");
    EXPECT_EQ(lines[14], "<End index>");
    EXPECT_EQ(lines[16], "");
    EXPECT_EQ(lines[17], columns.front().code + "\t" + columns.front().caption);
    EXPECT_EQ(lines.back(), "");
}

TEST_F(rawTextDump, Delimiters) {
    auto options = app_->getOptions();
    for (const char* delimiter : {";", ",", "||"}) {
        options->setString("fmtc.raw.txt.default.delimiter", delimiter, false);
        const auto table = formatsTest::makeTable(3);
        const auto lines = linesOf(dump(table));
        const std::string d = delimiter;
        EXPECT_EQ(lines[0], "StationSynopticIndex:" + d + "27612");
        EXPECT_EQ(countOf(lines[9], d), table->telemetry().allDescriptors().size() - 1) << d;
    }
    // An unset delimiter is a tab; a missing value "-".
    fmtIOContext_t ctx(nullptr, formatsTest::makeTable(3), 1, format.get(), app_->formatIO(), "other");
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, ctx, nullptr));
    EXPECT_EQ(linesOf(out.str())[0], "StationSynopticIndex:\t27612");
    EXPECT_NE(out.str().find("\t-\t"), std::string::npos);
}

TEST_F(rawTextDump, EdgeCases) {
    // No records, no attributes: eight header lines, the empty line, the codes, an empty line, the legend.
    const auto empty = std::make_shared<telemetryDataClass>(true, false);
    auto lines = linesOf(dump(empty));
    ASSERT_EQ(lines.size(), 8 + 1 + 1 + 1 + empty->telemetry().allDescriptors().size() + 1);
    EXPECT_EQ(lines[0], "StationSynopticIndex:\t");
    EXPECT_EQ(lines[1], "StationLongitude:\t0");
    EXPECT_EQ(lines[10], "");

    // Start and end on one record; the start at 0.
    const auto one = formatsTest::makeTable(1);
    lines = linesOf(dump(one));
    EXPECT_EQ(lines[10], "<Start index>");
    EXPECT_EQ(lines[12], "<End index>");
    EXPECT_EQ(lines[13], "");
}
