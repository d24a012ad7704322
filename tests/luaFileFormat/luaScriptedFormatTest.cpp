// A scripted-format component registers its format; the format's Lua export
// writes a flight and its import reads it back.
#include "luaFileFormat/luaScriptedFormat.h"
#include "appCore/scriptBackstop.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "formats/formatsTestSupport.h"
#include "luaFileFormat/luascriptFileFormatComp.h"
#include "luascript/exec/scriptSetAside.h"
#include "luascript/luaEnvironment.h"
#include "luascript/scriptDebugContext.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/optionValueAttributes.h"
#include "support/commaLocales.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <sstream>
#include <thread>

namespace {

// Writes one line per record with ';' between the fields, so a ',' in the output could come only
// from a number. The digits fix how exactly a round trip can compare: '%.3f' keeps flyTime to
// 0.0005, '%.2f' keeps the temperature to 0.005.
constexpr const char* scriptedCsvExport = R"(
local d = telemetry.data
local s = result.stream
s:configureFormat(true, iostream.strFmtRN)
for i = 0, d.size - 1 do
  local r = d[i]
  s:writeStr(string.format('%.3f;%.2f;%.2f;%.1f', r.flyTime, r.pressure, r.tudp.temp, r.tudp.humi))
end
return true
)";

// Reads a line at a time. readStr leaves the CR LF on the line, so the last capture stops before
// either character. A line without four fields returns a text instead of true, which fails the
// import. num turns what tonumber rejects, such as "nan", into NaN through 0/0. FAIL_AFTER is an
// unset global, and so has no effect, unless a test puts an assignment in front of the script.
constexpr const char* csvImport = R"(
local s = source.stream
s:configureFormat(true, iostream.strFmtRN)
local d = telemetry.data
while not s:eof() do
  local line = s:readStr()
  local t, p, temp, h = line:match('([^;]+);([^;]+);([^;]+);([^;\r\n]+)')
  if not t then return 'bad line: ' .. line end
  local r = d:add()
  local function num(text) return tonumber(text) or 0/0 end
  r.flyTime = num(t)
  r.pressure = num(p)
  r.tudp.temp = num(temp)
  r.tudp.humi = num(h)
  if FAIL_AFTER and d.size >= FAIL_AFTER then error('stopped') end
end
return true
)";

// Each test gets an application of its own, then either registers a component and takes the format
// from the registry, or builds a luaScriptedFormat directly. Both kinds of format go through save
// and load.
class luaScriptedFormatTest : public formatsTest::appFolder {
protected:
    void SetUp() override { makeApp(); }

    // Registers the format "lua_sfmt_cmp." followed by the uid, so "U1" gives "lua_sfmt_cmp.U1".
    // The caller has to keep the returned pointer: the registration ends with the component. The
    // check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    std::shared_ptr<comps::luascriptFileFormatComp> addComponent(const std::string& uid) {
        auto component = std::make_shared<comps::luascriptFileFormatComp>(*app_, formats_);
        EXPECT_TRUE(component->setUidLoadConfig(uid));
        return component;
    }

    // Runs an export of the table with a context made for this one call. The return value tells
    // success or failure alone; the reason is in the context, which ends here, so its text is
    // copied out for callers that pass error.
    bool save(formats::formatBase& format, const std::shared_ptr<meteoSession::telemetryDataClass>& table,
              std::stringstream& out, std::string* error = nullptr) {
        formats::fmtIOContext_t context(nullptr, table, 0, &format, app_->formatIO(), "");
        const bool ok = format.saveToStream(out, context, nullptr);
        // Copied after a success too, so an error string used for several calls holds the text of
        // the latest one.
        if (error)
            *error = context.getError().text;
        return ok;
    }

    // The counterpart of save: the bytes become the source stream and the table receives the
    // records. The table isn't emptied here, so what it held before the call is the format's
    // business.
    bool load(formats::formatBase& format, const std::shared_ptr<meteoSession::telemetryDataClass>& table,
              const std::string& bytes, std::string* error = nullptr) {
        std::stringstream in(bytes);
        formats::fmtIOContext_t context(nullptr, table, 0, &format, app_->formatIO(), "");
        const bool ok = format.loadFromStream(in, context);
        if (error)
            *error = context.getError().text;
        return ok;
    }
};

// Checks what a component registers before anything is configured: a text format that can be saved
// but not loaded, whose export ends with the message of the default script.
TEST_F(luaScriptedFormatTest, ADefaultComponentRegistersAFormatThatFailsWithItsScriptText) {
    auto component = addComponent("U1");
    const formats::fmtBasicInfo_t info = registry().getInfoById("lua_sfmt_cmp.U1");
    EXPECT_EQ(info.name, "Lua scripted file format");
    EXPECT_EQ(info.extension, "txt");
    EXPECT_TRUE(info.canSave);
    EXPECT_FALSE(info.canLoad);
    EXPECT_EQ(info.textFormat, 1);
    EXPECT_TRUE(info.exportViaArchiver);

    // This format is still held when the component goes below, so it also covers a format that
    // outlives the component that registered it.
    auto format = registry().makeFormat("lua_sfmt_cmp.U1");
    ASSERT_TRUE(format);
    std::stringstream out;
    std::string error;
    EXPECT_FALSE(save(*format, formatsTest::makeTable(), out, &error));
    EXPECT_EQ(error, "Script not implemented!");

    // Gone with its component; a descriptor copy taken earlier makes nothing.
    const auto factory = info.factory;
    // No other owner is left, so this destroys the component. Both ways to a new format are then
    // tried: the registry by its id, and the factory copied before.
    component.reset();
    EXPECT_FALSE(registry().makeFormat("lua_sfmt_cmp.U1"));
    EXPECT_FALSE(factory());
}

// The descriptor set is held longer than the component it describes. Its getters therefore have to
// notice that the component is gone and answer with nothing.
TEST_F(luaScriptedFormatTest, TheEditorReadsAndWritesScriptsUntilTheComponentIsGone) {
    auto component = addComponent("U1");
    const auto set = component->getConfigDescriptors();
    ASSERT_TRUE(set);
    EXPECT_NE(set->scriptObjectId().find("file-fmt-id:lua_sfmt_cmp.U1"), std::string::npos);
    // Stays null if no descriptor has the key, and the ASSERT after the loop stops the test before
    // it is used.
    std::shared_ptr<kvOptions::kvOptionDescriptor> import;
    for (const auto& d : set->descriptors())
        if (d->shortKey() == "script.import")
            import = d;
    ASSERT_TRUE(import);
    kvOptions::optionValueAttributes_t attributes;
    // Nothing has been stored for the import yet, so the option reads as the default script.
    EXPECT_EQ(set->getValueText(import.get(), &attributes), comps::luascriptFileFormatComp::defaultImportScript());
    EXPECT_TRUE(attributes.handled);
    import->textSetter()(import.get(), &attributes, "return true");
    // The text setter writes straight into the component's options; no separate step to store it
    // is needed.
    EXPECT_EQ(component->getOptions()->getString("script.import", std::string()), "return true");

    component.reset();
    // Set to true first, so that the false expected below can come only from the call itself and
    // not from an untouched field.
    attributes.handled = true;
    EXPECT_EQ(set->getValueText(import.get(), &attributes), "");
    EXPECT_FALSE(attributes.handled);
}

// Fault: a script the program set aside after it stayed in one call could be
// brought back only by hand in the marks' folder. Now the format's Script page
// shows it checked; unchecked there, its mark goes and the same text runs
// again. A changed script is never set aside.
TEST_F(luaScriptedFormatTest, TheScriptPageShowsASetAsideScriptAndUncheckingItRunsItAgain) {
    auto component = addComponent("U1");
    // The script's first statement writes to the stream, so the output shows whether it ran at
    // all: "ran" if it did, nothing if it was refused.
    const std::string script = "result.stream:writeStr('ran') return true";
    component->getOptions()->setString("script.export", script, false);
    const auto set = component->getConfigDescriptors();
    ASSERT_TRUE(set);
    std::shared_ptr<kvOptions::kvOptionDescriptor> setAside;
    for (const auto& d : set->descriptors())
        if (d->shortKey() == "script.export.setaside")
            setAside = d;
    ASSERT_TRUE(setAside);
    EXPECT_EQ(setAside->page(), "Script");
    EXPECT_EQ(setAside->caption(), "Export script set aside");

    // A mark is a file in this folder whose path is worked out from the script's text. The option
    // reads as checked while the file for the present export text exists.
    const std::string folder = app_->getScriptBackstop()->markFolder();
    EXPECT_FALSE(set->getValueBool(setAside.get()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // mark is complete on disk before the next line looks for it.
    std::ofstream(luascript::setAsideMarkPath(folder, script)) << luascript::setAsideMarkText("the export");
    EXPECT_TRUE(set->getValueBool(setAside.get()));
    // Made while the mark exists and used again after the mark is gone. The second save succeeds
    // on the same object, so the mark is looked up per save and not when the format is made.
    auto format = registry().makeFormat("lua_sfmt_cmp.U1");
    ASSERT_TRUE(format);
    std::stringstream refused;
    std::string error;
    EXPECT_FALSE(save(*format, formatsTest::makeTable(), refused, &error));
    EXPECT_TRUE(error.starts_with("Script set aside: ")) << error;
    EXPECT_EQ(refused.str(), "");

    // Checking it sets nothing aside; only the program does.
    set->setValueBool(setAside.get(), nullptr, true);
    EXPECT_TRUE(set->getValueBool(setAside.get()));
    // Unchecking deletes the mark file, which is why the option reads false and the path no longer
    // exists right after it.
    set->setValueBool(setAside.get(), nullptr, false);
    EXPECT_FALSE(set->getValueBool(setAside.get()));
    EXPECT_FALSE(std::filesystem::exists(luascript::setAsideMarkPath(folder, script)));
    std::stringstream ran;
    EXPECT_TRUE(save(*format, formatsTest::makeTable(), ran, &error)) << error;
    EXPECT_EQ(ran.str(), "ran");
}

// Two components share one configuration. Registering the first again with a new extension has to
// renew its own table entry and leave the entry of the second in place.
TEST_F(luaScriptedFormatTest, ChangingOneComponentsExtensionKeepsTheOthersTable) {
    auto first = addComponent("U1");
    auto second = addComponent("U2");
    // Looks for the key built from the id, for example "fmtc.lua_sfmt_cmp.U1.table".
    const auto hasTable = [&](const std::string& id) {
        return app_->getConfiguration()->findDescriptor(0, 0, "fmtc." + id + ".table") != nullptr;
    };
    ASSERT_TRUE(hasTable("lua_sfmt_cmp.U1"));
    ASSERT_TRUE(hasTable("lua_sfmt_cmp.U2"));
    // As the configuration page does: store, then run the option's change handler.
    first->getOptions()->setString("fmt.ext", "csv", false);
    std::shared_ptr<kvOptions::kvOptionDescriptor> extension;
    for (const auto& d : first->getConfigDescriptors()->descriptors())
        if (d->shortKey() == "fmt.ext")
            extension = d;
    ASSERT_TRUE(extension);
    // The handler returns 0 here, and by then the format is registered anew: the registry gives
    // the extension "csv" and both tables are still found.
    EXPECT_EQ(extension->runChangeHandler(), 0);
    EXPECT_EQ(registry().getInfoById("lua_sfmt_cmp.U1").extension, "csv");
    EXPECT_TRUE(hasTable("lua_sfmt_cmp.U1"));
    EXPECT_TRUE(hasTable("lua_sfmt_cmp.U2"));
}

// A round trip through text: the numbers have to be written and parsed with a point, whatever
// decimal sign the locale in force has.
TEST_F(luaScriptedFormatTest, CsvExportOfAFlightImportsBackUnderACommaLocale) {
    auto component = addComponent("U1");
    component->getOptions()->setString("script.export", scriptedCsvExport, false);
    component->getOptions()->setString("script.import", csvImport, false);
    component->getOptions()->setBool("fmt.readable", true, false);
    // The options were stored after addComponent had registered the format, so it is registered
    // again to take them up. Without "fmt.readable" the format can't load, as a default component
    // shows.
    component->formatReRegistration(true);
    const auto flight = formatsTest::makeTable(12);

    // Stays in force to the end of the test, so that the export and the import both run under it.
    kvTest::scopedLocale comma(kvTest::commaLocales[0]);
    std::stringstream out;
    auto format = registry().makeFormat("lua_sfmt_cmp.U1");
    ASSERT_TRUE(format);
    std::string error;
    ASSERT_TRUE(save(*format, flight, out, &error)) << error;
    const std::string text = out.str();
    // A point has to occur and a comma must not. With ';' as the separator, a comma would mean
    // that a number was printed in the locale's way.
    EXPECT_NE(text.find('.'), std::string::npos);
    EXPECT_EQ(text.find(','), std::string::npos) << text;

    auto loaded = std::make_shared<meteoSession::telemetryDataClass>(false, false);
    // This record is in the table before the import. The flight has 12 records, so the equal sizes
    // checked below also prove that the load emptied the table first; otherwise there would be 13.
    kvBaseTypes::zmTelemetryRecordStruct stale{};
    loaded->appendRecord(stale, meteoSession::noLockHeld);
    ASSERT_TRUE(load(*registry().makeFormat("lua_sfmt_cmp.U1"), loaded, text, &error)) << error;
    const auto& from = flight->telemetry().records();
    const auto& to = loaded->telemetry().records();
    ASSERT_EQ(to.size(), from.size());
    for (size_t i = 0; i < from.size(); ++i) {
        // An invalid value travels as "nan" and comes back as NaN.
        const auto same = [](double back, bool valid, double value, double step) {
            // The step is half of the last printed digit, for instance 0.005 for two decimals. If
            // the source value was invalid its number isn't compared; the value read back just has
            // to be NaN.
            return valid ? std::abs(back - value) <= step : std::isnan(back);
        };
        EXPECT_TRUE(same(to[i].flyTime, from[i].flyTimeValid, from[i].flyTime, 0.0005)) << i;
        EXPECT_TRUE(same(to[i].humiTempFilt.temperature, from[i].humiTempFilt.temperatureValid,
                         from[i].humiTempFilt.temperature, 0.005))
            << i;
        // The script assigns r.pressure, and that assignment sets the measured pressure and its
        // flag. The flag alone is checked here, not the value.
        EXPECT_TRUE(to[i].pressureMeasuredValid);
    }
}

// Fault: the bytes an export wrote into its result stream and the records an
// import added were outside the run's memory ceiling. Now both count with the
// heap against it (2 MB here): the write or the add past it fails the run
// with "not enough memory", the stream stays under the ceiling and a failed
// import leaves the table empty. Small amounts: the runs have the unattended
// limit of 1 s.
TEST_F(luaScriptedFormatTest, WhatAScriptWritesOrAddsCountsAgainstItsCeiling) {
    // 2 << 20 is 2,097,152 bytes. The export would write 64 pieces of 1 << 18 = 262,144 bytes;
    // eight of them fill the ceiling, so it fails by the eighth at the latest. The import would
    // add 10,000 records of 872 bytes, 8,720,000 in all.
    constexpr size_t ceiling = 2u << 20;
    formats::fmtBasicInfo_t info;
    info.id = "t";
    luasf::luaScriptedFormat format(info, "ABC");
    format.setExportScript("local s = string.rep('x', 1 << 18) for i = 1, 64 do result.stream:writeStr(s) end "
                           "return true");
    format.setImportScript("for i = 1, 10000 do telemetry.data:add() end return true");
    auto table = std::make_shared<meteoSession::telemetryDataClass>(false, false);
    kvApp::formatIOServices services = app_->formatIO();
    // services is a copy, so the lower ceiling holds for the two contexts made from it and the
    // application's own settings stay as they are.
    services.scriptMemoryLimitBytes = ceiling;

    std::stringstream out;
    formats::fmtIOContext_t exportContext(nullptr, table, 0, &format, services, "");
    EXPECT_FALSE(format.saveToStream(out, exportContext, nullptr));
    // The end of the message is compared, which leaves open what stands in front of it, such as a
    // place in the script.
    EXPECT_TRUE(exportContext.getError().text.ends_with("not enough memory")) << exportContext.getError().text;
    EXPECT_LE(out.str().size(), ceiling);

    std::stringstream in;
    // A context of its own, so the error checked below can't be the one left by the export. The
    // source stream is empty because this script doesn't read it.
    formats::fmtIOContext_t importContext(nullptr, table, 0, &format, services, "");
    EXPECT_FALSE(format.loadFromStream(in, importContext));
    EXPECT_TRUE(importContext.getError().text.ends_with("not enough memory")) << importContext.getError().text;
    EXPECT_EQ(table->recordCount(), 0u);
}

// Goes through the ways a script can end: an error, no return value, true, and a forbidden change.
// The format is built directly, without a component or the registry.
TEST_F(luaScriptedFormatTest, AFailingImportLeavesTheTableEmpty) {
    formats::fmtBasicInfo_t info;
    info.id = "t";
    luasf::luaScriptedFormat format(info, "ABC");
    // The assignment becomes the first line of the same chunk. After the second row d.size is 2,
    // so the script stops with two records added and the third row unread; both records have to be
    // gone afterwards.
    format.setImportScript(std::string("FAIL_AFTER = 2\n") + csvImport);
    auto table = std::make_shared<meteoSession::telemetryDataClass>(false, false);
    std::string error;
    EXPECT_FALSE(load(format, table, "1;2;3;4\r\n5;6;7;8\r\n9;1;2;3\r\n", &error));
    EXPECT_NE(error.find("stopped"), std::string::npos) << error;
    EXPECT_EQ(table->recordCount(), 0u);

    // Ending without an error isn't enough: a bare return gives no value and counts as a failure.
    // A script has to return true.
    format.setImportScript("return");
    EXPECT_FALSE(load(format, table, ""));
    // The script itself checks what it can see. An import has source but no result, an export the
    // reverse. The size of 0 shows again that the failed import left nothing behind.
    format.setImportScript("return result == nil and source ~= nil and telemetry.data.size == 0");
    EXPECT_TRUE(load(format, table, ""));
    format.setExportScript("return source == nil and result.stream ~= nil");
    std::stringstream out;
    EXPECT_TRUE(save(format, table, out));
    EXPECT_TRUE(out.str().empty());
    // An export sees the telemetry read-only, so adding a record fails the run.
    format.setExportScript("telemetry.data:add() return true");
    EXPECT_FALSE(save(format, table, out));
}

// Three threads take part: the export, which stops at bkp(), a decoder that appends a record
// meanwhile, and the test, which resumes the script.
TEST_F(luaScriptedFormatTest, APausedEditorExportLetsTheDecoderAddRecordsAndDocumentsItsStream) {
    formats::fmtBasicInfo_t info;
    info.id = "t";
    luasf::luaScriptedFormat format(info, "ABC");
    // n is read before the pause and written after it. It is a plain number by then, so the output
    // stays "12" although the table has 13 records when the script goes on.
    format.setExportScript("local n = telemetry.data.size\nbkp()\nresult.stream:writeStr(tostring(n))\nreturn true");
    const auto table = formatsTest::makeTable(12);
    auto debug = std::make_shared<luascript::scriptDebugContext>();
    auto environment = std::make_shared<luascript::luaEnvironment>(true);
    debug->setEnvironment(environment);

    std::stringstream out;
    formats::fmtIOContext_t context(nullptr, table, 1, &format, app_->formatIO(), "");
    // The debug context reaches the run as the parent of the I/O context. The test watches the
    // pause and gives the command to continue through this same object.
    context.setParentObject(debug);
    bool saved = false;
    std::thread editorRun([&] { saved = format.saveToStreamDefault(out, context); });
    // The decoder is started once the pause is seen, so its append surely falls into it.
    ASSERT_TRUE(kvTest::waitUntil([&] { return debug->getExecState() == luascript::dbgStatePaused; }, 30));

    // The decoder appends while the script stays paused.
    std::atomic<bool> appended{false};
    // If the paused script kept the table locked, this append would block. It has a thread of its
    // own so that the test can notice that by a wait that runs out.
    std::thread decoder([&] {
        kvBaseTypes::zmTelemetryRecordStruct record{};
        table->appendRecord(record, meteoSession::noLockHeld);
        appended = true;
    });
    // The outcome is kept and checked further down, because the script has to be resumed and both
    // threads joined whatever it is.
    const bool appendedWhilePaused = kvTest::waitUntil([&] { return appended.load(); }, 30);
    // Has to come before the joins: the export can't end while it is paused, and an append that
    // waited for the script would go through only after this.
    debug->setRunCommand(luascript::dbgCmdRun);
    decoder.join();
    editorRun.join();
    EXPECT_TRUE(appendedWhilePaused);
    EXPECT_TRUE(saved) << context.getError().text;
    EXPECT_EQ(out.str(), "12");
    EXPECT_EQ(table->recordCount(), 13u);

    bool documented = false;
    // The run filled the environment with the objects it bound. The module index is tested before
    // the lookup, since a negative one turned into size_t would lie far outside the list.
    for (const auto& object : environment->objects())
        if (object.item.name == "stream" && object.item.flags == 9 && object.kind == luascript::luaEnvironment::Property &&
            object.moduleIndex >= 0 && environment->modules()[size_t(object.moduleIndex)] == "result")
            documented = true;
    EXPECT_TRUE(documented);
}

TEST_F(luaScriptedFormatTest, TheEditorsExportTestRunsTheDebugContextsText) {
    // The component keeps its unedited default script; the editor hands the
    // text being edited through the I/O context's parent, typed only as the
    // formats library knows it.
    auto component = addComponent("U1");
    auto format = registry().makeFormat("lua_sfmt_cmp.U1");
    ASSERT_TRUE(format);
    // One run: the context's mode, whether a debug context is its parent, and the result, output
    // and error text expected.
    struct run_t {
        int ioMode;
        bool withParent;
        bool saved;
        const char* written;
        const char* error;
    };
    // The parent's text is run in mode 0 as in mode 1. The last row has no parent and gets the
    // default script again, although the same format ran the edited text twice before: the text
    // isn't kept in the format.
    const run_t runs[] = {
        {1, true, true, "edited 12", ""},
        {0, true, true, "edited 12", ""},
        {1, false, false, "", "Script not implemented!"},
    };
    for (const run_t& run : runs) {
        std::stringstream out;
        formats::fmtIOContext_t context(nullptr, formatsTest::makeTable(12), run.ioMode, format.get(), app_->formatIO(), "");
        if (run.withParent) {
            auto debug = std::make_shared<luascript::scriptDebugContext>();
            debug->setScriptText("result.stream:writeStr('edited ' .. telemetry.data.size)\nreturn true");
            // The local pointer ends with this block, before the save, so the script text lives on
            // through the pointer handed to the context.
            context.setParentObject(std::shared_ptr<formats::fmtIOParent>(debug));
        }
        // The mode and the parent flag are printed side by side on a failure, so "10" means mode 1
        // without a parent.
        EXPECT_EQ(format->saveToStream(out, context, nullptr), run.saved) << run.ioMode << run.withParent;
        EXPECT_EQ(out.str(), run.written) << run.ioMode << run.withParent;
        EXPECT_EQ(context.getError().text, run.error) << run.ioMode << run.withParent;
    }
}

// The second constructor argument, "ABC", comes back as the page of each descriptor.
TEST_F(luaScriptedFormatTest, ConfigurationsOfAFormatAreDescribedOnItsPage) {
    formats::fmtBasicInfo_t info;
    info.id = "t";
    luasf::luaScriptedFormat format(info, "ABC");
    auto options = std::make_shared<kvOptions::kvOptionsHolder>(std::string("cfg"));
    const auto set = format.makeConfigDescriptors(options);
    ASSERT_TRUE(set);
    std::vector<std::string> keys;
    for (const auto& d : set->descriptors()) {
        EXPECT_EQ(d->page(), "ABC");
        keys.push_back(d->shortKey());
    }
    // Vectors are compared element by element, so the order of the options on the page is checked
    // along with their keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "exportable"}));
}

// A data file opened into a session through a scripted format.
class luaScriptedSessionImport : public formatsTest::appFolder {
protected:
    // The order matters: the application and its session first, then the component with its
    // options, the new registration that takes them up, and last configure, which names the format
    // by its id. If an ASSERT fails here, gtest skips the test body but still calls TearDown.
    void SetUp() override {
        makeApp(parts_t{true, {}, {}, {}, {}});
        session_ = app_->getSession(0);
        ASSERT_TRUE(session_);
        component_ = std::make_shared<comps::luascriptFileFormatComp>(*app_, formats_);
        ASSERT_TRUE(component_->setUidLoadConfig("U1"));
        component_->getOptions()->setString("script.import", csvImport, false);
        component_->getOptions()->setString("fmt.ext", "csv", false);
        component_->getOptions()->setBool("fmt.readable", true, false);
        component_->formatReRegistration(true);
        configure("lua_sfmt_cmp.U1");
        formatsTest::writeFile(good_, "1;900;10;50\r\n2;890;9;51\r\n3;880;8;52\r\n");
        // The first row is good and adds a record; "broken" has no ';' and ends the import with
        // 'bad line: broken'.
        formatsTest::writeFile(bad_, "1;900;10;50\r\nbroken\r\n");
    }
    // The component was built on the application and the session came from it, so both are let go
    // before the base class takes the application down.
    void TearDown() override {
        component_.reset();
        session_.reset();
        appFolder::TearDown();
    }
    std::string state() { return session_->getStateController()->currentStateId(); }

    std::shared_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<comps::luascriptFileFormatComp> component_;
    // dir_ belongs to the base class and is set before these initializers run.
    std::filesystem::path good_ = dir_ / "flight.csv";
    std::filesystem::path bad_ = dir_ / "broken.csv";
};

// Both files are loaded into the same session, so the second load starts from "done" with three
// records. After it fails the count is 0: the records of the earlier import are gone as well.
TEST_F(luaScriptedSessionImport, TheSessionIsDoneAfterAnImportAndBackInPreparationAfterAFailedOne) {
    ASSERT_EQ(state(), "prep");
    ASSERT_TRUE(session_->loadDataFile(good_.string()));
    EXPECT_EQ(state(), "done");
    EXPECT_EQ(session_->getTelemetryData()->recordCount(), 3u);

    // The script added a record before it failed: none stays.
    EXPECT_FALSE(session_->loadDataFile(bad_.string()));
    EXPECT_EQ(state(), "prep");
    EXPECT_EQ(session_->getTelemetryData()->recordCount(), 0u);
}

} // namespace
