#include "platform/threadInterrupt.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>

#include <dlfcn.h>
#include <signal.h>

namespace platform {

namespace {

// The armed objects of this thread, the last armed first. Read by the signal
// handler on the same thread: the object is linked in before it is published
// here and taken out before it ends.
thread_local std::atomic<threadInterrupt*> armedHead{nullptr};

void onSignal(int, siginfo_t* info, void*) {
    const int saved = errno;
    if (info && info->si_code == SI_QUEUE)
        threadInterrupt::deliver(info->si_value.sival_ptr);
    errno = saved;
}

constexpr int kSignalOffset = 3;

int interruptSignal() {
    static const int number = SIGRTMIN + kSignalOffset;
    return number;
}

struct sigaction ownAction() {
    struct sigaction action {};
    action.sa_sigaction = &onSignal;
    sigemptyset(&action.sa_mask);
    // A system call the interruption lands in goes on as if nothing happened.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    return action;
}

// What the action had become, in a few words.
std::string actionText(const struct sigaction& action) {
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL)
        return "set to its default";
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN)
        return "ignored";
    const void* handler = (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<const void*>(action.sa_sigaction)
                                                                : reinterpret_cast<const void*>(action.sa_handler);
    Dl_info info{};
    if (dladdr(handler, &info) != 0 && info.dli_fname && *info.dli_fname)
        return std::string("handled by ") + info.dli_fname;
    return "handled elsewhere";
}

std::mutex g_restoring;
bool g_installed = false; // under g_restoring

} // namespace

std::string threadInterrupt::restoreAction() {
    const std::lock_guard guard(g_restoring);
    const struct sigaction own = ownAction();
    struct sigaction now {};
    ::sigaction(interruptSignal(), nullptr, &now);
    const bool ours = (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == own.sa_sigaction &&
                      (now.sa_flags & SA_RESTART) != 0;
    if (ours)
        return {};
    ::sigaction(interruptSignal(), &own, nullptr);
    const bool wasInstalled = std::exchange(g_installed, true);
    return wasInstalled ? actionText(now) : std::string();
}

std::string threadInterrupt::signalName() {
    return "SIGRTMIN+" + std::string(1, char('0' + kSignalOffset));
}

threadInterrupt::threadInterrupt(handler_t handler, void* context)
    : handler_(handler), context_(context), thread_(pthread_self()), previous_(armedHead.load()) {
    restoreAction();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, interruptSignal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    armedHead.store(this);
}

threadInterrupt::~threadInterrupt() {
    // A request sent before still arriving finds this object gone from the
    // list and is dropped.
    if (armedHead.load() == this)
        armedHead.store(previous_);
}

bool threadInterrupt::interrupt() {
    sigval value{};
    value.sival_ptr = this;
    return pthread_sigqueue(thread_, interruptSignal(), value) == 0;
}

void threadInterrupt::deliver(void* target) {
    // Only an object armed on this thread now: the request may come late.
    for (threadInterrupt* armed = armedHead.load(); armed; armed = armed->previous_) {
        if (armed == target) {
            armed->handler_(armed->context_);
            return;
        }
    }
}

} // namespace platform
