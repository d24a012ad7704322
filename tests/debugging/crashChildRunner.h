#pragma once
// Runs the crash test program (programs/crashChild.cpp) in a fresh working
// folder and collects its exit code and standard error stream. The child is
// killed when it has not ended within the bound.
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvTest {

struct crashRun_t {
    int exitCode = -1; // -1: did not end by itself, or did not start
    std::string err;
};

class crashChildFolder {
public:
    const std::filesystem::path& path() const { return folder_.path(); }

    crashRun_t run(const std::string& mode, int limitSeconds = 60) const {
        crashRun_t result;
        const std::string program = std::string(KV_TEST_BIN_DIR) + "/kvtest_crashChild";
        const std::string errPath = (folder_.path() / "child.err").string();
        const std::string dir = folder_.string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode.c_str()),
                        const_cast<char*>(dir.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        int status = 0;
        pid_t done = 0;
        kvTest::waitUntil([&] { return (done = waitpid(pid, &status, WNOHANG)) != 0; }, limitSeconds);
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << mode << ": the child did not end within " << limitSeconds << " s";
        } else if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        } else {
            ADD_FAILURE() << mode << ": the child ended by signal " << WTERMSIG(status);
        }
        std::ifstream in(errPath);
        std::stringstream text;
        text << in.rdbuf();
        result.err = text.str();
        return result;
    }

private:
    kvTest::tempDir folder_{"kvCrashChild"};
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace kvTest
