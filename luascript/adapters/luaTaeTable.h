#pragma once
// The prepared sounding tables of format scripts: telemetry.data:makeTaeTable
// builds one from the telemetry with the selection criteria of a built-in
// table or telegram; the classes taeTable and tae3Point read (and partly
// change) its header values and rows. A row keeps its table alive.
#include <lua.hpp>

#include <memory>

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class soundingSource;
class telemetryDataClass;
} // namespace meteoSession
namespace luascript {
class luaEnvironment;
}

namespace lua_t3table {

// telemetry: the table that makeTaeTable is called on (the run's telemetry.data);
// app and source may be null.
void regAdapter(const kvApp::kvApplication* app, const meteoSession::soundingSource* source,
                std::shared_ptr<meteoSession::telemetryDataClass> telemetry, lua_State* L,
                luascript::luaEnvironment* env);

} // namespace lua_t3table
