#pragma once
// A Lua value kept alive from native code by a registry reference of its
// state, and a cursor over the raw pairs of a table. Every table access here
// is raw: no meta-method runs.
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

// Internal preconditions of the binding layer: checked in every build type.
#define LUAINTF_ASSERT(expr)                                                                               \
    ((expr) ? (void)0 : ::LuaIntf::assertFailed(#expr, __FILE__, __LINE__))

namespace LuaIntf {

[[noreturn]] void assertFailed(const char* expression, const char* file, int line);

class LuaRef {
public:
    // No state, LUA_NOREF.
    LuaRef() = default;
    // References the value at the index (pseudo-indices too); an empty slot
    // gives a handle without state. The slot stays on the stack.
    LuaRef(lua_State* L, int index);
    LuaRef(const LuaRef& other);
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(const LuaRef& other);
    LuaRef& operator=(LuaRef&& other) noexcept;
    ~LuaRef();

    // Pops the top value into a new handle.
    static LuaRef takeTop(lua_State* L);
    static LuaRef createTable(lua_State* L);
    // A C closure of the adapter whose one upvalue holds a copy of the
    // functor, destroyed when Lua collects it (defined with the adapters).
    template <class F> static LuaRef fromFunction(lua_State* L, lua_CFunction adapter, const F& functor);
    // The state's globals table.
    static LuaRef globals(lua_State* L);

    lua_State* state() const { return L_; }
    int ref() const { return ref_; }

    // Pushes the value (nil for LUA_NOREF) onto the target state.
    void push(lua_State* target) const;
    void push() const { push(L_); }
    // LUA_TNONE for LUA_NOREF, LUA_TNIL for LUA_REFNIL.
    int type() const;

    // Raw table access by name; a missing key gives a handle on nil.
    LuaRef rawget(const char* name) const;
    void rawset(const char* name, const LuaRef& value) const;
    // Stores the function as a closure without upvalues.
    void rawset(const char* name, lua_CFunction fn) const;
    void setMetaTable(const LuaRef& meta) const;

private:
    void release();

    lua_State* L_ = nullptr;
    int ref_ = LUA_NOREF;
};

// Walks the pairs of one table in raw lua_next order. The table's handle has
// to outlive the cursor.
class LuaRefTableCursor {
public:
    // Not fetching makes the end marker.
    LuaRefTableCursor(lua_State* L, int tableRef, bool fetchFirst);
    ~LuaRefTableCursor();
    LuaRefTableCursor(const LuaRefTableCursor&) = delete;
    LuaRefTableCursor& operator=(const LuaRefTableCursor&) = delete;

    void advance();
    bool operator==(const LuaRefTableCursor& other) const;
    bool operator!=(const LuaRefTableCursor& other) const { return !(*this == other); }
    void pushKey() const;
    void pushValue() const;
    int keyRef() const { return key_; }
    int valueRef() const { return value_; }

private:
    void releasePair();

    lua_State* L_;
    int table_;
    int key_ = LUA_NOREF;
    int value_ = LUA_NOREF;
};

} // namespace LuaIntf
