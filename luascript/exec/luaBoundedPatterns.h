#pragma once
// The pattern functions of the string library (find, match, gmatch, gsub)
// with Lua's own matching rules, counting their steps: every so many steps
// they ask the run whether to go on, so a back-tracking pattern cannot hold
// a run past its time limit, a stop request or the shut-down. The count hook
// never runs while a library function runs.
#include <lua.hpp>

namespace luascript {

// Raises a Lua error to end the run; returns when the run may go on.
using patternStepCheck_t = void (*)(lua_State* L);

// Replaces the four functions in the state's string table (opened before).
void installBoundedPatterns(lua_State* L, patternStepCheck_t check);

} // namespace luascript
