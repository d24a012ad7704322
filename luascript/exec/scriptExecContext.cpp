#include "luascript/exec/scriptExecContext.h"

#include "appCore/kvApplication.h"
#include "appCore/scriptLibraryServices.h"
#include "application/taskControl.h"
#include "logControl/logGroup.h"
#include "logControl/logLineText.h"
#include "logControl/processLogger.h"
#include "LuaIntf/CppBindClass.h"
#include "LuaIntf/NativeError.h"
#include "luascript/exec/luaBoundedLibrary.h"
#include "luascript/exec/luaBoundedPatterns.h"
#include "luascript/exec/luaModuleLoader.h"
#include "luascript/exec/scriptSetAside.h"
#include "luascript/luaEnvironment.h"
#include "luascript/scriptDebugContext.h"
#include "luascript/scriptObjectDescription.h"
#include "platform/platformInfo.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <locale.h>
#include <new>
#include <thread>
#include <vector>

#define SCLOG(sev, obj) KVLOG_AT(::luascript::execLogGroup(), (sev), (obj))

namespace luascript {

KV_LOG_GROUP("scexecCtx", "Script execution context", 6);

logGroup_t& execLogGroup() {
    return KV_THIS_LOG_GROUP;
}

namespace {

constexpr int debugHookCount = 50;
constexpr int plainHookCount = 1000;
constexpr std::chrono::milliseconds pausePoll{50};
// The allocator looks at the limits every so many growths, and at every
// large one (its filling is the work that may take long).
constexpr uint32_t growthsPerCheck = 64;
constexpr size_t largeGrowth = 64 << 10;
constexpr const char* tooLongMessage = "Too long execution";
constexpr const char* shutdownMessage = "Kestrovin is shutting down";
constexpr const char* stopRequestedMessage = "Stop requested";
constexpr const char* stopCommandMessage = "Execution stopped";
constexpr const char* outOfMemoryMessage = "not enough memory";
constexpr const char* outputLimitMessage = "file output limit reached";
constexpr const char* internalErrorMessage = "internal error in a library call";
constexpr const char* setAsideMessage = "Script set aside: it stayed in one call past its limit and ended the "
                                        "program; remove its mark on its option page, or change the script, to "
                                        "run it again";
// What print and warn join of one call, and what a failed run's message keeps:
// the log takes a few kilobytes of it, the rest is cut with a mark.
constexpr size_t printedTextBytes = 4096;
constexpr size_t printedTableEntries = 64;
constexpr size_t messageBytes = 2048;
// Escaped, a printed text may grow: its log line stays within twice the bound.
constexpr size_t escapedTextBytes = 2 * printedTextBytes;
constexpr const char* cutMark = " [cut]";

// Text of a string or number without converting the slot itself; at most
// limit bytes of it, and whether it was longer.
std::string copyText(lua_State* L, int index, size_t limit = SIZE_MAX, bool* longer = nullptr) {
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (longer)
        *longer = length > limit;
    std::string result = text ? std::string(text, std::min(length, limit)) : std::string();
    lua_pop(L, 1);
    return result;
}

// The first bytes of a text, without a broken UTF-8 sequence at the cut.
size_t cutAt(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    size_t at = limit;
    constexpr unsigned char continuationMask = 0xC0u;
    constexpr unsigned char continuationTag = 0x80u;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & continuationMask) == continuationTag)
        --at;
    return at;
}

// The text of an error value, made without running script code: the run's
// limits no longer hold, so an object's __tostring is never called. Its
// first kilobytes only, cut with a mark. The callers log it and pass it on
// into their own log lines: its line ends and control characters are escaped.
std::string errorText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
    bool longer = false;
    std::string text = kvLog::oneLineText(copyText(L, index, messageBytes + 1, &longer));
    if (!longer && text.size() <= messageBytes)
        return text;
    text.resize(cutAt(text, messageBytes));
    return text + cutMark;
}

bool endsWith(const std::string& text, const char* tail) {
    const size_t length = std::strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// Metatables the script did not make answer getmetatable with false and
// refuse setmetatable: a __gc put into them would run with no limit.
void protectMetatable(lua_State* L) {
    if (!lua_istable(L, -1))
        return;
    lua_pushliteral(L, "__metatable");
    lua_pushboolean(L, 0);
    lua_rawset(L, -3);
}

std::string localValueText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TNIL:
        return "<nil>";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
    case LUA_TSTRING:
        return copyText(L, index);
    case LUA_TTABLE:
        return "<table>";
    case LUA_TFUNCTION:
        return "<function>";
    case LUA_TUSERDATA:
        return "<userdata>";
    case LUA_TTHREAD:
        return "<thread>";
    default:
        return "<unknown>";
    }
}

} // namespace

scriptExecContext::scriptExecContext(kvApp::kvApplication& app)
    : scriptExecContext(scriptRunServices_t{[&app] {
                                                const kvApp::taskControl* tasks = app.getTaskControl();
                                                return tasks && tasks->isShuttingDown();
                                            },
                                            app.getScriptLibrary(), app.scriptMemoryLimitBytes(),
                                            app.scriptOutputLimitBytes(), app.getScriptBackstop()}) {
    logOutputLimitBytes_ = app.scriptLogOutputLimitBytes();
}

scriptExecContext::scriptExecContext(scriptRunServices_t services) : services_(std::move(services)) {
    luaState_ = lua_newstate(&allocate, this);
    if (!luaState_)
        throw std::bad_alloc();
    *static_cast<scriptExecContext**>(lua_getextraspace(luaState_)) = nullptr;
    registerModuleTextProvider(luaState_,
                               [this](lua_State* L, const char* name) { return provideModuleText(L, name); });
}

scriptExecContext::~scriptExecContext() {
    unregisterModuleTextProviders(luaState_);
    lua_close(luaState_);
}

scriptExecContext* scriptExecContext::of(lua_State* L) {
    return *static_cast<scriptExecContext**>(lua_getextraspace(L));
}

scriptWatchdog* scriptExecContext::watchdogOf(lua_State* L) {
    scriptExecContext* context = of(L);
    return context ? &context->watchdog_ : nullptr;
}

const char* scriptExecContext::provideModuleText(lua_State*, const char* moduleName) {
    // The lookup copies the name: the copies are charged while they live
    // (past the ceiling, require fails with "not enough memory").
    const size_t nameBytes = std::strlen(moduleName);
    charge(nameBytes);
    struct release_t {
        scriptExecContext& run;
        size_t bytes;
        ~release_t() { run.release(bytes); }
    } copies{*this, nameBytes};
    const kvApp::scriptLibraryServices::entry_t entry = services_.library
                                                            ? services_.library->findByModuleName(moduleName)
                                                            : kvApp::scriptLibraryServices::entry_t{};
    if (entry.uid.empty()) {
        if (debugContext_) {
            // The editor keeps its messages past the run: a few kilobytes of the name.
            std::string name(moduleName, std::min(nameBytes, messageBytes + 1));
            if (name.size() > messageBytes) {
                name.resize(cutAt(name, messageBytes));
                name += cutMark;
            }
            debugContext_->addMessage(dbgMsgError, "Required module not found: " + name);
        }
        return nullptr;
    }
    if (debugContext_)
        debugContext_->addObjectUsedMessage(
            scriptObjectDescription_t::makeScriptLibId(entry.uid, moduleName));
    moduleText_ = services_.library->getScriptText(entry.uid);
    return moduleText_.c_str();
}

errRet scriptExecContext::exec(const scriptPreinitializer_t& preinit, const scriptDumperFn_t* dumper) {
    // The run's locale is the thread's for the run alone, numbers in C: Lua
    // writes "." whatever the program's locale is, what the script sets goes
    // with the run, and its string comparisons are bounded.
    platform::threadLocale locale(true);
    struct scope_t {
        platform::threadLocale*& run;
        ~scope_t() { run = nullptr; }
    } scope{locale_};
    locale_ = &locale;
    return run(preinit, dumper);
}

errRet scriptExecContext::run(const scriptPreinitializer_t& preinit, const scriptDumperFn_t* dumper) {
    lua_State* L = luaState_;
    scriptDebugContext* dbg = debugContext_;

    const std::string* text = (dbg && dbg->hasScriptText()) ? &dbg->getScriptText() : scriptText_;
    if (!text || text->empty()) {
        errRet result(errRet::configError, dt::trString("Empty script", trContext), 0, {}, "execute()");
        if (dbg)
            dbg->setLastError(result);
        return result;
    }
    // The editor runs what it tests, set aside or not.
    refusedAsSetAside_ = false;
    if (errRet refused; !dbg && refuseSetAside(*text, refused))
        return refused;

    if (preinit && !preinit(L)) {
        errRet result(errRet::initializeError, dt::trString("Script pre-init error", trContext), 0, {},
                      "initf()");
        if (dbg)
            dbg->setLastError(result);
        return result;
    }

    // The package table stays at the bottom of the stack for the whole run.
    lua_pushcfunction(L, &pkg_open);
    lua_call(L, 0, 1);

    if (dbg) {
        if (std::shared_ptr<luaEnvironment> environment = dbg->getEnvironment())
            environment->setHelpFormRun(true);
        if (dbg->getRunType() == scriptRunHelp) {
            dbg->setLastError(errRet(errRet::unsuccess));
            return errRet(errRet::success);
        }
    }

    static const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},       {LUA_COLIBNAME, luaopen_coroutine},
                                         {LUA_TABLIBNAME, luaopen_table}, {LUA_IOLIBNAME, luaopen_io},
                                         {LUA_OSLIBNAME, luaopen_os},     {LUA_STRLIBNAME, luaopen_string},
                                         {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    // The count hook never runs inside a library call: the pattern
    // functions check the run's limits themselves.
    installBoundedPatterns(L, &libraryStepCheck);
    installBoundedLibrary(L, &libraryStepCheck);
    installWatchedCoroutines(L, &watchdogOf);
    system_.install(L);
    // Lua does not verify precompiled chunks and a damaged one crashes the
    // interpreter: every route by which a script loads code takes text only.
    lua_getglobal(L, "load");
    lua_pushcclosure(L, &lua_fn_load, 1);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, &lua_fn_loadfile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, &lua_fn_dofile);
    lua_setglobal(L, "dofile");
    // Lua runs a finalizer with the hooks off: one that never ends would hold
    // the run's thread, and with it the archive, the report or the shut-down.
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, &lua_fn_setmetatable, 1);
    lua_setglobal(L, "setmetatable");
    lua_pushcfunction(L, &lua_fn_xpcall);
    lua_setglobal(L, "xpcall");
    // Reports and the archiver run scripts unattended: no script ends the program.
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_pushcfunction(L, &lua_fn_os_exit);
    lua_setfield(L, -2, "exit");
    // The process's locale is the program's: a script's is its run's own.
    lua_pushcfunction(L, &lua_fn_os_setlocale);
    lua_setfield(L, -2, "setlocale");
    lua_pop(L, 1);

    static const luaL_Reg scriptFunctions[] = {
        {"print", &lua_fn_print}, {"warn", &lua_fn_warn}, {"bkp", &lua_fn_bkp}, {nullptr, nullptr}};
    lua_pushglobaltable(L);
    luaL_setfuncs(L, scriptFunctions, 0);
    lua_pop(L, 1);

    // Strings, files and the bound classes share metatables the script did
    // not make; Lua takes an object's finalizer from its metatable when it
    // collects the object.
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        protectMetatable(L);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    luaL_getmetatable(L, LUA_FILEHANDLE);
    protectMetatable(L);
    lua_pop(L, 1);
    LuaIntf::CppBindClassBase::sealClassTables(L);

    // Text only: Lua does not verify precompiled chunks.
    if (luaL_loadbufferx(L, text->data(), text->size(), text->c_str(), "t") != LUA_OK) {
        const std::string message = errorText(L, -1);
        lua_pop(L, 1);
        errRet result(errRet::scriptError, dt::trString("Script load error", trContext), 0, {}, message);
        if (dbg) {
            dbg->setLastError(result);
            const int32_t line = parseErrorLine(message);
            if (line > 0)
                dbg->setErrorLine(line);
        }
        SCLOG(::kvLog::error, this) << " Script load error: " << message;
        return result;
    }

    if (dumper && *dumper) {
        std::string chunk;
        lua_dump(
            L,
            [](lua_State*, const void* piece, size_t size, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(piece), size);
                return 0;
            },
            &chunk, 1);
        (*dumper)(chunk);
    }

    int count = plainHookCount;
    if (dbg)
        count = dbg->getRunCommand() == dbgCmdPause ? 1 : debugHookCount;
    *static_cast<scriptExecContext**>(lua_getextraspace(L)) = this;
    lua_sethook(L, &countHook, LUA_MASKCOUNT, count);

    startTick_ = platform::tickCountMs();
    stoppedAtTimeLimit_ = false;
    stoppedAtMemoryLimit_ = false;
    stoppedAtShutdown_ = false;
    stoppedAtOutputLimit_ = false;
    written_ = 0;
    outputRefused_ = false;
    loggedBytes_ = 0;
    droppedLogLines_ = 0;
    droppedLogBytes_ = 0;
    refusedFor_ = nullptr;
    ceilingRefused_ = false;
    stopRaised_ = false;
    if (dbg)
        dbg->addMessage(dbgMsgSystem, "Script execution started...");
    running_ = true;
    const bool backstopped = services_.backstop && !dbg;
    if (backstopped)
        prepareBackstop(*text);
    scriptWatchdog::stuck_t stuck;
    if (backstopped || dbg)
        stuck = [this] { stuckInCall(); };
    const uint32_t graceMs = services_.backstop ? services_.backstop->graceMs() : kvApp::scriptBackstop::defaultGraceMs;
    watchdog_.start(
        L, [this] { return limitReasonAt(platform::tickCountMs()) != nullptr; }, std::move(stuck),
        std::chrono::milliseconds(graceMs));
    int status = lua_pcall(L, 0, LUA_MULTRET, 0);
    watchdog_.stop();
    if (backstopped)
        services_.backstop->left(stuck_);
    // Nothing the script started outlives its run.
    system_.endAll();
    running_ = false;
    // What follows runs no more script code under the limits.
    lua_sethook(L, nullptr, 0, 0);
    *static_cast<scriptExecContext**>(lua_getextraspace(L)) = nullptr;
    lastTick_ = platform::tickCountMs();
    noteDroppedLogLines();
    if (dbg)
        dbg->addMessage(dbgMsgSystem, "Script execution completed. Duration: " +
                                          std::to_string(lastTick_ - startTick_) + " ms");

    if (status != LUA_OK) {
        // Only the error value is the run's own; the package table below it
        // is the loader's.
        errRet result(errRet::scriptRunError);
        const int depth = lua_gettop(L);
        // Lua ends a run with an exception of native code as with an error,
        // whatever value lies on the stack then; the library calls report
        // their own, so this one is a call that did not.
        const bool luaStatus = status == LUA_ERRRUN || status == LUA_ERRMEM || status == LUA_ERRERR;
        std::string message = luaStatus ? errorText(L, -1) : std::string(internalErrorMessage);
        // A limit the allocator found passed ends the run as the hook's would;
        // Lua reports the refused memory.
        if (refusedFor_) {
            message = refusedFor_;
            noteStop(refusedFor_);
        } else if (outputRefused_ && endsWith(message, outOfMemoryMessage)) {
            message = outputLimitMessage;
            stoppedAtOutputLimit_ = true;
        } else if (ceilingRefused_ && endsWith(message, outOfMemoryMessage)) {
            stoppedAtMemoryLimit_ = true;
        }
        const int32_t line = parseErrorLine(message);
        if (line > 0 && dbg)
            dbg->setErrorLine(line);
        result.addRecord(errRet::scriptRunError,
                         dt::trString("Exec error: stack=" + std::to_string(depth) +
                                          ", err=" + std::to_string(status) + ", msg=" + message,
                                      ""),
                         static_cast<uint32_t>(depth), {}, message);
        // With the run's time: what a limit let it take.
        SCLOG(::kvLog::error, this) << "Script run error after " << (lastTick_ - startTick_)
                                    << " ms: stack = " << depth << ", error = " << status
                                    << ", message = " << message;
        lua_settop(L, 0);
        if (dbg)
            dbg->setLastError(result);
        return result;
    }

    if (dbg)
        dbg->setLastError(errRet(errRet::success));
    const int top = lua_gettop(L);
    switch (lua_type(L, top)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
        return errRet(errRet::unsuccess, dt::trString(copyText(L, top), ""), 0, {}, {});
    case LUA_TBOOLEAN:
        return errRet(lua_toboolean(L, top) ? errRet::success : errRet::unsuccess);
    default:
        return errRet(errRet::unsuccess);
    }
}

// The script's name as one line of the log and of its mark.
std::string scriptExecContext::logName() const {
    return scriptName_.empty() ? std::string("(unnamed)") : kvLog::oneLineText(scriptName_);
}

// A script set aside by the backstop fails at once, as a run stopped at a
// limit: the caller goes on with its other work.
bool scriptExecContext::refuseSetAside(const std::string& text, errRet& result) {
    if (!services_.backstop)
        return false;
    const std::string folder = services_.backstop->markFolder();
    if (!isSetAside(folder, text))
        return false;
    refusedAsSetAside_ = true;
    services_.backstop->refused(logName(), setAsideMarkPath(folder, text));
    result = errRet(errRet::scriptRunError, dt::trString(setAsideMessage, trContext), 0, {}, {});
    return true;
}

// What the backstop needs of this run should it stay in one call, made now:
// then its thread may hold anything.
void scriptExecContext::prepareBackstop(const std::string& text) {
    kvApp::scriptBackstop& backstop = *services_.backstop;
    const uint32_t graceMs = backstop.graceMs();
    const std::string grace = graceMs % 1000 == 0 ? kvUtils::integerText(graceMs / 1000) + " s"
                                                  : kvUtils::integerText(graceMs) + " ms";
    stuck_.name = logName();
    stuck_.markFolder = backstop.markFolder();
    stuck_.markPath = setAsideMarkPath(stuck_.markFolder, text);
    stuck_.markText = setAsideMarkText(stuck_.name);
    stuck_.stuckLine = "Script stuck in one call " + grace + " past its limit: " + stuck_.name +
                       "; it is set aside until its mark " + stuck_.markPath +
                       " is removed on its option page, or the script is changed\n";
    backstop.entered(stuck_);
}

// On the watchdog's thread: the run's own thread is inside a call that
// never looks at the limits.
void scriptExecContext::stuckInCall() {
    if (debugContext_) {
        // The operator decides: the editor offers the restart.
        debugContext_->setStuckInCall(true);
        return;
    }
    if (services_.backstop)
        services_.backstop->stuck(stuck_);
}

void scriptExecContext::raise(lua_State* L, const char* message) {
    // From now on the hook checks at every instruction: a script that
    // catches the error (pcall, a coroutine) is stopped again at its next
    // instruction, until no protected call is left.
    lua_sethook(L, &countHook, LUA_MASKCOUNT, 1);
    if (scriptWatchdog* watchdog = watchdogOf(L))
        watchdog->fire();
    if (scriptExecContext* context = of(L))
        context->stopRaised_ = true;
    luaL_error(L, "%s", message);
    std::abort(); // luaL_error does not return
}

void scriptExecContext::checkLimits(lua_State* L) {
    if (const char* reason = limitReason()) {
        noteStop(reason);
        raise(L, reason);
    }
}

void scriptExecContext::noteStop(const char* reason) {
    stoppedAtTimeLimit_ = stoppedAtTimeLimit_ || reason == tooLongMessage;
    stoppedAtShutdown_ = stoppedAtShutdown_ || reason == shutdownMessage;
    stoppedAtOutputLimit_ = stoppedAtOutputLimit_ || reason == outputLimitMessage;
}

// The limit a run without a debug context has passed, in the order the hook
// checks them; null while it may go on. A debugged run has the editor's
// Stop and the shut-down only. A run whose write the output bound refused
// has passed that bound too.
const char* scriptExecContext::limitReason() {
    if (!debugContext_)
        lastTick_ = platform::tickCountMs();
    if (outputRefused_)
        return outputLimitMessage;
    return limitReasonAt(lastTick_);
}

// Also asked by the watchdog's thread: it reads what the run set before it
// started.
const char* scriptExecContext::limitReasonAt(uint64_t tick) const {
    if (debugContext_) {
        if (debugContext_->getRunCommand() == dbgCmdStop)
            return stopCommandMessage;
        if (services_.isShuttingDown && services_.isShuttingDown())
            return shutdownMessage;
        return nullptr;
    }
    if (timeLimitMs_ != 0 && (tick < startTick_ || tick >= startTick_ + timeLimitMs_))
        return tooLongMessage;
    if (services_.isShuttingDown && services_.isShuttingDown())
        return shutdownMessage;
    if (stopFlag_ && stopFlag_->load())
        return stopRequestedMessage;
    return nullptr;
}

// The allocator cannot raise an error: it refuses the memory, and Lua raises
// its memory error, which the end of the run names by the limit.
bool scriptExecContext::refuseGrowth(size_t growth) {
    if (!running_)
        return false;
    if (refusedFor_)
        return true;
    if (++growths_ % growthsPerCheck != 0 && growth < largeGrowth)
        return false;
    refusedFor_ = limitReason();
    if (!refusedFor_)
        return false;
    // As after the hook's stop: a script that catches the memory error is
    // stopped at its next instruction (Lua allows setting a hook at any time).
    lua_sethook(luaState_, &countHook, LUA_MASKCOUNT, 1);
    watchdog_.fire();
    return true;
}

void scriptExecContext::charge(size_t bytes) {
    // A large write is work that may take long: the limits are looked at first.
    if (refuseGrowth(bytes))
        throw std::bad_alloc();
    const size_t limit = services_.memoryLimitBytes;
    if (bytes > limit - std::min(memoryInUse_, limit)) {
        ceilingRefused_ = true;
        throw std::bad_alloc();
    }
    memoryInUse_ += bytes;
    charged_ += bytes;
}

void scriptExecContext::chargeOutput(size_t bytes) {
    if (refuseGrowth(bytes))
        throw std::bad_alloc();
    const size_t limit = services_.outputLimitBytes;
    if (bytes > limit - std::min(written_, limit)) {
        outputRefused_ = true;
        // As at any limit: a script that catches the error stops at its next instruction.
        if (running_) {
            lua_sethook(luaState_, &countHook, LUA_MASKCOUNT, 1);
            watchdog_.fire();
        }
        throw std::bad_alloc();
    }
    written_ += bytes;
}

void scriptExecContext::release(size_t bytes) {
    bytes = std::min(bytes, charged_);
    charged_ -= bytes;
    memoryInUse_ -= bytes;
}

void* scriptExecContext::allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* self = static_cast<scriptExecContext*>(ud);
    // Without a block the old size is the kind of object Lua makes.
    const size_t held = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        self->memoryInUse_ -= held;
        return nullptr;
    }
    if (newSize > held) {
        const size_t growth = newSize - held;
        if (self->refuseGrowth(growth))
            return nullptr;
        const size_t limit = self->services_.memoryLimitBytes;
        if (growth > limit - std::min(self->memoryInUse_, limit)) {
            self->ceilingRefused_ = true;
            return nullptr;
        }
    }
    void* moved = std::realloc(block, newSize);
    if (!moved)
        return newSize <= held ? block : nullptr; // Lua counts on a shrink never failing
    self->memoryInUse_ = self->memoryInUse_ - held + newSize;
    return moved;
}

void scriptExecContext::checkStopCommand(lua_State* L) {
    if (debugContext_->getRunCommand() == dbgCmdStop) {
        debugContext_->addMessage(dbgMsgSystem, "Script execution terminated");
        raise(L, stopCommandMessage);
    }
}

void scriptExecContext::libraryStepCheck(lua_State* L) {
    scriptExecContext* context = of(L);
    if (!context)
        return;
    // A debugged run cannot pause inside a library call; it can be stopped,
    // which the editor hears of as at an instruction.
    if (context->debugContext_)
        context->checkStopCommand(L);
    context->checkLimits(L);
}

void scriptExecContext::hook(lua_State* L, lua_Debug* ar) {
    scriptDebugContext* dbg = debugContext_;
    if (!dbg) {
        checkLimits(L);
        return;
    }
    for (;;) {
        checkStopCommand(L);
        checkLimits(L);
        const int32_t command = dbg->getRunCommand();
        if (command != dbgCmdPause)
            return;
        pause(L, ar);
        if (dbg->getRunCommand() == dbgCmdStep) {
            dbg->setRunCommand(dbgCmdPause);
            lua_sethook(L, &lineHook, LUA_MASKLINE, 0);
            return;
        }
        dbg->setPausedLine(-1);
        dbg->addMessage(dbgMsgSystem, "Script execution resumed");
        dbg->setExecState(dbgStateRunning);
    }
}

void scriptExecContext::pause(lua_State* L, lua_Debug* ar) {
    scriptDebugContext* dbg = debugContext_;
    lua_getinfo(L, "Sln", ar);
    dbg->addMessage(dbgMsgSystem, "Script execution paused at line " + std::to_string(ar->currentline));
    dbg->setPausedLine(ar->currentline);

    std::vector<scriptDebugVar_t> variables;
    if (ar->short_src[0])
        addVariable(variables, "source", ar->short_src);
    if (ar->what && *ar->what)
        addVariable(variables, "what", ar->what);
    if (ar->namewhat && *ar->namewhat)
        addVariable(variables, "namewhat", ar->namewhat);
    for (int i = 1;; ++i) {
        const char* name = lua_getlocal(L, ar, i);
        if (!name)
            break;
        if (name[0] != '(')
            addVariable(variables, std::string("local \"") + name + "\"", localValueText(L, -1));
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // Non-string keys are left out; a number key must not be converted in place.
        const int valueType = lua_type(L, -1);
        if (lua_type(L, -2) == LUA_TSTRING && (valueType == LUA_TSTRING || valueType == LUA_TNUMBER)) {
            const std::string key = lua_tostring(L, -2);
            if (key != "_VERSION")
                addVariable(variables, "global \"" + key + "\"", copyText(L, -1));
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    dbg->setVariables(variables);
    dbg->setExecState(dbgStatePaused);

    do {
        if (services_.isShuttingDown && services_.isShuttingDown()) {
            noteStop(shutdownMessage);
            raise(L, shutdownMessage);
        }
        std::this_thread::sleep_for(pausePoll);
    } while (dbg->getRunCommand() == dbgCmdPause);
}

void scriptExecContext::countHook(lua_State* L, lua_Debug* ar) {
    if (scriptExecContext* context = of(L))
        context->hook(L, ar);
}

void scriptExecContext::lineHook(lua_State* L, lua_Debug* ar) {
    lua_sethook(L, &countHook, LUA_MASKCOUNT, debugHookCount);
    if (scriptExecContext* context = of(L))
        context->hook(L, ar);
}

int scriptExecContext::lua_fn_print(lua_State* L) {
    return lua_fn_print_or_warn(L, dbgMsgInfo);
}

int scriptExecContext::lua_fn_warn(lua_State* L) {
    return lua_fn_print_or_warn(L, dbgMsgWarning);
}

int scriptExecContext::lua_fn_os_exit(lua_State* L) {
    return luaL_error(L, "os.exit is not available");
}

// The stock os.setlocale on the run's own locale; numbers stay in C.
int scriptExecContext::lua_fn_os_setlocale(lua_State* L) {
    static const int categories[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    static const char* const names[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
    const char* name = luaL_optstring(L, 1, nullptr);
    const int category = categories[luaL_checkoption(L, 2, "all", names)];
    scriptExecContext* context = of(L);
    if (!context || !context->locale_)
        return luaL_error(L, "os.setlocale is not available");
    platform::threadLocale& locale = *context->locale_;
    if (name && !locale.set(category, name)) {
        if (category == LC_NUMERIC)
            return luaL_error(L, "a script's numbers keep the C locale: 'numeric' cannot be set to '%s'", name);
        luaL_pushfail(L);
        return 1;
    }
    const std::string current = locale.name(category);
    lua_pushlstring(L, current.data(), current.size());
    return 1;
}

namespace {

// Refuses a mode that allows binary chunks and sets "t" at the mode's place,
// so the stock function behind it loads text only.
void forceTextMode(lua_State* L, int modeIndex) {
    if (!lua_isnoneornil(L, modeIndex)) {
        const char* mode = luaL_checkstring(L, modeIndex);
        if (std::strchr(mode, 'b'))
            luaL_error(L, "binary chunks are not allowed");
    }
    if (lua_gettop(L) < modeIndex)
        lua_settop(L, modeIndex);
    lua_pushliteral(L, "t");
    lua_replace(L, modeIndex);
}

// Calls the stock function kept as upvalue 1 with all arguments.
int callStockFunction(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int dofileContinue(lua_State* L, int, lua_KContext) {
    return lua_gettop(L) - 1;
}

} // namespace

int scriptExecContext::lua_fn_load(lua_State* L) {
    forceTextMode(L, 3); // load(chunk, chunkname, mode, env)
    return callStockFunction(L);
}

// The stock loadfile's results, of the file opened once and read in pieces.
int scriptExecContext::lua_fn_loadfile(lua_State* L) {
    const char* fileName = luaL_optstring(L, 1, nullptr);
    forceTextMode(L, 2); // loadfile(filename, mode, env)
    const int environment = lua_isnone(L, 3) ? 0 : 3;
    scriptExecContext* context = of(L);
    if (!context)
        return luaL_error(L, "loadfile is not available");
    if (context->system_.loadFile(L, fileName) != LUA_OK) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (environment != 0) {
        lua_pushvalue(L, environment);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

int scriptExecContext::lua_fn_setmetatable(lua_State* L) {
    // Only a metatable with the field at this call marks the table for finalizing.
    if (lua_istable(L, 2)) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            return luaL_error(L, "finalizers (__gc) are not allowed");
    }
    lua_settop(L, 2);
    return callStockFunction(L);
}

namespace {

int finishProtectedCall(lua_State* L, int status, lua_KContext extra) {
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(extra);
}

} // namespace

// The stock xpcall, its message handler behind a guard. Lua runs the handler
// before the error unwinds, and for an error the hook raised with the hooks
// still off: a handler that looped after a stop was never stopped.
int scriptExecContext::lua_fn_xpcall(lua_State* L) {
    const int count = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, &messageHandlerGuard, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);
    const int status = lua_pcallk(L, count - 2, LUA_MULTRET, 2, 2, &finishProtectedCall);
    return finishProtectedCall(L, status, 2);
}

// Once the run has been stopped its error goes through as it is; before, the
// script's handler makes the message.
int scriptExecContext::messageHandlerGuard(lua_State* L) {
    scriptExecContext* context = of(L);
    if (context && context->stopRaised_)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int scriptExecContext::lua_fn_dofile(lua_State* L) {
    const char* fileName = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    scriptExecContext* context = of(L);
    if (!context)
        return luaL_error(L, "dofile is not available");
    if (context->system_.loadFile(L, fileName) != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, &dofileContinue);
    return dofileContinue(L, 0, 0);
}

int scriptExecContext::lua_fn_bkp(lua_State* L) {
    scriptExecContext* context = of(L);
    if (!context || !context->debugContext_)
        return 0;
    context->debugContext_->setRunCommand(dbgCmdPause);
    lua_sethook(L, &lineHook, LUA_MASKLINE, 0);
    return 0;
}

void scriptExecContext::emit(int32_t level, const std::string& text) {
    if (debugContext_) {
        debugContext_->addMessage(level, text);
        return;
    }
    // One line of the log: what the script wrote cannot begin one of the program's.
    std::string line = kvLog::oneLineText(text);
    if (line.size() > escapedTextBytes) {
        line.resize(cutAt(line, escapedTextBytes));
        line += cutMark;
    }
    if (!takeLogLine(line.size()))
        return;
    const kvLog::outsideLines outside;
    if (level == dbgMsgWarning)
        SCLOG(::kvLog::warning, this) << "Script " << static_cast<const void*>(this) << " warn: " << line;
    else
        SCLOG(::kvLog::info, this) << "Script " << static_cast<const void*>(this) << " print: " << line;
}

// Every line of the run passes here on its way to the log: a line past the
// run's bound is dropped and counted.
bool scriptExecContext::takeLogLine(size_t bytes) {
    const uint64_t before = loggedBytes_.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes <= logOutputLimitBytes_)
        return true;
    droppedLogLines_.fetch_add(1, std::memory_order_relaxed);
    droppedLogBytes_.fetch_add(bytes, std::memory_order_relaxed);
    return false;
}

// Once the run has ended (its commands with it): what its bound dropped.
void scriptExecContext::noteDroppedLogLines() {
    const uint64_t lines = droppedLogLines_.exchange(0, std::memory_order_relaxed);
    const uint64_t bytes = droppedLogBytes_.exchange(0, std::memory_order_relaxed);
    if (lines == 0)
        return;
    SCLOG(::kvLog::warning, this) << "Script " << static_cast<const void*>(this) << " (" << logName()
                                  << "): " << kvLog::countText(lines, "line") << " of the run's output ("
                                  << kvLog::countText(bytes, "byte") << ") dropped past its log bound of "
                                  << kvLog::boundedLogFile::limitText(logOutputLimitBytes_);
}

// What the script writes to its standard output or error: a line of its own
// in the log (or the editor's messages), as print's.
void scriptExecContext::emitStandard(bool error, const std::string& text) {
    emit(error ? dbgMsgWarning : dbgMsgInfo, (error ? "Stderr: " : "Stdout: ") + text);
}

// One call's text is bounded, each table's entries too; what is left out is
// marked. A native exception is the call's own error.
int scriptExecContext::lua_fn_print_or_warn(lua_State* L, int32_t level) {
    scriptExecContext* context = of(L);
    auto emit = [&](const std::string& line) {
        if (context)
            context->emit(level, line);
    };
    size_t left = printedTextBytes;
    bool cut = false;
    // What the call's bound still takes of the value at index (a string or number).
    auto append = [&](std::string& to, int index) {
        bool longer = false;
        const std::string piece = copyText(L, index, left, &longer);
        to += piece;
        left -= piece.size();
        cut = cut || longer;
    };
    auto appendText = [&](std::string& to, const char* piece) {
        const size_t length = std::strlen(piece);
        const size_t taken = std::min(length, left);
        to.append(piece, taken);
        left -= taken;
        cut = cut || taken < length;
    };
    try {
        std::string text = "Print: ";
        const int count = lua_gettop(L);
        for (int i = 1; i <= count && !cut; ++i) {
            if (i > 1)
                appendText(text, "\t");
            const int type = lua_type(L, i);
            if (type == LUA_TSTRING || type == LUA_TNUMBER) {
                append(text, i);
            } else if (type == LUA_TTABLE) {
                if (!text.empty()) {
                    emit(text);
                    text.clear();
                }
                emit("[table]");
                size_t entries = 0;
                lua_pushnil(L);
                while (lua_next(L, i)) {
                    if (cut || ++entries > printedTableEntries) {
                        cut = true;
                        lua_pop(L, 2);
                        break;
                    }
                    // Read a copy of the key: converting the key itself breaks lua_next.
                    lua_pushvalue(L, -2);
                    const int keyCopy = lua_gettop(L);
                    luaL_checkstring(L, keyCopy);
                    luaL_checkstring(L, keyCopy - 1);
                    std::string line;
                    appendText(line, "    ");
                    append(line, keyCopy);
                    appendText(line, " = ");
                    append(line, keyCopy - 1);
                    emit(line);
                    lua_pop(L, 2);
                }
            } else {
                appendText(text, "[obj]");
            }
        }
        if (cut)
            text += cutMark;
        if (!text.empty())
            emit(text);
    } catch (const std::exception&) {
        LuaIntf::raiseNativeError(L);
    }
    return 0;
}

} // namespace luascript
