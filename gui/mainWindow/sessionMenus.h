#pragma once
// The main window's menus that act on the active session: Hardware (the
// set's title, the locator's service window and commands, the tuner's power),
// Telemetry (archive, reports, export, data locks) and the replay of a
// recorded log. The session is read when a menu is rebuilt and again when an
// entry is chosen, so an entry acts on the session active at that moment.
#include "archive/archiveHost.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QWidget;
class simulationCtlToolWin;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}
namespace hardware {
class zmBaseStationHardware;
}

class sessionMenus {
    Q_DECLARE_TR_FUNCTIONS(sessionMenus)
public:
    using session_t = std::shared_ptr<meteoSession::MeteoSessionController>;
    using sessionSource_t = std::function<session_t()>;

    // Dialogs and windows the entries open stand over parent; hosts: the
    // formats the export menu offers.
    sessionMenus(kvApp::kvApplication& application, QWidget& parent, sessionSource_t activeSession,
                 archive::stationHosts_t hosts);

    void fillHardware(QMenu& menu) const;
    // Fills the Telemetry menu; returns its Reports submenu, still empty.
    QMenu* fillTelemetry(QMenu& menu) const;
    void fillReports(QMenu& menu) const;
    // Asks for a recorded log and replays it through the active session's
    // hardware set; the control window of an earlier replay goes first, which
    // ends that replay.
    void startSimulation(QPointer<simulationCtlToolWin>& control) const;

    // The hardware set of a session: through its tuner channel, else through
    // its locator; empty when neither leads to one.
    static std::shared_ptr<hardware::zmBaseStationHardware> hardwareOf(const session_t& session);

private:
    void addLocatorEntries(QMenu& menu, const session_t& session) const;
    void addArchiveEntry(QMenu& menu, const session_t& session) const;
    void addDataLocksMenu(QMenu& menu, const session_t& session) const;

    kvApp::kvApplication& app_;
    QWidget& parent_;
    sessionSource_t activeSession_;
    const archive::stationHosts_t hosts_;
};
