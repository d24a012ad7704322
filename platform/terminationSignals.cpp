#include "platform/terminationSignals.h"
#include "platform/processControl.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>

#include <pthread.h>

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

namespace platform {

namespace {

bool sameAction(const struct sigaction& a, const struct sigaction& b) {
    if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO))
        return false;
    const bool same = (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
    return same && a.sa_flags == b.sa_flags;
}

std::string actionText(int signo, const struct sigaction& action) {
    const std::string name = signalName(signo);
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
        return name + " ignored";
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL)
        return name + " set to its default";
    return name + " handled by other code";
}

void join(std::string& text, const std::string& more) {
    text += text.empty() ? more : ", " + more;
}

} // namespace

terminationHandling terminationHandling::current() {
    terminationHandling now;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], nullptr, &now.actions_[i]);
    ::pthread_sigmask(SIG_SETMASK, nullptr, &now.mask_);
    return now;
}

std::string terminationHandling::putBack() const {
    std::string changed;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction now {};
        ::sigaction(kSignals[i], nullptr, &now);
        if (sameAction(now, actions_[i]))
            continue;
        join(changed, actionText(kSignals[i], now));
        ::sigaction(kSignals[i], &actions_[i], nullptr);
    }
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    std::string blocked;
    bool maskChanged = false;
    for (int signo = 1; signo < NSIG; ++signo) {
        const int was = sigismember(&mask_, signo);
        const int is = sigismember(&mask, signo);
        if (was == is)
            continue;
        maskChanged = true;
        if (is == 1 && isTerminationSignal(signo))
            join(blocked, signalName(signo));
    }
    if (maskChanged) {
        join(changed, blocked.empty() ? std::string("the thread's signal mask changed")
                                      : blocked + " blocked in the thread");
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    return changed;
}

} // namespace platform
