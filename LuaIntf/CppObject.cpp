#include "LuaIntf/CppObject.h"

namespace LuaIntf {

namespace {
const char markerObject = 0;
const char constLinkObject = 0;

// The raw ___type of the table at the index, or the Lua type name of the value.
const char* typeNameOf(lua_State* L, int tableIndex, int valueIndex) {
    if (lua_istable(L, tableIndex)) {
        lua_pushliteral(L, "___type");
        lua_rawget(L, tableIndex);
        const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_pop(L, 1); // the string stays alive in the table
        if (name)
            return name;
    }
    return luaL_typename(L, valueIndex);
}

[[noreturn]] void raiseMismatch(lua_State* L, int wantedIndex, int actualIndex, int valueIndex) {
    const char* wanted = typeNameOf(L, wantedIndex, valueIndex);
    const char* actual = actualIndex ? typeNameOf(L, actualIndex, valueIndex) : luaL_typename(L, valueIndex);
    luaL_where(L, 1);
    lua_pushfstring(L, "%s expected, got %s", wanted, actual);
    lua_concat(L, 2);
    lua_error(L);
    std::abort(); // lua_error does not return
}

[[noreturn]] void raiseUnknownClass(lua_State* L) {
    luaL_error(L, "unknown class, you need to register this class with lua-intf first by using LuaBinding");
    std::abort();
}
} // namespace

const void* metaTableMarker() {
    return &markerObject;
}

const void* constLinkMarker() {
    return &constLinkObject;
}

CppObject* CppObject::checkObject(lua_State* L, int index, const void* key, bool wantConst, bool exact) {
    index = lua_absindex(L, index);
    if (!lua_isuserdata(L, index))
        luaL_error(L, "expect userdata, got %s", luaL_typename(L, index));
    lua_rawgetp(L, LUA_REGISTRYINDEX, key);
    const int wanted = lua_gettop(L);
    if (!lua_istable(L, wanted))
        raiseUnknownClass(L);
    // A light userdata carries no holder, and a full one without a meta table
    // was not made here.
    if (lua_islightuserdata(L, index) || !lua_getmetatable(L, index))
        raiseMismatch(L, wanted, 0, index);
    int mt = lua_gettop(L);
    if (wantConst && !exact) {
        if (lua_rawgetp(L, mt, constLinkMarker()) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_pushliteral(L, "___const");
            lua_rawget(L, mt);
        }
        if (!lua_istable(L, -1))
            raiseUnknownClass(L);
        lua_replace(L, mt);
    }
    for (;;) {
        if (lua_rawequal(L, mt, wanted)) {
            lua_settop(L, wanted - 1);
            return static_cast<CppObject*>(lua_touserdata(L, index));
        }
        if (exact)
            raiseMismatch(L, wanted, mt, index);
        lua_pushliteral(L, "___super");
        lua_rawget(L, mt);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            raiseMismatch(L, wanted, mt, index);
        }
        lua_replace(L, mt);
    }
}

} // namespace LuaIntf
