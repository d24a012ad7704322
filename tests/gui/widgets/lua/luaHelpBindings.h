#pragma once
// The registry that the editor's Help collects from the real bindings: a
// documenting run of an export or of an import script through the scripted
// format.
#include "appCore/kvApplication.h"
#include "formats/fmtIOContext.h"
#include "luaFileFormat/luaScriptedFormat.h"
#include "luascript/luaEnvironment.h"
#include "luascript/scriptDebugContext.h"
#include "dataContainers/telemetryDataClass.h"
#include "support/guiTestApp.h"

#include <memory>
#include <sstream>

namespace luaHelpTest {

inline std::shared_ptr<luascript::luaEnvironment> documentedBindings(bool isExport) {
    auto environment = std::make_shared<luascript::luaEnvironment>(true);
    formats::fmtBasicInfo_t info;
    info.id = "helpDoc";
    luasf::luaScriptedFormat format(info, "helpDoc");
    format.setExportScript("return true");
    format.setImportScript("return true");
    auto debug = std::make_shared<luascript::scriptDebugContext>();
    debug->setEnvironment(environment);
    debug->setRunType(luascript::scriptRunHelp);
    auto table = std::make_shared<meteoSession::telemetryDataClass>(true, true);
    formats::fmtIOContext_t context(nullptr, table, 0, &format, kvTest::guiApplication().formatIO(), "");
    context.setParentObject(debug);
    std::stringstream stream;
    if (isExport)
        format.saveToStreamDefault(stream, context);
    else
        format.loadFromStream(stream, context);
    return environment;
}

} // namespace luaHelpTest
