#pragma once
// The prepared sounding tables of format scripts: telemetry.data:makeTaeTable
// builds one from the telemetry with the selection criteria of a built-in
// table or telegram; the classes taeTable and tae3Point read (and partly
// change) its header values and rows. A row keeps its table alive.
#include <lua.hpp>

#include <memory>

namespace kvOptions {
class optionsApplication;
}
namespace meteoSession {
class soundingSource;
class telemetryDataClass;
} // namespace meteoSession
namespace luascript {
class luaEnvironment;
class scriptMemoryAccount;
} // namespace luascript

namespace lua_t3table {

// telemetry: the table that makeTaeTable is called on (the run's telemetry.data);
// options (the application's, for the tables' time zone) and source may be null.
// The tables a script makes, and the texts it gives their string properties,
// are charged to account (null: to nobody) until the last share goes.
void regAdapter(const kvOptions::optionsApplication* options, const meteoSession::soundingSource* source,
                std::shared_ptr<meteoSession::telemetryDataClass> telemetry, lua_State* L,
                luascript::luaEnvironment* env, luascript::scriptMemoryAccount* account = nullptr);

} // namespace lua_t3table
