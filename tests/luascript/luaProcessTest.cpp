// The background script process: runs on command, stops on pause, ends
// with its owner even while a script runs endlessly.
#include "luascript/exec/luaProcess.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using luascript::luaProcess;

struct processProbe {
    std::atomic<int> provided{0};
    std::atomic<int> finished{0};
    std::string text = "return true";

    std::unique_ptr<luaProcess> make(bool runAtStart) {
        return std::make_unique<luaProcess>(
            nullptr, nullptr, nullptr,
            [this](std::string& out, bool&) {
                ++provided;
                out = text;
                return !text.empty();
            },
            [this](luaProcess&) { ++finished; }, runAtStart, 7);
    }
};

TEST(luaProcess, RunsOncePerCommandChangeAndReportsTheOutcome) {
    struct outcomeCase {
        const char* text;
        luascript::luaProcessState_t state;
    };
    const outcomeCase cases[] = {{"return true", luascript::procStateDone},
                                 {"return false", luascript::procStateFailed},
                                 {"return 'no'", luascript::procStateFailed},
                                 {"local x = 1", luascript::procStateFailed},
                                 {"", luascript::procStateFailed}};
    for (const outcomeCase& c : cases) {
        processProbe probe;
        probe.text = c.text;
        auto process = probe.make(true);
        ASSERT_TRUE(kvTest::waitUntil([&] {
            const auto s = process->getState();
            return s == luascript::procStateDone || s == luascript::procStateFailed;
        }, 30)) << c.text;
        EXPECT_EQ(process->getState(), c.state) << c.text;
        // run alone starts nothing new: the command never left run.
        EXPECT_EQ(process->run(false), c.state == luascript::procStateDone) << c.text;
        EXPECT_EQ(probe.provided.load(), 1) << c.text;
        EXPECT_TRUE(process->pause(true));
        // Back to run: a second run (its answer depends on how far it got).
        process->run(true);
        ASSERT_TRUE(kvTest::waitUntil([&] { return probe.provided.load() == 2; }, 30));
        process.reset();
        EXPECT_EQ(probe.finished.load(), 1);
    }
}

TEST(luaProcess, PauseStopsAnEndlessScriptAndDestructionEndsOne) {
    // Endless in Lua code, inside a pattern function (where the count hook
    // never runs) and behind a pcall that catches the stop.
    for (const char* text :
         {"while true do end", "string.find(string.rep('a', 60), '.-.-.-.-.-.-.-.-b')",
          "while true do pcall(string.find, string.rep('a', 60), '.-.-.-.-.-.-.-.-b') end"}) {
        SCOPED_TRACE(text);
        processProbe probe;
        probe.text = text;
        auto process = probe.make(false);
        EXPECT_EQ(process->getState(), luascript::procStateWaiting);
        EXPECT_EQ(probe.provided.load(), 0);
        ASSERT_TRUE(process->run(true));
        ASSERT_TRUE(
            kvTest::waitUntil([&] { return process->getState() == luascript::procStateRunning; }, 30));
        EXPECT_TRUE(process->pause(true));
        EXPECT_EQ(process->getState(), luascript::procStateWaiting);

        ASSERT_TRUE(process->run(true));
        ASSERT_TRUE(
            kvTest::waitUntil([&] { return process->getState() == luascript::procStateRunning; }, 30));
        // Destroyed during the endless script: returns, and the thread said it ended.
        process.reset();
        EXPECT_EQ(probe.finished.load(), 1);
    }
}

TEST(luaProcess, DestroyedWhileWaitingRunsNothing) {
    processProbe probe;
    probe.make(false).reset();
    EXPECT_EQ(probe.provided.load(), 0);
    EXPECT_EQ(probe.finished.load(), 1);
}

} // namespace
