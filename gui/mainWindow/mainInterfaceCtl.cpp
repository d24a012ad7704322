#include "gui/mainWindow/mainInterfaceCtl.h"

#include "appCore/kvApplication.h"
#include "gui/mainWindow/mainWindowWidget.h"
#include "gui/mainWindow/sessionLookup.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "gui/widgets/textViews/telegrams/guiTabsOptionsTableCtl.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QCoreApplication>

mainInterfaceCtl::mainInterfaceCtl(kvApp::kvApplication& application, QApplication& qtApplication,
                                   archive::stationHosts_t hosts)
    : app_(application), qtApp_(qtApplication), hosts_(std::move(hosts)) {
    guiTabsOptionsTableCtl::registerForSessions(app_, hosts_);
    rebuildInterface();
}

mainInterfaceCtl::~mainInterfaceCtl() {
    closeScriptEditor();
    for (mainWindowWidget* window : windows_)
        delete window;
}

scriptEditorWindow* mainInterfaceCtl::scriptEditor() {
    if (const auto* held = static_cast<const QLuaEditorDialog*>(scriptEditorWidget_.data());
        held && !held->isLetGo())
        return scriptEditor_;
    scriptEditorWidget_.clear();
    scriptEditor_ = nullptr;
    if (!QCoreApplication::instance())
        return nullptr;
    auto* editor = new QLuaEditorDialog(app_, QLuaEditorDialog::services_t{hosts_.formatsKeeper});
    scriptEditor_ = editor;
    scriptEditorWidget_ = editor;
    // Deleted while the QApplication is still there.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, editor,
                     [this] { closeScriptEditor(); });
    return scriptEditor_;
}

void mainInterfaceCtl::closeScriptEditor() {
    QWidget* widget = scriptEditorWidget_.data();
    scriptEditorWidget_.clear();
    scriptEditor_ = nullptr;
    delete widget;
}

void mainInterfaceCtl::rebuildInterface() {
    for (mainWindowWidget* window : windows_) {
        window->hide();
        window->deleteLater();
    }
    windows_.clear();

    auto* window = new mainWindowWidget(*this, app_, qtApp_);
    windows_.push_back(window);
    window->makeInterfaceMainWindow();
    if (liveSessionsCount(app_) > 1)
        window->buildSessionSelector();
    for (size_t i = 0; i < app_.sessionsCount(); ++i) {
        const auto session = app_.getSession(i);
        if (!session || session->isTerminated())
            continue;
        window->addSessionWidgets(session);
        if (!window->activeSession())
            window->setActiveSession(session);
    }
    window->showWindow(true);
}

void mainInterfaceCtl::updateWindowTitles() {
    for (mainWindowWidget* window : windows_)
        window->updateWindowTitle();
}
