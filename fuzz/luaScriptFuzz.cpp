// Fuzz target for a Lua script run: the input is the script text, run
// through the execution context as the archive and reports run scripts
// (standard libraries with io, no binary chunks, the unattended time limit
// and a memory ceiling, both holding inside the library calls).
//
// Whatever the text, the run ends with a code, within its limit and 200 ms
// of its own time (not counting what it waited for a processor on a loaded
// machine), and no crash. The os
// functions that remove, rename or make files or start programs and
// io.popen are taken away first (the fuzzer must not remove files or start
// programs); io, loadfile and dofile stay, reading an empty standard input
// and writing in the fuzzer's folder (sparse files too); os.setlocale stays,
// and the process starts under a real collation. The export's result.stream
// writes into memory, charged to the run. Built by scripts/fuzz.sh (with the
// dictionary luaScript.dict), not by CI.
#include "LuaIntf/LuaIntf.h"
#include "luascript/adapters/luaIOStream.h"
#include "luascript/exec/scriptExecContext.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Below the fuzzer's malloc limit: the ceiling, not the fuzzer, answers a
// script that asks for too much.
constexpr size_t memoryCeilingBytes = 64u << 20;
// What a run may take past its limit of its own time: the watchdog's look,
// the bounded library calls' steps and the unwinding.
constexpr uint64_t slackMs = 200;

// Milliseconds the calling thread has waited for a processor so far, by the
// scheduler's own count (0 where it keeps none). On a loaded machine a run
// is held up past its limit by the others' work; that time is no escape.
uint64_t waitedForProcessorMs() {
    FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? waiting / 1000000 : 0;
}

bool withoutProgramsOrRemoval(lua_State* L) {
    // The run opens its libraries after this: set them to nil then.
    lua_pushcfunction(L, [](lua_State* state) -> int {
        lua_getglobal(state, "os");
        for (const char* name : {"remove", "rename", "tmpname", "execute"}) {
            lua_pushnil(state);
            lua_setfield(state, -2, name);
        }
        lua_pop(state, 1);
        lua_getglobal(state, "io");
        lua_pushnil(state);
        lua_setfield(state, -2, "popen");
        lua_pop(state, 1);
        return 0;
    });
    lua_setglobal(L, "kvFuzzClose");
    return true;
}

luascript::scriptPreinitializer_t withResultStream(lua_iostream::streamAdapter& stream) {
    return [&stream](lua_State* L) {
        lua_iostream::regAdapter(L, nullptr, true, true);
        LuaIntf::CppBindModule::globals(L).beginModule("result").addObjectRef("stream", &stream);
        return withoutProgramsOrRemoval(L);
    };
}

// libFuzzer runs a unit a second time, to look for a leak, when its mallocs
// and frees do not pair up. The first unit of a process did not: its run's
// watchdog thread needed a fresh stack (the fuzzer's own thread had taken the
// cached one), whose thread-local block the C library allocates once and
// keeps with the stack. A script stopped at its one-second limit then took
// two seconds of the fuzzer's time ("Executed ... in 2026 ms" for an input
// replayed alone), though the run itself ended at its limit. Threads started
// and joined here leave stacks in the cache, and the runs made here make the
// other allocations done once.
void warmUp() {
    waitedForProcessorMs();
    std::vector<std::thread> threads(4);
    for (std::thread& thread : threads)
        thread = std::thread([] {});
    for (std::thread& thread : threads)
        thread.join();
    for (const char* text : {"return true", "while true do end"}) {
        const std::string script = text;
        luascript::scriptRunServices_t services;
        services.memoryLimitBytes = memoryCeilingBytes;
        luascript::scriptExecContext context(services);
        context.setScriptText(&script);
        context.setTimeLimit(1);
        std::stringstream out;
        lua_iostream::streamAdapter stream(out, context.memoryAccount());
        context.exec(withResultStream(stream), nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A script's io.read must not wait for a terminal, and what it writes to
    // the standard output does not fill the fuzzer's terminal.
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
        return 1;
    // A station's locale whose collation and character type have slow paths
    // (ignorable characters), where it is installed.
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    warmUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The prologue runs before the fuzzed text, on the same line count.
    const std::string text =
        "kvFuzzClose() kvFuzzClose = nil " + std::string(reinterpret_cast<const char*>(data), size);
    luascript::scriptRunServices_t services;
    services.memoryLimitBytes = memoryCeilingBytes;
    luascript::scriptExecContext context(services);
    context.setScriptText(&text);
    context.setTimeLimit(luascript::scriptExecContext::defaultTimeLimitMs);
    std::stringstream out;
    lua_iostream::streamAdapter stream(out, context.memoryAccount());
    const uint64_t waitedBefore = waitedForProcessorMs();
    const errRet result = context.exec(withResultStream(stream), nullptr);
    const uint64_t waited = waitedForProcessorMs() - waitedBefore;
    if (result.code > 9)
        __builtin_trap();
    // The limit and the run's slack at most of the run's own time, whatever
    // the script asked of the libraries.
    const uint64_t took = context.lastTick() - context.startTick();
    if (took > luascript::scriptExecContext::defaultTimeLimitMs + slackMs + waited)
        __builtin_trap();
    return 0;
}
