#pragma once
// The global function formatTime of format scripts: a Unix time shifted by
// an offset in hours, as strftime text of its UTC breakdown.
#include <lua.hpp>

#include <string>

namespace luascript {
class luaEnvironment;
}

namespace lua_formattime {

// "" when the text would be longer than 254 characters or the time cannot be broken down.
std::string formatTime(const std::string& formatStr, double time, double utcOffset);

void regAdapter(lua_State* L, luascript::luaEnvironment* env);

} // namespace lua_formattime
