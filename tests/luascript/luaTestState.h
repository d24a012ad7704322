#pragma once
// A Lua state with the standard libraries for the binding tests, and a run
// of a chunk that gives back its status and its first result or error text.
#include <lua.hpp>

#include <string>

namespace kvTest {

class luaTestState {
public:
    luaTestState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~luaTestState() {
        if (L)
            lua_close(L);
    }
    luaTestState(const luaTestState&) = delete;
    luaTestState& operator=(const luaTestState&) = delete;

    void close() {
        lua_close(L);
        L = nullptr;
    }

    struct result_t {
        bool ok = false;
        std::string text; // the first result as tostring gives it, or the error message
    };

    result_t run(const std::string& code) {
        result_t result;
        const int top = lua_gettop(L);
        if (luaL_loadbufferx(L, code.data(), code.size(), "t", "t") != LUA_OK) {
            result.text = lua_tostring(L, -1);
            lua_settop(L, top);
            return result;
        }
        result.ok = lua_pcall(L, 0, 1, 0) == LUA_OK;
        size_t length = 0;
        const char* text = luaL_tolstring(L, -1, &length);
        result.text.assign(text, length);
        lua_settop(L, top);
        return result;
    }

    lua_State* L;
};

} // namespace kvTest
