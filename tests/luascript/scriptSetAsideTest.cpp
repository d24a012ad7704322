// The backstop's side in a script run: a run held inside one call past its
// limit and its grace goes to the program's backstop (the editor's run tells
// its debug context instead), and a script the backstop set aside is refused
// by its text, so a changed script runs again. The marks themselves: keyed by
// the text's digest, named, removed.
#include "luascript/exec/scriptExecContext.h"
#include "luascript/exec/scriptSetAside.h"
#include "luascript/scriptDebugContext.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace luascript;

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The marks are named by the MD5 digest of the text (RFC 1321's own examples).
TEST(scriptSetAsideMark, IsKeyedByTheTextSoAChangedScriptIsNotSetAside) {
    EXPECT_EQ(setAsideMarkName(""), "D41D8CD98F00B204E9800998ECF8427E.setaside");
    EXPECT_EQ(setAsideMarkName("abc"), "900150983CD24FB0D6963F7D28E17F72.setaside");

    kvTest::tempDir folder("kvSetAside");
    const std::string marks = folder.string() + "/";
    const std::string script = "return true";
    EXPECT_FALSE(isSetAside(marks, script));
    std::ofstream(setAsideMarkPath(marks, script)) << setAsideMarkText("export script of format \"F\" (f)");
    EXPECT_TRUE(isSetAside(marks, script));
    EXPECT_EQ(setAsideName(marks, script), "export script of format \"F\" (f)");
    for (const std::string& changed : {std::string("return true "), std::string("return  true"), std::string()})
        EXPECT_FALSE(isSetAside(marks, changed)) << changed;
    EXPECT_FALSE(isSetAside(std::string(), script)) << "no folder, no marks";
    EXPECT_TRUE(removeSetAsideMark(marks, script));
    EXPECT_FALSE(isSetAside(marks, script));
    EXPECT_FALSE(removeSetAsideMark(marks, script));
}

// A call that does not come back until the test lets it: nothing a run's
// accounting sees (as a blocking system call).
struct heldCall_t {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    int entered = 0;
    int ran = 0; // calls of the script's own mark function

    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    }
    bool isEntered() {
        std::lock_guard lock(mutex);
        return entered > 0;
    }
};

heldCall_t* heldOf(lua_State* L) {
    return static_cast<heldCall_t*>(lua_touserdata(L, lua_upvalueindex(1)));
}

scriptPreinitializer_t withHeldCall(heldCall_t& held) {
    return [&held](lua_State* L) {
        lua_pushlightuserdata(L, &held);
        lua_pushcclosure(
            L,
            [](lua_State* state) -> int {
                heldCall_t& call = *heldOf(state);
                std::unique_lock lock(call.mutex);
                ++call.entered;
                call.wake.wait(lock, [&] { return call.released; });
                return 0;
            },
            1);
        lua_setglobal(L, "heldCall");
        lua_pushlightuserdata(L, &held);
        lua_pushcclosure(
            L,
            [](lua_State* state) -> int {
                heldCall_t& call = *heldOf(state);
                std::lock_guard lock(call.mutex);
                ++call.ran;
                return 0;
            },
            1);
        lua_setglobal(L, "ran");
        return true;
    };
}

// Counts what the run asks of the program; marks as the station's backstop does.
class countingBackstop final : public kvApp::scriptBackstop {
public:
    countingBackstop(std::string folder, uint32_t graceMs) : folder_(std::move(folder)), graceMs_(graceMs) {}

    std::string markFolder() const override { return folder_; }
    uint32_t graceMs() const override { return graceMs_; }
    void entered(const kvApp::stuckScript_t& run) override {
        std::lock_guard lock(mutex_);
        ++entered_;
        running_ = &run;
    }
    void left(const kvApp::stuckScript_t& run) override {
        std::lock_guard lock(mutex_);
        ++left_;
        if (running_ == &run)
            running_ = nullptr;
    }
    void stuck(const kvApp::stuckScript_t& run) override {
        std::lock_guard lock(mutex_);
        stuck_.push_back(run);
        std::ofstream(run.markPath) << run.markText;
    }
    void refused(const std::string& name, const std::string& markPath) override {
        std::lock_guard lock(mutex_);
        refused_.emplace_back(name, markPath);
    }
    void endForRecovery(const std::string&) override {}

    size_t stuckCount() {
        std::lock_guard lock(mutex_);
        return stuck_.size();
    }
    kvApp::stuckScript_t stuckRun(size_t index) {
        std::lock_guard lock(mutex_);
        return stuck_.at(index);
    }
    std::vector<std::pair<std::string, std::string>> refusals() {
        std::lock_guard lock(mutex_);
        return refused_;
    }
    int enteredCount() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    int leftCount() {
        std::lock_guard lock(mutex_);
        return left_;
    }

private:
    const std::string folder_;
    const uint32_t graceMs_;
    std::mutex mutex_;
    int entered_ = 0;
    int left_ = 0;
    const kvApp::stuckScript_t* running_ = nullptr;
    std::vector<kvApp::stuckScript_t> stuck_;
    std::vector<std::pair<std::string, std::string>> refused_;
};

std::string firstRecord(const errRet& result) {
    return result.records.empty() ? std::string() : result.records.front().text.text;
}

constexpr const char* kName = "export script of format \"Stuck\" (lua_sfmt_cmp.S), report \"R\" step s into s.txt";

// Fault: the limit, the hook and the watchdog all wait for the run to come
// out of its call; one that never looks held its caller (the archive, a
// report, the shut-down) for good. Now, the grace after the limit, the run
// goes to the backstop with its name and its mark made when it began.
TEST(scriptBackstopRun, ARunHeldInOneCallPastItsLimitAndGraceGoesToTheBackstop) {
    kvTest::tempDir folder("kvBackstopRun");
    const std::string marks = folder.string() + "/";
    countingBackstop backstop(marks, 100);
    scriptRunServices_t services;
    services.backstop = &backstop;
    heldCall_t held;
    const std::string script = "heldCall() return true";
    scriptExecContext context(services);
    context.setScriptText(&script);
    context.setScriptName(kName);
    context.setTimeLimit(50);
    std::thread releaser([&] {
        // Let go once the backstop has had it; bounded, should it never come.
        kvTest::waitUntil([&] { return backstop.stuckCount() > 0; }, 60);
        held.release();
    });
    const errRet result = context.exec(withHeldCall(held), nullptr);
    releaser.join();

    ASSERT_EQ(backstop.stuckCount(), 1u);
    const kvApp::stuckScript_t run = backstop.stuckRun(0);
    EXPECT_EQ(run.name, kName);
    EXPECT_EQ(run.markFolder, marks);
    EXPECT_EQ(run.markPath, marks + setAsideMarkName(script));
    EXPECT_EQ(run.stuckLine, std::string("Script stuck in one call 100 ms past its limit: ") + kName +
                                 "; it is set aside until its mark " + run.markPath +
                                 " is removed on its option page, or the script is changed\n");
    EXPECT_EQ(firstLine(run.markPath), kName);
    EXPECT_EQ(backstop.enteredCount(), 1);
    EXPECT_EQ(backstop.leftCount(), 1);
    // Let go, the run stops at its next instruction.
    EXPECT_TRUE(firstRecord(result).ends_with("Too long execution")) << firstRecord(result);
    EXPECT_TRUE(context.stoppedAtTimeLimit());
}

// A run the limit stops at its next instruction never reaches the backstop.
TEST(scriptBackstopRun, ARunStoppedWithinTheGraceIsNotStuck) {
    kvTest::tempDir folder("kvBackstopRun");
    countingBackstop backstop(folder.string() + "/", 60000);
    scriptRunServices_t services;
    services.backstop = &backstop;
    const std::string script = "while true do end";
    scriptExecContext context(services);
    context.setScriptText(&script);
    context.setTimeLimit(50);
    EXPECT_TRUE(firstRecord(context.exec({}, nullptr)).ends_with("Too long execution"));
    // The watchdog has been joined: nothing can come later.
    EXPECT_EQ(backstop.stuckCount(), 0u);
    EXPECT_EQ(backstop.enteredCount(), 1);
    EXPECT_EQ(backstop.leftCount(), 1);
    EXPECT_FALSE(isSetAside(folder.string() + "/", script));
}

// A call that, once the run's limit has passed (the watchdog's interruption
// ends its wait), has the whole test program stopped (SIGSTOP) for stopSeconds
// by a shell of its own, and comes back when the shell has let it go on
// (SIGCONT) and ended.
scriptPreinitializer_t withStopDuringTheGrace(int stopSeconds) {
    return [stopSeconds](lua_State* L) {
        lua_pushinteger(L, stopSeconds);
        lua_pushcclosure(
            L,
            [](lua_State* state) -> int {
                const std::string stop = "kill -STOP $PPID; sleep " +
                                         std::to_string(lua_tointeger(state, lua_upvalueindex(1))) +
                                         "; kill -CONT $PPID";
                int ends[2];
                if (::pipe2(ends, O_CLOEXEC) != 0)
                    return luaL_error(state, "no pipe");
                pollfd look{ends[0], POLLIN, 0};
                // The limit has passed once the watchdog interrupts the call.
                while (::poll(&look, 1, -1) != -1 || errno != EINTR) {
                }
                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init(&actions);
                // The shell holds the pipe open until it ends.
                posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
                const char* argv[] = {"sh", "-c", stop.c_str(), nullptr};
                pid_t shell = 0;
                const int spawned = ::posix_spawn(&shell, "/bin/sh", &actions, nullptr,
                                                  const_cast<char* const*>(argv), environ);
                posix_spawn_file_actions_destroy(&actions);
                ::close(ends[1]);
                while (spawned == 0 && (::poll(&look, 1, -1) == -1 || (look.revents & POLLHUP) == 0)) {
                }
                ::close(ends[0]);
                int status = 0;
                if (spawned == 0)
                    ::waitpid(shell, &status, 0);
                return 0;
            },
            1);
        lua_setglobal(L, "stopDuringTheGrace");
        return true;
    };
}

// Fault: the grace was wall time from the limit: a program stopped (SIGSTOP,
// a debugger, a paused machine) longer than the grace while a run was ending
// found it passed at once when it went on, and set a good script aside. Now
// only time the program ran counts.
TEST(scriptBackstopRun, AStopLongerThanTheGraceDuringItIsNotCounted) {
    kvTest::tempDir folder("kvBackstopRun");
    countingBackstop backstop(folder.string() + "/", 2500);
    scriptRunServices_t services;
    services.backstop = &backstop;
    const std::string script = "stopDuringTheGrace() while true do end";
    scriptExecContext context(services);
    context.setScriptText(&script);
    context.setScriptName(kName);
    context.setTimeLimit(50);
    const errRet result = context.exec(withStopDuringTheGrace(4), nullptr);
    EXPECT_TRUE(firstRecord(result).ends_with("Too long execution")) << firstRecord(result);
    // The watchdog has been joined: nothing can come later.
    EXPECT_EQ(backstop.stuckCount(), 0u);
    EXPECT_FALSE(isSetAside(folder.string() + "/", script));
}

// Fault: nothing kept a script that ended the program from doing it again at
// the next start. Now its text is refused while its mark lies there, with a
// text saying how to bring it back, as a run stopped at a limit (the caller
// goes on); a changed text runs, and so does the text once its mark is gone.
TEST(scriptBackstopRun, ASetAsideScriptIsRefusedByItsTextUntilItsMarkGoes) {
    kvTest::tempDir folder("kvBackstopRun");
    const std::string marks = folder.string() + "/";
    countingBackstop backstop(marks, 100);
    const std::string script = "ran() return true";
    std::ofstream(setAsideMarkPath(marks, script)) << setAsideMarkText(kName);

    struct run_t {
        errRet result;
        bool refused = false;
        bool atLimit = false;
        int ran = 0;
    };
    const auto runText = [&](const std::string& text, scriptDebugContext* debug = nullptr) {
        scriptRunServices_t services;
        services.backstop = &backstop;
        scriptExecContext context(services);
        context.setScriptText(&text);
        context.setScriptName(kName);
        context.setDebugContext(debug);
        heldCall_t held;
        run_t run;
        run.result = context.exec(withHeldCall(held), nullptr);
        run.refused = context.refusedAsSetAside();
        run.atLimit = context.stoppedAtLimit();
        run.ran = held.ran;
        return run;
    };

    const run_t refused = runText(script);
    EXPECT_EQ(refused.result.code, errRet::scriptRunError);
    EXPECT_EQ(firstRecord(refused.result),
              "Script set aside: it stayed in one call past its limit and ended the program; remove its mark on "
              "its option page, or change the script, to run it again");
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(refused.atLimit) << "the caller goes on with its other work";
    EXPECT_EQ(refused.ran, 0);
    const auto refusals = backstop.refusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].first, kName);
    EXPECT_EQ(refusals[0].second, setAsideMarkPath(marks, script));
    EXPECT_EQ(backstop.enteredCount(), 0) << "a refused run never began";

    const run_t changed = runText(script + "\n");
    EXPECT_EQ(changed.result.code, errRet::success);
    EXPECT_EQ(changed.ran, 1);
    EXPECT_FALSE(changed.refused);

    // The editor runs what it tests.
    scriptDebugContext debug;
    const run_t edited = runText(script, &debug);
    EXPECT_EQ(edited.ran, 1);
    EXPECT_FALSE(edited.refused);

    ASSERT_TRUE(removeSetAsideMark(marks, script));
    const run_t again = runText(script);
    EXPECT_EQ(again.result.code, errRet::success);
    EXPECT_EQ(again.ran, 1);
    EXPECT_EQ(backstop.refusals().size(), 1u);
}

// The script editor's run is never ended behind the operator's back: told to
// stop and still in its call after the grace, it is marked stuck for the
// editor, and neither set aside nor handed to the backstop.
TEST(scriptBackstopRun, AnEditorRunStuckAfterItsStopIsMarkedForTheEditorOnly) {
    kvTest::tempDir folder("kvBackstopRun");
    const std::string marks = folder.string() + "/";
    countingBackstop backstop(marks, 100);
    scriptRunServices_t services;
    services.backstop = &backstop;
    const std::string script = "heldCall() return true";
    scriptDebugContext debug;
    scriptExecContext context(services);
    context.setScriptText(&script);
    context.setDebugContext(&debug);
    heldCall_t held;
    std::thread editor([&] {
        kvTest::waitUntil([&] { return held.isEntered(); }, 60);
        EXPECT_FALSE(debug.isStuckInCall());
        debug.setRunCommand(dbgCmdStop);
        kvTest::waitUntil([&] { return debug.isStuckInCall(); }, 60);
        held.release();
    });
    const errRet result = context.exec(withHeldCall(held), nullptr);
    editor.join();
    EXPECT_TRUE(debug.isStuckInCall());
    EXPECT_TRUE(firstRecord(result).ends_with("Execution stopped")) << firstRecord(result);
    EXPECT_EQ(backstop.stuckCount(), 0u);
    EXPECT_EQ(backstop.enteredCount(), 0);
    EXPECT_FALSE(isSetAside(marks, script));
}

} // namespace
