#pragma once
// The module telemetry of format scripts: the telemetry table of one
// sounding, its records and their parts, and its special points, read-only
// for an export and writable for an import. Every object a script gets
// refers into the live table; the caller holds the table's lock for the run.
#include <lua.hpp>

#include <cstddef>

namespace meteoSession {
class tableLock;
class telemetryDataClass;
} // namespace meteoSession
namespace luascript {
class luaEnvironment;
class scriptMemoryAccount;
}

namespace lua_telemetry {

// A record, or one part of it, by table and position: the record is found
// again at each access, so a reference survives the table growing.
struct recordRef {
    meteoSession::telemetryDataClass* table = nullptr;
    size_t index = 0;
};

// One Lua class per part; which picks the filtered (1) or non-filtered (0)
// part, or for ecefStruct the position of coords (0), of the filtered
// coords (1) or the velocity (2).
template <int Kind> struct partRef : recordRef {
    int which = 0;
};

// A null table registers the classes without telemetry.data. held is the
// caller's token of the table (a writer token in writable mode), used by
// the index setters. The records a script adds are charged to the account
// (null: to none; only a run's own table in writable mode needs one).
void regAdapter(meteoSession::telemetryDataClass* data, const meteoSession::tableLock* held, lua_State* L,
                luascript::luaEnvironment* env, bool writable, luascript::scriptMemoryAccount* account);

} // namespace lua_telemetry
