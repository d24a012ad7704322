#pragma once
// The binding layer in one include: references, holders, conversions, the
// class and module binders.
#include "LuaIntf/CppBindClass.h"
#include "LuaIntf/CppBindModule.h"
#include "LuaIntf/CppObject.h"
#include "LuaIntf/LuaRef.h"
#include "LuaIntf/ValueConversion.h"
