/*
 * Binds to Lua the prepared sounding table, its rows and the function that builds a table from
 * telemetry. makeTaeTable fills a request, builds the table inside a charged holder and returns a
 * handle; rows taken from a handle share ownership of the same holder. The account is charged when
 * a table is made and corrected when a text property is set, and the holder's destructor gives
 * back the rest once no handle or row is left. If documentation is enabled, the last part of
 * regAdapter describes the same names again, in lists kept by hand.
 */
#include "luascript/adapters/luaTaeTable.h"

#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "LuaIntf/LuaIntf.h"
#include "luascript/exec/scriptMemoryAccount.h"
#include "luascript/luaEnvironment.h"
#include "dataContainers/telemetryDataClass.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lua_t3table {

namespace {

using formats::fmtPreparedLevel_t;
using formats::tae3::tae3Table;
using luascript::scriptMemoryAccount;

// A table a script made, with what it is charged for: the table's memory and
// the texts of its string properties, given back with the last share.
struct chargedTable_t {
    chargedTable_t(scriptMemoryAccount* charged, const kvOptions::optionsApplication* options,
                   const meteoSession::soundingSource* source,
                   std::shared_ptr<meteoSession::telemetryDataClass> telemetry,
                   formats::fmtPreparedDataRequest_t& request)
        : table(options, source, std::move(telemetry), request), account(charged) {}
    // Gives back whatever is still booked in bytes, so creation charges and later text charges
    // need no separate cleanup.
    ~chargedTable_t() {
        if (account)
            account->release(bytes);
    }
    // A copy would carry the same bytes count and release it a second time, so the holder can only
    // be shared through pointers.
    chargedTable_t(const chargedTable_t&) = delete;
    chargedTable_t& operator=(const chargedTable_t&) = delete;

    // The account is asked first and bytes grows afterwards: if the account's charge throws, the
    // refused amount is not in bytes and the destructor will not give it back.
    void charge(size_t more) {
        if (account)
            account->charge(more);
        bytes += more;
    }
    void release(size_t less) {
        // Clamping keeps the total given back within what was charged, and keeps the unsigned
        // bytes from wrapping. With bytes at 100, release(150) gives back 100 and leaves 0.
        less = std::min(less, bytes);
        if (account)
            account->release(less);
        bytes -= less;
    }

    tae3Table table;
    // Not owned, and used by the destructor, so the account has to outlive the last handle or row
    // that Lua still holds.
    scriptMemoryAccount* account;
    size_t bytes = 0;
};

// Counts capacities rather than sizes, because reserved space is occupied too. The text setter
// below also reckons with the old text's capacity, so the two have to keep using the same measure.
size_t tableBytes(const tae3Table& table) {
    return sizeof(chargedTable_t) +
           (table.levels.capacity() + table.layerLevels.capacity()) * sizeof(fmtPreparedLevel_t) +
           table.synIndex.capacity() + table.viewPoint.capacity() + table.clouds.capacity() +
           table.description.capacity() + table.dayHourText.capacity();
}

// What a script holds of a table: a share, which its rows share in turn.
struct tableHandle {
    // Points at the table inside a chargedTable_t but shares ownership of that whole holder, so
    // the charge lasts exactly as long as the table.
    std::shared_ptr<tae3Table> table;
    // Plain pointer to the holder that table keeps alive; it must not be used after table is
    // reset.
    chargedTable_t* charges = nullptr;
};
using handlePtr = std::shared_ptr<tableHandle>;

// Binds a member of any type by value. Setting one books nothing, since a number or flag fits in
// memory the table already has. A std::string member goes to the overload below, because a
// non-template function wins over an equally good template match.
template <class M>
void bindMember(LuaIntf::CppBindClass<tableHandle>& binder, const char* name, M tae3Table::*member) {
    binder.addProperty(name, std::function<M(tableHandle*)>([member](tableHandle* h) { return h->table.get()->*member; }),
                       std::function<void(tableHandle*, M)>([member](tableHandle* h, M v) { h->table.get()->*member = v; }));
}

// A text property: the script's string is read in place, and the copy the
// table keeps is charged before it is made.
void bindMember(LuaIntf::CppBindClass<tableHandle>& binder, const char* name, std::string tae3Table::*member) {
    binder.addProperty(
        name,
        std::function<std::string_view(tableHandle*)>(
            [member](tableHandle* h) { return std::string_view(h->table.get()->*member); }),
        std::function<void(tableHandle*, std::string_view)>([member](tableHandle* h, std::string_view v) {
            std::string& text = h->table.get()->*member;
            // Example: the old capacity is 15 and the script sets 40 characters. 40 is charged,
            // and if assign ends with capacity 40, 15 + 40 - 40 = 15 is given back, a net growth
            // of 25. With an old capacity of 100 and 10 characters the buffer stays, so the 10
            // charged are given back in full.
            const size_t before = text.capacity();
            h->charges->charge(v.size());
            try {
                text.assign(v);
            } catch (...) {
                // The text did not change, so the charge made in advance is undone before the
                // error goes on to the caller.
                h->charges->release(v.size());
                throw;
            }
            // What the old text held is given back; assign never takes more than both.
            if (before + v.size() >= text.capacity())
                h->charges->release(before + v.size() - text.capacity());
        }));
}

} // namespace

// The pointers options, source and account are captured as they are and used whenever a script
// calls makeTaeTable, so they must stay valid as long as the Lua state can run scripts. telemetry
// is captured as a share and lives on by itself.
void regAdapter(const kvOptions::optionsApplication* options, const meteoSession::soundingSource* source,
                std::shared_ptr<meteoSession::telemetryDataClass> telemetry, lua_State* L,
                luascript::luaEnvironment* env, luascript::scriptMemoryAccount* account) {
    LuaIntf::CppBindModule module = LuaIntf::CppBindModule::globals(L).beginModule("telemetry");
    {
        auto binder = module.beginClass<tableHandle>("taeTable");
        binder.defineReadOnlyProperty("size", std::function<int64_t(tableHandle*)>([](tableHandle* h) {
                                          return static_cast<int64_t>(h->table->levels.size());
                                      }));
        // The script names often differ from the member names, as with synTimeCode and
        // dayHourText. Scripts depend on the strings, so a member can be renamed freely but its
        // string cannot.
        bindMember(binder, "clouds", &tae3Table::clouds);
        bindMember(binder, "synIndex", &tae3Table::synIndex);
        bindMember(binder, "synTimeCode", &tae3Table::dayHourText);
        bindMember(binder, "viewPoint", &tae3Table::viewPoint);
        bindMember(binder, "description", &tae3Table::description);
        bindMember(binder, "timeBegin", &tae3Table::telegramLocalTime);
        bindMember(binder, "timeBeginSynopt", &tae3Table::telegramHour);
        bindMember(binder, "timeBeginSynoptUTC", &tae3Table::launchHour);
        bindMember(binder, "timeBeginUTC", &tae3Table::launchTime);
        bindMember(binder, "timeEndUTC", &tae3Table::endTime);
        bindMember(binder, "timeBeginArchive", &tae3Table::flightBeginTime);
        bindMember(binder, "sunAngle", &tae3Table::sunElevation);
        bindMember(binder, "liftSpeed", &tae3Table::ascentRate);
        bindMember(binder, "surfaceDataValid", &tae3Table::surfaceDataValid);
        bindMember(binder, "surfacePressure", &tae3Table::surfacePressure);
        bindMember(binder, "surfaceTemp", &tae3Table::surfaceTemperature);
        bindMember(binder, "surfaceHumi", &tae3Table::surfaceHumidity);
        bindMember(binder, "surfacedewPoint", &tae3Table::surfaceDewPoint);
        bindMember(binder, "surfaceHeight", &tae3Table::stationHeight);
        bindMember(binder, "surfaceWindSpeed", &tae3Table::surfaceWindSpeed);
        bindMember(binder, "surfaceWindDir", &tae3Table::surfaceWindDirection);
        bindMember(binder, "errorHumi", &tae3Table::humidityDifference);
        bindMember(binder, "errorTemp", &tae3Table::temperatureDifference);
        struct flagName_t {
            const char* name;
            uint32_t value;
        };
        // These become constants of the class taeTable, for testing the bits in a row's flags.
        static const flagName_t rowFlags[] = {
            {"flagOnly1000hpa", formats::flagOnly1000hpa},   {"flagGround", formats::flagGround},
            {"flagEndFly", formats::flagEndFly},             {"flagHumi", formats::flagHumi},
            {"flagTemp", formats::flagTemp},                 {"flagIsobar", formats::flagIsobar},
            {"flagTropopa", formats::flagTropopa},           {"flagStdHeight", formats::flagStdHeight},
            {"flagSpeed", formats::flagSpeed},               {"flagDir", formats::flagDir},
            {"flagMaxWind", formats::flagMaxWind},           {"flagHighestWind", formats::flagHighestWind},
            {"flag100Hpa", formats::flag100Hpa},             {"flag100HpaAdditional", formats::flag100HpaAdditional},
            {"flagGlayerData", formats::flagGlayerData}};
        for (const flagName_t& flag : rowFlags)
            binder.defineConstant(flag.name, flag.value);
        // Rows count from 0: a table of 5 rows answers indexes 0 to 4, and gives a null pointer
        // for 5 or -1.
        binder.addIndexer(std::function<std::shared_ptr<fmtPreparedLevel_t>(tableHandle*, int64_t)>(
            [](tableHandle* h, int64_t index) -> std::shared_ptr<fmtPreparedLevel_t> {
                std::vector<fmtPreparedLevel_t>& levels = h->table->levels;
                // The sign is tested before the cast, which would turn a negative index into a
                // huge unsigned one.
                if (index < 0 || static_cast<uint64_t>(index) >= levels.size())
                    return nullptr;
                // Points at the row but shares ownership of the table, which is how a row outlives
                // the script's handle. The address holds only while levels is not reallocated;
                // nothing bound here adds or removes rows.
                return std::shared_ptr<fmtPreparedLevel_t>(h->table, &levels[static_cast<size_t>(index)]);
            }));
    }
    {
        auto binder = module.beginClass<fmtPreparedLevel_t>("tae3Point");
        binder.defineVariable("height", &fmtPreparedLevel_t::height);
        binder.defineVariable("pressure", &fmtPreparedLevel_t::pressure);
        binder.defineVariable("flags", &fmtPreparedLevel_t::flags);
        for (const char* name : {"temp", "humi", "windSpeed", "windDir", "dewPointDef", "tempGrad", "flyTime", "lat", "lon"}) {
            // The lambda keeps its own string and passes it to scriptValue on each read, so these
            // values are looked up by name and have no setter.
            const std::string property = name;
            binder.defineReadOnlyProperty(name, std::function<double(fmtPreparedLevel_t*)>(
                                                    [property](fmtPreparedLevel_t* level) { return level->scriptValue(property); }));
        }
    }
    // luaTelemetry.cpp binds the other members of this script class under the same module and
    // class name; here it only gains makeTaeTable.
    module.beginClass<meteoSession::telemetryDataClass>("telemetryData")
        .addFunction("makeTaeTable",
                     std::function<handlePtr(meteoSession::telemetryDataClass*, int32_t, int32_t, int32_t)>(
                         [options, source, telemetry, account](meteoSession::telemetryDataClass* table,
                                                               int32_t tableTypeCode, int32_t pressureAccuracy,
                                                               int32_t flags) {
                             // The table is built from the captured telemetry, not from the object
                             // the script called on, so a call on another object is refused
                             // instead of silently answering with the wrong data.
                             if (!telemetry || table != telemetry.get())
                                 throw std::runtime_error("No telemetry data for the table");
                             formats::fmtPreparedDataRequest_t request;
                             request.kind = static_cast<uint32_t>(tableTypeCode);
                             request.pressureDecimals = pressureAccuracy;
                             request.setFlags(static_cast<uint32_t>(flags));
                             auto made = std::make_shared<chargedTable_t>(account, options, source, telemetry,
                                                                          request);
                             // The size is known only after the table is built, so the charge
                             // comes second. If it throws, made goes out of scope and the table is
                             // freed.
                             made->charge(tableBytes(made->table));
                             // Taken before made is moved from in the next statement.
                             chargedTable_t* charges = made.get();
                             // The shared pointer takes over the ownership held by made while
                             // pointing at its table member, so dropping the last share destroys
                             // the whole chargedTable_t and releases its charge.
                             return std::make_shared<tableHandle>(
                                 tableHandle{std::shared_ptr<tae3Table>(std::move(made), &charges->table), charges});
                         }));
    static const char* const tableNames[] = {"tableT3",   "tableFM35",  "tableLayer",  "tableGLayer",
                                             "tableT16", "tableBufr", "tableMeteo", "tableClimat"};
    // The position in tableNames decides the code: tableT3 is 1 and tableClimat is 8. Reordering
    // the names would change what makeTaeTable receives as request.kind.
    for (uint32_t kind = 1; kind <= 8; ++kind)
        module.addConstant(tableNames[kind - 1], kind);
    module.addConstant("flagExcludeStartPoint", uint32_t{formats::flagExcludeStartPoint});
    module.addConstant("flagAdditional100HPALine", uint32_t{formats::flagAdditional100HPALine});
    module.addConstant("flagPartialMode", uint32_t{formats::flagPartialMode});
    if (!env || !env->isDocumentationEnabled())
        return;

    using luascript::luaEnvironment;
    using item = luaEnvironment::typedName_t;
    const char* mod = "telemetry";
    // A constant group links a set of constants to the values that take them: the row flags here
    // carry the same group as the flags property of tae3Point further down.
    const int32_t pointFlags = env->addConstGroup("taeTable.pointFlags");
    for (const char* name : {"flagOnly1000hpa", "flagGround", "flagEndFly", "flagHumi", "flagTemp", "flagIsobar",
                             "flagTropopa", "flagStdHeight", "flagSpeed", "flagDir", "flagMaxWind", "flagHighestWind",
                             "flag100Hpa", "flag100HpaAdditional", "flagGlayerData"})
        env->addObject(mod, "taeTable", item(name, "int"), luaEnvironment::Constant).object->constGroup = pointFlags;
    env->addObject(mod, "taeTable", item("size", "int", luaEnvironment::flagReadOnly), luaEnvironment::Property);
    for (const char* name : {"clouds", "synIndex", "synTimeCode", "viewPoint", "description"})
        env->addObject(mod, "taeTable", item(name, "string"), luaEnvironment::Property);
    for (const char* name : {"timeBegin", "timeBeginSynopt", "timeBeginSynoptUTC", "timeBeginUTC", "timeEndUTC",
                             "timeBeginArchive", "sunAngle", "liftSpeed"})
        env->addObject(mod, "taeTable", item(name, "float"), luaEnvironment::Property);
    env->addObject(mod, "taeTable", item("surfaceDataValid", "bool"), luaEnvironment::Property);
    for (const char* name : {"surfacePressure", "surfaceTemp", "surfaceHumi", "surfacedewPoint", "surfaceHeight",
                             "surfaceWindSpeed", "surfaceWindDir", "errorHumi", "errorTemp"})
        env->addObject(mod, "taeTable", item(name, "float"), luaEnvironment::Property);
    // For an indexer the name slot holds the index type and the type slot the type of the element.
    env->addObject(mod, "taeTable", item("int", "tae3Point"), luaEnvironment::Indexer);
    for (const char* name : {"height", "pressure"})
        env->addObject(mod, "tae3Point", item(name, "float"), luaEnvironment::Property);
    item flags("flags", "int");
    flags.constGroup = pointFlags;
    env->addObject(mod, "tae3Point", flags, luaEnvironment::Property);
    for (const char* name : {"temp", "humi", "windSpeed", "windDir", "dewPointDef", "tempGrad", "flyTime", "lat", "lon"})
        env->addObject(mod, "tae3Point", item(name, "float", luaEnvironment::flagReadOnly), luaEnvironment::Property);
    const int32_t typeGroup = env->addConstGroup("makeTaeTable.tableTypeCode");
    const int32_t flagGroup = env->addConstGroup("makeTaeTable.flags");
    // The two arguments get their groups before the method is added, and the module constants
    // below are put into the same groups.
    item typeCode("tableTypeCode", "int");
    typeCode.constGroup = typeGroup;
    item buildFlags("flags", "int");
    buildFlags.constGroup = flagGroup;
    env->addObject(mod, "telemetryData", item("makeTaeTable", "taeTable"), luaEnvironment::Method,
                   {typeCode, item("pressureAccuracy", "int"), buildFlags});
    for (const char* name : tableNames)
        env->addObject(mod, "", item(name, "int"), luaEnvironment::Constant).object->constGroup = typeGroup;
    for (const char* name : {"flagExcludeStartPoint", "flagAdditional100HPALine", "flagPartialMode"})
        env->addObject(mod, "", item(name, "int"), luaEnvironment::Constant).object->constGroup = flagGroup;
}

} // namespace lua_t3table
