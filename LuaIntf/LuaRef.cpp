#include "LuaIntf/LuaRef.h"

#include <utility>

namespace LuaIntf {

void assertFailed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s at %s:%d\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

LuaRef::LuaRef(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNONE)
        return;
    L_ = L;
    lua_pushvalue(L, index);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(const LuaRef& other) : L_(other.L_) {
    if (!L_)
        return;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, other.ref_);
    ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(LuaRef&& other) noexcept
    : L_(std::exchange(other.L_, nullptr)), ref_(std::exchange(other.ref_, LUA_NOREF)) {}

LuaRef& LuaRef::operator=(const LuaRef& other) {
    if (this == &other)
        return *this;
    release();
    L_ = other.L_;
    ref_ = LUA_NOREF;
    if (L_) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, other.ref_);
        ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    }
    return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this == &other)
        return *this;
    release();
    L_ = std::exchange(other.L_, nullptr);
    ref_ = std::exchange(other.ref_, LUA_NOREF);
    return *this;
}

LuaRef::~LuaRef() {
    release();
}

void LuaRef::release() {
    if (L_)
        luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
    L_ = nullptr;
    ref_ = LUA_NOREF;
}

LuaRef LuaRef::takeTop(lua_State* L) {
    LuaRef r;
    r.L_ = L;
    r.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    return r;
}

LuaRef LuaRef::createTable(lua_State* L) {
    lua_createtable(L, 0, 0);
    return takeTop(L);
}

LuaRef LuaRef::globals(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    return takeTop(L);
}

void LuaRef::push(lua_State* target) const {
    if (ref_ == LUA_NOREF) {
        lua_pushnil(target);
        return;
    }
    LUAINTF_ASSERT(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
    if (target != L_)
        lua_xmove(L_, target, 1);
}

int LuaRef::type() const {
    if (ref_ == LUA_NOREF)
        return LUA_TNONE;
    if (ref_ == LUA_REFNIL)
        return LUA_TNIL;
    LUAINTF_ASSERT(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
    const int t = lua_type(L_, -1);
    lua_pop(L_, 1);
    return t;
}

LuaRef LuaRef::rawget(const char* name) const {
    LUAINTF_ASSERT(L_);
    push();
    lua_pushstring(L_, name);
    lua_rawget(L_, -2);
    LuaRef result(L_, -1);
    lua_pop(L_, 2);
    return result;
}

void LuaRef::rawset(const char* name, const LuaRef& value) const {
    LUAINTF_ASSERT(L_);
    push();
    lua_pushstring(L_, name);
    value.push(L_);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
}

void LuaRef::rawset(const char* name, lua_CFunction fn) const {
    LUAINTF_ASSERT(L_);
    push();
    lua_pushstring(L_, name);
    lua_pushcfunction(L_, fn);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
}

void LuaRef::setMetaTable(const LuaRef& meta) const {
    LUAINTF_ASSERT(L_);
    push();
    meta.push(L_);
    lua_setmetatable(L_, -2);
    lua_pop(L_, 1);
}

LuaRefTableCursor::LuaRefTableCursor(lua_State* L, int tableRef, bool fetchFirst) : L_(L), table_(tableRef) {
    LUAINTF_ASSERT(L_);
    if (fetchFirst)
        advance();
}

LuaRefTableCursor::~LuaRefTableCursor() {
    releasePair();
}

void LuaRefTableCursor::releasePair() {
    luaL_unref(L_, LUA_REGISTRYINDEX, key_);
    luaL_unref(L_, LUA_REGISTRYINDEX, value_);
    key_ = LUA_NOREF;
    value_ = LUA_NOREF;
}

void LuaRefTableCursor::advance() {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, table_);
    // The registry holds nothing under LUA_NOREF: the walk starts at nil.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, key_);
    releasePair();
    if (lua_next(L_, -2)) {
        value_ = luaL_ref(L_, LUA_REGISTRYINDEX);
        key_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    }
    lua_pop(L_, 1);
}

bool LuaRefTableCursor::operator==(const LuaRefTableCursor& other) const {
    if (L_ != other.L_ || table_ != other.table_)
        return false;
    if (key_ == other.key_)
        return true;
    pushKey();
    other.pushKey();
    const bool same = lua_rawequal(L_, -1, -2);
    lua_pop(L_, 2);
    return same;
}

void LuaRefTableCursor::pushKey() const {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, key_);
}

void LuaRefTableCursor::pushValue() const {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, value_);
}

} // namespace LuaIntf
