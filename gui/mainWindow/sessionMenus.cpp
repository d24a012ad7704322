#include "gui/mainWindow/sessionMenus.h"

#include "appCore/formatServices.h"
#include "appCore/kvApplication.h"
#include "appCore/reportServices.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/menuSection.h"
#include "gui/widgets/config/dataLockManualAddDialog.h"
#include "gui/widgets/hwPanels/hardware/simulationCtlToolWin.h"
#include "gui/widgets/hwPanels/hardware/widgetTunerControl.h"
#include "gui/widgets/hwPanels/locator/locatorServiceWindow.h"
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwLocatorBase.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "utilities/sessionStateFlags.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

KV_USE_LOG_GROUP(guiLog::mainWindow);

namespace {

constexpr const char* archiveIconPath = ":/images/archive.png";

} // namespace

sessionMenus::sessionMenus(kvApp::kvApplication& application, QWidget& parent, sessionSource_t activeSession,
                           archive::stationHosts_t hosts)
    : app_(application), parent_(parent), activeSession_(std::move(activeSession)), hosts_(std::move(hosts)) {}

std::shared_ptr<hardware::zmBaseStationHardware> sessionMenus::hardwareOf(const session_t& session) {
    if (!session)
        return {};
    if (const auto channel = session->getTunerChannel().lock())
        if (hardware::hwTunerBase* tuner = channel->getTuner())
            if (auto set = tuner->getHardware())
                return set;
    if (const auto locator = session->getLocator().lock())
        return locator->getHardware();
    return {};
}

// ---- Hardware ------------------------------------------------------------------------

void sessionMenus::fillHardware(QMenu& menu) const {
    const session_t session = activeSession_();
    if (app_.sessionsCount() > 0)
        if (const auto set = hardwareOf(session))
            addMenuSection(QString::fromStdString(set->getDescription(true)), &menu);
    if (!session)
        return;
    addLocatorEntries(menu, session);
    const auto channel = session->getTunerChannel().lock();
    hardware::hwTunerBase* tuner = channel ? channel->getTuner() : nullptr;
    if (!tuner || !tuner->hasPowerControl())
        return;
    const auto power = tuner->getPowerState();
    if (!power.isValid())
        return;
    const bool powered = power.value;
    QAction* entry = menu.addAction(powered ? tr("Shutdown tuner") : tr("Power on tuner"));
    // The tuner is reached again at the trigger: the menu may outlive it.
    QObject::connect(entry, &QAction::triggered, &parent_,
                     [weakChannel = std::weak_ptr<hardware::hwTunerChannelBase>(channel), powered] {
                         if (const auto live = weakChannel.lock())
                             if (hardware::hwTunerBase* t = live->getTuner())
                                 t->setPower(!powered);
                     });
}

// The service window serves a locator that offers its parameter tree (one
// that is connected); calibration and flipping come from the tuner panel.
void sessionMenus::addLocatorEntries(QMenu& menu, const session_t& session) const {
    const auto locator = session->getLocator().lock();
    if (!locator)
        return;
    if (locator->getParametersTree(-1, true)) {
        QAction* service = menu.addAction(tr("Locator service window..."));
        QObject::connect(service, &QAction::triggered, &parent_,
                         [source = activeSession_, parent = &parent_,
                          weakLocator = std::weak_ptr<hardware::hwLocatorBase>(locator)] {
                             if (const auto live = weakLocator.lock())
                                 (new locatorServiceWindow(source(), live, parent))->show();
                         });
    }
    widgetTunerControl::addLocatorMenuActions(&menu, session);
}

// ---- Telemetry --------------------------------------------------------------------------

QMenu* sessionMenus::fillTelemetry(QMenu& menu) const {
    const session_t session = activeSession_();
    addArchiveEntry(menu, session);

    QMenu* reports = menu.addMenu(menuIcon(iconReport), tr("Reports"));

    QMenu* exportMenu = menu.addMenu(menuIcon(iconExport), tr("Export data"));
    QTelemetryToolBar::buildExportMenu(hosts_, session, {}, exportMenu, &parent_);

    addDataLocksMenu(menu, session);
    return reports;
}

void sessionMenus::addArchiveEntry(QMenu& menu, const session_t& session) const {
    QAction* archive = menu.addAction(QIcon(archiveIconPath), tr("Put to archive"));
    const auto states = session ? session->getStateController() : nullptr;
    archive->setEnabled(states && (states->stateFlags() & meteoSession::sessionStates::stHasFlightData) != 0);
    QObject::connect(archive, &QAction::triggered, &parent_, [app = &app_, source = activeSession_] {
        const session_t active = source();
        if (kvApp::archiveServices* archiveServices = app->getArchiveServices(); archiveServices && active)
            archiveServices->archivate(active, 1, meteoSession::noLockHeld);
    });
}

void sessionMenus::addDataLocksMenu(QMenu& menu, const session_t& session) const {
    // For the session active when the entry is chosen; the operator's answer
    // needs no follow-up here.
    const auto openDialog = [source = activeSession_, parent = &parent_](int lockRow) {
        if (const session_t active = source())
            dataLockManualAddDialog::runForSession(active, lockRow, parent);
    };
    QMenu* locks = menu.addMenu(menuIcon(iconLock), tr("Data locks"));
    addMenuSection(tr("Locks actions"), locks);
    QAction* add = locks->addAction(menuIcon(iconLock), tr("Add data lock"));
    add->setEnabled(session != nullptr);
    QObject::connect(add, &QAction::triggered, &parent_, [openDialog] { openDialog(-1); });

    addMenuSection(tr("Exist locks"), locks);
    const auto table = session ? session->getTelemetryData() : nullptr;
    size_t listed = 0;
    kvBaseTypes::dataLock_t lock;
    for (; table && table->getDataLock(listed, lock, meteoSession::noLockHeld); ++listed) {
        const QString title =
            trStringToQString(lock.description()) + " (" + QString::fromStdString(lock.comment()) + ")";
        QMenu* entry = locks->addMenu(menuIcon(iconLock), title);
        QAction* edit = entry->addAction(tr("Edit lock"));
        QObject::connect(edit, &QAction::triggered, &parent_,
                         [openDialog, n = static_cast<int>(listed)] { openDialog(n); });
        QAction* remove = entry->addAction(menuIcon(iconDelete), tr("Remove lock"));
        QObject::connect(remove, &QAction::triggered, &parent_,
                         [weakTable = std::weak_ptr<meteoSession::telemetryDataClass>(table), n = listed] {
                             if (const auto live = weakTable.lock())
                                 live->removeDataLock(n, meteoSession::noLockHeld);
                         });
    }
    if (listed == 0)
        locks->addAction(tr("<No data locks>"))->setEnabled(false);
}

// Report sequences are still to come: the submenu says that none is configured.
void sessionMenus::fillReports(QMenu& menu) const {
    kvApp::reportServices* reports = app_.getReports();
    const int rows = reports ? reports->sequencesCount() : 0;
    bool listed = false;
    for (int row = 0; row < rows; ++row) {
        const std::string uid = reports->sequenceUidByRow(row);
        if (uid.empty())
            continue;
        QAction* entry = menu.addAction(menuIcon(iconReport), trStringToQString(reports->sequenceTitle(uid)));
        // The session active when the entry is chosen; the sequence runs at once, without asking.
        QObject::connect(entry, &QAction::triggered, [this, uid](bool) {
            kvApp::reportServices* current = app_.getReports();
            if (const session_t session = activeSession_(); current && session)
                current->executeManual(uid, meteoSession::sourceOfSession(session));
        });
        listed = true;
    }
    if (!listed)
        menu.addAction(tr("<No configured reports>"))->setEnabled(false);
}

// ---- replay -------------------------------------------------------------------------------

void sessionMenus::startSimulation(QPointer<simulationCtlToolWin>& control) const {
    const session_t session = activeSession_();
    if (!session)
        return;
    const QString file = fileChooser::openFile(&parent_, tr("Open log file"),
                                                  tr("System/binary-log files (*.zmsl *.hwbl)"));
    if (file.isEmpty())
        return;
    const auto set = session->getHardware();
    if (!set)
        return;
    delete control;
    const auto simulator = set->createSimulator(file.toLocal8Bit().toStdString());
    KVLOGO_I << "Simulation of " << file.toStdString() << (simulator ? " started" : " not possible");
    if (!simulator)
        return;
    control = new simulationCtlToolWin(nullptr, simulator);
    control->show();
}
