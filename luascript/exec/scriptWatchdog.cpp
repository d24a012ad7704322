#include "luascript/exec/scriptWatchdog.h"
#include "logControl/processLogger.h"
#include "luascript/exec/scriptExecContext.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace luascript {

namespace {

// How often the watchdog asks: the most a run goes on past its limit before
// its hook fires at every instruction. Its first look comes later: a short
// run begun during the shut-down (a report's next step) still completes, as
// one does that the count hook never looks at.
constexpr std::chrono::milliseconds lookEvery{5};
constexpr std::chrono::milliseconds firstLook{100};
// The grace is counted in looks this long, each at most lateWake longer than asked.
constexpr std::chrono::milliseconds graceLook{50};
constexpr std::chrono::milliseconds lateWake{250};

// Whether a changed action of the interruption's signal has been logged.
std::atomic<bool> g_actionChangeTold{false};

} // namespace

scriptWatchdog::~scriptWatchdog() {
    stop();
}

void scriptWatchdog::start(lua_State* main, passed_t passed, stuck_t stuck, std::chrono::milliseconds grace) {
    stop();
    passed_ = std::move(passed);
    stuck_ = std::move(stuck);
    grace_ = grace;
    fired_ = false;
    running_.assign(1, main);
    current_ = main;
    // At its default the signal would end the program at the run's limit;
    // arming puts it back, and the first change found is told.
    if (const std::string changed = platform::threadInterrupt::restoreAction();
        !changed.empty() && !g_actionChangeTold.exchange(true))
        KVLOG_AT(execLogGroup(), ::kvLog::warning, nullptr)
            << "The script interruption signal (" << platform::threadInterrupt::signalName() << ") had been changed ("
            << changed << "); put back";
    interrupt_.emplace(&interrupted, this);
    std::lock_guard lock(mutex_);
    stopping_ = false;
    thread_ = std::thread([this] { watch(); });
}

void scriptWatchdog::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // An interruption still on its way finds nothing armed.
    interrupt_.reset();
    current_ = nullptr;
    running_.clear();
}

void scriptWatchdog::watch() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, firstLook - lookEvery, [this] { return stopping_ || fired_; });
    while (!stopping_ && !fired_) {
        wake_.wait_for(lock, lookEvery);
        if (stopping_ || fired_)
            break;
        if (passed_()) {
            fired_ = true;
            // Without the interruption the count hook and the bounded
            // library calls still find the mark at their next look.
            interrupt_->interrupt();
        }
    }
    // The run stops at its next instruction or bounded library step; one
    // that does not within the grace is in a call that never looks.
    if (stopping_ || !stuck_ || !waitRunningFor(lock, grace_))
        return;
    lock.unlock();
    stuck_();
}

// Only time the process ran counts: one stopped (SIGSTOP, a debugger, a paused
// machine) finds, once it runs again, far more time gone than any look waits,
// and such a look counts as one look. A thread woken late on a busy machine
// counts up to lateWake more; the grace never gets shorter.
bool scriptWatchdog::waitRunningFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds span) {
    using clock = std::chrono::steady_clock;
    clock::duration ran{0};
    clock::time_point last = clock::now();
    while (ran < span) {
        const clock::duration look = std::min<clock::duration>(graceLook, span - ran);
        if (wake_.wait_for(lock, look, [this] { return stopping_; }))
            return false;
        const clock::time_point now = clock::now();
        ran += std::min<clock::duration>(now - last, look + lateWake);
        last = now;
    }
    return true;
}

void scriptWatchdog::fire() {
    fired_ = true;
    hookCurrent();
}

void scriptWatchdog::hookCurrent() {
    if (lua_State* state = current_.load())
        lua_sethook(state, hook_, LUA_MASKCOUNT, 1);
}

// On the run's thread, as a signal handler: only the hook is set.
void scriptWatchdog::interrupted(void* self) {
    auto* watchdog = static_cast<scriptWatchdog*>(self);
    // A late request from an earlier run finds the mark cleared.
    if (watchdog->fired_.load())
        watchdog->hookCurrent();
}

// The state is published before the mark is read, and the watchdog sets the
// mark before it interrupts: either the interruption finds the new state or
// this look finds the mark.
void scriptWatchdog::enter(lua_State* thread) {
    if (running_.empty())
        return;
    running_.push_back(thread);
    current_ = thread;
    if (fired_)
        hookCurrent();
}

void scriptWatchdog::leave() {
    if (running_.size() < 2)
        return;
    running_.pop_back();
    current_ = running_.back();
    if (fired_)
        hookCurrent();
}

namespace {

watchdogOf_t watchdogOfUpvalue(lua_State* L, int index) {
    watchdogOf_t of = nullptr;
    std::memcpy(&of, lua_touserdata(L, lua_upvalueindex(index)), sizeof of);
    return of;
}

// The stock resumption, with the coroutine on the watchdog's list while it
// runs: its results, or -1 with the error value on L's stack.
int resumeWatched(lua_State* L, lua_State* co, int argCount, scriptWatchdog* watchdog) {
    if (!lua_checkstack(co, argCount)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    lua_xmove(L, co, argCount);
    int resultCount = 0;
    if (watchdog)
        watchdog->enter(co);
    const int status = lua_resume(co, L, argCount, &resultCount);
    if (watchdog)
        watchdog->leave();
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_xmove(co, L, 1);
        return -1;
    }
    if (!lua_checkstack(L, resultCount + 1)) {
        lua_pop(co, resultCount);
        lua_pushliteral(L, "too many results to resume");
        return -1;
    }
    lua_xmove(co, L, resultCount);
    return resultCount;
}

int coResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argexpected(L, co, 1, "coroutine");
    const int count = resumeWatched(L, co, lua_gettop(L) - 1, watchdogOfUpvalue(L, 1)(L));
    if (count < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(count + 1));
    return count + 1;
}

int coWrapped(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int count = resumeWatched(L, co, lua_gettop(L), watchdogOfUpvalue(L, 2)(L));
    if (count >= 0)
        return count;
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) {
        // An error in the coroutine: its to-be-closed variables are closed.
        status = lua_resetthread(co);
        lua_xmove(co, L, 1);
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int coWrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, &coWrapped, 2);
    return 1;
}

} // namespace

void installWatchedCoroutines(lua_State* L, watchdogOf_t watchdogOf) {
    static const luaL_Reg functions[] = {{"resume", &coResume}, {"wrap", &coWrap}, {nullptr, nullptr}};
    lua_getglobal(L, LUA_COLIBNAME);
    // The function goes to each as a typed copy in a userdata upvalue.
    auto* stored = static_cast<watchdogOf_t*>(lua_newuserdatauv(L, sizeof(watchdogOf_t), 0));
    *stored = watchdogOf;
    luaL_setfuncs(L, functions, 1);
    lua_pop(L, 1);
}

} // namespace luascript
