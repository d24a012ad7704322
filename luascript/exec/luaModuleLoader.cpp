#include "luascript/exec/luaModuleLoader.h"

#include "LuaIntf/NativeError.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace luascript {

namespace {

// The provider lives in a userdata of the state's own registry, so it goes
// with the state and no list outside the state is needed.
const char providerKey = 0;

int providerGc(lua_State* L) {
    auto* provider = static_cast<moduleTextProvider_t*>(lua_touserdata(L, 1));
    provider->~moduleTextProvider_t();
    return 0;
}

moduleTextProvider_t* storedProvider(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &providerKey);
    auto* provider = static_cast<moduleTextProvider_t*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return provider;
}

int pkg_searchProvided(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    // The registry is shared by the state's coroutines.
    const char* text = nullptr;
    try {
        text = findModuleText(L, name);
    } catch (const std::exception&) {
        LuaIntf::raiseNativeError(L);
    }
    if (!text) {
        lua_settop(L, 1);
        return 1; // the name goes into require's message
    }
    if (luaL_loadbufferx(L, text, std::strlen(text), name, "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1),
                          lua_tostring(L, 1), lua_tostring(L, -1));
    lua_pushvalue(L, 1);
    return 2;
}

void pkg_findLoader(lua_State* L, const char* name) {
    luaL_Buffer message;
    if (lua_getfield(L, lua_upvalueindex(1), "searchers") != LUA_TTABLE)
        luaL_error(L, "'package.searchers' must be a table");
    luaL_buffinit(L, &message);
    for (int i = 1;; ++i) {
        luaL_addstring(&message, "\n\t");
        if (lua_rawgeti(L, 3, i) == LUA_TNIL) {
            lua_pop(L, 1);
            luaL_buffsub(&message, 2);
            luaL_pushresult(&message);
            luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, -1));
        }
        lua_pushstring(L, name);
        lua_call(L, 1, 2);
        if (lua_isfunction(L, -2))
            return;
        if (lua_isstring(L, -2)) {
            lua_pop(L, 1);
            luaL_addvalue(&message);
        } else {
            lua_pop(L, 2);
            luaL_buffsub(&message, 2);
        }
    }
}

int pkg_require(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L, 2, name);
    if (lua_toboolean(L, -1))
        return 1;
    lua_pop(L, 1);
    pkg_findLoader(L, name);
    lua_rotate(L, -2, 1); // loader, data -> data, loader
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        lua_setfield(L, 2, name);
    else
        lua_pop(L, 1);
    if (lua_getfield(L, 2, name) == LUA_TNIL) {
        lua_pushboolean(L, 1);
        lua_copy(L, -1, -2);
        lua_setfield(L, 2, name);
    }
    lua_rotate(L, -2, 1);
    return 2;
}

} // namespace

int pkg_open(lua_State* L) {
    lua_createtable(L, 0, 3);
    const int package = lua_gettop(L);
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, &pkg_searchProvided, 1);
    lua_rawseti(L, -2, 1);
    lua_setfield(L, package, "searchers");
    lua_pushliteral(L, "\\\n;\n?\n!\n-\n");
    lua_setfield(L, package, "config");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_setfield(L, package, "loaded");
    lua_pushglobaltable(L);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, &pkg_require, 1);
    lua_setfield(L, -2, "require");
    lua_pop(L, 1);
    return 1;
}

void registerModuleTextProvider(lua_State* L, moduleTextProvider_t provider) {
    if (storedProvider(L))
        return;
    void* memory = lua_newuserdatauv(L, sizeof(moduleTextProvider_t), 0);
    new (memory) moduleTextProvider_t(std::move(provider));
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &providerGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &providerKey);
}

void unregisterModuleTextProviders(lua_State* L) {
    if (moduleTextProvider_t* provider = storedProvider(L))
        *provider = nullptr; // the userdata itself goes with the collector or the state
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &providerKey);
}

const char* findModuleText(lua_State* L, const char* moduleName) {
    moduleTextProvider_t* provider = storedProvider(L);
    return provider && *provider ? (*provider)(L, moduleName) : nullptr;
}

} // namespace luascript
