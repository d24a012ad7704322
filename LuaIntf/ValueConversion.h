#pragma once
// How each native type crosses into and out of Lua: get (a required
// argument), opt (an optional one with a default) and push (a result).
// Integers narrow by keeping their low bits; objects cross as holders.
#include "LuaIntf/CppObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace LuaIntf {

template <class T, class Enable = void> struct ValueConversion;

// Integers up to 32 bits: the low bits of the Lua integer.
template <class T>
struct ValueConversion<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) <= 4)>> {
    static T get(lua_State* L, int index) { return static_cast<T>(luaL_checkinteger(L, index)); }
    static T opt(lua_State* L, int index, T def) {
        return static_cast<T>(luaL_optinteger(L, index, static_cast<lua_Integer>(def)));
    }
    static void push(lua_State* L, T value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
};

// 64-bit integers, whole (a negative value reaches an unsigned one as a large number).
template <class T>
struct ValueConversion<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) == 8)>> {
    static T get(lua_State* L, int index) { return static_cast<T>(luaL_checkinteger(L, index)); }
    static T opt(lua_State* L, int index, T def) {
        return static_cast<T>(luaL_optinteger(L, index, static_cast<lua_Integer>(def)));
    }
    static void push(lua_State* L, T value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
};

template <> struct ValueConversion<double> {
    static double get(lua_State* L, int index) { return luaL_checknumber(L, index); }
    static double opt(lua_State* L, int index, double def) {
        return lua_isnoneornil(L, index) ? def : luaL_checknumber(L, index);
    }
    static void push(lua_State* L, double value) { lua_pushnumber(L, value); }
};

// Truthiness; only an absent argument takes the default.
template <> struct ValueConversion<bool> {
    static bool get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
    static bool opt(lua_State* L, int index, bool def) { return lua_isnone(L, index) ? def : get(L, index); }
    static void push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
};

// By pointer and length: zero bytes survive both ways.
template <> struct ValueConversion<std::string> {
    static std::string get(lua_State* L, int index) {
        size_t length = 0;
        const char* text = luaL_checklstring(L, index, &length);
        return std::string(text, length);
    }
    static std::string opt(lua_State* L, int index, const std::string& def) {
        return lua_isnoneornil(L, index) ? def : get(L, index);
    }
    static void push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
};

// The Lua string itself, not a copy: valid while the value stays on the Lua
// stack, which holds a call's arguments until it returns. A native function
// that keeps the text copies it, and charges the copy to the run.
template <> struct ValueConversion<std::string_view> {
    static std::string_view get(lua_State* L, int index) {
        size_t length = 0;
        const char* text = luaL_checklstring(L, index, &length);
        return std::string_view(text, length);
    }
    static void push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
};

// Objects of bound classes: a plain-pointer holder, nil for null; a pointer
// to const gets the const view.
template <class T> struct ValueConversion<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void push(lua_State* L, T* object) { CppObjectPtr::pushToStack(L, object); }
};

// A shared object: the userdata keeps one share.
template <class T> struct ValueConversion<std::shared_ptr<T>> {
    static void push(lua_State* L, const std::shared_ptr<T>& object) {
        CppObjectSharedPtr<std::shared_ptr<T>, T>::pushToStack(L, object);
    }
};

// A multiple result, element by element.
template <class... E> struct ValueConversion<std::tuple<E...>> {
    static void push(lua_State* L, const std::tuple<E...>& values);
};

namespace impl {
template <class T> struct resultCount : std::integral_constant<int, 1> {};
template <> struct resultCount<void> : std::integral_constant<int, 0> {};
template <class... E> struct resultCount<std::tuple<E...>> : std::integral_constant<int, sizeof...(E)> {};

// A result returned by reference: an object of a bound class is handed out as
// the object itself (never nil), anything else as its value.
template <class R> void pushResult(lua_State* L, R&& value) {
    using plain = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<plain> && !std::is_same_v<plain, std::string> &&
                  !requires { ValueConversion<plain>::push; }) {
        CppObjectPtr::pushToStack(L, &value);
    } else {
        ValueConversion<plain>::push(L, value);
    }
}
} // namespace impl

template <class... E> void ValueConversion<std::tuple<E...>>::push(lua_State* L, const std::tuple<E...>& values) {
    std::apply([L](const auto&... element) { (impl::pushResult<const decltype(element)&>(L, element), ...); }, values);
}

} // namespace LuaIntf
