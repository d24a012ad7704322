#include "luascript/adapters/luaDescribedStruct.h"

#include "appCore/kvApplication.h"
#include "LuaIntf/LuaIntf.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"

#include <functional>
#include <tuple>

namespace lua_descriptedstruct {

using kvBaseTypes::descriptedStrVectorIface;
using kvBaseTypes::zmFieldDescriptorStruct;

void regAdapter(kvApp::kvApplication& app, lua_State* L, luascript::luaEnvironment*) {
    LuaIntf::CppBindModule module = LuaIntf::CppBindModule::globals(L).beginModule("app");
    module.beginClass<zmFieldDescriptorStruct>("fdsr")
        .defineVariable("od", &zmFieldDescriptorStruct::valueOffset, false)
        .defineVariable("of", &zmFieldDescriptorStruct::flagOffset, false)
        .defineVariable("fs", &zmFieldDescriptorStruct::size, false)
        .defineVariable("vt", &zmFieldDescriptorStruct::kind, false)
        .defineVariable("fl", &zmFieldDescriptorStruct::viewFlags, false)
        .defineVariable("mn", &zmFieldDescriptorStruct::code, false)
        .defineVariable("de", &zmFieldDescriptorStruct::caption, false);
    module.beginClass<descriptedStrVectorIface>("dsvi")
        .defineReadOnlyProperty("dc", std::function<int64_t(const descriptedStrVectorIface*)>(
                                          [](const descriptedStrVectorIface* v) {
                                              return static_cast<int64_t>(v->allDescriptors().size());
                                          }))
        .addIndexer(std::function<const zmFieldDescriptorStruct*(const descriptedStrVectorIface*, int32_t)>(
            [](const descriptedStrVectorIface* v, int32_t i) -> const zmFieldDescriptorStruct* {
                const auto& list = v->allDescriptors();
                return i >= 0 && static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
            }));
    module.addFunction(
        "gdsv", std::function<std::tuple<const descriptedStrVectorIface*, int64_t>(int32_t)>([&app](int32_t code) {
            using result_t = std::tuple<const descriptedStrVectorIface*, int64_t>;
            const auto session = app.getSession(0);
            const auto table = session ? session->getTelemetryData() : nullptr;
            const descriptedStrVectorIface* vector = nullptr;
            if (table && code == vectorTelemetry)
                vector = &table->telemetry();
            else if (table && code == vectorLocalWeather)
                vector = &table->localWeather();
            // The table lives with its session, and the session as long as the application.
            return vector ? result_t{vector, static_cast<int64_t>(vector->recordSize())} : result_t{nullptr, 0};
        }));
}

} // namespace lua_descriptedstruct
