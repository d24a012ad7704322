#pragma once
// Makes a chosen thread run a function at once, wherever it is (a loop, a
// library call, a wait), the way a signal handler runs: one thread arms
// itself, any other asks it to run the function. The function runs on the
// armed thread, so it may touch what only that thread may, but it may do no
// more than a signal handler may (no allocation, no lock, no stdio).
//
// The request travels as a real-time signal; foreign code (an extension
// library) may set that signal's action to its default, which would end the
// process at the next request. Every arming puts the action back first.
#include <atomic>
#include <string>
#include <pthread.h>

namespace platform {

class threadInterrupt {
public:
    using handler_t = void (*)(void* context);

    // Arms the calling thread; it is disarmed when the object ends, which
    // must happen on the same thread, the last armed first.
    threadInterrupt(handler_t handler, void* context);
    ~threadInterrupt();
    threadInterrupt(const threadInterrupt&) = delete;
    threadInterrupt& operator=(const threadInterrupt&) = delete;

    // From any thread while the object lives: the armed thread runs the
    // handler soon (it may be running it already). False when the request
    // could not be sent; the caller then has no interruption to count on.
    bool interrupt();

    // Called by the signal handler on the armed thread.
    static void deliver(void* target);

    // Puts the request signal's action in place. Once it has been, and
    // something changed it since, the words say what it had become ("set to
    // its default", "ignored", "handled by <module file>"); empty otherwise.
    // Every arming calls it.
    static std::string restoreAction();
    // The request signal's name, for messages ("SIGRTMIN+3").
    static std::string signalName();

private:
    handler_t handler_;
    void* context_;
    pthread_t thread_;
    threadInterrupt* previous_;
};

} // namespace platform
