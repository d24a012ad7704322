#include "debugging/recovery/launcher.h"

#include "debugging/recovery/appRecoveryCtl.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <chrono>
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

TEST_F(LauncherTest, RestartCapStartsOnceWithoutRecoveryThenGivesUp) {
    launchPolicy_t policy;
    policy.ticks = [] { return uint64_t{1000}; }; // every end within the window
    EXPECT_EQ(launch("w35", policy), 35);
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(lines[i].ends_with("|--recovery|R=1 S=0")) << lines[i];
    EXPECT_TRUE(lines[4].ends_with("|--skip-recovery|R=0 S=1")) << lines[4];
}

TEST_F(LauncherTest, RestartsSpreadOverTimeAreNotCapped) {
    launchPolicy_t policy;
    uint64_t now = 0;
    policy.ticks = [&now] { return now += 5 * 60 * 1000; }; // one restart every five minutes
    EXPECT_EQ(launch("w35,w35,w35,w35,w35,w35,0", policy), 0);
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with("|--recovery|R=1 S=0")) << lines[i];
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
