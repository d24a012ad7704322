#include "components/luascript/fileFormat/luaScriptedFormat.h"

#include "formats/fmtIOContext.h"
#include "luascript/LuaIntf/LuaIntf.h"
#include "luascript/adapters/luaFormatTime.h"
#include "luascript/adapters/luaIOStream.h"
#include "luascript/adapters/luaTaeTable.h"
#include "luascript/adapters/luaTelemetry.h"
#include "luascript/exec/scriptExecContext.h"
#include "meteoSessions/dataContainers/tableLock.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"

#include <memory>
#include <optional>

namespace luasf {

namespace {

std::unique_ptr<luascript::scriptExecContext> makeContext(const formats::fmtIOContext_t& context,
                                                          const std::string& script) {
    auto exec = context.getApplication() ? std::make_unique<luascript::scriptExecContext>(*context.getApplication())
                                         : std::make_unique<luascript::scriptExecContext>(luascript::scriptRunServices_t{});
    exec->setScriptText(&script);
    if (context.getIOMode())
        exec->setTimeLimit(luaScriptedFormat::sessionTimeLimitMs);
    return exec;
}

// The format script's objects; module is "result" for an export, "source" for an import.
luascript::scriptPreinitializer_t preinitializer(const formats::fmtIOContext_t& context,
                                                lua_iostream::streamAdapter& stream,
                                                const meteoSession::tableLock* held, bool isExport) {
    return [&context, &stream, held, isExport](lua_State* L) {
        lua_iostream::regAdapter(L, nullptr, true, isExport);
        lua_telemetry::regAdapter(context.getTelemetryData().get(), held, L, nullptr, !isExport);
        lua_t3table::regAdapter(context.getApplication(), context.getSource().get(), context.getTelemetryData(), L,
                                nullptr);
        lua_formattime::regAdapter(L, nullptr);
        LuaIntf::CppBindModule::globals(L)
            .beginModule(isExport ? "result" : "source")
            .addObjectRef("stream", &stream);
        return true;
    };
}

} // namespace

luaScriptedFormat::luaScriptedFormat(const formats::fmtBasicInfo_t& info, std::string configPage)
    : info_(info), configPage_(std::move(configPage)) {}

bool luaScriptedFormat::saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t& context) {
    const std::shared_ptr<meteoSession::telemetryDataClass> table = context.getTelemetryData();
    if (!table) {
        context.setError("No telemetry data");
        return false;
    }
    auto exec = makeContext(context, exportScript_);
    lua_iostream::streamAdapter stream(out);
    errRet result;
    {
        const meteoSession::tableLock lock = table->lockRead();
        result = exec->exec(preinitializer(context, stream, &lock, true), nullptr);
        if (result.code != errRet::success)
            context.setError(result.fullText());
    }
    return result.code == errRet::success;
}

bool luaScriptedFormat::loadFromStream(std::iostream& in, formats::fmtIOContext_t& context) {
    const std::shared_ptr<meteoSession::telemetryDataClass> table = context.getTelemetryData();
    if (!table) {
        context.setError("No telemetry data");
        return false;
    }
    auto exec = makeContext(context, importScript_);
    lua_iostream::streamAdapter stream(in);
    errRet result;
    {
        const meteoSession::tableLock lock = table->lockWrite();
        table->doClear(lock);
        result = exec->exec(preinitializer(context, stream, &lock, false), nullptr);
        if (result.code != errRet::success) {
            context.setError(result.description().text);
            // Records the script added before it failed must not stay.
            table->doClear(lock);
        }
    }
    const bool loaded = result.code == errRet::success;
    reportLoadToSession(context, loaded, meteoSession::noLockHeld);
    return loaded;
}

std::shared_ptr<kvOptions::kvOptDescriptors>
luaScriptedFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    return newConfigDescriptors(options, configPage_, "3|Basic", className, true);
}

} // namespace luasf
