// Script runs: what the execution context's count hook costs a busy loop,
// a bound member call against a plain Lua call, and the whole run of an
// empty script (paid once per scripted export).
#include "LuaIntf/LuaIntf.h"
#include "luascript/exec/scriptExecContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

const std::string additions = "local s = 0 for i = 1, 10000000 do s = s + i end return s == 50000005000000";

// The same chunk in a bare state: no hook.
void BM_AdditionsWithoutHook(benchmark::State& state) {
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        luaL_loadbufferx(L, additions.data(), additions.size(), "b", "t");
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_close(L);
    }
}
BENCHMARK(BM_AdditionsWithoutHook)->Unit(benchmark::kMillisecond);

// A run of the execution context: the count hook every 1000 instructions.
void BM_AdditionsUnderCountHook(benchmark::State& state) {
    for (auto _ : state) {
        luascript::scriptExecContext context(luascript::scriptRunServices_t{[] { return false; }, nullptr});
        context.setTimeLimit(0);
        context.setScriptText(&additions);
        const errRet result = context.exec({}, nullptr);
        if (result.code != 0)
            state.SkipWithError("run failed");
    }
}
BENCHMARK(BM_AdditionsUnderCountHook)->Unit(benchmark::kMillisecond);

struct counter {
    int32_t value = 0;
    int32_t next() { return ++value; }
};

constexpr const char* callLoop = "for i = 1, 1000000 do f(o) end";

void runCalls(benchmark::State& state, bool bound) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    counter object;
    {
        // Handles into the state go before the state does.
        LuaIntf::CppBindModule globals = LuaIntf::CppBindModule::globals(L);
        globals.beginClass<counter>("counter").addFunction("next", &counter::next);
        globals.beginModule("m").addObjectRef("o", &object);
    }
    if (bound)
        luaL_dostring(L, "o = m.o f = o.next");
    else
        luaL_dostring(L, "local n = 0 o = {} f = function(self) n = n + 1 return n end");
    for (auto _ : state) {
        luaL_loadbufferx(L, callLoop, std::char_traits<char>::length(callLoop), "calls", "t");
        lua_pcall(L, 0, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    lua_close(L);
}

void BM_PlainLuaCall(benchmark::State& state) {
    runCalls(state, false);
}
BENCHMARK(BM_PlainLuaCall)->Unit(benchmark::kMillisecond);

void BM_BoundMemberCall(benchmark::State& state) {
    runCalls(state, true);
}
BENCHMARK(BM_BoundMemberCall)->Unit(benchmark::kMillisecond);

void BM_EmptyScriptWholeRun(benchmark::State& state) {
    const std::string text = "return true";
    for (auto _ : state) {
        luascript::scriptExecContext context(luascript::scriptRunServices_t{});
        context.setScriptText(&text);
        benchmark::DoNotOptimize(context.exec({}, nullptr).code);
    }
}
BENCHMARK(BM_EmptyScriptWholeRun)->Unit(benchmark::kMicrosecond);

} // namespace
