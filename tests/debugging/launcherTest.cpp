#include "debugging/recovery/launcher.h"

#include "debugging/recovery/appRecoveryCtl.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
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

INSTANTIATE_TEST_SUITE_P(Codes, LauncherExit,
                         ::testing::Values(exitCase_t{"Normal", "0", 0, 1}, exitCase_t{"Other", "7", 7, 1},
                                           exitCase_t{"CriticalFault34", "34", 34, 1},
                                           exitCase_t{"KilledBySignal", "k", 128 + 9, 1},
                                           exitCase_t{"FaultBeforeTheWindow", "s", 128 + 11, 1},
                                           // A termination request to the application process is no crash.
                                           exitCase_t{"TerminatedAfterTheWindow", "wt", 128 + 15, 1},
                                           exitCase_t{"StuckShutdownIsAFinishedRun", "w37", 0, 1},
                                           exitCase_t{"RecoveryThenOther", "w35,5", 5, 2},
                                           exitCase_t{"StartFailed", "36", 36, 1},
                                           exitCase_t{"WindowUpThenNormal", "w0", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, UnstartableProgramIsReported) {
    EXPECT_EQ(runLauncher((dir / "missing").string(), {}, dir.string()), kNotStartedExitCode);
}

TEST_F(LauncherTest, RestartsFollowWhetherTheWindowWasUp) {
    const struct {
        const char* what;
        const char* codes;
        int launcherExit;
        std::vector<std::string> runEnds; // how each run's line ends
    } cases[] = {
        {"a crash after the window restarts in recovery mode, recovery last",
         "w35,0",
         0,
         {"|w35,0|R=0 S=0", "|w35,0|--recovery|R=1 S=0"}},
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
        {"wk,0", "the application process was killed by SIGKILL; restart 1 within 10 min, in recovery mode"},
        {"ws,0", "the application process was killed by SIGSEGV; restart 1 within 10 min, in recovery mode"},
        {"w35,0", "the application process ended for recovery (exit code 35); restart 1 within 10 min, in "
                  "recovery mode"},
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
        std::rewind(terminal);
        std::string shown;
        for (int ch; (ch = std::fgetc(terminal)) != EOF;)
            shown.push_back(static_cast<char>(ch));
        std::fclose(terminal);
        EXPECT_EQ(shown, "kvtest_launcherHost: " + std::string(c.said) + "\n");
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
         "w35,k,0",
         0,
         {first, recovery, recovery},
         {},
         "the recovery start was killed by SIGKILL before its window came up; restart 2 within 10 min, in "
         "recovery mode"},
        {"a recovery start crashed before its window", "w35,s,0", 0, {first, recovery, without}, {},
         "the recovery start was killed by SIGSEGV before its window came up; started without recovery"},
        {"a recovery start the crash handler ended before its window",
         "w35,139,0",
         0,
         {first, recovery, without},
         {},
         "the recovery start ended after a fault (SIGSEGV, exit code 139) before its window came up; started "
         "without recovery"},
        {"killed after three good restores",
         "wk,wk,wk,wk,0",
         0,
         {first, recovery, recovery, recovery, recovery},
         {30000},
         "the application process was killed by SIGKILL; restart 4 within 10 min, in recovery mode, after a "
         "wait of 30 s"},
        {"killed again and again after good restores",
         "wk,wk,wk,wk,wk,w35,0",
         0,
         {first, recovery, recovery, recovery, recovery, recovery, recovery},
         {30000, 60000, 120000},
         "the application process ended for recovery (exit code 35); restart 6 within 10 min, in recovery "
         "mode, after a wait of 120 s"},
        {"a worker's crash the crash handler ended after the window",
         "w134,0",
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
        policy.wait = [&waits](uint64_t ms) { waits.push_back(ms); };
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

TEST_F(LauncherTest, RestartsSpreadOverTimeAreNotCapped) {
    for (const char* codes : {"w35,w35,w35,w35,w35,w35,0", "wk,ws,wk,w35,ws,wk,0"}) {
        SCOPED_TRACE(codes);
        fs::remove(log);
        launchPolicy_t policy;
        uint64_t now = 0;
        policy.ticks = [&now] { return now += 5 * 60 * 1000; }; // one restart every five minutes
        EXPECT_EQ(launch(codes, policy), 0);
        const auto lines = readLines(log);
        ASSERT_EQ(lines.size(), 7u);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].ends_with("|--recovery|R=1 S=0")) << lines[i];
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
    EXPECT_EQ(waitExit(first), 9);
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("|--recovery|R=1 S=0")) << lines[1];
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

// The whole program as the user starts it: the application process killed
// from outside is started again with recovery; a termination request to the
// launcher ends both with 0, also when the application process then dies by
// a signal instead of ending in order.
TEST_F(LauncherTest, KilledApplicationIsRestartedAndATerminationRequestEndsBoth) {
    for (const bool killedAtTheRequest : {false, true}) {
        SCOPED_TRACE(killedAtTheRequest ? "killed at the request" : "ends in order");
        kvTest::tempDir folderTmp{"kv_launcher_kill"};
        const fs::path folder = folderTmp.path();
        const fs::path runs = folder / "runs.log";
        const fs::path release = folder / "release";
        std::vector<std::string> args{kHost, "--log",  runs.string(),   "--codes",
                                      "w0",  "--wait", release.string()};
        if (killedAtTheRequest)
            args.emplace_back("--on-term-kill");
        const pid_t launcher = spawnIn(folder, args);
        ASSERT_GT(launcher, 0);

        const pid_t first = waitingRun(release, 0);
        ASSERT_GT(first, 0);
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        const pid_t second = waitingRun(release, 1);
        ASSERT_GT(second, 0);
        ASSERT_EQ(::kill(second, SIGSEGV), 0);
        const pid_t third = waitingRun(release, 2);
        ASSERT_GT(third, 0);

        ASSERT_EQ(::kill(launcher, SIGTERM), 0);
        EXPECT_EQ(waitExit(launcher), killedAtTheRequest ? 128 + SIGKILL : 0);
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
