#pragma once
// Holds a run to its limits between two looks of the count hook: a thread of
// its own asks every few milliseconds (from the run's first 100 ms on) whether
// the run has passed a limit (its deadline, the shut-down, a stop request),
// then marks the run stopped and interrupts the run's thread, which sets the
// hook of the state it is executing (the main state or a coroutine resumed
// from it) to fire at the next instruction. Only the run's own thread writes
// into its states: Lua allows setting a hook asynchronously on the
// interpreter's thread (as from a signal handler), not from another thread,
// whose write races with the frames the run pushes and frees. A run then
// outlives its limit by the library call in progress only, and the bounded
// library calls look at the mark too. A run still under way its grace after
// the mark (time the process ran: a stopped process's pause does not count)
// is stuck in a call nothing charges: the watchdog says so once.
#include "platform/threadInterrupt.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace luascript {

class scriptWatchdog {
public:
    // Asked on the watchdog's thread: true once the run has passed a limit.
    using passed_t = std::function<bool()>;
    // Called on the watchdog's thread, the run's own thread still in a call;
    // it may end the process.
    using stuck_t = std::function<void()>;

    explicit scriptWatchdog(lua_Hook hook) : hook_(hook) {}
    ~scriptWatchdog();
    scriptWatchdog(const scriptWatchdog&) = delete;
    scriptWatchdog& operator=(const scriptWatchdog&) = delete;

    // On the run's thread: watches the run in main until stop; with stuck set,
    // calls it when the run is still under way its grace after the mark.
    void start(lua_State* main, passed_t passed, stuck_t stuck = {},
               std::chrono::milliseconds grace = std::chrono::milliseconds(0));
    void stop();
    // From the run's own thread, when it finds a limit passed first.
    void fire();
    // Whether a limit has passed; any thread.
    bool fired() const { return fired_.load(); }
    // On the run's thread: a coroutine the run resumes, until it yields or ends.
    void enter(lua_State* thread);
    void leave();

private:
    void watch();
    // Waits until the process has run for span (false: stopped meanwhile).
    bool waitRunningFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds span);
    void hookCurrent();
    static void interrupted(void* self);

    const lua_Hook hook_;
    passed_t passed_;
    stuck_t stuck_;
    std::chrono::milliseconds grace_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> fired_{false};
    // The run's thread's own: the states it is executing in, the innermost
    // last; the innermost one is also published for the interruption.
    std::vector<lua_State*> running_;
    std::atomic<lua_State*> current_{nullptr};
    std::optional<platform::threadInterrupt> interrupt_;
    std::thread thread_;
};

// Function giving the watchdog of a running state; null outside a run.
using watchdogOf_t = scriptWatchdog* (*)(lua_State* L);

// Replaces coroutine.resume and coroutine.wrap (the library opened before)
// with the stock behaviour, each resumption told to the state's watchdog.
void installWatchedCoroutines(lua_State* L, watchdogOf_t watchdogOf);

} // namespace luascript
