#pragma once
// One run of one Lua script text in a state of its own: the standard
// libraries (no debug library, no os.exit, load, loadfile and dofile for
// text only, no finalizers, no metatable the script did not make within its
// reach), the system's require, print, warn and bkp; the caller's
// preinitializer binds its objects first. A hook ends the run at the time
// limit, a stop request or the shut-down (the library functions that loop
// on a script's numbers and the state's allocator check the same inside
// their calls), and, with a debug context attached, pauses and steps it for
// the editor; a watchdog makes the hook fire at the next instruction once a
// limit has passed. The state's memory has a ceiling, which also holds what
// the program's objects keep of what the script wrote (the context is the
// run's memory account). A run has a locale of its own (what os.setlocale
// sets stays in the run) whose string comparisons are bounded. A run still
// inside one call its grace after a limit stopped it goes to the program's
// backstop (the editor's run tells its debug context instead); a script the
// backstop set aside is not run.
// Create, configure, exec once, destroy.
#include "appCore/formatIOServices.h"
#include "appCore/scriptBackstop.h"
#include "debugging/errRet.h"
#include "luascript/exec/scriptMemoryAccount.h"
#include "luascript/exec/scriptSystemAccess.h"
#include "luascript/exec/scriptWatchdog.h"
#include "platform/threadLocale.h"

#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class logGroup_t;

namespace kvApp {
class kvApplication;
class scriptLibraryServices;
} // namespace kvApp

namespace luascript {

class scriptDebugContext;

// Binds the caller's objects into the fresh state; false aborts the run.
using scriptPreinitializer_t = std::function<bool(lua_State* L)>;
// Receives the loaded script as a stripped precompiled chunk.
using scriptDumperFn_t = std::function<void(const std::string& chunk)>;

// The log group "scexecCtx" of the script runs and the library.
logGroup_t& execLogGroup();

// What a run needs of the program.
struct scriptRunServices_t {
    std::function<bool()> isShuttingDown;            // empty: never
    kvApp::scriptLibraryServices* library = nullptr; // null: require finds no library module
    size_t memoryLimitBytes = kvApp::defaultScriptMemoryLimitMb << 20;
    // What the run may write to files (not memory).
    size_t outputLimitBytes = kvApp::defaultScriptOutputLimitMb << 20;
    // What the program does with a run stuck in one call, and where the
    // scripts it set aside are marked; null: nothing (a stuck run holds its
    // caller) and no script is set aside.
    kvApp::scriptBackstop* backstop = nullptr;
};

class scriptExecContext {
public:
    static constexpr const char* trContext = "luascript::scriptExecContext";
    static constexpr uint32_t defaultTimeLimitMs = 1000;

    explicit scriptExecContext(kvApp::kvApplication& app);
    explicit scriptExecContext(scriptRunServices_t services);
    ~scriptExecContext();
    scriptExecContext(const scriptExecContext&) = delete;
    scriptExecContext& operator=(const scriptExecContext&) = delete;

    void setDebugContext(scriptDebugContext* context) { debugContext_ = context; }
    scriptDebugContext* getDebugContext() const { return debugContext_; }
    // The caller keeps the text alive until exec returns.
    void setScriptText(const std::string* text) { scriptText_ = text; }
    // 0: no limit. Runs with a debug context have none.
    void setTimeLimit(uint32_t ms) { timeLimitMs_ = ms; }
    uint32_t getTimeLimit() const { return timeLimitMs_; }
    // Set from another thread to stop a run without a debug context.
    void setStopFlag(const std::atomic<bool>* flag) { stopFlag_ = flag; }
    // Names the script in the log and in its set-aside mark: its format,
    // which script, what the run is for.
    void setScriptName(std::string name) { scriptName_ = std::move(name); }
    // What the run's lines (print, warn, its standard streams and its
    // commands' output) may put into the log; the rest is dropped and
    // counted in one line at the run's end. The editor's messages are not
    // held to it.
    void setLogOutputLimit(size_t bytes) { logOutputLimitBytes_ = bytes; }
    lua_State* state() const { return luaState_; }

    // Codes: 0 the script returned true; 1 it returned anything else (a
    // string or number becomes the record text); 3 the preinitializer
    // refused; 4 no text; 8 run error; 9 load error.
    errRet exec(const scriptPreinitializer_t& preinit, const scriptDumperFn_t* dumper);

    // The last run was stopped because it ran past its time limit.
    bool stoppedAtTimeLimit() const { return stoppedAtTimeLimit_; }
    // The last run failed because it asked for more memory than its ceiling.
    bool stoppedAtMemoryLimit() const { return stoppedAtMemoryLimit_; }
    // The last run was stopped by the program's shut-down.
    bool stoppedAtShutdown() const { return stoppedAtShutdown_; }
    // The last run failed because it wrote more to files than its output bound.
    bool stoppedAtOutputLimit() const { return stoppedAtOutputLimit_; }
    // The last run was refused: the backstop set its script aside.
    bool refusedAsSetAside() const { return refusedAsSetAside_; }
    // Any of them: the run says nothing about the caller's other work.
    bool stoppedAtLimit() const {
        return stoppedAtTimeLimit_ || stoppedAtMemoryLimit_ || stoppedAtShutdown_ || stoppedAtOutputLimit_ ||
               refusedAsSetAside_;
    }
    // The heap and the bytes charged by the program's objects.
    size_t memoryInUse() const { return memoryInUse_; }
    // What the program's objects charge for what a script makes them hold.
    scriptMemoryAccount& memoryAccount() { return account_; }

    uint64_t startTick() const { return startTick_; }
    uint64_t lastTick() const { return lastTick_; }

private:
    class account_t final : public scriptMemoryAccount {
    public:
        explicit account_t(scriptExecContext& run) : run_(run) {}
        void charge(size_t bytes) override { run_.charge(bytes); }
        void release(size_t bytes) override { run_.release(bytes); }
        void chargeOutput(size_t bytes) override { run_.chargeOutput(bytes); }

    private:
        scriptExecContext& run_;
    };

    void charge(size_t bytes);
    void release(size_t bytes);
    void chargeOutput(size_t bytes);
    errRet run(const scriptPreinitializer_t& preinit, const scriptDumperFn_t* dumper);
    bool refuseSetAside(const std::string& text, errRet& result);
    void prepareBackstop(const std::string& text);
    void stuckInCall();
    std::string logName() const;
    const char* provideModuleText(lua_State* L, const char* moduleName);
    void hook(lua_State* L, lua_Debug* ar);
    void pause(lua_State* L, lua_Debug* ar);
    void emit(int32_t level, const std::string& text);
    void emitStandard(bool error, const std::string& text);
    bool takeLogLine(size_t bytes);
    void noteDroppedLogLines();
    void checkLimits(lua_State* L);
    void noteStop(const char* reason);
    const char* limitReason();
    const char* limitReasonAt(uint64_t tick) const;
    bool refuseGrowth(size_t growth);
    static void* allocate(void* ud, void* block, size_t oldSize, size_t newSize);
    void checkStopCommand(lua_State* L);
    [[noreturn]] static void raise(lua_State* L, const char* message);
    static void libraryStepCheck(lua_State* L);
    static scriptExecContext* of(lua_State* L);
    static scriptWatchdog* watchdogOf(lua_State* L);

    static void countHook(lua_State* L, lua_Debug* ar);
    static void lineHook(lua_State* L, lua_Debug* ar);
    static int lua_fn_print(lua_State* L);
    static int lua_fn_warn(lua_State* L);
    static int lua_fn_bkp(lua_State* L);
    static int lua_fn_print_or_warn(lua_State* L, int32_t level);
    static int lua_fn_os_exit(lua_State* L);
    static int lua_fn_os_setlocale(lua_State* L);
    static int lua_fn_load(lua_State* L);
    static int lua_fn_loadfile(lua_State* L);
    static int lua_fn_dofile(lua_State* L);
    static int lua_fn_setmetatable(lua_State* L);
    static int lua_fn_xpcall(lua_State* L);
    static int messageHandlerGuard(lua_State* L);

    uint64_t startTick_ = 0;
    uint64_t lastTick_ = 0;
    uint32_t timeLimitMs_ = defaultTimeLimitMs;
    bool stoppedAtTimeLimit_ = false;
    bool stoppedAtMemoryLimit_ = false;
    bool stoppedAtShutdown_ = false;
    bool stoppedAtOutputLimit_ = false;
    bool refusedAsSetAside_ = false;
    // What the run's lines put into the log, and what its bound dropped; the
    // lines of a command may come from a thread of their own.
    size_t logOutputLimitBytes_ = kvApp::defaultScriptLogOutputLimitMb << 20;
    std::atomic<uint64_t> loggedBytes_{0};
    std::atomic<uint64_t> droppedLogLines_{0};
    std::atomic<uint64_t> droppedLogBytes_{0};
    // Bytes the run wrote to files, and whether its bound refused one write.
    size_t written_ = 0;
    bool outputRefused_ = false;
    // The run has been told to stop (an error raised at a limit or a stop).
    bool stopRaised_ = false;
    // The allocator's side: what it holds, whether a run is under way, the
    // limit it found passed (every later growth is refused), a growth the
    // ceiling refused, and its count between two looks at the limits.
    size_t memoryInUse_ = 0;
    size_t charged_ = 0;
    bool running_ = false;
    const char* refusedFor_ = nullptr;
    bool ceilingRefused_ = false;
    uint32_t growths_ = 0;
    const std::atomic<bool>* stopFlag_ = nullptr;
    scriptRunServices_t services_;
    lua_State* luaState_ = nullptr;
    scriptDebugContext* debugContext_ = nullptr;
    std::string moduleText_;
    // The run's own locale, while exec runs.
    platform::threadLocale* locale_ = nullptr;
    const std::string* scriptText_ = nullptr;
    std::string scriptName_;
    // The run as the backstop knows it, while the script body runs.
    kvApp::stuckScript_t stuck_;
    account_t account_{*this};
    scriptWatchdog watchdog_{&countHook};
    // The commands and files the script reaches, held to the run's limits.
    scriptSystemAccess system_{scriptSystemAccess::limits_t{
        [this] { return limitReason() != nullptr; }, [](lua_State* L) { libraryStepCheck(L); },
        [this] { watchdog_.fire(); }, &account_,
        [this](bool error, const std::string& text) { emitStandard(error, text); }}};
};

} // namespace luascript
