// Script runs: outcome codes and records, the hook's limits and their order,
// print and warn, what scripts cannot do (os.exit, precompiled chunks), and
// numbers written with "." under a decimal-comma locale.
#include "luascript/exec/scriptExecContext.h"
#include "appCore/scriptLibraryServices.h"
#include "LuaIntf/LuaIntf.h"
#include "luascript/adapters/luaIOStream.h"
#include "luascript/scriptDebugContext.h"
#include "support/childWait.h"
#include "support/commaLocales.h"
#include "support/escapingJobs.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"
#include "support/programProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <locale.h>
#include <string.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// Each expression's values (their number, each as tostring gives it) from a
// run of this program against those of a plain Lua state's stock libraries.
void expectStockResults(std::span<const char* const> expressions) {
    const std::string pack = "local function pack(...) local t = table.pack(...) "
                             "for i = 1, t.n do t[i] = tostring(t[i]) end "
                             "return t.n .. ':' .. table.concat(t, ',') end\n";
    for (const char* expression : expressions) {
        const std::string text = pack + "return pack(" + expression + ")";

        lua_State* stock = luaL_newstate();
        luaL_openlibs(stock);
        ASSERT_EQ(luaL_dostring(stock, text.c_str()), LUA_OK)
            << expression << ": " << lua_tostring(stock, -1);
        const std::string expected = lua_tostring(stock, -1);
        lua_close(stock);

        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&text);
        const errRet result = context.exec({}, nullptr);
        ASSERT_EQ(result.records.size(), 1u) << expression;
        EXPECT_EQ(result.records[0].text.text, expected) << expression;
    }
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
        if (r.code <= 1) {
            EXPECT_EQ(outcome.debugResult.code, 0) << r.text;
        }
    }
}

TEST(scriptExecContext, RunErrorGivesTheScriptsOwnRecordOnly) {
    const runOutcome outcome = runWithDebug("local a = 1\nlocal b = 2\nerror('boom')");
    EXPECT_EQ(outcome.result.code, 8);
    ASSERT_EQ(outcome.result.records.size(), 1u);
    EXPECT_EQ(outcome.result.records[0].line, 2u);
    EXPECT_TRUE(outcome.result.records[0].funName.ends_with("]:3: boom"))
        << outcome.result.records[0].funName;
    EXPECT_EQ(outcome.result.records[0].text.text.rfind("Exec error: stack=2, err=2, msg=", 0), 0u);
    EXPECT_EQ(outcome.errorLine, 3);
    EXPECT_EQ(outcome.debugResult.code, 8);

    // An error text whose line number has 100,000 digits gives line 0; the
    // run's message keeps its first 2,048 bytes, cut with a mark.
    const runOutcome huge = runWithDebug("error('bad value]:' .. string.rep('1', 100000) .. ':', 0)");
    EXPECT_EQ(huge.result.code, 8);
    ASSERT_EQ(huge.result.records.size(), 1u);
    EXPECT_EQ(huge.result.records[0].funName, "bad value]:" + std::string(2048 - 11, '1') + " [cut]");
    EXPECT_EQ(huge.errorLine, 0);
}

// Fault: a failed run's message was the whole error value (a 16 MB string
// went into the log, twice per run). Now its first 2 KB, cut with a mark at a
// character's start, in the run's record and its log line alike.
TEST(scriptExecContext, AFailedRunsMessageIsCutWithAMark) {
    const struct {
        const char* text;
        std::string message;
    } rows[] = {
        {"error(string.rep('x', 16 << 20), 0)", std::string(2048, 'x') + " [cut]"},
        // 2,047 bytes and a two-byte character across the cut.
        {"error(string.rep('x', 2047) .. string.rep('\\u{E9}', 10), 0)", std::string(2047, 'x') + " [cut]"},
        {"error(string.rep('y', 2048), 0)", std::string(2048, 'y')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const runOutcome outcome = runWithDebug(row.text);
        ASSERT_EQ(outcome.result.records.size(), 1u);
        EXPECT_EQ(outcome.result.records[0].funName, row.message);
        EXPECT_LE(outcome.result.records[0].text.text.size(), 2048u + 64u);
    }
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

// Every way a running script can load code refuses a precompiled chunk: the
// chunk never runs (it would set ran), the run fails with a script error and
// nothing crashes. Each route is tried at the top level, inside a function
// and inside a coroutine.
TEST(scriptExecContext, NoRouteInsideAScriptLoadsAPrecompiledChunk) {
    const std::string file = ::testing::TempDir() + "kvDumpedChunk.luac";
    const std::string prologue =
        "ran = false\n"
        "local chunk = string.dump(function() ran = true return 1 end)\n"
        "local damaged = chunk:sub(1, 40) .. string.char((chunk:byte(41) + 77) % 256) .. chunk:sub(42)\n"
        "local out = assert(io.open('" +
        file +
        "', 'wb'))\n"
        "out:write(chunk) out:close()\n";
    struct route {
        const char* name;
        const char* call; // raises, or hands back what it loaded
        const char* message;
    };
    const route routes[] = {
        {"load of a dump", "return assert(load(chunk))()", "attempt to load a binary chunk"},
        {"load mode b", "return load(chunk, nil, 'b')()", "binary chunks are not allowed"},
        {"load mode bt", "return load(chunk, 'c', 'bt', {})()", "binary chunks are not allowed"},
        {"load by function",
         "local done = false return assert(load(function() if done then return nil end done = true "
         "return chunk end))()",
         "attempt to load a binary chunk"},
        {"load of a damaged dump", "return assert(load(damaged))()", "attempt to load a binary chunk"},
        {"loadfile", "return assert(loadfile(FILE))()", "attempt to load a binary chunk"},
        {"loadfile mode b", "return loadfile(FILE, 'b')()", "binary chunks are not allowed"},
        {"dofile", "return dofile(FILE)", "attempt to load a binary chunk"},
    };
    const char* const frames[] = {
        "BODY",
        "local function f() BODY end\nreturn f()",
        ("local co = coroutine.create(function() BODY end)\nlocal ok, err = coroutine.resume(co)\n"
         "if not ok then error(err, 0) end"),
    };
    for (const route& r : routes) {
        for (const char* frame : frames) {
            std::string body = r.call;
            for (size_t at = body.find("FILE"); at != std::string::npos; at = body.find("FILE"))
                body.replace(at, 4, "'" + file + "'");
            std::string text = frame;
            text.replace(text.find("BODY"), 4, body);
            text = prologue + "local ok, err = pcall(function() " + text + " end)\n" +
                   "if ran then return 'ran' end\n" + "if ok then return 'loaded' end\n" + "error(err, 0)";
            const runOutcome outcome = runWithDebug(text);
            SCOPED_TRACE(std::string(r.name) + " / " + frame);
            EXPECT_EQ(outcome.result.code, 8);
            ASSERT_EQ(outcome.result.records.size(), 1u);
            EXPECT_NE(outcome.result.records[0].funName.find(r.message), std::string::npos)
                << outcome.result.records[0].funName;
        }
    }

    // Text still loads on every route.
    const runOutcome text = runWithDebug("local out = assert(io.open('" + file +
                                         "', 'w')) out:write('return 20') out:close()\n"
                                         "return load('return 1')() + load('return 2', 'c', 't')() + "
                                         "loadfile('" +
                                         file + "')() + dofile('" + file + "')");
    ASSERT_EQ(text.result.records.size(), 1u);
    EXPECT_EQ(text.result.records[0].text.text, "43");
    std::remove(file.c_str());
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

// Fault: print joined every argument whole (200 references to one 16 MB
// string made a 3.2 GB text, and a C++ exception ended the run as "error =
// -1"). Now one call logs at most 4 KB and 64 entries of a table, cut with a
// mark.
TEST(scriptExecContext, PrintJoinsABoundedText) {
    const std::string big = "local s = string.rep('x', 1 << 20) local t = {} for i = 1, 200 do t[i] = s end ";
    const struct {
        std::string text;
        std::vector<std::string> messages;
    } rows[] = {
        {big + "print(table.unpack(t))", {"Print: " + std::string(4096, 'x') + " [cut]"}},
        {big + "warn('a', table.unpack(t))", {"Print: a\t" + std::string(4094, 'x') + " [cut]"}},
        {"print(string.rep('y', 4096))", {"Print: " + std::string(4096, 'y')}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const runOutcome outcome = runWithDebug(row.text);
        EXPECT_EQ(outcome.result.code, 1);
        EXPECT_EQ(printed(outcome), row.messages);
    }
    const runOutcome table = runWithDebug("local t = {} for i = 1, 1000 do t[i] = i end print(t)");
    const std::vector<std::string> lines = printed(table);
    ASSERT_EQ(lines.size(), 2u + 64u + 1u);
    EXPECT_EQ(lines[2], "    1 = 1");
    EXPECT_EQ(lines.back(), " [cut]");
}

// A standard exception of native code inside a library call is that call's
// own error. Fault: one thrown outside the binding's handler ended the run
// with whatever value lay on the stack ("error = -1").
TEST(scriptExecContext, ANativeExceptionIsTheCallsOwnError) {
    const auto preinit = [](lua_State* L) {
        LuaIntf::CppBindModule::globals(L)
            .addFunction("explode", std::function<void()>([] { throw std::runtime_error("boom"); }))
            .addFunction("exhaust", std::function<void()>([] { throw std::bad_alloc(); }));
        lua_register(L, "rawThrow", [](lua_State*) -> int { throw std::runtime_error("raw"); });
        return true;
    };
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"explode()", "internal error in explode: boom"},
        {"local ok, e = pcall(explode) error(e, 0)", "internal error in explode: boom"},
        {"exhaust()", "not enough memory"},
        {"rawThrow('on the stack')", "internal error in a library call"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&text);
        const errRet result = context.exec(preinit, nullptr);
        ASSERT_EQ(result.code, 8);
        EXPECT_TRUE(result.records.back().funName.ends_with(row.message)) << result.records.back().funName;
        EXPECT_FALSE(context.stoppedAtLimit());
    }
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
        EXPECT_TRUE(context.stoppedAtTimeLimit());
    }
    {
        std::atomic<bool> stop{true};
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&loop);
        context.setTimeLimit(0);
        context.setStopFlag(&stop);
        EXPECT_TRUE(firstMessage(context.exec({}, nullptr)).ends_with("Stop requested"));
        EXPECT_FALSE(context.stoppedAtTimeLimit());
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
        scriptExecContext context(
            scriptRunServices_t{[&self] { return self->lastTick() >= self->startTick() + 5; }, nullptr});
        self = &context;
        context.setScriptText(&loop);
        context.setTimeLimit(5);
        EXPECT_TRUE(firstMessage(context.exec({}, nullptr)).ends_with("Too long execution"));
    }
}

// The pattern functions are the run's own (they count their steps); the
// stock string library of a plain Lua state is the oracle of their results
// and error messages.
TEST(scriptExecContext, PatternFunctionsGiveTheStockResults) {
    const char* const expressions[] = {
        "string.find('hello world', 'o w')",
        "('hello'):find('l')",
        "string.find('hello', 'l', -2)",
        "string.find('hello', 'xyz')",
        "string.find('a+b', '+', 1, true)",
        "string.find('abc', '', 10)",
        "string.find('abc', '', 4)",
        "string.find('abc', 'b()')",
        "string.find('a.b', '.', 1, true)",
        "string.match('key = value', '(%w+)%s*=%s*(%w+)')",
        "string.match('  trim  ', '^%s*(.-)%s*$')",
        "string.match('THE (quick) fox', '%((%a+)%)')",
        "string.match('f(a(b)c)d', '%b()')",
        "string.match('THE (quick) fox', '%f[%a]%a+', 5)",
        "string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')",
        "string.match('abc', '()b()')",
        "string.match('aaa', 'a-b')",
        "string.match('aaab', 'a-b')",
        "string.match('_x1 y', '[%a_][%w_]*')",
        "string.match('hello', '[^aeiou]+')",
        "string.match('abab', '(ab)%1')",
        "string.match('[]]', '[]]')",
        "string.match('-', '[a-]')",
        "string.match('x9', '%D%d$')",
        "string.gsub('a\\0b\\0', '%z', '0')",
        "string.match('a\\0b', '%Z+$')",
        "string.match('end', 'd$')",
        "string.match('a$b', 'a$b')",
        "string.match('^a', '^^a')",
        "string.gsub('hello world', 'o', '0')",
        "string.gsub('hello world', '(o)', '[%1]', 1)",
        "string.gsub('abc', '%w', '%0%0')",
        "string.gsub('abc', '', '-')",
        "string.gsub('hello world', '%w+', {hello = 'HI'})",
        "string.gsub('hello world', '%w+', function(w) return w:upper() end)",
        "string.gsub('hello world', '%w+', function(w) return w == 'world' and 15 end)",
        "string.gsub('abc', '^a', 'x')",
        "string.gsub('x = 1, y = 2', '(%w+) = (%w+)', '%2 = %1')",
        "string.gsub('abc', 'b', '%%')",
        "string.gsub('a b', '()', '%1')",
        "pcall(string.gsub, 'abc', '.', {a = 1, b = true})",
        "(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v "
        "end "
        "return table.concat(t, ';') end)()",
        "(function() local t = {} for w in string.gmatch('one two three', '%a+', 5) do t[#t + 1] = w end "
        "return table.concat(t, ';') end)()",
        "(function() local t = {} for w in ('abc'):gmatch('x*') do t[#t + 1] = '<' .. w .. '>' end "
        "return table.concat(t) end)()",
        "(function() local t = {} for p in ('abc'):gmatch('()') do t[#t + 1] = p end return table.concat(t, "
        "',') end)()",
        "pcall(string.find, 'a', '%')",
        "pcall(string.match, 'a', '[a')",
        "pcall(string.gsub, 'a', '(a', 'x')",
        "pcall(string.gsub, 'a', 'a', '%2')",
        "pcall(string.gsub, 'abc', '%w', '%x')",
        "pcall(string.match, 'a', '%f')",
        "pcall(string.gsub, 'a', 'a', true)",
        "pcall(string.gsub, 'a', 'a', {a = {}})",
        "pcall(string.match, 'a', '%b')",
        "pcall(string.match, 'a', 'a)')",
        "pcall(string.match, 'a', '%1')",
        "pcall(string.match, string.rep('a', 40), string.rep('(a)', 33))",
        "pcall(string.match, string.rep('a', 300), string.rep('a?', 300))",
    };
    expectStockResults(expressions);
}

// The count hook never runs inside a library call: a pattern that
// back-tracks for minutes, a long scan or a caught stop still ends at the
// run's limit, its stop request or the shut-down.
TEST(scriptExecContext, LimitsHoldInsidePatternFunctions) {
    const char* const texts[] = {
        "string.find(string.rep('a', 60), '.-.-.-.-.-.-.-.-b')",
        "local s = string.rep(' ', 100000) .. 'x' return s:match('^(.-)%s*$')",
        "return string.gsub(string.rep('a', 200000), 'a*b', '')",
        "for w in string.gmatch(string.rep('a', 200000), 'a-b') do end",
        "return string.find(string.rep('a', 1000000), string.rep('a', 500000) .. 'b', 1, true)",
        "return string.find(string.rep('(', 300000), '%b()')",
        "return string.gsub(string.rep('a', 100000), '(a*)%1b', 'x')",
        "while true do pcall(string.find, string.rep('a', 60), '.-.-.-.-.-.-.-.-b') end",
        "while true do pcall(function() while true do end end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "while true do pcall(pcall, pcall, function() while true do end end) end",
        "xpcall(function() while true do end end, function(m) while true do end end)",
        "while true do xpcall(error, function(m) while true do end end) end",
    };
    auto lastMessage = [](const errRet& result) {
        return result.records.empty() ? std::string() : result.records.back().funName;
    };
    for (const char* text : texts) {
        const std::string script = text;
        SCOPED_TRACE(text);
        {
            scriptExecContext context(scriptRunServices_t{});
            context.setScriptText(&script);
            context.setTimeLimit(200);
            const errRet result = context.exec({}, nullptr);
            EXPECT_EQ(result.code, 8);
            EXPECT_TRUE(lastMessage(result).ends_with("Too long execution")) << lastMessage(result);
            EXPECT_GE(context.lastTick() - context.startTick(), 200u);
        }
        {
            // Asked to stop from outside, or by the shut-down, without a limit.
            std::atomic<int> checks{0};
            scriptExecContext context(scriptRunServices_t{[&checks] { return ++checks > 3; }, nullptr});
            context.setScriptText(&script);
            context.setTimeLimit(0);
            const errRet result = context.exec({}, nullptr);
            EXPECT_TRUE(lastMessage(result).ends_with("Kestrovin is shutting down")) << lastMessage(result);
        }
    }

    // A debugged run (no time limit) is stopped inside the call too.
    scriptExecContext context(scriptRunServices_t{});
    scriptDebugContext debug;
    context.setDebugContext(&debug);
    const std::string script = texts[0];
    context.setScriptText(&script);
    debug.setRunCommand(dbgCmdStop);
    EXPECT_TRUE(lastMessage(context.exec({}, nullptr)).ends_with("Execution stopped"));
}

// Fault: Lua runs a finalizer with the hooks off, so no limit held in one: a
// finalizer that never ended held the run's thread when the table was
// collected, at the latest when the run's state closed (the archive, the
// report and the shut-down waited for ever). A metatable with "__gc" is
// refused; every other metatable is set as before.
TEST(scriptExecContext, FinalizersAreRefusedAndOtherMetatablesSet) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {
        {"setmetatable({}, {__gc = function() while true do end end}) return true", true},
        {"local t = setmetatable({}, {__gc = function() while true do end end}) t = nil collectgarbage() "
         "return true",
         true},
        {"local mt = {__gc = true} setmetatable({}, mt) mt.__gc = function() while true do end end return "
         "true",
         true},
        {"return pcall(setmetatable, {}, {__gc = function() while true do end end}) == false", false},
        {"local t = setmetatable({}, {__index = function(_, k) return k .. '!' end}) return t.a == 'a!'",
         false},
        {"local mt = {} local t = setmetatable({}, mt) mt.__gc = function() while true do end end t = nil "
         "collectgarbage() return getmetatable(setmetatable({}, nil)) == nil",
         false},
        {"return pcall(setmetatable, setmetatable({}, {__metatable = 1}), {}) == false", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The run and the closing of its state on a thread of their own:
        // before, they never ended.
        auto outcome = std::make_shared<std::promise<std::string>>();
        std::future<std::string> ended = outcome->get_future();
        std::thread([outcome, text = std::string(c.text)] {
            std::string message;
            {
                scriptExecContext context(scriptRunServices_t{});
                context.setScriptText(&text);
                const errRet result = context.exec({}, nullptr);
                message = result.code == 0         ? "true"
                          : result.records.empty() ? std::to_string(result.code)
                                                   : result.records.back().funName;
            }
            outcome->set_value(message);
        }).detach();
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const std::string message = ended.get();
        if (c.refused)
            EXPECT_TRUE(message.ends_with("finalizers (__gc) are not allowed")) << message;
        else
            EXPECT_EQ(message, "true");
    }
}

// The library functions that loop on a script's numbers are the run's own
// (they count their steps); the stock libraries of a plain Lua state are the
// oracle of their results and error messages.
TEST(scriptExecContext, BoundedLibraryFunctionsGiveTheStockResults) {
    const char* const expressions[] = {
        "string.rep('ab', 3)",
        "string.rep('ab', 3, ', ')",
        "string.rep('', 4, '-')",
        "string.rep('x', 0)",
        "string.rep('x', -5, 'y')",
        "pcall(string.rep, 'xy', math.maxinteger)",
        "pcall(string.rep)",
        "#string.rep('abc', 1000, '--')",
        "(function() local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) "
        "return table.concat(t, ',') end)()",
        "pcall(table.insert, {1, 2}, 5, 'x')",
        "pcall(table.insert, {1, 2}, 1, 2, 3)",
        "pcall(table.insert, nil, 1)",
        "(function() local t = {1, 2, 3, 4} local r = table.remove(t, 2) "
        "return r .. ':' .. table.concat(t, ',') end)()",
        "(function() local t = {1, 2, 3} return table.remove(t), #t end)()",
        "table.remove({})",
        "pcall(table.remove, {1, 2}, 7)",
        "table.concat(table.move({1, 2, 3, 4, 5}, 2, 4, 1), ',')",
        "table.concat(table.move({1, 2, 3, 4, 5}, 1, 3, 3), ',')",
        "table.concat(table.move({1, 2, 3}, 1, 3, 2, {9}), ',')",
        "pcall(table.move, {}, -1, math.maxinteger, 1)",
        "pcall(table.move, {}, 1, 2, math.maxinteger)",
        "table.concat({1, 2, 'x'}, '; ')",
        "table.concat({1, 2, 3, 4}, '', 2, 3)",
        "table.concat({}, 'x', 3, 2)",
        "pcall(table.concat, {1, {}, 3})",
        "pcall(table.concat, {1, 2}, ',', 1, 3)",
        "table.unpack({1, 2, 3})",
        "table.unpack({1, 2, 3}, 2)",
        "table.unpack({1, 2, 3}, -1, 1)",
        "table.unpack({}, 3, 2)",
        "pcall(table.unpack, {}, 1, 1 << 40)",
        "pcall(table.unpack, {}, math.mininteger, math.maxinteger)",
        "(function() local t = {5, 3, 9, 1, 7, 2, 8, 6, 4, 10} table.sort(t) return table.concat(t, ',') "
        "end)()",
        "(function() local t = {'b', 'c', 'a'} table.sort(t, function(a, b) return a > b end) "
        "return table.concat(t, ',') end)()",
        "(function() local t = {} for i = 1, 500 do t[i] = (i * 7919) % 1009 end table.sort(t) "
        "for i = 2, #t do if t[i - 1] > t[i] then return 'unsorted' end end return #t end)()",
        "pcall(table.sort, {1, 2}, 3)",
        "(function() local t = {'b', 'a', 'c', 'a', 'b', 'aa', '', 'ab', 'a\\0c', 'a\\0b'} table.sort(t) "
        "return (table.concat(t, ','):gsub('%z', '0')) end)()",
        "(function() local s = string.rep('x', 70000) local t = {s .. 'b', s .. 'a', s .. 'b', s} table.sort(t) "
        "return t[1] == s, t[2] == s .. 'a', t[3] == s .. 'b', t[4] == s .. 'b' end)()",
        "pcall(table.sort, {'a', 1, 'b'})",
        "(function() local t = {3, 1, 2} table.sort(setmetatable({}, {__index = t, __newindex = t, "
        "__len = function() return #t end})) return table.concat(t, ',') end)()",
        "utf8.len('h\\u{E9}llo \\u{4E16}\\u{754C}')",
        "utf8.len('h\\u{E9}llo', 3)",
        "utf8.len('abc\\xFFdef')",
        "utf8.len('\\u{D800}')",
        "utf8.len('\\u{D800}', 1, -1, true)",
        "pcall(utf8.len, 'abc', 5)",
        "pcall(utf8.len, 'abc', 1, 4)",
        "utf8.offset('a\\u{E9}b\\u{4E16}c', 3)",
        "utf8.offset('a\\u{E9}b\\u{4E16}c', -2)",
        "utf8.offset('a\\u{E9}b', 0, 3)",
        "utf8.offset('abc', 5)",
        "pcall(utf8.offset, 'a\\u{E9}b', 1, 3)",
        "pcall(utf8.offset, 'abc', 1, 9)",
        "(function() local t = {} for p, c in utf8.codes('a\\u{E9}\\u{4E16}') do t[#t + 1] = p .. '=' .. c "
        "end "
        "return table.concat(t, ',') end)()",
        "pcall(function() for p, c in utf8.codes('a\\xFF') do end end)",
        "(function() local f, s, i = utf8.codes('\\u{E9}x') return f(s, 1) end)()",
        "xpcall(error, function(m) return 'handled ' .. m end, 'x', 0)",
        "xpcall(function(a, b) return a + b, a * b end, print, 3, 4)",
        "xpcall(error, function(m) error('again') end, 'x')",
        "pcall(xpcall, print)",
        "coroutine.wrap(function() return xpcall(function() return coroutine.yield(7) end, print) end)()",
        "(function() local f = coroutine.wrap(function() return xpcall(function() coroutine.yield() "
        "return 8 end, print) end) f() return f() end)()",
    };
    expectStockResults(expressions);
}

namespace {

// How a single call ends, run and closed on a thread of its own (before,
// some never ended): the message (empty when the run succeeded), how long
// the run took, and whether it stopped at one of its limits.
struct callOutcome {
    std::string message;
    int64_t ms = 0;
    bool atLimit = false;
};

std::future<callOutcome> runSingleCall(const std::string& text, uint32_t limitMs, int64_t shutdownAfterMs,
                                       const scriptPreinitializer_t& preinit = {}) {
    auto outcome = std::make_shared<std::promise<callOutcome>>();
    std::future<callOutcome> ended = outcome->get_future();
    std::thread([outcome, text, limitMs, shutdownAfterMs, preinit] {
        callOutcome o;
        const auto start = std::chrono::steady_clock::now();
        {
            // The shut-down comes at its time into the run (never when negative).
            scriptExecContext context(scriptRunServices_t{
                [start, shutdownAfterMs] {
                    return shutdownAfterMs >= 0 && std::chrono::steady_clock::now() - start >=
                                                       std::chrono::milliseconds(shutdownAfterMs);
                },
                nullptr});
            context.setScriptText(&text);
            context.setTimeLimit(limitMs);
            const errRet result = context.exec(preinit, nullptr);
            o.ms = static_cast<int64_t>(context.lastTick() - context.startTick());
            o.atLimit = context.stoppedAtLimit();
            if (result.code == 8 && !result.records.empty())
                o.message = result.records.back().funName;
        }
        outcome->set_value(o);
    }).detach();
    return ended;
}

} // namespace

// Fault: a single call of a library function ran outside the limit (the
// count hook never fires inside it), memory had no ceiling, a script could
// put its own finalizer into a metatable it did not make, and the text of an
// error object came from the object's own __tostring after the limit was
// cleared. Each call now ends with its message within the limit and a
// second, both at the session flows' limit alone and with the shut-down a
// second into the run; the closing of the state never runs script code.
TEST(scriptExecContext, SingleLibraryCallsEndWithinTheLimit) {
    constexpr uint32_t limitMs = 3000;
    constexpr int64_t shutdownMs = 1000;
    constexpr const char* tooLong = "Too long execution";
    constexpr const char* noMemory = "not enough memory";
    constexpr const char* either = "";
    const char* const hugeLen = "setmetatable({}, {__len = function() return 1 << 50 end})";
    const struct {
        std::string text;
        const char* message; // at the limit alone; "" for either limit's
        bool loops;          // stopped by the limit (else it fails at once)
    } rows[] = {
        {"return string.rep('', math.maxinteger) == ''", nullptr, false},
        {"string.rep('x', 1 << 40)", noMemory, false},
        {"table.move({}, 1, 1 << 50, 2)", tooLong, true},
        {std::string("table.insert(") + hugeLen + ", 1, 'x')", tooLong, true},
        {std::string("table.remove(") + hugeLen + ", 1)", tooLong, true},
        {"table.concat(setmetatable({}, {__index = type}), '', 1, 1 << 50)", either, true},
        {"table.sort(setmetatable({}, {__index = rawlen, __newindex = rawset, __len = function() return (1 "
         "<< 31) - "
         "2 end}))",
         tooLong, true},
        {"table.unpack(setmetatable({}, {__index = function() end}), 1, 100000)", nullptr, false},
        {"local s = 'a' .. string.rep('\\x80', 1 << 26) local f = utf8.codes(s) for i = 1, 1e9 do f(s, 1) "
         "end",
         tooLong, true},
        {"getmetatable(io.stdout).__gc = function() while true do end end",
         "attempt to index a boolean value", false},
        {"local f = io.tmpfile() getmetatable(f).__gc = function() while true do end end",
         "attempt to index a boolean value", false},
        {"return pcall(function() getmetatable('').__gc = function() while true do end end end) == false",
         nullptr, false},
        {"error(setmetatable({}, {__tostring = function() while true do end end}))",
         "(error object is a table value)", false},
        {"local t = {} for i = 1, 4 do t[i] = string.rep(tostring(i), 1 << 30) end", noMemory, false},
    };
    constexpr int64_t stoppedWithinMs = 15000;
    std::vector<std::future<callOutcome>> atLimit;
    std::vector<std::future<callOutcome>> atShutdown;
    for (const auto& row : rows) {
        atLimit.push_back(runSingleCall(row.text, limitMs, -1));
        atShutdown.push_back(runSingleCall(row.text, limitMs, shutdownMs));
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.text);
        // Bounded far past the limit: before, several never ended.
        ASSERT_EQ(atLimit[i].wait_for(std::chrono::seconds(120)), std::future_status::ready);
        ASSERT_EQ(atShutdown[i].wait_for(std::chrono::seconds(120)), std::future_status::ready);
        const callOutcome alone = atLimit[i].get();
        const callOutcome shutdown = atShutdown[i].get();
        // The rows run side by side, so on a loaded machine a run may end well
        // after the second past its limit that it takes alone; a run that did
        // not stop inside the library call would not end at all.
        EXPECT_LE(alone.ms, int64_t(limitMs) + stoppedWithinMs) << "took " << alone.ms << " ms";
        EXPECT_LE(shutdown.ms, int64_t(limitMs) + stoppedWithinMs) << "took " << shutdown.ms << " ms";
        if (!row.message) {
            EXPECT_EQ(alone.message, "");
            // Such a call ends at once alone; among the side-by-side rows on a
            // loaded machine it may still run when the shut-down comes, which
            // then stops it as any other.
            EXPECT_TRUE(shutdown.message.empty() || shutdown.message.ends_with("Kestrovin is shutting down"))
                << shutdown.message;
            continue;
        }
        if (*row.message) {
            EXPECT_TRUE(alone.message.ends_with(row.message)) << alone.message;
        } else {
            EXPECT_TRUE(alone.message.ends_with(tooLong) || alone.message.ends_with(noMemory))
                << alone.message;
        }
        const bool limitRow = !*row.message || row.message == tooLong || row.message == noMemory;
        EXPECT_EQ(alone.atLimit, limitRow);
        if (row.loops) {
            EXPECT_TRUE(shutdown.message.ends_with("Kestrovin is shutting down") ||
                        shutdown.message.ends_with(noMemory))
                << shutdown.message;
            // The shut-down's message, not the time limit's: it stopped the
            // call before the limit would have.
            EXPECT_TRUE(shutdown.atLimit);
        } else {
            EXPECT_EQ(shutdown.message, alone.message);
        }
    }
}

// Fault: the limits were looked at every 1,000 instructions, and a call
// between two looks could take long (about 250 full collections over a large
// heap between two looks ran a 3 s limit to 23 s). Now, once a limit has
// passed, the run stops at its next instruction, in a coroutine too. The
// library call reachLimit passes the row's limit and returns once the hook
// fires at every instruction (or after a bound: before, it never did).
TEST(scriptExecContext, APassedLimitStopsTheRunAtItsNextInstruction) {
    enum limitKind { stopFlag, timeLimit, shutdown };
    const struct {
        const char* text;
        limitKind kind;
        const char* message;
    } rows[] = {
        {"reachLimit() n = 1", stopFlag, "Stop requested"},
        {"coroutine.wrap(function() reachLimit() n = 1 end)()", timeLimit, "Too long execution"},
        {"local co = coroutine.create(function() reachLimit() n = 1 end) coroutine.resume(co) n = 2", shutdown,
         "Kestrovin is shutting down"},
        {"local f = coroutine.wrap(function() coroutine.yield() reachLimit() n = 1 end) f() f()", stopFlag,
         "Stop requested"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        std::atomic<bool> stop{false};
        std::atomic<bool> shuttingDown{false};
        scriptExecContext context(scriptRunServices_t{[&shuttingDown] { return shuttingDown.load(); }, nullptr});
        context.setScriptText(&text);
        context.setStopFlag(&stop);
        context.setTimeLimit(0);
        struct reach_t {
            std::function<void()> pass;
            bool hookCame = false;
        } reach;
        reach.pass = [&] {
            if (row.kind == stopFlag)
                stop = true;
            else if (row.kind == shutdown)
                shuttingDown = true;
        };
        if (row.kind == timeLimit)
            context.setTimeLimit(1); // passed from the first millisecond on
        const errRet result = context.exec(
            [&reach](lua_State* L) {
                lua_pushlightuserdata(L, &reach);
                lua_pushcclosure(
                    L,
                    [](lua_State* state) -> int {
                        auto& reached = *static_cast<reach_t*>(lua_touserdata(state, lua_upvalueindex(1)));
                        reached.pass();
                        // Bounded: before, the hook never came to fire at every instruction.
                        reached.hookCame = kvTest::waitUntil([state] { return lua_gethookcount(state) == 1; });
                        return 0;
                    },
                    1);
                lua_setglobal(L, "reachLimit");
                return true;
            },
            nullptr);
        EXPECT_TRUE(reach.hookCame) << "the hook never came to fire at every instruction";
        ASSERT_EQ(result.code, 8);
        EXPECT_TRUE(result.records.back().funName.ends_with(row.message)) << result.records.back().funName;
        lua_getglobal(context.state(), "n");
        EXPECT_TRUE(lua_isnil(context.state(), -1)) << "n = " << lua_tointeger(context.state(), -1);
        lua_pop(context.state(), 1);
    }
}

// Fault: what a script wrote through the result stream was outside the
// ceiling (a 64 MB string written in a loop took the program to 2.3 GB).
// Now the stream's bytes count with the heap against the run's ceiling, and
// the write past it fails with "not enough memory".
TEST(scriptExecContext, WhatAScriptWritesCountsAgainstItsCeiling) {
    constexpr size_t ceiling = 16u << 20;
    const char* const rows[] = {
        "local s = string.rep('x', 1 << 20) for i = 1, 64 do result.stream:writeStr(s) end return true",
        "local s = string.rep('y', 4096) for i = 1, 100000 do result.stream:writeStr(s) end return true",
        ("result.stream:configureFormat(true, result.stream.strFmtFourBytesLen) "
         "local s = string.rep('x', 1 << 20) for i = 1, 64 do result.stream:writeStr(s) end return true"),
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const std::string text = row;
        scriptRunServices_t services;
        services.memoryLimitBytes = ceiling;
        scriptExecContext context(services);
        std::stringstream out;
        lua_iostream::streamAdapter stream(out, context.memoryAccount());
        context.setScriptText(&text);
        context.setTimeLimit(0);
        const errRet result = context.exec(
            [&stream](lua_State* L) {
                lua_iostream::regAdapter(L, nullptr, true, true);
                LuaIntf::CppBindModule::globals(L).beginModule("result").addObjectRef("stream", &stream);
                return true;
            },
            nullptr);
        ASSERT_EQ(result.code, 8);
        EXPECT_TRUE(result.records.back().funName.ends_with("not enough memory")) << result.records.back().funName;
        EXPECT_TRUE(context.stoppedAtMemoryLimit());
        EXPECT_LE(context.memoryInUse(), ceiling);
        EXPECT_LE(out.str().size(), ceiling);
        EXPECT_GT(out.str().size(), ceiling / 4);
    }
}

// The ceiling holds for what the state holds, whatever asks for it; a run
// that asks for more fails with Lua's message at its limit, and the state is
// closed as usual.
TEST(scriptExecContext, MemoryHasACeiling) {
    constexpr size_t ceiling = 32u << 20;
    const struct {
        const char* text;
        bool fails;
    } rows[] = {
        {"local s = string.rep('x', 8 << 20) return #s == 8 << 20", false},
        {"local s = string.rep('x', 40 << 20)", true},
        {"local t = {} for i = 1, 1e8 do t[i] = i end", true},
        {"local t = {} for i = 1, 1e8 do t[i] = tostring(i) .. 'x' end", true},
        {"local s = 'x' while true do s = s .. s end", true},
        {"local ok = pcall(string.rep, 'x', 40 << 20) return not ok and #string.rep('y', 1 << 20) == 1 << 20",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        scriptRunServices_t services;
        services.memoryLimitBytes = ceiling;
        scriptExecContext context(services);
        context.setScriptText(&text);
        context.setTimeLimit(0);
        const errRet result = context.exec({}, nullptr);
        EXPECT_LE(context.memoryInUse(), ceiling);
        if (row.fails) {
            ASSERT_EQ(result.code, 8);
            EXPECT_TRUE(result.records.back().funName.ends_with("not enough memory"))
                << result.records.back().funName;
            EXPECT_TRUE(context.stoppedAtMemoryLimit());
            EXPECT_FALSE(context.stoppedAtTimeLimit());
        } else {
            EXPECT_EQ(result.code, 0) << (result.records.empty() ? "" : result.records.back().funName);
            EXPECT_FALSE(context.stoppedAtLimit());
        }
    }
}

// Fault: getmetatable gave a script the metatables of strings and files and
// a bound class's tables, where a __gc it put ran with no limit when the
// object was collected. They answer false now, refuse setmetatable, and the
// bound classes keep working.
TEST(scriptExecContext, MetatablesTheScriptDidNotMakeAreOutOfItsReach) {
    const std::string text = R"(
local out = {}
local function add(v) out[#out + 1] = tostring(v) end
add(getmetatable(''))
add(getmetatable(io.stdout))
add(getmetatable(result.stream))
add(getmetatable(iostream))
add(rawget(iostream, '___class'))
add(rawget(iostream, '___const'))
add(result.stream.___const)
add(select('#', pcall(setmetatable, iostream, {})))
add((pcall(setmetatable, iostream, {})))
for k, v in pairs(iostream) do if type(v) == 'table' and rawget(v, '__gc') then add('reached') end end
add(('abc'):upper())
add(io.type(io.stdout))
result.stream:writeStr('x')
return table.concat(out, ',')
)";
    lua_iostream::streamAdapter* adapter = nullptr;
    std::stringstream out;
    scriptExecContext context(scriptRunServices_t{});
    lua_iostream::streamAdapter stream(out, context.memoryAccount());
    adapter = &stream;
    context.setScriptText(&text);
    const errRet result = context.exec(
        [adapter](lua_State* L) {
            lua_iostream::regAdapter(L, nullptr, true, true);
            LuaIntf::CppBindModule::globals(L).beginModule("result").addObjectRef("stream", adapter);
            return true;
        },
        nullptr);
    ASSERT_EQ(result.records.size(), 1u) << result.records.back().funName;
    EXPECT_EQ(result.records[0].text.text, "false,false,false,false,nil,nil,nil,2,false,ABC,file");
    EXPECT_EQ(out.str(), "x");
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
        {"local a = require('m') local b = require('m') return tostring(rawequal(a, b) and a.v == 1)",
         "true"},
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
    EXPECT_NE(
        std::find(texts.begin(), texts.end(),
                  "Script object used: class:lua-script\r\ntype:scriptlib\r\nscr-uid:uid-m\r\nmod-id:m"),
        texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Required module not found: nope"), texts.end());
}

class scriptNumbers : public kvTest::commaLocaleTest {};

TEST_P(scriptNumbers, LuaWritesAndReadsPointsUnderACommaLocale) {
    scriptExecContext context(scriptRunServices_t{});
    const std::string text = "return tostring(2.5) .. '|' .. string.format('%.2f', 2.5) .. '|' .. "
                             "tostring(tonumber('2.5')) .. '|' .. 0.5";
    context.setScriptText(&text);
    const errRet result = context.exec({}, nullptr);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].text.text, "2.5|2.50|2.5|0.5");
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
}
KV_INSTANTIATE_COMMA_LOCALES(scriptNumbers);

namespace {

using kvTest::processesWith;

// A run of text on a thread of its own, with its limits given.
struct childRun_t {
    std::atomic<bool> stop{false};
    std::atomic<bool> shuttingDown{false};
    std::string text;
    std::unique_ptr<scriptExecContext> context;
    std::future<errRet> result;

    childRun_t(std::string script, uint32_t timeLimitMs) : text(std::move(script)) {
        context = std::make_unique<scriptExecContext>(
            scriptRunServices_t{[this] { return shuttingDown.load(); }, nullptr});
        context->setScriptText(&text);
        context->setStopFlag(&stop);
        context->setTimeLimit(timeLimitMs);
        result = std::async(std::launch::async, [this] { return context->exec({}, nullptr); });
    }
};

} // namespace

// Fault: os.execute and io.popen waited for their command without end (a
// `sleep 600` held the run, a report or the shut-down for ten minutes) and
// the command outlived the run and the program. Now the command runs in a
// process group of its own, which ends at the run's time limit, at its stop
// and at the program's shut-down, and the script gets the limit's error;
// nothing it started is left.
// Nor when the command stops or kills its reaper: a stopped reaper is
// continued, and what a killed one leaves comes to the program, which ends it
// before the call returns.
TEST(scriptExecContext, CommandsEndWithTheRunAndLeaveNoProcess) {
    // returns: the script fails by itself once the call has returned.
    enum limitKind { timeLimit, stopFlag, shutdown, returns };
    // The marker is the sleep's own duration: the shell and the sleep both carry it.
    const std::string marker = "30." + std::to_string(::getpid());
    const std::string command = "sleep " + marker + "; :";
    const struct {
        std::string text;
        limitKind kind;
        const char* message;
    } rows[] = {
        {"os.execute('" + command + "') return true", timeLimit, "Too long execution"},
        {"os.execute('" + command + "') return true", stopFlag, "Stop requested"},
        {"os.execute('" + command + "') return true", shutdown, "Kestrovin is shutting down"},
        {"local f = io.popen('" + command + "') local s = f:read('a') return true", timeLimit,
         "Too long execution"},
        {"local f = io.popen('" + command + "') local s = f:read('a') return true", stopFlag, "Stop requested"},
        {"local f = io.popen('" + command + "', 'w') f:write('x') f:close() return true", shutdown,
         "Kestrovin is shutting down"},
        // Started and left running: the run's end ends it.
        {"io.popen('" + command + "') while true do end", timeLimit, "Too long execution"},
        // A job the command leaves behind ends when the command returns.
        {"os.execute('(" + command + ") &') while true do end", stopFlag, "Stop requested"},
        // Before, the stopped reaper ended nothing and, killed at the limit,
        // left the command to the system. The marker is put together by the
        // shell, so that the processes that bear it show that the reaper has
        // been stopped.
        {"os.execute('m=30; m=$m." + std::to_string(::getpid()) + "; kill -STOP $PPID; " +
             kvTest::escapingJobs("$m") + "; sleep $m; :')",
         stopFlag, "Stop requested"},
        // Before, the call returned "nil signal 9" at once and the jobs, the
        // shell's group and its session left, ran on.
        {"local ok, how, code = os.execute('" + kvTest::escapingJobs(marker) +
             "; kill -KILL $PPID') error(tostring(ok) .. ' ' .. how .. ' ' .. code, 0)",
         returns, "nil signal 9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_EQ(processesWith(marker), 0u);
        childRun_t run(row.text, row.kind == timeLimit ? 1500 : 0);
        if (row.text.find(") &") == std::string::npos && row.kind != returns)
            ASSERT_TRUE(kvTest::waitUntil([&] { return processesWith(marker) > 0; }, 20));
        if (row.kind == stopFlag)
            run.stop = true;
        else if (row.kind == shutdown)
            run.shuttingDown = true;
        // Bounded far past the limit and the group's grace; before, the run took the whole sleep.
        ASSERT_EQ(run.result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const errRet result = run.result.get();
        ASSERT_EQ(result.code, 8);
        EXPECT_TRUE(result.records.back().funName.ends_with(row.message)) << result.records.back().funName;
        EXPECT_TRUE(kvTest::waitUntil([&] { return processesWith(marker) == 0; }, 20))
            << processesWith(marker) << " processes left";
    }
}

// A command that returns gives the stock results, its output read whole.
// Fault: in a program started with SIGCHLD ignored (as some shells and
// service managers leave it) the system reaped each command and `exit 3`
// came back "true exit 0"; a command got every descriptor the program had
// opened without close-on-exec. Now its shell's status comes back whole
// whatever the program's SIGCHLD, and it gets descriptors 0-2 alone.
TEST(scriptExecContext, CommandsGiveTheStockResults) {
    // As a library's log file or socket is left open.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int inherited = ::fcntl(opened, F_DUPFD, 60);
    ::close(opened);
    ASSERT_GE(inherited, 60);
    const std::string listed = "local f = io.popen('ls /proc/self/fd') local s = f:read('a') f:close() "
                               "for n in s:gmatch('%d+') do if n == '" +
                               std::to_string(inherited) +
                               "' then return 'listed' end end return 'not listed'";
    const struct {
        std::string text;
        const char* record;
        bool childSignalIgnored = false;
    } rows[] = {
        {"return tostring(os.execute())", "true"},
        {"local ok, how, code = os.execute('exit 3') return tostring(ok) .. how .. code", "nilexit3"},
        {"local ok, how, code = os.execute('true') return tostring(ok) .. how .. code", "trueexit0"},
        {"local f = io.popen('printf a; printf b') local s = f:read('a') local ok, how, code = f:close() "
         "return s .. tostring(ok) .. how .. code",
         "abtrueexit0"},
        {"local f = io.popen('cat > /dev/null', 'w') f:write(string.rep('x', 1 << 20)) "
         "local ok, how, code = f:close() return tostring(ok) .. how .. code",
         "trueexit0"},
        {"local f = io.popen('exit 5', 'w') f:write(string.rep('x', 1 << 20)) local ok, how, code = f:close() "
         "return tostring(ok) .. how .. code",
         "nilexit5"},
        {"local ok, how, code = os.execute('exit 3') return tostring(ok) .. how .. code", "nilexit3", true},
        {"local ok, how, code = os.execute('kill -TERM $$') return tostring(ok) .. how .. code",
         "nilsignal15", true},
        {"local f = io.popen('printf a; exit 4') local s = f:read('a') local ok, how, code = f:close() "
         "return s .. tostring(ok) .. how .. code",
         "anilexit4", true},
        {listed, "not listed"},
        // Before, the command's standard error was the program's own, flags and all.
        {"local ok, how, code = os.execute([[/usr/bin/python3 -c 'import fcntl, os; "
         "fcntl.fcntl(2, fcntl.F_SETFL, fcntl.fcntl(2, fcntl.F_GETFL) | os.O_NONBLOCK)']]) "
         "return tostring(ok) .. how .. code",
         "trueexit0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        // No command changes the program's standard descriptors.
        int flags[3] = {};
        for (int fd = 0; fd < 3; ++fd)
            flags[fd] = ::fcntl(fd, F_GETFL);
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        struct sigaction before {};
        if (row.childSignalIgnored)
            ::sigaction(SIGCHLD, &ignored, &before);
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&text);
        context.setTimeLimit(20000);
        const errRet result = context.exec({}, nullptr);
        if (row.childSignalIgnored)
            ::sigaction(SIGCHLD, &before, nullptr);
        for (int fd = 0; fd < 3; ++fd) {
            const int after = ::fcntl(fd, F_GETFL);
            EXPECT_EQ(after, flags[fd]) << "descriptor " << fd;
            if (after != flags[fd])
                ::fcntl(fd, F_SETFL, flags[fd]);
        }
        ASSERT_EQ(result.records.size(), 1u) << errRet(result).fullText();
        EXPECT_EQ(result.records[0].text.text, row.record);
        std::cout << (row.childSignalIgnored ? "SIGCHLD ignored: " : "") << row.text << " -> "
                  << result.records[0].text.text << "\n";
    }
    ::close(inherited);
}

// Fault: with the command reaper missing beside the program, io.popen('echo
// hi') said "echo hi: No such file or directory", as if the command were
// missing, and the log said nothing. Now the script's error names the reaper
// and why it could not start, and the log does so once.
TEST(scriptExecContext, AReaperThatCannotStartIsNamed) {
    const struct {
        const char* what;
        bool present; // there, but without leave to run
        const char* error;
        const char* name;
    } rows[] = {
        {"missing", false, "No such file or directory", "ENOENT"},
        {"not executable", true, "Permission denied", "EACCES"},
    };
    const std::filesystem::path programs(KV_TEST_BIN_DIR);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Beside the test programs, on their file system: the program's link
        // there looks for its reaper there.
        const std::filesystem::path folder =
            programs / ("kvNoReaper" + std::to_string(::getpid()) + (row.present ? "x" : "m"));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path program = folder / "kvtest_scriptCommands";
        std::error_code linked;
        std::filesystem::create_hard_link(programs / "kvtest_scriptCommands", program, linked);
        if (linked)
            std::filesystem::copy_file(programs / "kvtest_scriptCommands", program);
        const std::filesystem::path reaper = folder / "kvcmdreaper";
        if (row.present) {
            std::ofstream(reaper) << "#!/bin/sh\n";
            std::filesystem::permissions(reaper,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        const pid_t started = kvTest::startProgram(
            {program.string(),
             "local f, popened = io.popen('echo hi') local ok, executed = os.execute('echo hi') "
             "return popened .. '|' .. executed",
             (folder / "log.txt").string()},
            folder, folder / "out.txt");
        ASSERT_GT(started, 0);
        EXPECT_EQ(kvTest::waitChild(started, 60), 0);
        const std::string expected =
            "echo hi: the command reaper " + reaper.string() + " cannot be started: " + row.error;
        EXPECT_EQ(kvTest::fileText(folder / "out.txt"), expected + "|" + expected);
        const std::string logged = "Script commands cannot run: the command reaper " + reaper.string() +
                                   " cannot be started: " + row.error + " (" + row.name + ")";
        const std::string log = kvTest::fileText(folder / "log.txt");
        EXPECT_EQ(kvTest::occurrences(log, logged), 1u) << log;
        std::filesystem::remove_all(folder);
    }
}

// Fault: an open or a read of a FIFO nobody writes held the run without end.
// Now a script opens regular files only: the rest is refused with a clear error.
TEST(scriptExecContext, AFifoOrADeviceIsRefused) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kvFifo" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string regular = (folder / "file.txt").string();
    std::ofstream(regular) << "line\n";
    const std::string refused = "not a regular file (a FIFO or a device could block the run)";
    const struct {
        std::string text;
        std::string record; // the returned text, or the end of the run's error
    } rows[] = {
        {"local f, e = io.open([[" + fifo + "]]) return e", fifo + ": " + refused},
        {"local f, e = io.open([[" + fifo + "]], 'w') return e", fifo + ": " + refused},
        {"local f, e = io.open([[" + fifo + "]], 'r+') return e", fifo + ": " + refused},
        {"for l in io.lines([[" + fifo + "]]) do end", refused},
        {"io.input([[" + fifo + "]])", refused},
        {"io.output([[" + fifo + "]])", refused},
        {"loadfile([[" + fifo + "]])", refused},
        {"dofile([[" + fifo + "]])", refused},
        {"local f, e = io.open('/dev/zero') return e", "/dev/zero: " + refused},
        // The program's standard input reads as empty.
        {"return tostring(io.read('a')) .. tostring(io.stdin:read('l'))", "nil"},
        {"local f = io.open([[" + regular + "]]) return f:read('a')", "line\n"},
        {"local n = 0 for l in io.lines([[" + regular + "]]) do n = n + #l end return n", "4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&text);
        // Before, the run never ended: bounded.
        context.setTimeLimit(3000);
        const errRet result = context.exec({}, nullptr);
        ASSERT_FALSE(result.records.empty());
        if (result.code == 8)
            EXPECT_NE(result.records.front().funName.find(row.record), std::string::npos)
                << result.records.front().funName;
        else
            EXPECT_EQ(result.records[0].text.text, row.record);
    }
    std::filesystem::remove_all(folder);
}

// Fault: a script's text wrote lines of the program's own form into the log
// (print or warn of "\n2026-12-17 ... error ...", an error message with
// "\r\n"), and io.write and io.stderr wrote into the program's own standard
// output and error logs as they were. Now each text is one log line with its
// control characters escaped.
TEST(scriptExecContext, AScriptsTextIsOneLogLine) {
    const std::string forged = "2026-12-17 00:00:00.000 error    [1] [forged] x";
    const struct {
        std::string text;
        std::string line; // what the log line ends with
    } rows[] = {
        {"print('first\\n" + forged + "')", "print: Print: first\\n" + forged},
        {"print('a\\r\\n" + forged + "')", "print: Print: a\\r\\n" + forged},
        {"warn('w\\r\\n" + forged + "')", "warn: Print: w\\r\\n" + forged},
        {"print('\\27[2K\\rclear', 'b\\\\n')", "print: Print: \\x1b[2K\\rclear\tb\\\\n"},
        {"print({['k\\n'] = 'v\\r'})", "    k\\n = v\\r"},
        {"print('next\\u{85}line\\u{2028}sep\\0z')", "print: Print: next\\u0085line\\u2028sep\\x00z"},
        // The standard streams: the run's own, one log line per call, a final line end the line's own.
        {"io.write('first\\n" + forged + "\\n')", "print: Stdout: first\\n" + forged},
        {"io.stderr:write('e\\r\\n', '" + forged + "')", "warn: Stderr: e\\r\\n" + forged},
        {"io.output():write('o\\n" + forged + "')", "print: Stdout: o\\n" + forged},
        {"io.stdout:write('s', 1, 2.5, '\\27[2K')", "print: Stdout: s12.5\\x1b[2K"},
        // A command's standard output and error: the run's, a line of the log each.
        {"os.execute([[printf 'o\\n%s\\r\\n' '" + forged + "']])", "print: Stdout: " + forged + "\\r"},
        {"local f = io.popen([[printf 'e\\n%s' '" + forged +
             "' >&2; printf out]]) assert(f:read('a') == 'out') f:close()",
         "warn: Stderr: " + forged},
        {"error('e\\n" + forged + "', 0)", "message = e\\n" + forged},
        {"error('e\\r\\n" + forged + "', 0)", "message = e\\r\\n" + forged},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        kvTest::traceLog log({"scexecCtx"});
        const std::string text = row.text;
        scriptExecContext context(scriptRunServices_t{});
        context.setScriptText(&text);
        context.exec({}, nullptr);
        std::vector<std::string> lines;
        for (const std::string& message : log.messages())
            if (message.ends_with(row.line))
                lines.push_back(message);
        EXPECT_EQ(lines.size(), 1u);
        for (const std::string& message : log.messages()) {
            EXPECT_EQ(message.find_first_of("\r\n\x1b"), std::string::npos) << message;
            EXPECT_EQ(message.find(forged.substr(0, 10)) == 0, false) << message;
        }
    }
}

// Fault: a report step's print loop filled the 100 MB log in seconds, and
// from then on every line of the program itself was dropped. Now a run's
// lines stop at the run's log bound; the rest are counted in one line at the
// run's end, the program's own.
TEST(scriptExecContext, ARunsLinesStopAtItsLogBound) {
    const struct {
        const char* name;
        std::string text;
        size_t bound;        // 0: the default
        const char* prefix;  // of each of the run's lines
        size_t kept;         // lines of 1024 bytes within the bound
        std::string dropped; // the end of the run's count line
    } rows[] = {
        // "Print: " and 1017 bytes: 1024 lines fill 1 MB, 1976 of 3000 are left.
        {"print", "for i = 1, 3000 do print(string.rep('x', 1017)) end", 0, "print: Print: ", 1024,
         "1976 lines of the run's output (2023424 bytes) dropped past its log bound of 1 MB"},
        // "Stderr: " and 1016 bytes, a bound of 4 MB: 4096 lines, 904 of 5000 left.
        {"standard error", "for i = 1, 5000 do io.stderr:write(string.rep('e', 1016)) end", 4u << 20,
         "warn: Stderr: ", 4096, "904 lines of the run's output (925696 bytes) dropped past its log bound of 4 MB"},
        // One line past the bound.
        {"one line past", "for i = 1, 1025 do print(string.rep('x', 1017)) end", 0, "print: Print: ", 1024,
         "1 line of the run's output (1024 bytes) dropped past its log bound of 1 MB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kvTest::traceLog log({"scexecCtx"});
        scriptExecContext context(scriptRunServices_t{});
        if (row.bound != 0)
            context.setLogOutputLimit(row.bound);
        context.setScriptName("test script");
        context.setScriptText(&row.text);
        context.setTimeLimit(0);
        EXPECT_EQ(context.exec({}, nullptr).code, 1);
        size_t kept = 0;
        std::vector<std::string> counts;
        for (const std::string& message : log.messages()) {
            kept += message.find(row.prefix) != std::string::npos ? 1 : 0;
            if (message.find(" of the run's output (") != std::string::npos)
                counts.push_back(message);
        }
        EXPECT_EQ(kept, row.kept);
        EXPECT_EQ(counts.size(), 1u);
        if (!counts.empty())
            EXPECT_TRUE(counts[0].ends_with(" (test script): " + row.dropped)) << counts[0];
    }
}

// Fault: the bytes a scripted export wrote to a file were charged to the
// memory ceiling and never given back: an export larger than the ceiling
// failed with "not enough memory" though nothing was held. Now a file's bytes
// count against the output bound of their own; a memory stream's stay charged.
TEST(scriptExecContext, AFileIsNotMemory) {
    constexpr size_t ceiling = 16u << 20;
    const std::string text =
        "local s = string.rep('x', 1 << 20) for i = 1, 48 do result.stream:writeStr(s) end return true";
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kvExport" + std::to_string(::getpid()) + ".txt");
    const struct {
        bool toFile;
        size_t outputBound;
        int code;
        const char* message;
    } rows[] = {
        {true, 64u << 20, 0, nullptr},
        {true, 32u << 20, 8, "file output limit reached"},
        {false, 64u << 20, 8, "not enough memory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.toFile) + " " + std::to_string(row.outputBound));
        scriptRunServices_t services;
        services.memoryLimitBytes = ceiling;
        services.outputLimitBytes = row.outputBound;
        scriptExecContext context(services);
        std::fstream file;
        std::stringstream memory;
        if (row.toFile)
            file.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        std::iostream& out = row.toFile ? static_cast<std::iostream&>(file) : memory;
        lua_iostream::streamAdapter stream(out, context.memoryAccount());
        context.setScriptText(&text);
        context.setTimeLimit(0);
        const errRet result = context.exec(
            [&stream](lua_State* L) {
                lua_iostream::regAdapter(L, nullptr, true, true);
                LuaIntf::CppBindModule::globals(L).beginModule("result").addObjectRef("stream", &stream);
                return true;
            },
            nullptr);
        EXPECT_EQ(result.code, row.code) << errRet(result).fullText();
        if (row.message)
            EXPECT_TRUE(result.records.back().funName.ends_with(row.message)) << result.records.back().funName;
        EXPECT_LE(context.memoryInUse(), ceiling);
        if (row.toFile) {
            file.close();
            const uintmax_t size = std::filesystem::file_size(path);
            EXPECT_EQ(size, row.code == 0 ? uintmax_t{48} << 20 : uintmax_t{32} << 20);
            EXPECT_EQ(context.stoppedAtOutputLimit(), row.code != 0);
        }
    }
    std::filesystem::remove(path);
}

namespace {

// The run's result text: the returned text, or the end of its error.
std::string runText(const std::string& text) {
    scriptExecContext context(scriptRunServices_t{});
    context.setScriptText(&text);
    const errRet result = context.exec({}, nullptr);
    if (result.records.empty())
        return {};
    return result.code == 8 ? result.records.back().funName : result.records[0].text.text;
}

// What the C library gives under the named locale: the date of time 0 (UTC)
// by "%c" and whether "a" collates before "B".
std::string localeProbe(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!locale)
        return "no locale " + std::string(name);
    const std::time_t zero = 0;
    std::tm utc{};
    gmtime_r(&zero, &utc);
    char date[128] = {};
    strftime_l(date, sizeof date, "%c", &utc, locale);
    const bool less = strcoll_l("a", "B", locale) < 0;
    freelocale(locale);
    return std::string(date) + "|" + (less ? "true" : "false");
}

} // namespace

// Fault: os.setlocale changed the whole program for good: after one script
// set a Russian locale, the next, unrelated script's os.date("%c") came out
// in Russian and its comparisons took that collation, and the program's own
// locale was the script's. Now a run's locale is its own: what it sets holds
// in the run and is gone after it; numbers stay in C; the process's locale
// never changes.
TEST(scriptExecContext, ARunsLocaleStaysInTheRun) {
    const kvTest::scopedLocale station("de_DE.UTF-8");
    ASSERT_TRUE(station.commaActive());
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // setlocale's own name of the station's locale with numbers in C.
    std::setlocale(LC_NUMERIC, "C");
    const std::string runsOwn = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, before.c_str());

    const std::string probe = " return os.date('!%c', 0) .. '|' .. tostring('a' < 'B')";
    const struct {
        std::string text;
        std::string result;
    } runs[] = {
        {"assert(os.setlocale('ru_RU.UTF-8'))" + probe, localeProbe("ru_RU.UTF-8")},
        {probe, localeProbe("de_DE.UTF-8")},
        {"assert(os.setlocale('C'))" + probe, localeProbe("C")},
        {probe, localeProbe("de_DE.UTF-8")},
        // One category: the date stays the station's, the comparison is by bytes.
        {"assert(os.setlocale('C', 'collate'))" + probe,
         localeProbe("de_DE.UTF-8").substr(0, localeProbe("de_DE.UTF-8").find('|')) + "|false"},
        {"return os.setlocale()", runsOwn},
        {"return os.setlocale(nil, 'time') .. os.setlocale('C', 'numeric') .. tostring(os.setlocale('xx_YY'))",
         "de_DE.UTF-8Cnil"},
        {"os.setlocale('de_DE.UTF-8', 'numeric')", "'numeric' cannot be set to 'de_DE.UTF-8'"},
        {"os.setlocale('de_DE.UTF-8') return tostring(0.5)", "0.5"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.text);
        const std::string result = runText(run.text);
        if (run.result.starts_with("'numeric'"))
            EXPECT_TRUE(result.ends_with(run.result)) << result;
        else
            EXPECT_EQ(result, run.result);
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
        EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
    }
}

// loadfile and dofile read the file themselves, a piece at a time: what they
// give is what the stock functions give.
TEST(scriptExecContext, LoadfileAndDofileGiveTheStockResults) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kvLoadfile" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    write("bom.lua", "\xEF\xBB\xBFreturn 7");
    write("hash.lua", "#!/usr/bin/lua\nreturn 8, ...");
    write("hashOnly.lua", "# nothing but a first line");
    write("hashError.lua", "#!/usr/bin/lua\n\nreturn +");
    write("env.lua", "return x");
    write("bad.lua", "local a =\nreturn +");
    // Three pieces and more.
    write("long.lua", "return '" + std::string(150000, 'a') + "' .. 'b'");
    const std::string d = "'" + folder.string() + "/";
    const std::string loads[] = {
        "loadfile(" + d + "bom.lua')()",
        "loadfile(" + d + "hash.lua')('x', 'y')",
        "dofile(" + d + "hash.lua')",
        "loadfile(" + d + "hashOnly.lua')()",
        "loadfile(" + d + "hashError.lua')",
        "loadfile(" + d + "env.lua', 't', {x = 9})()",
        "loadfile(" + d + "env.lua', nil, {x = 10})()",
        "#loadfile(" + d + "long.lua')()",
        "loadfile(" + d + "bad.lua')",
        "pcall(dofile, " + d + "bad.lua')",
        "loadfile(" + d + "missing.lua')",
        "pcall(dofile, " + d + "missing.lua')",
    };
    std::vector<const char*> expressions;
    for (const std::string& load : loads)
        expressions.push_back(load.c_str());
    expectStockResults(expressions);
    std::filesystem::remove_all(folder);
}
