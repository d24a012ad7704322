#pragma once
// Declares a module to one Lua state: a table under a name in its parent
// (the globals table or another module) holding native functions, constants,
// properties, sub-modules and classes. Scripts may add fields of their own.
#include "LuaIntf/impl/CppCall.h"

#include <cstdint>
#include <functional>
#include <string>

namespace LuaIntf {

template <class T> class CppBindClass;

class CppBindModule {
public:
    // A binder on an existing table (the globals table, typically).
    explicit CppBindModule(LuaRef table) : meta_(std::move(table)) {}
    // The globals table as the outermost parent.
    static CppBindModule globals(lua_State* L) { return CppBindModule(LuaRef::globals(L)); }

    // Opens the module parent[name]; an existing value is reused and extended.
    static CppBindModule bindModule(const LuaRef& parent, const char* name);
    CppBindModule beginModule(const char* name) const { return bindModule(meta_, name); }
    template <class T> CppBindClass<T> beginClass(const char* name) const;
    // The binder of the parent.
    CppBindModule close() const;

    const LuaRef& meta() const { return meta_; }
    lua_State* state() const { return meta_.state(); }

    void installGetter(const char* name, const LuaRef& getter) const;
    void installSetter(const char* name, const LuaRef& setter) const;
    void installReadOnly(const char* name) const;

    // A read-only value, read without a call.
    CppBindModule& defineConstant(const char* name, uint32_t value);
    template <class V> CppBindModule& addConstant(const char* name, const V& value) {
        ValueConversion<V>::push(state(), value);
        installGetter(name, LuaRef::takeTop(state()));
        installReadOnly(name);
        return *this;
    }

    // A native function; Specs name the argument kinds (optArg, outArg) when
    // they differ from the parameters.
    template <class... Specs, class R, class... A>
    CppBindModule& addFunction(const char* name, std::function<R(A...)> fn) {
        LuaRef closure = impl::moduleFunctionRef<Specs...>(state(), fn);
        meta_.rawset(name, closure);
        return *this;
    }
    template <class... Specs, class R, class... A> CppBindModule& addFunction(const char* name, R (*fn)(A...)) {
        return addFunction<Specs...>(name, std::function<R(A...)>(fn));
    }

    // A property read (and, with a setter, written) through native functions.
    template <class R> CppBindModule& addPropertyReadOnly(const char* name, std::function<R()> getter) {
        installGetter(name, impl::moduleFunctionRef(state(), getter));
        installReadOnly(name);
        return *this;
    }
    template <class R, class V>
    CppBindModule& addProperty(const char* name, std::function<R()> getter, std::function<void(V)> setter) {
        installGetter(name, impl::moduleFunctionRef(state(), getter));
        installSetter(name, impl::moduleFunctionRef(state(), setter));
        return *this;
    }

    // A native object living outside Lua, handed out as itself (never copied).
    template <class T> CppBindModule& addObjectRef(const char* name, T* object) {
        LUAINTF_ASSERT(object);
        lua_pushlightuserdata(state(), const_cast<std::remove_cv_t<T>*>(object));
        lua_pushcclosure(state(), &getObjectRef<T>, 1);
        installGetter(name, LuaRef::takeTop(state()));
        installReadOnly(name);
        return *this;
    }

private:
    LuaRef meta_;
};

namespace impl {
// "module<a.b>" under "c" gives "a.b.c"; an empty parent type gives the bare name.
std::string fullName(const LuaRef& parent, const char* name);
// The raw ___type of the table on top, "<unknown>" when it is not a string,
// then "." and the name.
std::string memberPath(lua_State* L, int tableIndex, const char* name);
// The stubs: C closures over the member path.
void pushReadOnlyStub(lua_State* L, const std::string& path);
void pushConstAccessStub(lua_State* L, const std::string& path);
} // namespace impl

} // namespace LuaIntf
