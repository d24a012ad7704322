// A debugged run on its own thread steered as the editor steers it: pauses,
// breakpoints (also in a coroutine), steps, stops, the variables of a pause
// and the help run; and the context's own hand-over between threads.
#include "luascript/scriptDebugContext.h"
#include "appCore/scriptLibraryServices.h"
#include "luascript/exec/scriptExecContext.h"
#include "luascript/luaEnvironment.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace luascript;

namespace {

// The editor's side of one run.
class debuggedRun {
public:
    explicit debuggedRun(const std::string& text, int32_t runType = scriptRunNormal,
                         kvApp::scriptLibraryServices* library = nullptr,
                         std::function<bool(lua_State*, scriptDebugContext&)> preinit = {}) {
        debug_->setScriptText(text);
        debug_->setRunType(static_cast<scriptRunType_t>(runType));
        if (runType != scriptRunNormal)
            debug_->setRunCommand(dbgCmdPause);
        thread_ = std::thread([this, library, preinit] {
            scriptExecContext context(scriptRunServices_t{[this] { return shuttingDown_.load(); }, library});
            context.setDebugContext(debug_.get());
            debug_->setExecState(dbgStateRunning);
            scriptPreinitializer_t bind;
            if (preinit)
                bind = [this, preinit](lua_State* L) { return preinit(L, *debug_); };
            result_ = context.exec(bind, nullptr);
            debug_->setExecState(dbgStateIdle);
        });
    }
    ~debuggedRun() {
        if (thread_.joinable()) {
            debug_->setRunCommand(dbgCmdStop);
            thread_.join();
        }
    }

    bool waitPausedAt(int32_t line) {
        return kvTest::waitUntil(
            [&] { return debug_->getExecState() == dbgStatePaused && debug_->getPausedLine() == line; }, 30);
    }
    errRet finish() {
        thread_.join();
        return result_;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        scriptDebugMsg_t message;
        while (debug_->popMessage(message))
            texts.push_back(message.text);
        return texts;
    }
    std::string variable(const std::string& name) {
        for (const scriptDebugVar_t& v : debug_->getVariables())
            if (v.name == name)
                return v.value;
        return "<absent>";
    }

    std::shared_ptr<scriptDebugContext> debug_ = std::make_shared<scriptDebugContext>();
    std::atomic<bool> shuttingDown_{false};

private:
    std::thread thread_;
    errRet result_;
};

std::string lastRecordMessage(const errRet& result) {
    return result.records.empty() ? std::string() : result.records[0].funName;
}

} // namespace

TEST(scriptDebugRun, PauseResumeStepAndStopWhilePaused) {
    debuggedRun run("local a = 1\nlocal b = 2\nlocal c = 3\nlocal i = 0\nwhile true do i = i + 1 end",
                    scriptRunStep);
    ASSERT_TRUE(run.waitPausedAt(1));
    run.debug_->setRunCommand(dbgCmdStep);
    ASSERT_TRUE(run.waitPausedAt(2));
    run.debug_->setRunCommand(dbgCmdStep);
    ASSERT_TRUE(run.waitPausedAt(3));
    // Running, then paused again by the editor within the loop.
    run.debug_->setRunCommand(dbgCmdRun);
    ASSERT_TRUE(kvTest::waitUntil([&] { return run.debug_->getExecState() == dbgStateRunning; }, 30));
    run.debug_->setRunCommand(dbgCmdPause);
    ASSERT_TRUE(run.waitPausedAt(5));
    run.debug_->setRunCommand(dbgCmdStop);
    const errRet result = run.finish();
    EXPECT_EQ(result.code, 8);
    EXPECT_TRUE(lastRecordMessage(result).ends_with("Execution stopped")) << lastRecordMessage(result);
    const std::vector<std::string> texts = run.messages();
    ASSERT_GE(texts.size(), 3u);
    auto resumed = std::find(texts.rbegin(), texts.rend(), "Script execution resumed");
    auto terminated = std::find(texts.rbegin(), texts.rend(), "Script execution terminated");
    ASSERT_NE(terminated, texts.rend());
    ASSERT_NE(resumed, texts.rend());
    EXPECT_LT(terminated - texts.rbegin(), resumed - texts.rbegin()); // terminated after resumed
}

TEST(scriptDebugRun, BreakpointsAlsoInCoroutinesAndTheVariablesOfAPause) {
    debuggedRun run(
        "g = 5\ngt = {}\nlocal a = 1\nlocal s = 'x'\nlocal t = {}\nbkp()\nlocal b = 2\n"
        "local co = coroutine.create(function()\n  local inner = 7\n  bkp()\n  return inner\nend)\n"
        "coroutine.resume(co)\nreturn true");
    ASSERT_TRUE(run.waitPausedAt(7));
    EXPECT_EQ(run.variable("local \"a\""), "1");
    EXPECT_EQ(run.variable("local \"s\""), "x");
    EXPECT_EQ(run.variable("local \"t\""), "<table>");
    EXPECT_EQ(run.variable("global \"g\""), "5");
    EXPECT_EQ(run.variable("global \"gt\""), "<absent>");
    EXPECT_EQ(run.variable("global \"_VERSION\""), "<absent>");
    EXPECT_EQ(run.variable("what"), "main");
    EXPECT_NE(run.variable("source"), "<absent>");
    for (const scriptDebugVar_t& v : run.debug_->getVariables())
        EXPECT_EQ(v.name.find("local \"("), std::string::npos) << v.name;

    run.debug_->setRunCommand(dbgCmdRun);
    ASSERT_TRUE(run.waitPausedAt(11));
    EXPECT_EQ(run.variable("local \"inner\""), "7");
    run.debug_->setRunCommand(dbgCmdRun);
    EXPECT_EQ(run.finish().code, 0);
    EXPECT_EQ(run.debug_->getPausedLine(), -1);
}

// The editor's pause asked at a known instruction: the script asks for it
// itself through a native function, then counts.
TEST(scriptDebugRun, APauseTakesEffectWithinFiftyInstructions) {
    auto preinit = [](lua_State* L, scriptDebugContext& debug) {
        lua_pushlightuserdata(L, &debug);
        lua_pushcclosure(
            L,
            [](lua_State* state) {
                static_cast<scriptDebugContext*>(lua_touserdata(state, lua_upvalueindex(1)))
                    ->setRunCommand(dbgCmdPause);
                return 0;
            },
            1);
        lua_setglobal(L, "requestPause");
        return true;
    };
    auto run = std::make_unique<debuggedRun>(
        "local c = 0\nrequestPause()\nfor i = 1, 100000 do c = c + 1 end\nreturn true", scriptRunNormal,
        nullptr, preinit);
    ASSERT_TRUE(run->waitPausedAt(3));
    const int counted = std::stoi(run->variable("local \"c\""));
    EXPECT_LT(counted, 50);
    run->debug_->setRunCommand(dbgCmdRun);
    EXPECT_EQ(run->finish().code, 0);
}

TEST(scriptDebugRun, BreakpointInsideALibraryModule) {
    struct library : kvApp::scriptLibraryServices {
        int32_t count() const override { return 1; }
        entry_t getByIndex(int32_t) const override { return {}; }
        entry_t findByUid(const std::string&) const override { return {}; }
        entry_t findByModuleName(const std::string& name) const override {
            return name == "mod" ? entry_t{"u", "mod", "Mod"} : entry_t{};
        }
        std::string getScriptText(const std::string&) const override {
            return "local m = {}\nbkp()\nm.v = 1\nreturn m";
        }
        void addOrUpdate(const entry_t&, const std::string&) override {}
        bool remove(const std::string&) override { return false; }
    } lib;
    debuggedRun run("local m = require('mod')\nreturn m.v == 1", scriptRunNormal, &lib);
    ASSERT_TRUE(run.waitPausedAt(3));
    EXPECT_EQ(run.variable("source"), "[string \"mod\"]");
    run.debug_->setRunCommand(dbgCmdRun);
    EXPECT_EQ(run.finish().code, 0);
}

TEST(scriptDebugRun, ShutDownEndsAPausedRun) {
    debuggedRun run("local a = 1\nreturn true", scriptRunStep);
    ASSERT_TRUE(run.waitPausedAt(1));
    run.shuttingDown_ = true;
    EXPECT_TRUE(lastRecordMessage(run.finish()).ends_with("Kestrovin is shutting down"));
}

TEST(scriptDebugRun, HelpRunPreparesWithoutRunning) {
    auto environment = std::make_shared<luaEnvironment>(true);
    scriptDebugContext debug;
    debug.setScriptText("error('never')");
    debug.setRunType(scriptRunHelp);
    debug.setEnvironment(environment);
    scriptExecContext context(scriptRunServices_t{});
    context.setDebugContext(&debug);
    EXPECT_EQ(context.exec({}, nullptr).code, 0);
    EXPECT_EQ(debug.getLastError().code, 1);
    EXPECT_TRUE(environment->isHelpFormRun());
}

TEST(scriptDebugContext, NewContextDefaultsAndReportedOutcomes) {
    scriptDebugContext debug;
    EXPECT_EQ(debug.getRunCommand(), dbgCmdRun);
    EXPECT_EQ(debug.getRunType(), scriptRunNormal);
    EXPECT_EQ(debug.getExecState(), dbgStateStarting);
    EXPECT_EQ(debug.getPausedLine(), -1);
    EXPECT_EQ(debug.getErrorLine(), 0);
    EXPECT_FALSE(debug.hasScriptText());
    EXPECT_FALSE(debug.hasLastError());
    EXPECT_FALSE(debug.getEnvironment());
    scriptDebugMsg_t untouched{7, "keep"};
    EXPECT_FALSE(debug.popMessage(untouched));
    EXPECT_EQ(untouched.text, "keep");

    debug.setLastError(errRet(errRet::success));
    debug.reportLastError();
    errRet failed(errRet::scriptRunError);
    failed.addRecord(8, dt::trString("first"), 3, {}, "fn");
    failed.addRecord(8, dt::trString("second"), 0, {}, "g");
    debug.setLastError(failed);
    debug.reportLastError();
    std::vector<std::pair<int32_t, std::string>> texts;
    scriptDebugMsg_t message;
    while (debug.popMessage(message))
        texts.emplace_back(message.level, message.text);
    EXPECT_EQ(texts, (std::vector<std::pair<int32_t, std::string>>{{2, "Script run: success"},
                                                                   {4, "Script run: first[3] : fn"},
                                                                   {4, "Script run: second : g"}}));

    std::vector<scriptDebugVar_t> list;
    addVariable(list, "n", "v");
    debug.setVariables(list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(debug.getVariables().size(), 1u);
}

TEST(scriptDebugContext, ParseErrorLine) {
    struct row {
        const char* text;
        int32_t line;
    };
    const row rows[] = {
        {"[string \"x\"]:3: boom", 3},
        {"[string \"x\"]:0012: boom", 12},
        {"chunk:3: boom", 0},
        {"[string \"x\"]: 3: boom", 0},
        {"[string \"x\"]:a3: boom", 0},
        {"[string \"a\"]:4: in [string \"b\"]:9:", 4},
        {"", 0},
        {"[string \"x\"]:99999999999: boom", 0},
        {"bad value]:0:", 0},
        {"bad value]:7:", 7},
        {"bad value]:2147483647:", 2147483647},
        {"bad value]:2147483648:", 0},
        {"bad value]:-5:", 0},
        {"bad value]:-5: in ]:6:", 6},
        {"bad value]:", 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(parseErrorLine(r.text), r.line) << r.text;

    // A script's error text of any size: the line is read without recursion.
    const std::string digits(100000, '1');
    EXPECT_EQ(parseErrorLine("bad value]:" + digits + ":"), 0);
    EXPECT_EQ(parseErrorLine("bad value]:" + digits), 0);
    EXPECT_EQ(parseErrorLine(std::string(100000, '0') + "]:" + std::string(100000, '0') + "12:"), 12);
}

TEST(scriptDebugContext, MessagesComeOutInOrderAcrossThreads) {
    scriptDebugContext debug;
    constexpr int count = 2000;
    std::thread writer([&] {
        for (int i = 0; i < count; ++i)
            debug.addMessage(dbgMsgInfo, std::to_string(i));
    });
    int expected = 0;
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            scriptDebugMsg_t message;
            while (debug.popMessage(message)) {
                EXPECT_EQ(message.text, std::to_string(expected));
                ++expected;
            }
            return expected == count;
        },
        30));
    writer.join();
}

TEST(scriptDebugContext, CloseWaitsForHoldersOfAnOpenLock) {
    scriptDebugContext debug;
    std::atomic<bool> held{false}, release{false}, closed{false};
    std::thread holder([&] {
        auto lock = debug.lockIfOpen();
        EXPECT_TRUE(lock.owns_lock());
        held = true;
        kvTest::waitUntil([&] { return release.load(); }, 30);
        EXPECT_FALSE(closed.load());
    });
    ASSERT_TRUE(kvTest::waitUntil([&] { return held.load(); }, 30));
    std::thread closer([&] {
        debug.close();
        closed = true;
    });
    release = true;
    holder.join();
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(debug.lockIfOpen().owns_lock());
}
