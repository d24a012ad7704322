#pragma once
// Waits for a child process the test started, bounded.
#include "support/waitUntil.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>

namespace kvTest {

// The child's exit status (128 + signal when one ended it); -1 when it was
// still running after limitSeconds and had to be killed (onKill runs then, for
// what it left behind), -3 when waiting for it failed.
inline int waitChild(pid_t pid, int limitSeconds, const std::function<void()>& onKill = {}) {
    int status = 0;
    pid_t done = 0;
    const bool ended = waitUntil(
        [&] {
            done = ::waitpid(pid, &status, WNOHANG);
            return done == pid || (done < 0 && errno != EINTR);
        },
        limitSeconds);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        if (onKill)
            onKill();
        return -1;
    }
    if (done != pid)
        return -3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace kvTest
