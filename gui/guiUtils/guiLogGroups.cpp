#include "gui/guiUtils/guiLogGroups.h"

namespace guiLog {

logGroup_t mainWindow("guiMW", "Main window", 6);
logGroup_t messageBox("msgbox", "Message box", 6);
logGroup_t syncCaller("seCaller", "Sync event caller", 6);
logGroup_t toolTip("ttip", "Tool-tip", 3);
logGroup_t notifyArea("notWdg", "Notify area", 6);
logGroup_t drawing("simpd", "Drawning widget", 6);
logGroup_t luaHelp("luahd", "Lua help dialog", 6);
logGroup_t optionsDialog("odsdia", "Configuration edit dialog", 6);
logGroup_t tileMap("mtmap", "Mercator tiled map", 4);

const std::array<const logGroup_t*, 9>& all() {
    static const std::array<const logGroup_t*, 9> groups = {
        &mainWindow, &messageBox, &syncCaller, &toolTip, &notifyArea, &drawing, &luaHelp, &optionsDialog, &tileMap,
    };
    return groups;
}

} // namespace guiLog
