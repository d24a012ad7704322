// Fuzz target for a Lua script run: the input is the script text, run
// through the execution context as the archive and reports run scripts
// (standard libraries, no binary chunks, a time limit that holds inside the
// pattern functions).
//
// Whatever the text, the run ends with a code and no crash. The io and os
// libraries are taken away first (a script has the program's rights; the
// fuzzer must not write files or start programs). Built by scripts/fuzz.sh,
// not by CI.
#include "luascript/exec/scriptExecContext.h"

#include <cstdint>
#include <string>

namespace {

constexpr uint32_t runLimitMs = 200;

bool withoutFilesAndPrograms(lua_State* L) {
    // The run opens its libraries after this: set them to nil then.
    lua_pushcfunction(L, [](lua_State* state) -> int {
        for (const char* name : {"io", "os", "loadfile", "dofile"}) {
            lua_pushnil(state);
            lua_setglobal(state, name);
        }
        return 0;
    });
    lua_setglobal(L, "kvFuzzClose");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The prologue runs before the fuzzed text, on the same line count.
    const std::string text =
        "kvFuzzClose() kvFuzzClose = nil " + std::string(reinterpret_cast<const char*>(data), size);
    luascript::scriptExecContext context(luascript::scriptRunServices_t{});
    context.setScriptText(&text);
    context.setTimeLimit(runLimitMs);
    const errRet result = context.exec(&withoutFilesAndPrograms, nullptr);
    if (result.code > 9)
        __builtin_trap();
    return 0;
}
