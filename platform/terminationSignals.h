#pragma once
// The system's request to end the program (SIGTERM at shut-down, SIGINT,
// SIGHUP) as an event the program can handle in order, in place of dying in
// the middle of its work.
#include <csignal>
#include <string>

namespace platform {

// Installs the handlers once and returns the read end of a pipe that gets one
// byte per request (non-blocking, not inherited); -1 when it cannot be made.
// Later calls return the same descriptor.
int terminationRequestFd();

// Reads away the pending bytes and returns the last signal number asked for;
// 0 when none is pending.
int takeTerminationRequest();

// Whether a request is pending, without taking it; false before
// terminationRequestFd installed the handlers.
bool terminationRequestPending();

} // namespace platform

namespace platform {

// What the process does on a termination signal (SIGTERM, SIGINT, SIGHUP) and
// the calling thread's signal mask, taken before foreign code runs on that
// thread (an extension library's start), so that whatever that code changed
// can be put back: a library that ignores SIGTERM or blocks every signal
// would leave the program deaf to the system's shut-down.
class terminationHandling {
public:
    // The handling as it is now.
    static terminationHandling current();
    // Puts back every action and the calling thread's mask where they differ
    // from this; the words say what had been changed ("SIGTERM ignored",
    // "SIGTERM, SIGINT blocked in the thread"), empty when nothing had been.
    std::string putBack() const;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction actions_[3] {};
    sigset_t mask_{};
};

} // namespace platform
