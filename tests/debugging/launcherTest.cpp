#include "debugging/recovery/launcher.h"

#include "debugging/recovery/appRecoveryCtl.h"
#include "support/childWait.h"
#include "support/processFiles.h"
#include "support/programProcess.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace kvRecovery;

namespace {

const std::string kHost = std::string(KV_TEST_BIN_DIR) + "/kvtest_launcherHost";

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What the launcher wrote on its terminal, a temporary file; closes it.
std::string shownOn(FILE* terminal) {
    std::rewind(terminal);
    std::string shown;
    for (int ch; (ch = std::fgetc(terminal)) != EOF;)
        shown.push_back(static_cast<char>(ch));
    std::fclose(terminal);
    return shown;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { log = dir / "runs.log"; }

    int launch(const std::string& codes, const launchPolicy_t& policy = {}, FILE* terminal = nullptr) {
        return runLauncher(kHost, {"--log", log.string(), "--codes", codes}, dir.string(), policy, terminal);
    }

    kvTest::tempDir tmp{"kv_launcher"};
    fs::path dir = tmp.path();
    fs::path log;
};

TEST(LauncherArguments, ChildCommandLine) {
    EXPECT_EQ(childArguments("/p/prog", {"--app", "X"}, nullptr),
              (std::vector<std::string>{"/p/prog", "--run-app", "--app", "X"}));
    EXPECT_EQ(childArguments("/p/prog", {"--run-app", "a b"}, kRecoveryArg),
              (std::vector<std::string>{"/p/prog", "--run-app", "a b", "--recovery"}));
}

TEST_F(LauncherTest, ArgumentsArriveUnsplitAndUnquoted) {
    EXPECT_EQ(runLauncher(kHost, {"--log", log.string(), "a b", "\"q\"", ""}, dir.string()), 0);
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "--run-app|--log|" + log.string() + "|a b|\"q\"||R=0 S=0");
}

TEST_F(LauncherTest, SecondLauncherEndsAtOnceWithZero) {
    runLock first;
    ASSERT_TRUE(first.acquire(dir.string()));
    EXPECT_EQ(launch("7"), 0);
    EXPECT_FALSE(fs::exists(log)); // nothing was started
}

struct exitCase_t {
    const char* name;
    const char* codes;
    int launcherExit;
    size_t runs;
};

class LauncherExit : public LauncherTest, public ::testing::WithParamInterface<exitCase_t> {};

TEST_P(LauncherExit, EndsWithTheApplicationsCode) {
    EXPECT_EQ(launch(GetParam().codes), GetParam().launcherExit);
    EXPECT_EQ(readLines(log).size(), GetParam().runs);
}

// Only an end asked for ("q": the operator quit, or a termination request the
// program took) ends the launcher after the window, with 0; before the window
// a failed start is not repeated and ends it with the start's code. Faults:
// an exit with 0, 34 or any other code that nobody asked for ended the
// launcher, and the station stayed down.
INSTANTIATE_TEST_SUITE_P(
    Codes, LauncherExit,
    ::testing::Values(
        exitCase_t{"NormalBeforeTheWindow", "0", 0, 1}, exitCase_t{"Other", "7", 7, 1},
        exitCase_t{"CriticalFault34", "34", 34, 1}, exitCase_t{"KilledBySignal", "k", 128 + 9, 1},
        exitCase_t{"FaultBeforeTheWindow", "s", 128 + 11, 1}, exitCase_t{"OperatorQuit", "wq0", 0, 1},
        exitCase_t{"AskedEndWithAnotherCode", "wq7", 0, 1}, exitCase_t{"AskedEndBeforeTheWindow", "q0", 0, 1},
        // Killed by a termination signal nobody passed on or took: restarted.
        exitCase_t{"TerminatedAfterTheWindowUnasked", "wt,wq0", 0, 2},
        // The stuck shut-down's code after the request; before, 37 ended the
        // launcher whoever gave it (a library's _exit(37)).
        exitCase_t{"StuckShutdownAfterTheRequestIsAFinishedRun", "wq37", 0, 1},
        exitCase_t{"UnaskedStuckShutdownCodeAfterTheWindow", "w37,wq0", 0, 2},
        exitCase_t{"RecoveryThenQuit", "w35,wq5", 0, 2}, exitCase_t{"StartFailed", "36", 36, 1},
        exitCase_t{"UnaskedZeroAfterTheWindow", "w0,wq0", 0, 2},
        exitCase_t{"UnaskedCriticalFault34AfterTheWindow", "w34,wq0", 0, 2},
        exitCase_t{"UnaskedOtherAfterTheWindow", "w7,wq0", 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Fault: the line named neither the program nor the reason (a binary
// replaced by a text file during a wait before a restart).
TEST_F(LauncherTest, UnstartableProgramIsReported) {
    const fs::path text = dir / "replaced";
    std::ofstream(text) << "not a program\n";
    fs::permissions(text, fs::perms::owner_exec, fs::perm_options::add);
    const struct {
        const char* what;
        fs::path program;
        const char* reason;
    } cases[] = {
        {"missing", dir / "missing", "No such file or directory (ENOENT)"},
        {"a text file", text, "Exec format error (ENOEXEC)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* terminal = std::tmpfile();
        ASSERT_NE(terminal, nullptr);
        EXPECT_EQ(runLauncher(c.program.string(), {}, dir.string(), {}, terminal), kNotStartedExitCode);
        EXPECT_EQ(shownOn(terminal), c.program.filename().string() + ": the program could not be started: " +
                                         c.program.string() + ": " + c.reason + "\n");
    }
}

TEST_F(LauncherTest, RestartsFollowWhetherTheWindowWasUp) {
    const struct {
        const char* what;
        const char* codes;
        int launcherExit;
        std::vector<std::string> runEnds; // how each run's line ends
    } cases[] = {
        {"a crash after the window restarts in recovery mode, recovery last",
         "w35,wq0",
         0,
         {"|w35,wq0|R=0 S=0", "|w35,wq0|--recovery|R=1 S=0"}},
        // The restore is what a recovery start does before its window.
        {"a recovery start failing before its window is followed by one start without recovery",
         "w35,35,35",
         35,
         {"|R=0 S=0", "|--recovery|R=1 S=0", "|--skip-recovery|R=0 S=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        EXPECT_EQ(launch(c.codes), c.launcherExit);
        const auto lines = readLines(log);
        ASSERT_EQ(lines.size(), c.runEnds.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].ends_with(c.runEnds[i])) << lines[i];
    }
}

TEST_F(LauncherTest, FailureBeforeTheWindowIsNotRepeatedAndSaidInOneLine) {
    FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(launch("35,0", {}, terminal), 35);
    EXPECT_EQ(readLines(log).size(), 1u) << "started once";
    std::rewind(terminal);
    std::string said;
    for (int c; (c = std::fgetc(terminal)) != EOF;)
        said.push_back(static_cast<char>(c));
    std::fclose(terminal);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(said.find("before its window came up"), std::string::npos) << said;
    EXPECT_NE(said.find("not restarted"), std::string::npos) << said;
}

// Fault: an application process killed by a signal (the out-of-memory
// killer's SIGKILL, a fault nothing caught) ended the launcher with 128 +
// signal, and the station stayed down. Now it is restarted in recovery mode as
// after exit code 35, and the restarted process is told why.
TEST_F(LauncherTest, DeathsBySignalAfterTheWindowRestartWithRecoveryAndSayWhy) {
    const struct {
        const char* codes;
        const char* said; // what the restart is told of the run before
    } cases[] = {
        {"wk,wq0",
         "the application process was killed by SIGKILL; restart 1 within 10 min, in recovery mode"},
        {"ws,wq0",
         "the application process was killed by SIGSEGV; restart 1 within 10 min, in recovery mode"},
        {"w35,wq0", "the application process ended for recovery (exit code 35); restart 1 within 10 min, in "
                    "recovery mode"},
        // Ends nobody asked for, whatever their code.
        {"w0,wq0",
         "the application process ended with exit code 0 without being asked to; restart 1 within 10 "
         "min, in recovery mode"},
        {"w34,wq0",
         "the application process ended after a fault whose recovery data could not all be saved (exit "
         "code 34); restart 1 within 10 min, in recovery mode"},
        // The program's end after an extension library's exit, which it names.
        {"w39,wq0",
         "the application process was ended by an extension library's call of exit, which its error log names "
         "(exit code 39); restart 1 within 10 min, in recovery mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        fs::remove(log);
        fs::remove(log.string() + ".why");
        FILE* terminal = std::tmpfile();
        ASSERT_NE(terminal, nullptr);
        EXPECT_EQ(launch(c.codes, {}, terminal), 0);
        const auto lines = readLines(log);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].ends_with("|R=0 S=0")) << lines[0];
        EXPECT_TRUE(lines[1].ends_with("|--recovery|R=1 S=0")) << lines[1];
        EXPECT_EQ(readLines(log.string() + ".why"), (std::vector<std::string>{"", c.said}));
        EXPECT_EQ(shownOn(terminal), "kvtest_launcherHost: " + std::string(c.said) + "\n");
    }
}

// Faults: a recovery start killed before its window (as by the out-of-memory
// killer) was followed by a start without recovery, which set the flight
// aside; so was the fourth death within ten minutes although every restore had
// reached its window; and a worker's crash that the crash handler ended with
// 128 + signal was taken for an ordinary end. Now only a fault of a recovery
// start before its window sets the flight aside, restarts that come often
// wait longer each time, and the crash handler's exit is the death by its signal.
TEST_F(LauncherTest, OnlyAFailedRestoreSetsTheFlightAside) {
    const std::string first = "|R=0 S=0";
    const std::string recovery = "|--recovery|R=1 S=0";
    const std::string without = "|--skip-recovery|R=0 S=1";
    const struct {
        const char* what;
        const char* codes;
        int launcherExit;
        std::vector<std::string> runEnds;
        std::vector<uint64_t> waits; // ms, before the restarts that waited
        std::string lastWhy;         // what the last start was told
    } cases[] = {
        {"a recovery start killed before its window",
         "w35,k,wq0",
         0,
         {first, recovery, recovery},
         {},
         "the recovery start was killed by SIGKILL before its window came up; restart 2 within 10 min, in "
         "recovery mode"},
        {"a recovery start terminated from outside before its window",
         "w35,t,wq0",
         0,
         {first, recovery, recovery},
         {},
         "the recovery start was killed by SIGTERM before its window came up; restart 2 within 10 min, in "
         "recovery mode"},
        {"a recovery start crashed before its window",
         "w35,s,wq0",
         0,
         {first, recovery, without},
         {},
         "the recovery start was killed by SIGSEGV before its window came up; started without recovery"},
        // However it ends: the crash handler unable to save ends it with 34.
        {"a recovery start the crash handler ended without its separate files before its window",
         "w35,34,wq0",
         0,
         {first, recovery, without},
         {},
         "the recovery start ended after a fault whose recovery data could not all be saved (exit code 34) "
         "before its window came up; started without recovery"},
        {"a recovery start ending with 0 before its window",
         "w35,0,wq0",
         0,
         {first, recovery, without},
         {},
         "the recovery start ended with exit code 0 without being asked to before its window came up; "
         "started "
         "without recovery"},
        {"a recovery start the crash handler ended before its window",
         "w35,139,wq0",
         0,
         {first, recovery, without},
         {},
         "the recovery start ended after a fault (SIGSEGV, exit code 139) before its window came up; started "
         "without recovery"},
        {"killed after three good restores",
         "wk,wk,wk,wk,wq0",
         0,
         {first, recovery, recovery, recovery, recovery},
         {30000},
         "the application process was killed by SIGKILL; restart 4 within 10 min, in recovery mode, after a "
         "wait of 30 s"},
        {"killed again and again after good restores",
         "wk,wk,wk,wk,wk,w35,wq0",
         0,
         {first, recovery, recovery, recovery, recovery, recovery, recovery},
         {30000, 60000, 120000},
         "the application process ended for recovery (exit code 35); restart 6 within 10 min, in recovery "
         "mode, after a wait of 120 s"},
        {"a worker's crash the crash handler ended after the window",
         "w134,wq0",
         0,
         {first, recovery},
         {},
         "the application process ended after a fault (SIGABRT, exit code 134); restart 1 within 10 min, in "
         "recovery mode"},
        {"the crash handler's exit of a first start before its window", "139,0", 139, {first}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        fs::remove(log.string() + ".why");
        launchPolicy_t policy;
        uint64_t now = 0;
        policy.ticks = [&now] { return now += 60 * 1000; }; // a death a minute: all within ten minutes
        std::vector<uint64_t> waits;
        policy.wait = [&waits](uint64_t ms) {
            waits.push_back(ms);
            return false;
        };
        EXPECT_EQ(launch(c.codes, policy), c.launcherExit);
        const auto lines = readLines(log);
        ASSERT_EQ(lines.size(), c.runEnds.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].ends_with(c.runEnds[i])) << lines[i];
        EXPECT_EQ(waits, c.waits);
        const auto why = readLines(log.string() + ".why");
        ASSERT_FALSE(why.empty());
        EXPECT_EQ(why.back(), c.lastWhy);
    }
}

// Fault: a restored flight whose state faults the program after its window
// was restored again at every restart, for ever, the restarts only spread over
// time. Now the third such fault in a row of the restored starts sets it aside
// (a start without recovery that says why); kills from outside do not count,
// and another end breaks the row.
// Fault: deaths soon after the window that nothing named (an extension
// library's _exit) came back at every start, for ever. Now the third in a row
// makes the next start, once, leave out every extension library the last run
// loaded, named with the marks that bring them back; kills from outside
// neither count nor break the row, a named death or a failed restore breaks it.
TEST_F(LauncherTest, ARestoredFlightThatFaultsAfterItsWindowIsSetAsideAfterThreeInARow) {
    const std::string first = "|R=0 S=0";
    const std::string recovery = "|--recovery|R=1 S=0";
    const std::string setAside = "|--skip-faulted-recovery|R=0 S=1";
    const std::string without = "|--skip-recovery|R=0 S=1";
    const std::string leavingOut = "|--recovery|--leave-out-extensions|R=1 S=0";
    const std::string net = "; the program died 3 times in a row within 15 min of its window and nothing named the "
                            "cause, so the next start leaves out every extension library it loaded: /x/kv_ext_x64_a.so "
                            "(remove ./kvExtensions/kv_ext_x64_a.so.crashed to load it again), /x/kv_ext_x64_b.so "
                            "(remove ./kvExtensions/kv_ext_x64_b.so.crashed to load it again)";
    const struct {
        const char* what;
        const char* codes;
        std::vector<std::string> runEnds;
        std::string lastWhy; // what the last start was told
        bool libraries = false; // the last run loaded two extension libraries
        int named = 0;          // deaths, from the first, an extension library was named for
        // Each run's time after its window on the launcher's clock; 0: as it ran.
        uint64_t afterWindowMs = 0;
        std::vector<std::string> options = {}; // the launcher's own, before the host's
        std::string note = {};                 // the launcher's line on them
    } cases[] = {
        {"ends for recovery",
         "w35,w35,w35,w35,wq0",
         {first, recovery, recovery, recovery, setAside},
         "the application process ended for recovery (exit code 35); the restored flight ended the program "
         "after "
         "its window 3 times in a row, so its recovery files are set aside; restart 2 within 10 min, without "
         "recovery"},
        {"fault signals, a kill between them",
         "ws,ws,wk,ws,ws,wq0",
         {first, recovery, recovery, recovery, recovery, setAside},
         "the application process was killed by SIGSEGV; the restored flight ended the program after its "
         "window 3 "
         "times in a row, so its recovery files are set aside; restart 2 within 10 min, without recovery"},
        {"the crash handler's exits, one unable to save",
         "w139,w134,w34,w139,wq0",
         {first, recovery, recovery, recovery, setAside},
         "the application process ended after a fault (SIGSEGV, exit code 139); the restored flight ended "
         "the "
         "program after its window 3 times in a row, so its recovery files are set aside; restart 2 within "
         "10 min, "
         "without recovery"},
        {"another end breaks the row",
         "ws,ws,ws,w7,ws,ws,wq0",
         {first, recovery, recovery, recovery, recovery, recovery, recovery},
         "the application process was killed by SIGSEGV; restart 2 within 10 min, in recovery mode"},
        {"a fault after the start without recovery restores its own flight again",
         "ws,ws,ws,ws,ws,wq0",
         {first, recovery, recovery, recovery, setAside, recovery},
         "the application process was killed by SIGSEGV; restart 2 within 10 min, in recovery mode"},
        {"three deaths nothing named soon after the window",
         "w0,ws,w34,wq0",
         {first, recovery, recovery, leavingOut},
         "the application process ended after a fault whose recovery data could not all be saved (exit code 34)" +
             net + "; restart 2 within 10 min, in recovery mode",
         true},
        {"a kill from outside between them",
         "w0,wk,w0,w7,wq0",
         {first, recovery, recovery, recovery, leavingOut},
         "the application process ended with exit code 7 without being asked to" + net +
             "; restart 2 within 10 min, in recovery mode",
         true},
        {"a named death breaks the row, and the libraries are left out once",
         "w0,w0,w0,w0,w0,wq0",
         {first, recovery, recovery, recovery, leavingOut, recovery},
         "the application process ended with exit code 0 without being asked to; restart 2 within 10 min, in "
         "recovery mode",
         true,
         1},
        {"a failed restore breaks the row",
         "w0,w0,0,w0,w0,w0,wq0",
         {first, recovery, recovery, without, recovery, recovery, leavingOut},
         "the application process ended with exit code 0 without being asked to" + net +
             "; restart 2 within 10 min, in recovery mode",
         true},
        // Fault: three kill -SEGV from another process left out every library and set the flight aside.
        {"fault signals another process sent",
         "wo35,wo35,wo35,wo35,wq0",
         {first, recovery, recovery, recovery, recovery},
         "the application process was sent SIGSEGV by another process (a kill from outside, which its error log "
         "names) and ended for recovery (exit code 35); restart 2 within 10 min, in recovery mode",
         true},
        // Fault: the restored flight set aside and every library left out too.
        {"faults in a system library's code after a restore",
         "wl139,wl139,wl139,wl139,wq0",
         {first, recovery, recovery, recovery, setAside},
         "the application process ended after a fault (SIGSEGV, exit code 139); its error log places the fault in "
         "a system library's code; the restored flight ended the program after its window 3 times in a row, so "
         "its recovery files are set aside; restart 2 within 10 min, without recovery",
         true},
        // Fault: deaths three minutes after the window were past the net's 2 min.
        {"deaths nothing named three minutes after each window",
         "w0,w0,w0,wq0",
         {first, recovery, recovery, leavingOut},
         "the application process ended with exit code 0 without being asked to" + net +
             "; restart 2 within 10 min, in recovery mode",
         true, 0, 3 * 60 * 1000},
        {"the net's window set below three minutes",
         "w0,w0,w0,wq0",
         {first, recovery, recovery, recovery},
         "the application process ended with exit code 0 without being asked to; restart 2 within 10 min, in "
         "recovery mode",
         true, 0, 3 * 60 * 1000, {"--unnamed-death-window", "170"}},
        {"a window that is no number of seconds",
         "w0,w0,w0,wq0",
         {first, recovery, recovery, leavingOut},
         "the application process ended with exit code 0 without being asked to" + net +
             "; restart 2 within 10 min, in recovery mode",
         true, 0, 3 * 60 * 1000, {"--unnamed-death-window", "15min"},
         "kvtest_launcherHost: --unnamed-death-window \"15min\" is no number of seconds from 1 to 86400; 900 s "
         "used\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        fs::remove(log.string() + ".why");
        launchPolicy_t policy;
        uint64_t now = 0;
        policy.ticks = [&now] { return now += 5 * 60 * 1000; }; // one restart every five minutes
        if (c.libraries)
            policy.loadedLibraries = [] {
                return std::vector<leftOutLibrary_t>{{"/x/kv_ext_x64_a.so", "./kvExtensions/kv_ext_x64_a.so.crashed"},
                                                     {"/x/kv_ext_x64_b.so", "./kvExtensions/kv_ext_x64_b.so.crashed"}};
            };
        int asked = 0;
        policy.deathNamed = [&] { return asked++ < c.named; };
        // Read once when the window is seen up and once at the end.
        int64_t runClock = 0;
        if (c.afterWindowMs != 0)
            policy.runClockMs = [&] { return runClock += int64_t(c.afterWindowMs); };
        FILE* terminal = std::tmpfile();
        ASSERT_NE(terminal, nullptr);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--log", log.string(), "--codes", c.codes});
        EXPECT_EQ(runLauncher(kHost, args, dir.string(), policy, terminal), 0);
        const auto lines = readLines(log);
        ASSERT_EQ(lines.size(), c.runEnds.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].ends_with(c.runEnds[i])) << lines[i];
            EXPECT_EQ(lines[i].find(kUnnamedDeathWindowArg), std::string::npos) << lines[i];
        }
        const auto why = readLines(log.string() + ".why");
        ASSERT_FALSE(why.empty());
        EXPECT_EQ(why.back(), c.lastWhy);
        const std::string shown = shownOn(terminal);
        EXPECT_NE(shown.find("kvtest_launcherHost: " + c.lastWhy + "\n"), std::string::npos) << shown;
        if (!c.note.empty())
            EXPECT_EQ(shown.find(c.note), 0u) << shown;
    }
}

// The whole program as the user starts it: launcher process, lock file in the
// working directory, application process.
pid_t spawnIn(const fs::path& cwd, const std::vector<std::string>& args) {
    std::vector<char*> raw;
    for (const auto& a : args)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(LauncherTest, ProgramAsLauncherHoldsLockAndPassesChildCodeOn) {
    const fs::path release = dir / "release";
    const std::vector<std::string> args{kHost,   "--log",  log.string(),    "--codes",
                                        "w35,9", "--wait", release.string()};
    const pid_t first = spawnIn(dir, args);
    ASSERT_GT(first, 0);
    const fs::path started = release.string() + ".started";
    ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists(started); }, 30));
    EXPECT_TRUE(fs::exists(dir / "run.lock"));

    const pid_t second = spawnIn(dir, args);
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitExit(second), 0);
    EXPECT_EQ(readLines(log).size(), 1u);

    std::ofstream(release) << "go";
    // The recovery start fails before its window; so does the start without
    // recovery after it, which is not repeated.
    EXPECT_EQ(waitExit(first), 9);
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].ends_with("|--recovery|R=1 S=0")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("|--skip-recovery|R=0 S=1")) << lines[2];
    EXPECT_TRUE(fs::exists(dir / "run.lock")); // never deleted
}

// The process id the stand-in wrote for its run (from 0), once it is waiting.
pid_t waitingRun(const fs::path& release, size_t run) {
    const fs::path file = release.string() + "." + std::to_string(run) + ".pid";
    pid_t pid = -1;
    kvTest::waitUntil(
        [&] {
            std::ifstream in(file);
            return static_cast<bool>(in >> pid);
        },
        60);
    return pid;
}

// As spawnIn, with SIGCHLD ignored, as some shells and service managers
// leave it to the programs they start.
pid_t spawnIgnoringChildEnds(const fs::path& cwd, const std::vector<std::string>& args) {
    std::vector<char*> raw;
    for (const auto& a : args)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGCHLD, SIG_IGN);
        if (::chdir(cwd.c_str()) == 0)
            ::execve(raw[0], raw.data(), environ);
        ::_exit(127);
    }
    return pid;
}

// Whether the process ignores SIGCHLD, as /proc tells; none once it has ended.
std::optional<bool> ignoresChildEnds(pid_t pid) {
    const std::optional<std::string> status = kvTest::processFile(pid, "status");
    if (!status)
        return std::nullopt;
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("SigIgn:"))
            return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGCHLD - 1)) & 1) != 0;
    return std::nullopt;
}

// The whole program as the user starts it: the application process killed
// from outside is started again with recovery; a termination request to the
// launcher ends both with 0, also when the application process then dies by
// a signal instead of ending in order (which ended the launcher with 137).
// Fault: a launcher started with SIGCHLD ignored took the killed application
// for a program that could not be started and ended with 127, and the
// application inherited the setting (its commands' exit codes were lost).
TEST_F(LauncherTest, KilledApplicationIsRestartedAndATerminationRequestEndsBoth) {
    const struct {
        const char* what;
        bool killedAtTheRequest;
        bool childEndsIgnored; // SIGCHLD ignored where the launcher is started
    } rows[] = {
        {"ends in order", false, false},
        {"killed at the request", true, false},
        {"started with SIGCHLD ignored", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        kvTest::tempDir folderTmp{"kv_launcher_kill"};
        const fs::path folder = folderTmp.path();
        const fs::path runs = folder / "runs.log";
        const fs::path release = folder / "release";
        std::vector<std::string> args{kHost, "--log",  runs.string(),   "--codes",
                                      "w0",  "--wait", release.string()};
        if (row.killedAtTheRequest)
            args.emplace_back("--on-term-kill");
        const pid_t launcher = row.childEndsIgnored ? spawnIgnoringChildEnds(folder, args) : spawnIn(folder, args);
        ASSERT_GT(launcher, 0);

        const pid_t first = waitingRun(release, 0);
        ASSERT_GT(first, 0);
        EXPECT_EQ(ignoresChildEnds(first), std::optional<bool>(false))
            << "the application process waits for its commands";
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        const pid_t second = waitingRun(release, 1);
        ASSERT_GT(second, 0);
        ASSERT_EQ(::kill(second, SIGSEGV), 0);
        const pid_t third = waitingRun(release, 2);
        ASSERT_GT(third, 0);

        ASSERT_EQ(::kill(launcher, SIGTERM), 0);
        EXPECT_EQ(waitExit(launcher), 0);
        const auto lines = readLines(runs);
        ASSERT_EQ(lines.size(), 3u) << "the end asked for is not restarted";
        EXPECT_TRUE(lines[1].ends_with("|--recovery|R=1 S=0")) << lines[1];
        EXPECT_TRUE(lines[2].ends_with("|--recovery|R=1 S=0")) << lines[2];
        const auto why = readLines(runs.string() + ".why");
        ASSERT_EQ(why.size(), 3u);
        EXPECT_TRUE(why[1].starts_with("the application process was killed by SIGKILL; restart 1 "))
            << why[1];
        EXPECT_TRUE(why[2].starts_with("the application process was killed by SIGSEGV; restart 2 "))
            << why[2];
        EXPECT_EQ(::kill(third, 0), -1) << "the application process ended with the launcher";
    }
}

// The launcher's lines on its terminal, a file; empty while there is none.
std::string terminalText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fault: a termination request to the launcher while it waited before a
// restart (restarts coming too often) ended it by the signal, status 143. Now
// it ends with 0 and starts nothing more.
TEST_F(LauncherTest, ATerminationRequestDuringTheWaitBeforeARestartEndsTheLauncherWithZero) {
    const fs::path terminal = dir / "terminal.txt";
    // Killed after its window each time: the fourth restart within ten minutes waits 30 s.
    const pid_t launcher =
        kvTest::startProgram({kHost, "--log", log.string(), "--codes", "wk"}, dir, terminal);
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(kvTest::waitUntil(
        [&] { return terminalText(terminal).find("after a wait of 30 s") != std::string::npos; }, 60))
        << terminalText(terminal);
    ASSERT_EQ(::kill(launcher, SIGTERM), 0);
    EXPECT_EQ(kvTest::waitChild(launcher, 60), 0) << terminalText(terminal);
    EXPECT_EQ(readLines(log).size(), 4u) << "nothing started after the request";
}

// Fault: an application process that does not take the termination request
// the launcher passed on (a library set SIGTERM to ignored) kept the launcher
// waiting for as long as it ran. Now the launcher kills it with SIGKILL once
// the shut-down bound and a margin have passed, and ends with 0.
TEST_F(LauncherTest, AProgramThatIgnoresTheTerminationRequestIsKilledAfterTheBound) {
    const fs::path terminal = dir / "terminal.txt";
    const fs::path release = dir / "release";
    // Bound and margin 300 ms each; the stand-in would end by itself after 30 s, with 9.
    const pid_t launcher =
        kvTest::startProgram({kHost, "--stop-bound-ms", "300", "--log", log.string(), "--codes", "w0",
                              "--wait", release.string(), "--ignore-term"},
                             dir, terminal);
    ASSERT_GT(launcher, 0);
    const pid_t application = waitingRun(release, 0);
    ASSERT_GT(application, 0);
    ASSERT_EQ(::kill(launcher, SIGTERM), 0);
    EXPECT_EQ(kvTest::waitChild(launcher, 60), 0) << terminalText(terminal);
    EXPECT_EQ(::kill(application, 0), -1) << "the application process ended with the launcher";
    EXPECT_EQ(terminalText(terminal),
              "kvtest_launcherHost: the application process did not end within 600 ms of "
              "the termination request and was killed by SIGKILL\n");
    EXPECT_EQ(readLines(log).size(), 1u);
}

TEST_F(LauncherTest, ApplicationProcessNotesItsMode) {
    const pid_t pid = spawnIn(dir, {kHost, "--run-app", "--log", log.string(), "--codes", "3", "--recovery"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitExit(pid), 3);
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("|--recovery|R=1 S=0")) << lines[0];
    EXPECT_FALSE(fs::exists(dir / "run.lock")); // no launcher ran
}

} // namespace
