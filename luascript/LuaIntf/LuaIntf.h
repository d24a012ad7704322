#pragma once
// The binding layer in one include: references, holders, conversions, the
// class and module binders.
#include "luascript/LuaIntf/CppBindClass.h"
#include "luascript/LuaIntf/CppBindModule.h"
#include "luascript/LuaIntf/CppObject.h"
#include "luascript/LuaIntf/LuaRef.h"
#include "luascript/LuaIntf/ValueConversion.h"
