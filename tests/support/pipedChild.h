#pragma once
// A helper program started by a test with pipes on its standard input and
// output; it is stopped with the test, and leaves by itself when its standard
// input closes, so a test that dies leaves nothing behind.
#include "support/waitUntil.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kvTest {

class pipedChild {
public:
    pipedChild() = default;
    pipedChild(const pipedChild&) = delete;
    pipedChild& operator=(const pipedChild&) = delete;
    ~pipedChild() { stop(); }

    bool start(std::vector<std::string> args, std::string& error) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            error = "pipe failed";
            return false;
        }
        if (pipe2(in, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            error = "pipe failed";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdinFd_ = in[1];
        stdoutFd_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            error = "cannot start " + args[0];
            return false;
        }
        return true;
    }

    // Appends what the child printed within waitMs to text; false once its output closed.
    bool readSome(std::string& text, int waitMs) {
        if (stdoutFd_ < 0)
            return false;
        pollfd p{stdoutFd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0)
            return true;
        char buf[4096];
        const ssize_t n = read(stdoutFd_, buf, sizeof buf);
        if (n <= 0)
            return false;
        text.append(buf, static_cast<size_t>(n));
        return true;
    }

    bool write(const std::string& text) {
        return stdinFd_ >= 0 && ::write(stdinFd_, text.data(), text.size()) == ssize_t(text.size());
    }

    void closeOutput() {
        if (stdoutFd_ >= 0)
            close(stdoutFd_);
        stdoutFd_ = -1;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            const bool gone = kvTest::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5);
            if (!gone) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (stdinFd_ >= 0)
            close(stdinFd_);
        stdinFd_ = -1;
        closeOutput();
    }

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
};

} // namespace kvTest
