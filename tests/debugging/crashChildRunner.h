#pragma once
// Runs the crash test program (programs/crashChild.cpp) in a fresh working
// folder and collects its exit code and standard error stream. The child is
// killed when it has not ended within the bound. Its standard error stream
// is a file, or a pipe filled up before it starts that nobody reads while it
// runs (a reader that stalls).
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    enum class errorStream { file, fullPipe };

    crashRun_t run(const std::string& mode, int limitSeconds = 60, errorStream err = errorStream::file) const {
        crashRun_t result;
        const std::string program = std::string(KV_TEST_BIN_DIR) + "/kvtest_crashChild";
        const std::string errPath = (folder_.path() / "child.err").string();
        const std::string dir = folder_.string();
        int pipeEnds[2] = {-1, -1};
        size_t filled = 0;
        if (err == errorStream::fullPipe && !fullPipe(pipeEnds, filled)) {
            ADD_FAILURE() << "cannot make a full pipe";
            return result;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (err == errorStream::fullPipe) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode.c_str()),
                        const_cast<char*>(dir.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        if (spawned != 0) {
            if (pipeEnds[0] >= 0)
                ::close(pipeEnds[0]);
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
        if (err == errorStream::fullPipe) {
            // What the child got through, after what filled the pipe.
            std::string all;
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
                all.append(buffer, static_cast<size_t>(n));
            ::close(pipeEnds[0]);
            result.err = all.substr(std::min(filled, all.size()));
            return result;
        }
        std::ifstream in(errPath);
        std::stringstream text;
        text << in.rdbuf();
        result.err = text.str();
        return result;
    }

private:
    // A pipe written full, its write end blocking again for the child.
    static bool fullPipe(int ends[2], size_t& filled) {
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        for (size_t chunk : {block.size(), size_t(1)})
            for (ssize_t n; (n = ::write(ends[1], block.data(), chunk)) > 0;)
                filled += static_cast<size_t>(n);
        ::fcntl(ends[1], F_SETFL, flags);
        return filled > 0;
    }

    kvTest::tempDir folder_{"kvCrashChild"};
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace kvTest
