#pragma once
// The holder that a native object's userdata carries into Lua, the identity
// keys that tie a native class to its tables in a state, and the check that
// turns a userdata coming back from Lua into its holder.
#include "LuaIntf/LuaRef.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace LuaIntf {

// Three process-wide addresses per class: only the addresses matter.
template <class T> struct CppClassKeys {
    static const void* staticKey() { return &keys_[0]; }
    static const void* classKey() { return &keys_[1]; }
    static const void* constKey() { return &keys_[2]; }

private:
    static inline const char keys_[3] = {0, 0, 0};
};

// Stored in every binder table under its light userdata, with the table's own
// identity key as value: a table is a binder table when the registry entry of
// that key is the table itself.
const void* metaTableMarker();
// Under this light userdata a sealed class table and const class table keep
// their const class table (in place of the raw "___const" a script could read).
const void* constLinkMarker();

class CppObject {
public:
    virtual ~CppObject() = default;
    virtual bool isShared() const = 0;
    virtual void* nativePointer() const = 0;

    // The holder of the userdata at the index when its class is the one of
    // the key (exact), or one of its bases; raises a Lua error otherwise.
    // wantConst with exact false accepts const and non-const objects.
    static CppObject* checkObject(lua_State* L, int index, const void* key, bool wantConst, bool exact);

    // Allocates the userdata, gives it the registered table of the key as
    // meta table and constructs the holder in it; leaves it on the stack.
    template <class H, class... A> static H* pushHolder(lua_State* L, const void* key, A&&... args) {
        void* memory = lua_newuserdatauv(L, sizeof(H), 1);
        lua_rawgetp(L, LUA_REGISTRYINDEX, key);
        luaL_checktype(L, -1, LUA_TTABLE);
        lua_setmetatable(L, -2);
        return new (memory) H(std::forward<A>(args)...);
    }
};

// A plain pointer, not owned.
class CppObjectPtr : public CppObject {
public:
    explicit CppObjectPtr(void* object) : object_(object) {}
    bool isShared() const override { return false; }
    void* nativePointer() const override { return object_; }

    // nil for a null pointer; a const object gets the const class table.
    template <class T> static void pushToStack(lua_State* L, T* object) {
        if (!object) {
            lua_pushnil(L);
            return;
        }
        using plain = std::remove_cv_t<T>;
        const void* key = std::is_const_v<T> ? CppClassKeys<plain>::constKey() : CppClassKeys<plain>::classKey();
        pushHolder<CppObjectPtr>(L, key, const_cast<plain*>(object));
    }

private:
    void* object_;
};

// One share of a shared object, given back when Lua collects the userdata.
template <class SP, class T> class CppObjectSharedPtr : public CppObject {
public:
    explicit CppObjectSharedPtr(SP object) : object_(std::move(object)) {}
    bool isShared() const override { return true; }
    void* nativePointer() const override { return const_cast<std::remove_cv_t<T>*>(object_.get()); }

    // nil when the stored pointer is null.
    static void pushToStack(lua_State* L, const SP& object) {
        if (!object.get()) {
            lua_pushnil(L);
            return;
        }
        using plain = std::remove_cv_t<T>;
        const void* key = std::is_const_v<T> ? CppClassKeys<plain>::constKey() : CppClassKeys<plain>::classKey();
        pushHolder<CppObjectSharedPtr>(L, key, object);
    }

private:
    SP object_;
};

template <class T> using CppObjectStdSharedPtr = CppObjectSharedPtr<std::shared_ptr<T>, T>;

} // namespace LuaIntf
