// Fuzz target for a Lua script run: the input is the script text, run
// through the execution context as the archive and reports run scripts
// (standard libraries with io, no binary chunks, the unattended time limit
// and a memory ceiling, both holding inside the library calls).
//
// Whatever the text, the run ends with a code, within its limit, and no
// crash. The os library and io.popen are taken away first (the fuzzer must
// not remove files or start programs); io stays, reading an empty standard
// input and writing in the fuzzer's folder; the export's result.stream
// writes into memory, charged to the run. Built by scripts/fuzz.sh (with the
// dictionary luaScript.dict), not by CI.
#include "LuaIntf/LuaIntf.h"
#include "luascript/adapters/luaIOStream.h"
#include "luascript/exec/scriptExecContext.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Below the fuzzer's malloc limit: the ceiling, not the fuzzer, answers a
// script that asks for too much.
constexpr size_t memoryCeilingBytes = 64u << 20;

bool withoutProgramsOrRemoval(lua_State* L) {
    // The run opens its libraries after this: set them to nil then.
    lua_pushcfunction(L, [](lua_State* state) -> int {
        for (const char* name : {"os", "loadfile", "dofile"}) {
            lua_pushnil(state);
            lua_setglobal(state, name);
        }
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A script's io.read must not wait for a terminal.
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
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
    const errRet result = context.exec(withResultStream(stream), nullptr);
    if (result.code > 9)
        __builtin_trap();
    // The limit and a second at most, whatever the script asked of the libraries.
    if (context.lastTick() - context.startTick() > luascript::scriptExecContext::defaultTimeLimitMs + 1000)
        __builtin_trap();
    return 0;
}
