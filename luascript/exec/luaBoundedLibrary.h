#pragma once
// The functions of the table, string and utf8 libraries whose work a
// script's numbers set (a count, a range, a length a __len answers) with
// the stock results and messages, asking the run every so many steps
// whether to go on: no count or range holds a run past its time limit, a
// stop request or the shut-down. The count hook never runs while a library
// function runs.
#include "luascript/exec/luaBoundedPatterns.h"

#include <lua.hpp>

namespace luascript {

// Replaces string.rep, table.insert, remove, move, concat, unpack and sort,
// utf8.len, offset and codes in the state's tables (opened before).
void installBoundedLibrary(lua_State* L, patternStepCheck_t check);

} // namespace luascript
