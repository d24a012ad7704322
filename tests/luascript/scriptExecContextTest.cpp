// Script runs: outcome codes and records, the hook's limits and their order,
// print and warn, what scripts cannot do (os.exit, precompiled chunks), and
// numbers written with "." under a decimal-comma locale.
#include "application/core/scriptLibraryServices.h"
#include "luascript/exec/scriptExecContext.h"
#include "luascript/scriptDebugContext.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

using namespace luascript;

namespace {

struct runOutcome {
    errRet result;
    std::vector<scriptDebugMsg_t> messages;
    errRet debugResult;
    int32_t errorLine = 0;
};

// One run with a debug context attached (no hook limits then).
runOutcome runWithDebug(const std::string& text) {
    scriptExecContext context(scriptRunServices_t{});
    scriptDebugContext debug;
    context.setDebugContext(&debug);
    context.setScriptText(&text);
    runOutcome outcome;
    outcome.result = context.exec({}, nullptr);
    scriptDebugMsg_t message;
    while (debug.popMessage(message))
        outcome.messages.push_back(message);
    outcome.debugResult = debug.getLastError();
    outcome.errorLine = debug.getErrorLine();
    return outcome;
}

std::vector<std::string> printed(const runOutcome& outcome) {
    std::vector<std::string> texts;
    for (const scriptDebugMsg_t& message : outcome.messages)
        if (message.level == dbgMsgInfo || message.level == dbgMsgWarning)
            texts.push_back(message.text);
    return texts;
}

} // namespace

TEST(scriptExecContext, OutcomeCodesRecordsAndErrorLines) {
    struct row {
        const char* text;
        int32_t code;
        std::vector<std::string> recordTexts;
        int32_t errorLine;
    };
    const std::vector<row> rows = {
        {"return true", 0, {}, 0},
        {"return 'x'", 1, {"x"}, 0},
        {"return true, 'late'", 1, {"late"}, 0},
        {"return 42", 1, {"42"}, 0},
        {"return false", 1, {}, 0},
        {"local a = 1", 1, {}, 0},
        {"local a = 1\nlocal b = = 2", 9, {"Script load error"}, 2},
    };
    for (const row& r : rows) {
        const runOutcome outcome = runWithDebug(r.text);
        EXPECT_EQ(outcome.result.code, r.code) << r.text;
        std::vector<std::string> texts;
        for (const auto& record : outcome.result.records)
            texts.push_back(record.text.text);
        EXPECT_EQ(texts, r.recordTexts) << r.text;
        EXPECT_EQ(outcome.errorLine, r.errorLine) << r.text;
        // A completed run is a success to the editor, whatever it returned.
        if (r.code <= 1)
            EXPECT_EQ(outcome.debugResult.code, 0) << r.text;
    }
}

TEST(scriptExecContext, RunErrorGivesTheScriptsRecordThenThePackageTables) {
    const runOutcome outcome = runWithDebug("local a = 1\nlocal b = 2\nerror('boom')");
    EXPECT_EQ(outcome.result.code, 8);
    ASSERT_EQ(outcome.result.records.size(), 2u);
    EXPECT_EQ(outcome.result.records[0].line, 2u);
    EXPECT_TRUE(outcome.result.records[0].funName.ends_with("]:3: boom")) << outcome.result.records[0].funName;
    EXPECT_EQ(outcome.result.records[0].text.text.rfind("Exec error: stack=2, err=2, msg=", 0), 0u);
    EXPECT_EQ(outcome.result.records[1].line, 1u);
    EXPECT_EQ(outcome.errorLine, 3);
    EXPECT_EQ(outcome.debugResult.code, 8);
}

TEST(scriptExecContext, EmptyTextAndRefusingPreinitializer) {
    scriptExecContext empty(scriptRunServices_t{});
    EXPECT_EQ(empty.exec({}, nullptr).code, 4);
    const std::string none;
    empty.setScriptText(&none);
    EXPECT_EQ(empty.exec({}, nullptr).code, 4);

    scriptExecContext refused(scriptRunServices_t{});
    const std::string text = "return true";
    refused.setScriptText(&text);
    const errRet result = refused.exec([](lua_State*) { return false; }, nullptr);
    EXPECT_EQ(result.code, 3);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].funName, "initf()");
}

TEST(scriptExecContext, ScriptsCannotEndTheProgramOrLoadPrecompiledChunks) {
    const runOutcome exited = runWithDebug("os.exit(0)\nreturn true");
    EXPECT_EQ(exited.result.code, 8);
    ASSERT_FALSE(exited.result.records.empty());
    EXPECT_TRUE(exited.result.records[0].funName.ends_with("os.exit is not available"));

    // The dumper still hands out the chunk, and that chunk is refused as a script.
    std::string chunk;
    {
        scriptExecContext context(scriptRunServices_t{});
        const std::string text = "return true";
        context.setScriptText(&text);
        const scriptDumperFn_t dumper = [&chunk](const std::string& bytes) { chunk = bytes; };
        EXPECT_EQ(context.exec({}, &dumper).code, 0);
    }
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(chunk[0], '\x1b');
    const runOutcome loaded = runWithDebug(chunk);
    EXPECT_EQ(loaded.result.code, 9);
}

TEST(scriptExecContext, PrintAndWarnMessages) {
    struct row {
        const char* text;
        std::vector<std::string> messages;
    };
    const std::vector<row> rows = {
        {"print('a', 1, nil)", {"Print: a\t1\t[obj]"}},
        {"print('x', {k = 'v'}, 'y')", {"Print: x\t", "[table]", "    k = v", "\ty"}},
        {"print({10, 20})", {"Print: ", "[table]", "    1 = 10", "    2 = 20"}},
        {"print()", {"Print: "}},
        {"print({})", {"Print: ", "[table]"}},
        {"warn('w', true)", {"Print: w\t[obj]"}},
    };
    for (const row& r : rows)
        EXPECT_EQ(printed(runWithDebug(r.text)), r.messages) << r.text;

    const runOutcome nested = runWithDebug("print({{}})");
    EXPECT_EQ(nested.result.code, 8);
    EXPECT_EQ(runWithDebug("warn('w')").messages[1].level, dbgMsgWarning);
}

TEST(scriptExecContext, HookEndsEndlessLoopsInItsOrder) {
    const std::string loop = "while true do end";
    auto firstMessage = [](const errRet& result) {
        return result.records.empty() ? std::string() : result.records[0].funName;
    };

    {
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&loop);
        const errRet result = context.exec({}, nullptr);
        EXPECT_EQ(result.code, 8);
        EXPECT_TRUE(firstMessage(result).ends_with("Too long execution")) << firstMessage(result);
        EXPECT_GE(context.lastTick() - context.startTick(), 1000u);
    }
    {
        std::atomic<bool> stop{true};
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&loop);
        context.setTimeLimit(0);
        context.setStopFlag(&stop);
        EXPECT_TRUE(firstMessage(context.exec({}, nullptr)).ends_with("Stop requested"));
    }
    {
        // Shut-down before the stop request.
        std::atomic<bool> stop{true};
        scriptExecContext context(scriptRunServices_t{[] { return true; }, nullptr});
        context.setScriptText(&loop);
        context.setTimeLimit(0);
        context.setStopFlag(&stop);
        EXPECT_TRUE(firstMessage(context.exec({}, nullptr)).ends_with("Kestrovin is shutting down"));
    }
    {
        // The limit before the shut-down: the shut-down holds from the first
        // check at which the limit is reached too.
        scriptExecContext* self = nullptr;
        scriptExecContext context(scriptRunServices_t{
            [&self] { return self->lastTick() >= self->startTick() + 5; }, nullptr});
        self = &context;
        context.setScriptText(&loop);
        context.setTimeLimit(5);
        EXPECT_TRUE(firstMessage(context.exec({}, nullptr)).ends_with("Too long execution"));
    }
}

TEST(scriptExecContext, RequireLoadsLibraryModules) {
    struct library : kvApp::scriptLibraryServices {
        int32_t count() const override { return 3; }
        entry_t getByIndex(int32_t) const override { return {}; }
        entry_t findByUid(const std::string&) const override { return {}; }
        entry_t findByModuleName(const std::string& name) const override {
            if (name == "m" || name == "bad" || name == "empty")
                return {"uid-" + name, name, name};
            if (name == "nouid")
                return {"", name, name};
            return {};
        }
        std::string getScriptText(const std::string& uid) const override {
            ++lookups;
            if (uid == "uid-m")
                return "return {v = 1}";
            if (uid == "uid-bad")
                return "local x = 1\nlocal y = = 2";
            return "";
        }
        void addOrUpdate(const entry_t&, const std::string&) override {}
        bool remove(const std::string&) override { return false; }
        mutable int lookups = 0;
    } lib;

    struct row {
        const char* text;
        const char* result;
    };
    const row rows[] = {
        {"local a = require('m') local b = require('m') return tostring(rawequal(a, b) and a.v == 1)", "true"},
        {"return tostring(require('string') == string)", "true"},
        {"return tostring(require('empty'))", "true"},
        {"return select(2, pcall(require, 'nope'))", "module 'nope' not found:\n\tnope"},
        {"return select(2, pcall(require, 'nouid'))", "module 'nouid' not found:\n\tnouid"},
        {"return select(2, pcall(require, 'bad'))",
         "error loading module 'bad' from file 'bad':\n\t[string \"bad\"]:2: unexpected symbol near '='"},
        {"return tostring(package)", "nil"},
        {"return select(2, coroutine.resume(coroutine.create(function() return require('m').v end)))", "1"},
    };
    for (const row& r : rows) {
        scriptExecContext context(scriptRunServices_t{{}, &lib});
        const std::string text = r.text;
        context.setScriptText(&text);
        const errRet result = context.exec({}, nullptr);
        ASSERT_EQ(result.records.size(), 1u) << r.text;
        EXPECT_EQ(result.records[0].text.text, r.result) << r.text;
    }

    // Loaded once per run; a missing module is reported to the editor.
    scriptDebugContext debug;
    scriptExecContext context(scriptRunServices_t{{}, &lib});
    context.setDebugContext(&debug);
    const std::string text = "require('m') require('m') pcall(require, 'nope') return true";
    context.setScriptText(&text);
    lib.lookups = 0;
    EXPECT_EQ(context.exec({}, nullptr).code, 0);
    EXPECT_EQ(lib.lookups, 1);
    std::vector<std::string> texts;
    scriptDebugMsg_t message;
    while (debug.popMessage(message))
        texts.push_back(message.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Script object used: class:lua-script\r\ntype:scriptlib\r\nscr-uid:uid-m\r\nmod-id:m"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Required module not found: nope"), texts.end());
}

class scriptNumbers : public kvTest::commaLocaleTest {};

TEST_P(scriptNumbers, LuaWritesAndReadsPointsUnderACommaLocale) {
    scriptExecContext context(scriptRunServices_t{});
    const std::string text =
        "return tostring(2.5) .. '|' .. string.format('%.2f', 2.5) .. '|' .. tostring(tonumber('2.5')) .. '|' .. 0.5";
    context.setScriptText(&text);
    const errRet result = context.exec({}, nullptr);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].text.text, "2.5|2.50|2.5|0.5");
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
}
KV_INSTANTIATE_COMMA_LOCALES(scriptNumbers);
