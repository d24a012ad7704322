#pragma once
// Which of a process's descriptors a child holds: each descriptor above 2 of
// a running process with what it is open on, and those a child started
// plainly (posix_spawn without file actions, as a library's own code starts
// one) inherits from this process. A child that could not be started, or
// ended before it was looked at, fails the test: its absence holds nothing.
#include "support/processFiles.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kvTest {

// "<descriptor> -> <target>" for every descriptor above 2 of the process;
// the system files a program opens for itself (under /usr/) left out. None
// once the process has ended.
inline std::optional<std::vector<std::string>> descriptorsOf(pid_t pid) {
    const auto descriptors = processDescriptors(pid);
    if (!descriptors)
        return std::nullopt;
    std::vector<std::string> held;
    for (const auto& [number, target] : *descriptors) {
        if (number == "0" || number == "1" || number == "2")
            continue;
        if (target.rfind("/usr/", 0) == 0)
            continue;
        held.push_back(number + " -> " + target);
    }
    return held;
}

// The IPv4 sockets of this network namespace whose local port (or remote
// port, for a connected one) is the given one, as descriptors name them:
// "socket:[<inode>]". table is "udp" or "tcp".
inline std::vector<std::string> socketsOnPort(const std::string& table, uint16_t port, bool remote = false) {
    std::vector<std::string> found;
    std::ifstream in("/proc/self/net/" + table);
    std::string line;
    std::getline(in, line); // the titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const std::string& address = remote ? peer : local;
        const size_t colon = address.find(':');
        if (colon != std::string::npos && std::stoul(address.substr(colon + 1), nullptr, 16) == port)
            found.push_back("socket:[" + inode + "]");
    }
    return found;
}

// What a plainly started child holds above 2, read once it runs its own
// program; one entry "no child", and a failure of the test, when none could
// be started or looked at.
inline std::vector<std::string> descriptorsAPlainChildInherits() {
    pid_t pid = -1;
    char program[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {program, seconds, nullptr};
    if (::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << "no child could be started";
        return {"no child"};
    }
    const bool running = waitUntil(
        [&] {
            const std::optional<std::string> program = processLink(pid, "exe");
            return program && program->ends_with("/sleep");
        },
        30);
    std::optional<std::vector<std::string>> held;
    if (running)
        held = descriptorsOf(pid);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!held) {
        ADD_FAILURE() << "the child did not run its program, or ended before it was looked at";
        return {"no child"};
    }
    return *held;
}

} // namespace kvTest
