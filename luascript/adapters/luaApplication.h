#pragma once
// The module app of dispatcher scripts: whether the application runs, its
// tasks (class taskEl, a share of the task) and, with control, releasing a
// waiting task and asking all tasks to stop.
#include <lua.hpp>

#include <cstdint>

namespace kvApp {
class kvApplication;
}
namespace luascript {
class luaEnvironment;
}

namespace lua_application {

// setup's code that releases a task waiting for the application to run.
inline constexpr int32_t setupAppRunning = 3;

void regAdapter(kvApp::kvApplication& app, lua_State* L, luascript::luaEnvironment* env, bool withControl);

} // namespace lua_application
