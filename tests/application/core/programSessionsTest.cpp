// The real program with its meteo sessions: it starts them, runs, takes them
// down again and saves their options with the configuration.
#include "options/kvOptionsHolder.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

class programSessionsTest : public ::testing::Test {
protected:
    // The process id and the test's name make the folder its own for each test and each running
    // copy of the test binary. remove_all clears what an earlier process with the same id may have
    // left, and canonical comes last because it needs a path that exists.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kvProgramSessions_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        dir_ = fs::canonical(dir_);
    }
    void TearDown() override {
        std::error_code error;
        // The error_code form reports a failed removal there instead of throwing out of TearDown.
        fs::remove_all(dir_, error);
    }

    // The exit status, or -1 when the program had to be killed after limitSeconds.
    int runProgram(const std::vector<std::string>& args, int limitSeconds = 120) {
        // These strings own the text that envp points into, so env must be complete before the
        // pointers are taken: a later emplace_back could move the strings and leave envp dangling.
        // The same holds for all and argv.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        // An LSAN_OPTIONS set by the caller wins; the suppression file is only the default.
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
        // Changes the folder of the child alone, so the program's relative output lands in dir_
        // while the test process stays where it is.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, kProgram, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // Negative results mark failures of the run itself: -1 for the time limit, -2 for a failed
        // start, -3 for a failed wait. No exit status can be mistaken for them.
        if (spawned != 0)
            return -2;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        for (;;) {
            // WNOHANG returns 0 while the child still runs, which lets the loop check the time
            // limit between the 20 ms sleeps.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                break;
            if (done < 0 && errno != EINTR)
                return -3;
            // The kill is followed by a blocking waitpid, so the child is reaped and no zombie
            // stays behind.
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A death by signal becomes 128 plus its number, as in a shell: an abort, signal 6, gives
        // 134 and so never passes for exit status 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Returns the text of the first matching file the directory walk meets, in no set order. With
    // no zmLogs folder the error code makes the walk empty and the result is an empty string,
    // which then fails the searches for expected lines.
    std::string mainLog() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir_ / "zmLogs", error)) {
            const std::string name = entry.path().filename();
            // The length test keeps size() - 4 from wrapping below zero and also refuses a file
            // named just ".log".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0 &&
                name.find(".stdout.") == std::string::npos && name.find(".error.") == std::string::npos) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                return text.str();
            }
        }
        return {};
    }

    fs::path dir_;
};

} // namespace

TEST_F(programSessionsTest, RunsWithItsSessionsAndSavesTheirOptions) {
    ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before test_appcore";
    ASSERT_EQ(runProgram({"--a", "--exit-if-no-faults", "--t", "2000"}), 0);

    const std::string log = mainLog();
    EXPECT_NE(log.find("Creating meteo session msess0..."), std::string::npos);
    // The spelling has to equal the logged text letter for letter, since find compares characters.
    EXPECT_NE(log.find("Initializde decoder for session msess0"), std::string::npos);
    EXPECT_EQ(log.find("No meteo sessions created! Exit"), std::string::npos);
    EXPECT_NE(log.find("End."), std::string::npos);

    std::ifstream in(dir_ / "zmAppDefault" / "options.cfg", std::ios::binary);
    std::ostringstream config;
    config << in.rdbuf();
    EXPECT_NE(config.str().find("msess0."), std::string::npos) << "the session's options are saved";
    // Reading the file back through the options holder shows that it parses, beyond merely
    // containing the session's prefix.
    kvOptions::kvOptionsHolder saved("app");
    EXPECT_TRUE(saved.loadFromFile((dir_ / "zmAppDefault" / "options.cfg").string()));
}

TEST_F(programSessionsTest, DisabledSessionStillEndsCleanly) {
    ASSERT_EQ(runProgram({"--disable-ms", "msess0", "--a", "--exit-if-no-faults", "--t", "1500"}), 0);
    EXPECT_NE(mainLog().find("End."), std::string::npos);
}
