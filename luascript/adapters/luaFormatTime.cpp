#include "luascript/adapters/luaFormatTime.h"

#include "LuaIntf/LuaIntf.h"
#include "luascript/luaEnvironment.h"
#include "utilities/timeUtils.h"

#include <functional>

namespace lua_formattime {

std::string formatTime(const std::string& formatStr, double time, double utcOffset) {
    return kvUtils::timeFormat(formatStr.c_str(), time + utcOffset * 3600.0);
}

void regAdapter(lua_State* L, luascript::luaEnvironment* env) {
    LuaIntf::LuaRef function = LuaIntf::impl::moduleFunctionRef<std::string, double, LuaIntf::optArg<double>>(
        L, std::function<std::string(const std::string&, double, double)>(&formatTime));
    LuaIntf::LuaRef::globals(L).rawset("formatTime", function);
    if (!env || !env->isDocumentationEnabled())
        return;
    using luascript::luaEnvironment;
    using arg = luaEnvironment::typedName_t;
    env->addObject(nullptr, nullptr, arg("formatTime", "string"), luaEnvironment::Method,
                   {arg("formatStr", "string"), arg("time", "float"), arg("utcOffset", "float", luaEnvironment::flagOpt)});
}

} // namespace lua_formattime
