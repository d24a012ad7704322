#include "gui/mainWindow/mainInterfaceCtl.h"

#include "application/core/kvApplication.h"
#include "gui/mainWindow/mainWindowWidget.h"
#include "gui/mainWindow/sessionLookup.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "gui/widgets/telegrams/guiTabsOptionsTableCtl.h"
#include "meteoSessions/MeteoSessionController.h"

mainInterfaceCtl::mainInterfaceCtl(kvApp::kvApplication& application, QApplication& qtApplication,
                                   archive::stationHosts_t hosts)
    : app_(application), qtApp_(qtApplication), hosts_(std::move(hosts)) {
    guiTabsOptionsTableCtl::registerForSessions(app_, hosts_);
    QLuaEditorDialog::installMaker(hosts_.formatsKeeper);
    rebuildInterface();
}

mainInterfaceCtl::~mainInterfaceCtl() {
    for (mainWindowWidget* window : windows_)
        delete window;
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
