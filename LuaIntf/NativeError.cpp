#include "LuaIntf/NativeError.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace LuaIntf {

namespace {

// The name under which a loaded module (the globals among them) holds the
// function on top of the stack, as Lua's tracebacks name a function called
// from native code (by pcall, say); empty when none does.
std::string loadedName(lua_State* L) {
    std::string found;
    if (!lua_checkstack(L, 4))
        return found;
    const int function = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushnil(L);
    while (found.empty() && lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
                    const std::string module = lua_tostring(L, -4);
                    found = (module == LUA_GNAME ? std::string() : module + ".") + lua_tostring(L, -2);
                    lua_pop(L, 2);
                    break;
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, function - 1);
    return found;
}

std::string callName(lua_State* L) {
    lua_Debug call{};
    if (!lua_getstack(L, 0, &call) || !lua_getinfo(L, "nf", &call))
        return {};
    const char* name = call.name;
    std::string found = name ? std::string(name) : loadedName(L);
    if (name)
        lua_pop(L, 1);
    return found;
}

} // namespace

void raiseNativeError(lua_State* L) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        luaL_error(L, "not enough memory");
    } catch (const std::exception& e) {
        const std::string name = callName(L);
        luaL_error(L, "internal error in %s: %s", name.empty() ? "a library call" : name.c_str(), e.what());
    }
    std::abort(); // each branch raises
}

} // namespace LuaIntf
