#pragma once
// The Lua C functions behind every bound member, property and module
// function: the callable comes from upvalue 1, the receiver from stack
// position 1, the arguments in stack order; results are pushed by the
// conversion rules. A standard exception from native code becomes a Lua
// error of its own (see NativeError.h); Lua's own errors pass through.
#include "LuaIntf/NativeError.h"
#include "LuaIntf/ValueConversion.h"

#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace LuaIntf {

// Argument kinds a binding may name in place of the native parameter type.
template <class T> struct optArg {}; // optional: absent (or nil for numbers) gives T{}
template <class T> struct outArg {}; // output: starts as T{}, pushed after the result

namespace impl {

template <class... T> struct typeList {};

template <class Spec> struct argTraits {
    using stored = std::remove_cvref_t<Spec>;
    static constexpr bool out = false;
    static stored read(lua_State* L, int& pos) { return ValueConversion<stored>::get(L, pos++); }
};
// A non-const reference is an output parameter.
template <class T> struct argTraits<T&> {
    using stored = T;
    static constexpr bool out = true;
    static stored read(lua_State*, int&) { return stored{}; }
};
template <class T> struct argTraits<const T&> : argTraits<T> {};
template <class T> struct argTraits<outArg<T>> : argTraits<T&> {};
template <class T> struct argTraits<optArg<T>> {
    using stored = T;
    static constexpr bool out = false;
    static stored read(lua_State* L, int& pos) { return ValueConversion<stored>::opt(L, pos++, stored{}); }
};

template <class... Specs> using argTuple = std::tuple<typename argTraits<Specs>::stored...>;

// Braced initialisation reads the arguments left to right.
template <class... Specs> argTuple<Specs...> readArgs([[maybe_unused]] lua_State* L, int first) {
    [[maybe_unused]] int pos = first;
    return argTuple<Specs...>{argTraits<Specs>::read(L, pos)...};
}

template <class... Specs, size_t... I>
int pushOuts([[maybe_unused]] lua_State* L, [[maybe_unused]] argTuple<Specs...>& args, std::index_sequence<I...>) {
    int count = 0;
    (
        [&] {
            if constexpr (argTraits<Specs>::out) {
                ValueConversion<typename argTraits<Specs>::stored>::push(L, std::get<I>(args));
                ++count;
            }
        }(),
        ...);
    return count;
}

// Calls fn with the arguments, pushes the result and then the outputs.
template <class R, class... Specs, class Fn> int callAndPush(lua_State* L, Fn&& fn, argTuple<Specs...>& args) {
    int count = 0;
    if constexpr (std::is_void_v<R>) {
        std::apply(fn, args);
    } else {
        decltype(auto) result = std::apply(fn, args);
        pushResult<R>(L, static_cast<R>(result));
        count = resultCount<std::remove_cvref_t<R>>::value;
    }
    return count + pushOuts<Specs...>(L, args, std::index_sequence_for<Specs...>{});
}

// What a bound callable is: receiver type (const for the const view), result and parameters.
template <class F> struct callableTraits;
template <class R, class C, class... A> struct callableTraits<R (C::*)(A...)> {
    using object = C;
    using result = R;
    using args = typeList<A...>;
};
template <class R, class C, class... A> struct callableTraits<R (C::*)(A...) const> {
    using object = const C;
    using result = R;
    using args = typeList<A...>;
};
template <class R, class C, class... A> struct callableTraits<R (C::*)(A...) noexcept>
    : callableTraits<R (C::*)(A...)> {};
template <class R, class C, class... A> struct callableTraits<R (C::*)(A...) const noexcept>
    : callableTraits<R (C::*)(A...) const> {};
template <class R, class C, class... A> struct callableTraits<std::function<R(C*, A...)>> {
    using object = C;
    using result = R;
    using args = typeList<A...>;
};

template <class F> struct moduleTraits;
template <class R, class... A> struct moduleTraits<std::function<R(A...)>> {
    using result = R;
    using args = typeList<A...>;
};

template <class T> const void* receiverKey() {
    using plain = std::remove_const_t<T>;
    return std::is_const_v<T> ? CppClassKeys<plain>::constKey() : CppClassKeys<plain>::classKey();
}

template <class Obj> Obj* checkReceiver(lua_State* L) {
    CppObject* holder = CppObject::checkObject(L, 1, receiverKey<Obj>(), std::is_const_v<Obj>, false);
    return static_cast<Obj*>(holder->nativePointer());
}

} // namespace impl

// Member function pointer or functor taking the receiver first; serves
// methods, property accessors and indexed access alike.
template <class Obj, class Callable, class R, class... Specs> int callMemberFunction(lua_State* L) {
    try {
        auto* callable = static_cast<Callable*>(lua_touserdata(L, lua_upvalueindex(1)));
        LUAINTF_ASSERT(callable);
        Obj* object = impl::checkReceiver<Obj>(L);
        auto args = impl::readArgs<Specs...>(L, 2);
        return impl::callAndPush<R, Specs...>(
            L, [&](auto&... a) -> decltype(auto) { return std::invoke(*callable, object, a...); }, args);
    } catch (const std::exception&) {
        raiseNativeError(L);
    }
}

// A module function: arguments from position 1, no receiver.
template <class Callable, class R, class... Specs> int callModuleFunction(lua_State* L) {
    try {
        auto* callable = static_cast<Callable*>(lua_touserdata(L, lua_upvalueindex(1)));
        LUAINTF_ASSERT(callable);
        auto args = impl::readArgs<Specs...>(L, 1);
        return impl::callAndPush<R, Specs...>(
            L, [&](auto&... a) -> decltype(auto) { return std::invoke(*callable, a...); }, args);
    } catch (const std::exception&) {
        raiseNativeError(L);
    }
}

// Data members: read through either view, written through the class view only.
template <class T, class M> int getFieldValue(lua_State* L) {
    try {
        auto* member = static_cast<M T::**>(lua_touserdata(L, lua_upvalueindex(1)));
        LUAINTF_ASSERT(member);
        const T* object = impl::checkReceiver<const T>(L);
        ValueConversion<M>::push(L, object->*(*member));
        return 1;
    } catch (const std::exception&) {
        raiseNativeError(L);
    }
}

template <class T, class M> int setFieldValue(lua_State* L) {
    try {
        auto* member = static_cast<M T::**>(lua_touserdata(L, lua_upvalueindex(1)));
        LUAINTF_ASSERT(member);
        T* object = impl::checkReceiver<T>(L);
        object->*(*member) = ValueConversion<M>::get(L, 2);
        return 0;
    } catch (const std::exception&) {
        raiseNativeError(L);
    }
}

// A module property that is a native object living outside Lua.
template <class T> int getObjectRef(lua_State* L) {
    auto* object = static_cast<T*>(lua_touserdata(L, lua_upvalueindex(1)));
    LUAINTF_ASSERT(lua_islightuserdata(L, lua_upvalueindex(1)) && object);
    CppObjectPtr::pushToStack(L, object);
    return 1;
}

// The functor holder's finalizer: destroys the functor in place.
template <class F> int destroyFunctionHolder(lua_State* L) {
    try {
        auto* holder = static_cast<F*>(lua_touserdata(L, 1));
        if (holder)
            holder->~F();
        return 0;
    } catch (const std::exception&) {
        raiseNativeError(L);
    }
}

// The class finalizers: the holder's destructor in place (a shared holder
// gives back its share); Lua owns the memory.
template <class T, bool Const> int destroyObject(lua_State* L) {
    try {
        const void* key = Const ? CppClassKeys<T>::constKey() : CppClassKeys<T>::classKey();
        CppObject* holder = CppObject::checkObject(L, 1, key, Const, true);
        holder->~CppObject();
        return 0;
    } catch (const std::exception&) {
        raiseNativeError(L);
    }
}

namespace impl {

// Pushes a functor holder: an empty functor first, so the userdata is always
// destructible, then the copy, then its own meta table with __gc.
template <class F> void pushFunctorHolder(lua_State* L, const F& functor) {
    void* memory = lua_newuserdatauv(L, sizeof(F), 1);
    F* holder = new (memory) F();
    if (functor)
        *holder = functor;
    lua_createtable(L, 0, 0);
    lua_pushcfunction(L, &destroyFunctionHolder<F>);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
}

// A member pointer holder: the value only, no meta table.
template <class MP> void pushMemberPointerHolder(lua_State* L, MP pointer) {
    void* memory = lua_newuserdatauv(L, sizeof(MP), 1);
    new (memory) MP(pointer);
}

// Pushes the callable's holder and then the adapter closed over it.
template <class F> void pushCallableHolder(lua_State* L, const F& callable) {
    if constexpr (std::is_member_pointer_v<F>)
        pushMemberPointerHolder(L, callable);
    else
        pushFunctorHolder(L, callable);
}

template <class F, class... Specs> void pushMemberClosure(lua_State* L, const F& callable, typeList<Specs...>) {
    using traits = callableTraits<F>;
    pushCallableHolder(L, callable);
    lua_pushcclosure(L, &callMemberFunction<typename traits::object, F, typename traits::result, Specs...>, 1);
}

template <class F, class... Specs> void pushModuleClosure(lua_State* L, const F& callable, typeList<Specs...>) {
    pushFunctorHolder(L, callable);
    lua_pushcclosure(L, &callModuleFunction<F, typename moduleTraits<F>::result, Specs...>, 1);
}

// The closure of a member callable; the argument kinds default to the native parameters.
template <class... Specs, class F> LuaRef memberFunctionRef(lua_State* L, const F& callable) {
    if constexpr (sizeof...(Specs) == 0)
        pushMemberClosure(L, callable, typename callableTraits<F>::args{});
    else
        pushMemberClosure(L, callable, typeList<Specs...>{});
    return LuaRef::takeTop(L);
}

template <class... Specs, class F> LuaRef moduleFunctionRef(lua_State* L, const F& callable) {
    if constexpr (sizeof...(Specs) == 0)
        pushModuleClosure(L, callable, typename moduleTraits<F>::args{});
    else
        pushModuleClosure(L, callable, typeList<Specs...>{});
    return LuaRef::takeTop(L);
}

} // namespace impl

// A closure of the adapter over a functor holder with a copy of the functor.
template <class F> LuaRef LuaRef::fromFunction(lua_State* L, lua_CFunction adapter, const F& functor) {
    LUAINTF_ASSERT(L);
    impl::pushFunctorHolder(L, functor);
    lua_pushcclosure(L, adapter, 1);
    return takeTop(L);
}

} // namespace LuaIntf
