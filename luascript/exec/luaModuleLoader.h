#pragma once
// The system's own cut-down package library: require with one searcher that
// asks the execution context owning the state for a library module's text,
// through a module text provider kept in the state's own registry.
#include <lua.hpp>

#include <functional>

namespace luascript {

// The module's text, or null when there is none; valid until the provider of
// the same state is called again.
using moduleTextProvider_t = std::function<const char*(lua_State* L, const char* moduleName)>;

// Installs the global require; leaves the package table on the stack (one
// result). No global package is made, and chunks load as text only.
int pkg_open(lua_State* L);

// One provider per state: a second registration is ignored. The provider
// is kept in the state's registry and goes when the state is closed.
void registerModuleTextProvider(lua_State* L, moduleTextProvider_t provider);
void unregisterModuleTextProviders(lua_State* L);
// Calls the state's provider (of any thread of the state); null without one.
const char* findModuleText(lua_State* L, const char* moduleName);

} // namespace luascript
