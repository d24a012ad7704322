#pragma once
// The layout of the first meteo session's record tables for dispatcher
// scripts: app.gdsv(code) gives a described vector (class dsvi) and its
// record size; its field descriptors (class fdsr) name each field's value
// and flag offsets, size, kind, code and caption. Read-only views.
#include <lua.hpp>

#include <cstdint>

namespace kvApp {
class kvApplication;
}
namespace luascript {
class luaEnvironment;
}

namespace lua_descriptedstruct {

enum vectorCode_t : int32_t { vectorTelemetry = 1, vectorLocalWeather = 2 };

void regAdapter(kvApp::kvApplication& app, lua_State* L, luascript::luaEnvironment* env);

} // namespace lua_descriptedstruct
