// The isobar journal from a template workbook made with openpyxl: tags of
// every form take the month's values, a formula with absolute references, a
// text with prices and a lone dollar sign come out unchanged, the workbook
// passes unzip -t with every entry deflated, and the failures of a missing,
// empty or damaged template.
#include "formats/isoJournal/isoJournal.h"
#include "monthlyTestSupport.h"
#include "support/commandOutput.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace monthlyTest;

// Cell: template text -> what the journal shows.
const std::vector<std::pair<std::string, std::string>> cells = {
    {"$Station$", "Kestrel Hill & <North>"},
    {"$Sinopt$", "27612"},
    {"$mm$/$gn.yy2$", "05/24"},
    {"$h85.01$", "1457"},
    {"$t85.01$", "5.5"},
    {"$t85.02$", "6.5"},
    {"$d85.03$", "4.8"},
    {"$h92.02$", "762"},
    {"$t20.01$", "-56.5"},
    {"$h00.01$|$h85.09$", "|"},
    {"$pg.01$ $pt.02$ $pd.01$", "1013 16.0 3.4"},
    {"$day.01$ $Tim.01$", "02 06-30"},
    {"$day2.02$ $Tim2.02$", "05 18-30"},
    {"$foo$", "TAG[foo]"},
    {"$$", "TAG[]"},
    {"costs $5 and $6", "costs $5 and $6"},
    {"$", "$"},
    {"a $tag that never ends", "a $tag that never ends"},
    {"$a_tag_longer_than_twenty$", "$a_tag_longer_than_twenty$"},
};

class isobarJournal : public monthFolder {
protected:
    void SetUp() override {
        monthFolder::SetUp();
        makeArchiveApp();
        writeMonth(3);
        runAndWaitListed();
    }

    // Runs a Python script of the test; its standard output.
    std::string python(const std::string& script) {
        const auto path = dir_ / "script.py";
        formatsTest::writeFile(path, script);
        const auto result = kvTest::runCommand("/usr/bin/python3 '" + path.string() + "'");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    void makeTemplate(const std::filesystem::path& path) {
        std::string script = "import openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\nws.title = 'Journal'\n";
        for (size_t i = 0; i < cells.size(); ++i)
            script += "ws.cell(row=" + std::to_string(i + 1) + ", column=1, value=" +
                      nlohmann::json(cells[i].first).dump() + ")\n";
        script += "ws['B1'] = '=$A$1&\"x\"'\nws['B2'] = '=SUM($A$4:$A$5)'\nwb.save(" +
                  nlohmann::json(path.string()).dump() + ")\n";
        python(script);
    }

    std::string save(bool nonInteractive, bool& ok) {
        return write("isoJrn", makeMonthSounding(may[0], may2024), nonInteractive, ok);
    }
};

TEST_F(isobarJournal, TagsTakeTheMonthsValuesAndEverythingElseStays) {
    const auto templatePath = dir_ / "template.xlsx";
    makeTemplate(templatePath);
    app_->getOptions()->setString("fmtc.isoJrn.default.template-file", templatePath.string(), false);
    bool ok = false;
    const std::string workbook = save(true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    const auto out = dir_ / "journal.xlsx";
    formatsTest::writeFile(out, workbook);

    const auto test = kvTest::runCommand("unzip -t '" + out.string() + "'");
    EXPECT_EQ(test.status, 0) << test.output;
    // Every entry deflated at the highest level.
    const auto listing = kvTest::runCommand("unzip -v '" + out.string() + "'").output;
    EXPECT_EQ(listing.find("Stored"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Defl:X"), std::string::npos) << listing;

    const std::string read = python(
        "import openpyxl, json\nws = openpyxl.load_workbook(" + nlohmann::json(out.string()).dump() +
        ").active\nprint(json.dumps({'a': [ws.cell(row=r, column=1).value or '' for r in range(1, " +
        std::to_string(cells.size() + 1) + ")], 'b1': ws['B1'].value, 'b2': ws['B2'].value, 'title': ws.title}))\n");
    const auto json = nlohmann::json::parse(read);
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(json["a"][i].get<std::string>(), cells[i].second) << cells[i].first;
    EXPECT_EQ(json["b1"], "=$A$1&\"x\"");
    EXPECT_EQ(json["b2"], "=SUM($A$4:$A$5)");
    EXPECT_EQ(json["title"], "Journal");
}

TEST_F(isobarJournal, PartsWithoutTagsAreCopiedAsTheyAre) {
    const auto templatePath = dir_ / "plain.xlsx";
    python("import openpyxl\nwb = openpyxl.Workbook()\nwb.active['A1'] = 'no tags here'\nwb.save(" +
           nlohmann::json(templatePath.string()).dump() + ")\n");
    app_->getOptions()->setString("fmtc.isoJrn.default.template-file", templatePath.string(), false);
    bool ok = false;
    const std::string workbook = save(true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    formatsTest::writeFile(dir_ / "plain-out.xlsx", workbook);
    const std::string same = python(
        "import zipfile\na = zipfile.ZipFile(" + nlohmann::json(templatePath.string()).dump() +
        ")\nb = zipfile.ZipFile(" + nlohmann::json((dir_ / "plain-out.xlsx").string()).dump() +
        ")\nprint(a.namelist() == b.namelist() and all(a.read(n) == b.read(n) for n in a.namelist()))\n");
    EXPECT_EQ(same, "True\n");
}

TEST_F(isobarJournal, TemplateFailures) {
    bool ok = true;
    struct case_t {
        std::string content; // empty: no file
        const char* error;
    };
    for (const auto& [content, error] : {case_t{"", "Template data not loaded"},
                                         {"-", "Invalid template data #2"},
                                         {"PK\x03\x04 not really a zip", "Invalid template data #2"}}) {
        const auto path = dir_ / ("t" + std::to_string(content.size()) + ".xlsx");
        if (!content.empty())
            formatsTest::writeFile(path, content);
        app_->getOptions()->setString("fmtc.isoJrn.default.template-file", path.string(), false);
        EXPECT_EQ(save(true, ok), "");
        EXPECT_FALSE(ok);
        EXPECT_EQ(context->getError().text, error) << content;
    }
    const auto empty = dir_ / "empty.xlsx";
    formatsTest::writeFile(empty, "");
    app_->getOptions()->setString("fmtc.isoJrn.default.template-file", empty.string(), false);
    save(true, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(context->getError().text, "Invalid template data #1");
}

// Every built-in format of the registry writes a sounding of the month, or
// (the legacy data file) reads one.
TEST_F(isobarJournal, EveryBuiltInFormatSavesOrLoads) {
    const auto templatePath = dir_ / "template.xlsx";
    makeTemplate(templatePath);
    app_->getOptions()->setString("fmtc.isoJrn.default.template-file", templatePath.string(), false);
    const auto legacy = kvTest::runCommand("/usr/bin/python3 '" + std::string(KV_SOURCE_DIR) +
                                           "/tests/formats/data/legacyFile.py' '" + dir_.string() + "'");
    ASSERT_EQ(legacy.status, 0) << legacy.output;
    auto& formats = registry();
    const size_t count = formats.count();
    EXPECT_TRUE(formats.getInfoByIndex(count).id.empty());
    for (size_t i = 0; i < count; ++i) {
        const formats::fmtBasicInfo_t info = formats.getInfoByIndex(i);
        configure(info.id);
        auto format = formats.makeFormat(info.id);
        ASSERT_TRUE(format) << info.id;
        if (info.canSave) {
            bool ok = false;
            const std::string bytes = write(info.id, makeMonthSounding(may[0], may2024), true, ok);
            EXPECT_TRUE(ok) << info.id << ": " << context->getError().text;
            // The locator coordinates file has no lines for a sounding
            // without locator ranges, as this one is.
            if (info.id != "eol.crd") {
                EXPECT_FALSE(bytes.empty()) << info.id;
            }
        } else {
            ASSERT_TRUE(info.canLoad) << info.id;
            auto table = std::make_shared<telemetryDataClass>(true, true);
            auto reader = formats.makeFormatForFile((dir_ / "packed.zmdf").string(), true);
            ASSERT_TRUE(reader);
            EXPECT_EQ(reader->getBasicInfo().id, info.id);
            formats::fmtIOContext_t ctx(nullptr, table, 0, reader.get(), app_->formatIO(), "default");
            EXPECT_TRUE(reader->loadFromFile((dir_ / "packed.zmdf").string(), ctx)) << info.id;
            EXPECT_EQ(table->recordCount(), 7u);
        }
    }
}

TEST(isobarJournalTags, WithoutAMonthEveryTagNamesNothing) {
    formats::isoJournal journal;
    EXPECT_EQ(journal.tagValue("h85.01"), "TAG[h85.01]");
    EXPECT_EQ(journal.replaceAllTags("<c><v>$x$</v></c><f>$A$1</f><f/>$y$"),
              "<c><v>TAG[x]</v></c><f>$A$1</f><f/>TAG[y]");
    EXPECT_EQ(journal.replaceAllTags("<x:f r=\"1\">$B$2</x:f>$z$"), "<x:f r=\"1\">$B$2</x:f>TAG[z]");
}

} // namespace
