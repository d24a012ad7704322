#pragma once
// Declares a native class to one Lua state: the class table (meta table of
// objects), the const class table (of const objects) and the static table
// that scripts see under the class's name, registered under the class's
// identity keys; then its members one by one.
#include "LuaIntf/CppBindModule.h"

#include <cstdint>
#include <functional>
#include <type_traits>

namespace LuaIntf {

class CppBindClassBase {
public:
    explicit CppBindClassBase(LuaRef staticTable) : meta_(std::move(staticTable)) {}

    // Opens parent[name]; true when the tables were made now, false when the
    // name already held a value (whose binder this then is).
    static bool bindClass(const LuaRef& parent, const char* name, const void* staticKey, const void* classKey,
                          const void* constKey, LuaRef& staticTable);

    const LuaRef& meta() const { return meta_; }
    lua_State* state() const { return meta_.state(); }
    // The binder of the parent.
    CppBindModule close() const;

    void installStaticGetter(const char* name, const LuaRef& getter) const;
    void installStaticSetter(const char* name, const LuaRef& setter) const;
    void installStaticReadOnly(const char* name) const;
    void installMemberGetter(const char* name, const LuaRef& getter, const LuaRef& constGetter) const;
    void installMemberSetter(const char* name, const LuaRef& setter) const;
    void installMemberReadOnly(const char* name) const;
    void installMemberFunction(const char* name, const LuaRef& function, bool isConst) const;

    // The meta-methods shared by every class, const class and static table.
    static int indexMetaMethod(lua_State* L);
    static int newIndexMetaMethod(lua_State* L);

    // Once the state's classes are bound: no script value leads to a class
    // table or const class table any more (their __gc destroys the objects,
    // and a script's function there would run with no limit), and no binder
    // table gives its meta table to getmetatable.
    static void sealClassTables(lua_State* L);

protected:
    LuaRef classTable() const;
    LuaRef constTable() const;

    LuaRef meta_;
};

template <class T> class CppBindClass : public CppBindClassBase {
public:
    explicit CppBindClass(LuaRef staticTable) : CppBindClassBase(std::move(staticTable)) {}

    // Opens the class; the finalizers go in only when the tables are made now.
    static CppBindClass open(const LuaRef& parent, const char* name) {
        LuaRef staticTable;
        const bool created = bindClass(parent, name, CppClassKeys<T>::staticKey(), CppClassKeys<T>::classKey(),
                                       CppClassKeys<T>::constKey(), staticTable);
        CppBindClass binder(staticTable);
        if (created) {
            binder.classTable().rawset("__gc", &destroyObject<T, false>);
            binder.constTable().rawset("__gc", &destroyObject<T, true>);
        }
        staticTable.push();
        luaL_checktype(staticTable.state(), -1, LUA_TTABLE);
        lua_pop(staticTable.state(), 1);
        return binder;
    }

    // A read-only value of the class (ClassName.name, obj.name).
    template <class V> CppBindClass& defineConstant(const char* name, const V& value) {
        ValueConversion<V>::push(state(), value);
        installStaticGetter(name, LuaRef::takeTop(state()));
        installStaticReadOnly(name);
        return *this;
    }

    // A data member read directly; written too when writable.
    template <class M> CppBindClass& defineVariable(const char* name, M T::*member, bool writable = true) {
        impl::pushMemberPointerHolder(state(), member);
        lua_pushcclosure(state(), &getFieldValue<T, M>, 1);
        LuaRef getter = LuaRef::takeTop(state());
        installMemberGetter(name, getter, getter);
        if (writable) {
            impl::pushMemberPointerHolder(state(), member);
            lua_pushcclosure(state(), &setFieldValue<T, M>, 1);
            installMemberSetter(name, LuaRef::takeTop(state()));
        } else {
            installMemberReadOnly(name);
        }
        return *this;
    }

    // A method: a member function pointer, or a std::function taking T* (or
    // const T* for the const view) first. Specs name the argument kinds when
    // they differ from the parameters (optArg, outArg).
    template <class... Specs, class F> CppBindClass& addFunction(const char* name, const F& callable) {
        LuaRef closure = impl::memberFunctionRef<Specs...>(state(), callable);
        installMemberFunction(name, closure, std::is_const_v<typename impl::callableTraits<F>::object>);
        return *this;
    }

    template <class G> CppBindClass& defineReadOnlyProperty(const char* name, const G& getter) {
        LuaRef closure = impl::memberFunctionRef(state(), getter);
        installMemberGetter(name, closure, closure);
        installMemberReadOnly(name);
        return *this;
    }
    template <class G, class S> CppBindClass& addProperty(const char* name, const G& getter, const S& setter) {
        LuaRef get = impl::memberFunctionRef(state(), getter);
        installMemberGetter(name, get, get);
        installMemberSetter(name, impl::memberFunctionRef(state(), setter));
        return *this;
    }

    // obj[key] for a number key (or numeric text); the setter may be omitted.
    template <class G> CppBindClass& addIndexer(const G& getter) {
        addFunction("___get_indexed", getter);
        return *this;
    }
    template <class G, class S> CppBindClass& addIndexer(const G& getter, const S& setter) {
        addFunction("___get_indexed", getter);
        addFunction("___set_indexed", setter);
        return *this;
    }
};

template <class T> CppBindClass<T> CppBindModule::beginClass(const char* name) const {
    return CppBindClass<T>::open(meta_, name);
}

} // namespace LuaIntf
