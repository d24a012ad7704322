#pragma once
// What the menus of the main window and of its panels share: section titles
// (a styled label that cannot be chosen, drawn as a separator too when the
// menu already has entries) and the design's menu icons by number.
#include <QString>

#include <cstddef>

class QIcon;
class QMenu;
class QWidgetAction;

QWidgetAction* addMenuSection(const QString& title, QMenu* menu);

enum menuIcon_t : size_t {
    iconMinimize = 0,
    iconExit = 1,
    iconLog = 2,
    iconMonitor = 3,
    iconSimulate = 4,
    iconReport = 5,
    iconExport = 6,
    iconLock = 9,
    iconDelete = 10,
    iconInfo = 13,
    iconBrush = 14,
    iconList = 15,
    iconFullScreen = 16,
};

QIcon menuIcon(size_t icon);
