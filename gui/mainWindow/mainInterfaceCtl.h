#pragma once
// Owns the program's top-level windows. The program entry makes one after
// the application runs (and the operator logged on, when logon is on); it
// builds the main window at once. A rebuild (after a language change)
// replaces the main window with a fresh one.
#include <QObject>

#include <vector>

class QApplication;
class mainWindowWidget;

namespace kvApp {
class kvApplication;
}

class mainInterfaceCtl : public QObject {
    Q_OBJECT
public:
    mainInterfaceCtl(kvApp::kvApplication& application, QApplication& qtApplication);
    ~mainInterfaceCtl() override;

    // Hides the current windows (deleted later) and builds the main window
    // again with the live sessions, the first of them active.
    void rebuildInterface();
    // The title of every window again from the caption template.
    void updateWindowTitles();

    // The windows in creation order; the main window is the last.
    const std::vector<mainWindowWidget*>& windows() const { return windows_; }
    mainWindowWidget* mainWindow() const { return windows_.empty() ? nullptr : windows_.back(); }

private:
    kvApp::kvApplication& app_;
    QApplication& qtApp_;
    std::vector<mainWindowWidget*> windows_;
};
