#pragma once
// The class uBuf of dispatcher scripts: a native byte buffer read and
// filled as a string, byte by byte and by appending 8-byte numbers. Scripts
// cannot make buffers; a read-only one reaches them as a const object. What
// a script grows a buffer by is charged to its run (scriptMemoryAccount.h).
#include <lua.hpp>

namespace luascript {
class luaEnvironment;
class scriptMemoryAccount;
} // namespace luascript

namespace lua_ubuffer {

void regAdapter(lua_State* L, luascript::luaEnvironment* env, luascript::scriptMemoryAccount& account);

} // namespace lua_ubuffer
