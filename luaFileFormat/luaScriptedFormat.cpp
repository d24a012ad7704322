#include "luaFileFormat/luaScriptedFormat.h"

#include "formats/fmtIOContext.h"
#include "LuaIntf/LuaIntf.h"
#include "luascript/adapters/luaFormatTime.h"
#include "luascript/adapters/luaIOStream.h"
#include "luascript/adapters/luaTaeTable.h"
#include "luascript/adapters/luaTelemetry.h"
#include "luascript/exec/scriptExecContext.h"
#include "luascript/luaEnvironment.h"
#include "luascript/scriptDebugContext.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"

#include <memory>

namespace luasf {

namespace {

using meteoSession::telemetryDataClass;

// What one script run works on.
struct runParts_t {
    const formats::fmtIOContext_t& context;
    std::shared_ptr<telemetryDataClass> table;
    const meteoSession::tableLock* held;
    lua_iostream::streamAdapter& stream;
    luascript::luaEnvironment* env;
    bool isExport;
    luascript::scriptMemoryAccount& account;
};

std::shared_ptr<luascript::scriptDebugContext> debugContextOf(const formats::fmtIOContext_t& context) {
    return std::dynamic_pointer_cast<luascript::scriptDebugContext>(context.getParentObject());
}

// The log's and the set-aside mark's name of the run: the format, which of
// its scripts, and what the caller saves or loads.
std::string scriptName(const formats::fmtBasicInfo_t& info, bool isExport, const formats::fmtIOContext_t& context) {
    std::string name = std::string(isExport ? "export" : "import") + " script of format \"" + info.name + "\" (" +
                       info.id + ")";
    if (!context.getPurpose().empty())
        name += ", " + context.getPurpose();
    return name;
}

std::unique_ptr<luascript::scriptExecContext> makeContext(const formats::fmtIOContext_t& context,
                                                          luascript::scriptDebugContext* debug,
                                                          const std::string& script, std::string name) {
    const kvApp::formatIOServices& services = context.getServices();
    auto exec = std::make_unique<luascript::scriptExecContext>(luascript::scriptRunServices_t{
        services.isShuttingDown, services.scriptLibrary, services.scriptMemoryLimitBytes,
        services.scriptOutputLimitBytes, services.backstop});
    exec->setDebugContext(debug);
    exec->setScriptText(&script);
    exec->setScriptName(std::move(name));
    exec->setLogOutputLimit(services.scriptLogOutputLimitBytes);
    if (context.getIOMode())
        exec->setTimeLimit(luaScriptedFormat::sessionTimeLimitMs);
    return exec;
}

luascript::scriptPreinitializer_t preinitializer(const runParts_t& parts) {
    return [&parts](lua_State* L) {
        lua_iostream::regAdapter(L, parts.env, true, parts.isExport);
        lua_telemetry::regAdapter(parts.table.get(), parts.held, L, parts.env, !parts.isExport, &parts.account);
        lua_t3table::regAdapter(parts.context.getAppOptions(), parts.context.getSource().get(), parts.table, L,
                                parts.env, &parts.account);
        lua_formattime::regAdapter(L, parts.env);
        const char* moduleName = parts.isExport ? "result" : "source";
        LuaIntf::CppBindModule::globals(L).beginModule(moduleName).addObjectRef("stream", &parts.stream);
        if (parts.env && parts.env->isDocumentationEnabled()) {
            luascript::luaEnvironment::typedName_t stream("stream", ".iostream", 9);
            parts.env->addObject(moduleName, "", stream, luascript::luaEnvironment::Property);
        }
        return true;
    };
}

luascript::luaEnvironment* environmentOf(const std::shared_ptr<luascript::scriptDebugContext>& debug,
                                         std::shared_ptr<luascript::luaEnvironment>& keep) {
    if (debug)
        keep = debug->getEnvironment();
    return keep.get();
}

} // namespace

luaScriptedFormat::luaScriptedFormat(const formats::fmtBasicInfo_t& info, std::string configPage)
    : info_(info), configPage_(std::move(configPage)) {}

bool luaScriptedFormat::saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t& context) {
    std::shared_ptr<telemetryDataClass> table = context.getTelemetryData();
    if (!table) {
        context.setError("No telemetry data");
        return false;
    }
    const std::shared_ptr<luascript::scriptDebugContext> debug = debugContextOf(context);
    // An editor's run may stay paused for as long as the operator likes: on
    // a session's own table it works on a copy, so the decoder's writer is
    // never kept waiting in flight.
    if (debug && context.getIOMode())
        table = telemetryDataClass::makeSnapshot(*table, meteoSession::noLockHeld);
    auto exec = makeContext(context, debug.get(), exportScript_, scriptName(info_, true, context));
    lua_iostream::streamAdapter stream(out, exec->memoryAccount());
    std::shared_ptr<luascript::luaEnvironment> keepEnvironment;
    luascript::luaEnvironment* env = environmentOf(debug, keepEnvironment);
    errRet result;
    {
        const meteoSession::tableLock lock = table->lockRead();
        const runParts_t parts{context, table, &lock, stream, env, true, exec->memoryAccount()};
        result = exec->exec(preinitializer(parts), nullptr);
    }
    if (result.code != errRet::success)
        context.setError(result.fullText());
    // Past its memory ceiling or stopped by the shut-down as past its time:
    // the run ended at one of its limits.
    context.setStoppedAtTimeLimit(exec->stoppedAtLimit());
    return result.code == errRet::success;
}

bool luaScriptedFormat::loadFromStream(std::iostream& in, formats::fmtIOContext_t& context) {
    const std::shared_ptr<telemetryDataClass> table = context.getTelemetryData();
    if (!table) {
        context.setError("No telemetry data");
        return false;
    }
    const std::shared_ptr<luascript::scriptDebugContext> debug = debugContextOf(context);
    auto exec = makeContext(context, debug.get(), importScript_, scriptName(info_, false, context));
    lua_iostream::streamAdapter stream(in, exec->memoryAccount());
    std::shared_ptr<luascript::luaEnvironment> keepEnvironment;
    luascript::luaEnvironment* env = environmentOf(debug, keepEnvironment);
    errRet result;
    {
        const meteoSession::tableLock lock = table->lockWrite();
        table->doClear(lock);
        const runParts_t parts{context, table, &lock, stream, env, false, exec->memoryAccount()};
        result = exec->exec(preinitializer(parts), nullptr);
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
