// The program as a whole, started as the user would start it, in a fresh
// working folder. Needs the kestrovin executable built first: test_appcore
// must depend on the kestrovin target (add_dependencies).
#include "options/kvOptionsHolder.h"
#include "support/tempDir.h"
#include "support/childWait.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = KV_TEST_BIN_DIR "/kestrovin";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Processes whose working directory is the folder.
std::vector<int> processesIn(const fs::path& folder) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", linkError);
        if (!linkError && cwd == folder)
            found.push_back(std::stoi(name));
    }
    return found;
}

class programTest : public ::testing::Test {
protected:
    // Starts the program in the folder and waits for it, at most limitSeconds;
    // the exit status, or -1 when it had to be killed.
    int runProgram(const std::vector<std::string>& args, int limitSeconds = 120) {
        const pid_t pid = startProgram(args);
        return pid < 0 ? -2 : waitProgram(pid, limitSeconds);
    }

    // Starts the program in the folder; -1 when it could not be started.
    // changes: "NAME=value" sets, a bare "NAME" removes a variable; without a
    // change to it QT_QPA_PLATFORM is "offscreen" (or KV_PROGRAM_QPA_PLATFORM). terminal: the file that
    // stands for the terminal's standard error (none: the test's own).
    pid_t startProgram(const std::vector<std::string>& args, const std::vector<std::string>& changes = {},
                       const fs::path& terminal = {}) {
        const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // KV_PROGRAM_QPA_PLATFORM runs the program on another platform (xcb under xvfb-run).
        const char* platform = std::getenv("KV_PROGRAM_QPA_PLATFORM");
        env.emplace_back(std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen"));
        for (const auto& change : changes) {
            std::erase_if(env, [&](const std::string& e) { return nameOf(e) == nameOf(change); });
            if (change.find('=') != std::string::npos)
                env.push_back(change);
        }
        if (!std::getenv("LSAN_OPTIONS"))
            env.emplace_back(std::string("LSAN_OPTIONS=suppressions=") + KV_SOURCE_DIR "/tests/lsan.supp");
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        std::vector<std::string> all{kProgram};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        if (!terminal.empty())
            posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, kProgram, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Waits for a started program, at most limitSeconds; its exit status, or -1
    // when it had to be killed.
    int waitProgram(pid_t pid, int limitSeconds) {
        return kvTest::waitChild(pid, limitSeconds, [this] {
            for (int worker : processesIn(dir_))
                ::kill(worker, SIGKILL);
        });
    }

    // The files of zmLogs/ whose names end with the suffix.
    std::vector<fs::path> logFiles(const std::string& suffix) const {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir_ / "zmLogs", error)) {
            const std::string name = entry.path().filename();
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(entry.path());
        }
        return files;
    }

    // The run's main log (not its stdout or error copy); empty when none.
    std::string mainLog() const {
        for (const auto& path : logFiles(".log")) {
            const std::string name = path.filename();
            if (name.find(".stdout.") == std::string::npos && name.find(".error.") == std::string::npos)
                return readFile(path);
        }
        return {};
    }

    kvTest::tempDir tmp_{"kvProgramTest"};
    fs::path dir_ = fs::canonical(tmp_.path());
};

} // namespace

TEST_F(programTest, ExitIfNoFaultsRunLeavesConfigurationAndLogs) {
    ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before test_appcore";
    struct runCase {
        std::vector<std::string> args;
        std::string appId;
    };
    const runCase cases[] = {
        {{"--app", "t1", "--a", "--exit-if-no-faults", "--t", "0"}, "t1"},
        {{"--action", "--exit-if-no-faults", "--timeout", "0"}, "zmAppDefault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appId);
        fs::remove_all(dir_ / "zmLogs");
        ASSERT_EQ(runProgram(c.args), 0);

        const std::string config = readFile(dir_ / c.appId / "options.cfg");
        ASSERT_GE(config.size(), 4u);
        EXPECT_EQ(config.substr(0, 4), std::string("\x33\xF4\xF3\x33", 4)); // magic 0x33F3F433, little-endian

        const auto stdoutLogs = logFiles(".stdout.log");
        const auto errorLogs = logFiles(".error.log");
        ASSERT_EQ(stdoutLogs.size(), 1u);
        ASSERT_EQ(errorLogs.size(), 1u);
        ASSERT_EQ(logFiles(".log").size(), 3u);
        const std::string base = stdoutLogs[0].string().substr(0, stdoutLogs[0].string().size() - 11);
        EXPECT_EQ(errorLogs[0].string(), base + ".error.log");
        EXPECT_EQ(fs::path(base).filename().string().rfind("logFile_", 0), 0u);

        const std::string runLine = firstLine(readFile(stdoutLogs[0]));
        EXPECT_EQ(runLine.rfind("runId:", 0), 0u) << runLine;
        ASSERT_GE(runLine.size(), 3u);
        EXPECT_EQ(runLine.substr(runLine.size() - 2), "x\r");
        EXPECT_EQ(firstLine(readFile(errorLogs[0])), runLine);
        // The test machine has no sound card: what ALSA and JACK say about the
        // devices they miss goes to the log, not to the error copy.
        {
            std::istringstream errors(readFile(errorLogs[0]));
            std::string line;
            size_t lines = 0;
            while (std::getline(errors, line)) {
                ++lines;
                std::string lower = line;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                EXPECT_EQ(lower.find("alsa lib"), std::string::npos) << line;
                EXPECT_EQ(lower.find("jack"), std::string::npos) << line;
                EXPECT_EQ(lower.find("cannot connect to server"), std::string::npos) << line;
            }
            EXPECT_GE(lines, 1u);
        }

        const std::string log = readFile(base + ".log");
        const std::string runId = runLine.substr(0, runLine.size() - 1);
        EXPECT_NE(log.find(runId), std::string::npos);
        EXPECT_NE(log.find("Command line: "), std::string::npos);
        EXPECT_NE(log.find("Creating meteo session msess0..."), std::string::npos);
        EXPECT_NE(log.find("End."), std::string::npos);
    }

    // No worker left behind, and the launcher's lock is free again.
    EXPECT_TRUE(kvTest::waitUntil([&] { return processesIn(dir_).empty(); }, 30));
    const int fd = ::open((dir_ / "run.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(programTest, SecondInstanceEndsAtOnceWhileTheLockIsHeld) {
    const int fd = ::open((dir_ / "run.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(runProgram({"--app", "t2", "--a", "--exit-if-no-faults", "--t", "0"}), 0);
    ::close(fd);
    // The worker never ran: no logs, no configuration.
    EXPECT_FALSE(fs::exists(dir_ / "zmLogs"));
    EXPECT_FALSE(fs::exists(dir_ / "t2"));
}

TEST_F(programTest, RunsWithItsSessionsAndSavesTheirOptions) {
    ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before test_appcore";
    ASSERT_EQ(runProgram({"--a", "--exit-if-no-faults", "--t", "2000"}), 0);

    const std::string log = mainLog();
    EXPECT_NE(log.find("Creating meteo session msess0..."), std::string::npos);
    EXPECT_NE(log.find("Initializde decoder for session msess0"), std::string::npos);
    EXPECT_EQ(log.find("No meteo sessions created! Exit"), std::string::npos);
    EXPECT_NE(log.find("End."), std::string::npos);

    const std::string config = readFile(dir_ / "zmAppDefault" / "options.cfg");
    EXPECT_NE(config.find("msess0."), std::string::npos) << "the session's options are saved";
    kvOptions::kvOptionsHolder saved("app");
    EXPECT_TRUE(saved.loadFromFile((dir_ / "zmAppDefault" / "options.cfg").string()));
}

TEST_F(programTest, DisabledSessionStillEndsCleanly) {
    ASSERT_EQ(runProgram({"--disable-ms", "msess0", "--a", "--exit-if-no-faults", "--t", "1500"}), 0);
    EXPECT_NE(mainLog().find("End."), std::string::npos);
}

TEST_F(programTest, TerminationRequestEndsTheProgramInOrder) {
    const pid_t launcher = startProgram({});
    ASSERT_GT(launcher, 0);
    // The run id reaches the stdout copy once the application process handles termination requests.
    const bool started = kvTest::waitUntil(
        [&] {
            const auto files = logFiles(".stdout.log");
            return !files.empty() && readFile(files.front()).find("runId:") != std::string::npos;
        },
        60);
    ::kill(launcher, SIGTERM);
    ASSERT_EQ(waitProgram(launcher, 60), 0) << "the launcher waits for the application process";
    EXPECT_TRUE(started);
    const std::string log = mainLog();
    EXPECT_NE(log.find("Termination requested by signal 15, closing"), std::string::npos);
    EXPECT_NE(log.find("End."), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "zmAppDefault" / "options.cfg"))
        << "the configuration is saved on the way out";
    EXPECT_TRUE(kvTest::waitUntil([&] { return processesIn(dir_).empty(); }, 30));
}

TEST_F(programTest, StartWithoutADisplaySaysSoInOneLineAndIsNotRepeated) {
    ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before test_appcore";
    const struct {
        const char* what;
        std::vector<std::string> environment;
        const char* named; // what the line names as missing
    } cases[] = {
        {"no display, default platform",
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
         "DISPLAY is not set"},
        {"no display, platform xcb",
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"},
         "DISPLAY is not set"},
        // Set, but no X server behind it: the toolkit itself finds out.
        {"display without a server", {"DISPLAY=:9999", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, ":9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "zmLogs");
        const fs::path terminal = dir_ / "terminal.txt";
        const pid_t launcher =
            startProgram({"--a", "--exit-if-no-faults", "--t", "0"}, c.environment, terminal);
        ASSERT_GT(launcher, 0);
        EXPECT_EQ(waitProgram(launcher, 120), 36)
            << "the start-failure code, which the launcher does not repeat";

        const std::string said = readFile(terminal);
        ASSERT_FALSE(said.empty()) << "a start that cannot open a display says so";
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        EXPECT_NE(said.find("cannot open a display"), std::string::npos) << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
        EXPECT_NE(said.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << said;
        EXPECT_NE(said.find("xvfb-run"), std::string::npos) << said;

        EXPECT_EQ(logFiles(".stdout.log").size(), 1u) << "started once";
        EXPECT_NE(mainLog().find("cannot open a display"), std::string::npos) << "the log says it too";
    }
}

TEST_F(programTest, StartsWithinOneSecondWriteLogFilesOfTheirOwn) {
    ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before test_appcore";
    // Two application processes (as a launcher's quick restarts would start
    // them), started early in a second so that both usually stamp the same one.
    const auto msInSecond = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() %
               1000;
    };
    for (int i = 0; i < 1100 && msInSecond() > 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t first = startProgram({"--run-app", "--app", "s1", "--a", "--exit-if-no-faults", "--t", "0"});
    const pid_t second = startProgram({"--run-app", "--app", "s2", "--a", "--exit-if-no-faults", "--t", "0"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitProgram(first, 120), 0);
    EXPECT_EQ(waitProgram(second, 120), 0);

    const auto stdoutLogs = logFiles(".stdout.log");
    ASSERT_EQ(stdoutLogs.size(), 2u);
    EXPECT_EQ(logFiles(".log").size(), 6u);
    std::vector<std::string> runIds;
    for (const auto& path : stdoutLogs) {
        const std::string base = path.string().substr(0, path.string().size() - 11);
        const std::string runLine = firstLine(readFile(path));
        const std::string runId = runLine.substr(0, runLine.size() - 1);
        SCOPED_TRACE(base);
        EXPECT_EQ(firstLine(readFile(base + ".error.log")), runLine);
        const std::string log = readFile(base + ".log");
        EXPECT_NE(log.find(runId), std::string::npos);
        EXPECT_NE(log.find("End."), std::string::npos);
        runIds.push_back(runId);
    }
    EXPECT_NE(runIds[0], runIds[1]);
}
