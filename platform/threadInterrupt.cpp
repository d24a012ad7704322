#include "platform/threadInterrupt.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <signal.h>

namespace platform {

namespace {

// The armed objects of this thread, the last armed first. Read by the signal
// handler on the same thread: the object is linked in before it is published
// here and taken out before it ends.
thread_local std::atomic<threadInterrupt*> armedHead{nullptr};

int interruptSignal() {
    static const int number = SIGRTMIN + 3;
    return number;
}

void onSignal(int, siginfo_t* info, void*) {
    const int saved = errno;
    if (info && info->si_code == SI_QUEUE)
        threadInterrupt::deliver(info->si_value.sival_ptr);
    errno = saved;
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = &onSignal;
        sigemptyset(&action.sa_mask);
        // A system call the interruption lands in goes on as if nothing happened.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(interruptSignal(), &action, nullptr);
    });
}

} // namespace

threadInterrupt::threadInterrupt(handler_t handler, void* context)
    : handler_(handler), context_(context), thread_(pthread_self()), previous_(armedHead.load()) {
    installHandler();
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
