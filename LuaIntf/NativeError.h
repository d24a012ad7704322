#pragma once
// The script error for a native exception inside a library call: Lua would
// end the run with it as with an error, whatever value lay on the stack.
// A refused allocation is Lua's "not enough memory"; any other standard
// exception is "internal error in <function>: <what>".
#include <lua.hpp>

namespace LuaIntf {

// Only inside a handler of a standard exception: raises its error.
[[noreturn]] void raiseNativeError(lua_State* L);

} // namespace LuaIntf
