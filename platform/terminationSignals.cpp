#include "platform/terminationSignals.h"

#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};

void onTerminationSignal(int signo) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

int terminationRequestFd() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        g_pipe[0] = fds[0];
        g_pipe[1] = fds[1];
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signo : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signo, &action, nullptr);
    });
    return g_pipe[0];
}

bool terminationRequestPending() {
    if (g_pipe[0] < 0)
        return false;
    pollfd entry{g_pipe[0], POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

int takeTerminationRequest() {
    if (g_pipe[0] < 0)
        return 0;
    int last = 0;
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    return last;
}

} // namespace platform
