#pragma once
// The python HTTP(S) test peer on 127.0.0.1, started by a test and stopped
// with it. It also leaves by itself when its standard input closes, so a
// test that dies leaves no server behind.
#include "support/waitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kvTest {

class httpTestServer {
public:
    httpTestServer() = default;
    httpTestServer(const httpTestServer&) = delete;
    httpTestServer& operator=(const httpTestServer&) = delete;
    ~httpTestServer() { stop(); }

    bool start() {
        std::string error;
        return start({}, error);
    }

    bool start(const std::vector<std::string>& extraArgs, std::string& error) {
        std::string script = std::string(KV_SOURCE_DIR) + "/tests/utilities/httpTestServer.py";
        std::vector<std::string> args = {"/usr/bin/python3", script};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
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
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdinFd_ = in[1];
        if (rc != 0) {
            pid_ = -1;
            close(out[0]);
            error = "cannot start " + args[0];
            return false;
        }
        // The server prints its port on its first line once it listens.
        std::string line;
        bool closed = false;
        // The poll waits between reads.
        kvTest::waitUntil(
            [&] {
                pollfd p{out[0], POLLIN, 0};
                if (poll(&p, 1, 100) > 0) {
                    char buf[64];
                    const ssize_t n = read(out[0], buf, sizeof buf);
                    if (n > 0)
                        line.append(buf, static_cast<size_t>(n));
                    closed = n <= 0;
                }
                return closed || line.find('\n') != std::string::npos;
            },
            30, [] {});
        close(out[0]);
        port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
        if (port_ == 0) {
            error = "the test server reported no port";
            return false;
        }
        return true;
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
    }

    uint16_t port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    uint16_t port_ = 0;
};

} // namespace kvTest
