#pragma once
// Owns the program's top-level windows. The program entry makes one after
// the application runs (and the operator logged on, when logon is on); it
// builds the main window at once. A rebuild (after a language change)
// replaces the main window with a fresh one.
#include "archive/archiveHost.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/scriptEditorWindow.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class QApplication;
class mainWindowWidget;

namespace kvApp {
class kvApplication;
}

class mainInterfaceCtl : public QObject, public scriptEditorOwner {
    Q_OBJECT
public:
    // hosts: the formats and the archive the windows' views use (none: the
    // views offer no formats and show no archive).
    mainInterfaceCtl(kvApp::kvApplication& application, QApplication& qtApplication,
                     archive::stationHosts_t hosts = {});
    ~mainInterfaceCtl() override;

    // Hides the current windows (deleted later) and builds the main window
    // again with the live sessions, the first of them active.
    void rebuildInterface();
    // The title of every window again from the caption template.
    void updateWindowTitles();

    // The windows in creation order; the main window is the last.
    const std::vector<mainWindowWidget*>& windows() const { return windows_; }
    mainWindowWidget* mainWindow() const { return windows_.empty() ? nullptr : windows_.back(); }
    const archive::stationHosts_t& stationHosts() const { return hosts_; }

    // The script editor window, made hidden on first use; also what the
    // option pages and the script library dialogs open scripts in.
    scriptEditorWindow* scriptEditor() override;
    // Deletes the window at once, when there is one.
    void closeScriptEditor();

private:
    kvApp::kvApplication& app_;
    QApplication& qtApp_;
    const archive::stationHosts_t hosts_;
    std::vector<mainWindowWidget*> windows_;
    // The script editor window; it outlives the main window's rebuilds.
    scriptEditorWindow* scriptEditor_ = nullptr;
    QPointer<QWidget> scriptEditorWidget_;
    const guiCallBacks::editorOwnerScope editorReach_{*this};
};
