#pragma once
// Holds a run to its limits between two looks of the count hook: a thread of
// its own asks every few milliseconds (from the run's first 100 ms on) whether
// the run has passed a limit (its deadline, the shut-down, a stop request) and
// then sets the hook of every state the run is executing in (the main state
// and the coroutines resumed from it) to fire at the next instruction. Lua
// allows setting a hook from another thread. A run then outlives its limit by
// the library call in progress only.
#include <lua.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace luascript {

class scriptWatchdog {
public:
    // Asked on the watchdog's thread: true once the run has passed a limit.
    using passed_t = std::function<bool()>;

    explicit scriptWatchdog(lua_Hook hook) : hook_(hook) {}
    ~scriptWatchdog();
    scriptWatchdog(const scriptWatchdog&) = delete;
    scriptWatchdog& operator=(const scriptWatchdog&) = delete;

    // Watches the run in main until stop.
    void start(lua_State* main, passed_t passed);
    void stop();
    // From the run's own thread, when it finds a limit passed first.
    void fire();
    // A coroutine the run resumes, until it yields or ends.
    void enter(lua_State* thread);
    void leave();

private:
    void watch();
    void fireLocked();

    const lua_Hook hook_;
    passed_t passed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool fired_ = false;
    std::vector<lua_State*> running_;
    std::thread thread_;
};

// Function giving the watchdog of a running state; null outside a run.
using watchdogOf_t = scriptWatchdog* (*)(lua_State* L);

// Replaces coroutine.resume and coroutine.wrap (the library opened before)
// with the stock behaviour, each resumption told to the state's watchdog.
void installWatchedCoroutines(lua_State* L, watchdogOf_t watchdogOf);

} // namespace luascript
