#pragma once
// The log groups of the GUI modules. They are defined together here, not in
// their modules, so that every program linking the GUI library has all of
// them in the registry when the stored levels are applied at start-up, also
// those of modules it does not use. A module logs under its group with
//
//   KV_USE_LOG_GROUP(guiLog::messageBox);
//   ... KVLOGO_V << "...";
#include "logControl/logGroup.h"
#include "logControl/processLogger.h"

#include <array>

namespace guiLog {

extern logGroup_t mainWindow;    // "guiMW" the main window
extern logGroup_t messageBox;    // "msgbox" the message box
extern logGroup_t syncCaller;    // "seCaller" calls into the GUI thread
extern logGroup_t toolTip;       // "ttip" the program's tool tip
extern logGroup_t notifyArea;    // "notWdg" the notification pop-ups
extern logGroup_t drawing;       // "simpd" the graph drawing widget
extern logGroup_t luaHelp;       // "luahd" the Lua help dialog
extern logGroup_t optionsDialog; // "odsdia" the option descriptor set editor
extern logGroup_t tileMap;       // "mtmap" the Web Mercator tile layer and its tiles

// The nine groups in the order above.
const std::array<const logGroup_t*, 9>& all();

} // namespace guiLog
