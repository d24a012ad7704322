// The Application, Tools, Hardware and Telemetry menus of the main window as
// the operator opens them over a real application: entries by mode, state,
// hardware and data; the replay of a recorded file chosen in the file dialog;
// the row of session buttons.
#include "mainWindowTestSupport.h"

#include "appCore/formatServices.h"
#include "appCore/reportServices.h"
#include "logControl/ramLogger.h"
#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/widgets/hwPanels/hardware/simulationCtlToolWin.h"
#include "gui/widgets/textViews/logsAndDebugs/QRamLogView.h"
#include "hardware/hwTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "support/fileDialogs.h"
#include "support/memoryArchive.h"
#include "support/russianTranslation.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using kvTest::entryNamed;
using kvTest::mainWindowTest;
using kvTest::menuTexts;
using kvTest::openMenu;
using kvTest::section;

// A tuner whose power state the test sets and whose power requests it keeps.
class powerTuner : public kvTest::testTuner {
public:
    using kvTest::testTuner::testTuner;
    kvBaseTypes::validatableValue<bool> getPowerState() const override { return {isOn.load(), known.load()}; }
    void setPower(bool on) override {
        std::lock_guard lock(mutex);
        requests.push_back(on);
    }
    std::vector<bool> takeRequests() {
        std::lock_guard lock(mutex);
        return std::exchange(requests, {});
    }

    std::atomic<bool> isOn{true};
    std::atomic<bool> known{true};
    std::mutex mutex;
    std::vector<bool> requests;
};

hardware::zmBaseStationHardware::devices_t makePowerTuner(const std::string& type, const std::string& uid,
                                                          const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    if (type != kvTest::testTunerType)
        return {};
    auto tuner = std::make_shared<powerTuner>(uid, set);
    tuner->channel = std::make_shared<kvTest::testChannel>(set, tuner.get());
    if (auto s = set.lock())
        s->addComponent(tuner->channel);
    return {tuner, nullptr};
}

// Counts what the window hands the archive.
class countingArchive : public kvApp::archiveServices {
public:
    std::vector<kvApp::archivedFlight_t>
    selectFlights(const std::function<bool(const kvApp::archivedFlight_t&)>&) const override {
        return {};
    }
    void setArchivePath(const std::string&) override {}
    bool archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                   const meteoSession::tableLock*) override {
        std::lock_guard lock(mutex);
        runs.emplace_back(session.lock(), mode);
        return true;
    }
    std::shared_ptr<cache::archivedTelemetrySource> telemetrySource() override { return nullptr; }

    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<meteoSession::MeteoSessionController>, int32_t>> runs;
};

class mainWindowMenus : public mainWindowTest {
protected:
    // Sessions linked to a set each, with the test tuner.
    void configureWithHardware(int sessions = 1, bool windowedMode = true) {
        hardwareFactory = hardware::makeHardwareSetFactory(makePowerTuner);
        configure([&](kvOptions::kvOptionsHolder& h) {
            if (windowedMode)
                windowed(h);
            h.setLLong("app.hardwares", sessions);
            h.setLLong("app.meteosessions", sessions);
            for (int i = 0; i < sessions; ++i) {
                const std::string n = std::to_string(i);
                h.setString("hw" + n + ".tunertype", kvTest::testTunerType, false);
                h.setBool("hw" + n + ".logging.use", false, false);
                h.setString("msess" + n + ".hardware", "hw" + n, false);
                h.setLLong("msess" + n + ".tunerchannel", 0);
            }
        });
    }
    std::shared_ptr<powerTuner> tuner(const std::string& set = "hw0") const {
        auto hw = app_->findHardware(set);
        return hw ? std::dynamic_pointer_cast<powerTuner>(hw->getTuner()) : nullptr;
    }
};

TEST_F(mainWindowMenus, ApplicationMenuOffersMinimizingOnlyInFullScreen) {
    struct modeCase {
        const char* name;
        bool windowedMode;
        QStringList entries;
    };
    const modeCase cases[] = {
        {"full screen",
         false,
         {"Minimize window", "Close application", "[Information]", "About application"}},
        {"windowed", true, {"Close application", "[Information]", "About application"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& window = reopen([&](kvOptions::kvOptionsHolder& h) {
            if (c.windowedMode)
                windowed(h);
        });
        QMenu& menu = openMenu(window.applicationMenu());
        EXPECT_EQ(menuTexts(menu), c.entries);
        if (QAction* minimize = entryNamed(menu, "Minimize window")) {
            EXPECT_EQ(minimize->shortcut(), QKeySequence("Alt+F1"));
        }
        EXPECT_EQ(entryNamed(menu, "Close application")->shortcut(), QKeySequence("Alt+F4"));

        entryNamed(menu, "About application")->trigger();
        EXPECT_TRUE(window.about() && window.about()->isVisible());
    }
}

TEST_F(mainWindowMenus, MenuBarHoldsTheFiveMenusInOrder) {
    configure(windowed);
    auto& window = open();
    auto* bar = window.findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QStringList titles;
    for (QAction* action : bar->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"Application", "View", "Tools", "Hardware", "Telemetry"}));
}

TEST_F(mainWindowMenus, ToolsMenuNamesTheActiveSession) {
    configure(windowed);
    auto& window = open();
    const QString title = QString::fromStdString(app_->getSession(0)->getTitle());
    EXPECT_EQ(menuTexts(openMenu(window.toolsMenu())),
              QStringList({"[" + title + "]", "Simulate file...", "[System tools]", "Debug tools",
                           "Executing tasks list"}));
}

TEST_F(mainWindowMenus, DebugToolsOpenTheThreeLogDialogs) {
    configure(windowed);
    auto& window = open();
    QAction* tools = entryNamed(openMenu(window.toolsMenu()), "Debug tools");
    ASSERT_TRUE(tools && tools->menu());
    QMenu& debug = *tools->menu();
    EXPECT_EQ(menuTexts(debug), QStringList({"Show log", "Configure logging", "Make debug report"}));

    // The levels and the report run modally over the window until closed.
    kvTest::modalWatcher watcher(true);
    for (int i = 0; i < 2; ++i)
        watcher.expect([&window](QWidget& dialog) {
            EXPECT_EQ(dialog.parentWidget(), &window);
            EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
            dialog.close();
        });
    entryNamed(debug, "Configure logging")->trigger();
    entryNamed(debug, "Make debug report")->trigger();
    EXPECT_EQ(watcher.seen(), std::vector<std::string>({"LogConfigureDialog", "makeLogReportDialog"}));

    // The live log stays open beside the window, capturing while it is open.
    entryNamed(debug, "Show log")->trigger();
    QPointer<QRamLogView> view = window.findChild<QRamLogView*>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(app_->getRamLogger()->isEnabled());
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
    EXPECT_FALSE(app_->getRamLogger()->isEnabled());
}

TEST_F(mainWindowMenus, PutToArchiveFollowsTheFlight) {
    auto archive = std::make_shared<countingArchive>();
    archiveFactory = [archive](kvApp::kvApplication&, const std::string&) { return archive; };
    configure(windowed);
    auto& window = open();
    auto session = app_->getSession(0);
    ASSERT_TRUE(session);

    struct stateCase {
        const char* state;
        bool enabled;
    };
    // Through a whole flight and back to preparing.
    const stateCase cases[] = {
        {"prep", false}, {"flyup", true}, {"falling", true}, {"done", true}, {"prep", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        if (session->getStateController()->currentStateId() != c.state)
            kvTest::forceState(*session, c.state);
        QAction* entry = entryNamed(openMenu(window.telemetryMenu()), "Put to archive");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->isEnabled(), c.enabled);
    }

    kvTest::forceState(*session, "flyup");
    const auto runsSoFar = [&] {
        std::lock_guard lock(archive->mutex);
        return archive->runs.size();
    };
    // The completion archived by itself already.
    const size_t before = runsSoFar();
    entryNamed(openMenu(window.telemetryMenu()), "Put to archive")->trigger();
    std::lock_guard lock(archive->mutex);
    ASSERT_EQ(archive->runs.size(), before + 1);
    EXPECT_EQ(archive->runs.back().first, session);
    EXPECT_EQ(archive->runs.back().second, 1) << "queued for the archiver's thread";
}

// Three rows of the sequence table, the second without a sequence; keeps the runs asked for.
class listedReports : public kvApp::reportServices {
public:
    void initializeConfigDescriptors() override {}
    void startPeriodicWorker() override {}
    void eventReceive(const events::appEvent&) override {}
    int sequencesCount() override { return 3; }
    std::string sequenceUidByRow(int row) override { return row == 0 ? "U1" : row == 2 ? "U3" : std::string(); }
    std::string sequenceDescription(const std::string& uid) override {
        return uid == "U1" ? "Morning TEMP" : uid == "U3" ? "Mail to centre" : "<report>";
    }
    bool executeManual(const std::string& uid,
                       const std::shared_ptr<meteoSession::soundingSource>& source) override {
        runs.emplace_back(uid, source);
        return true;
    }

    std::vector<std::pair<std::string, std::shared_ptr<meteoSession::soundingSource>>> runs;
};

TEST_F(mainWindowMenus, ReportsSubmenuListsTheSequencesAndRunsTheChosenOne) {
    auto reports = std::make_shared<listedReports>();
    reportsFactory = [reports](kvApp::kvApplication&, const kvApp::reportRunServices&) { return reports; };
    configure(windowed);
    auto& window = open();
    openMenu(window.telemetryMenu());
    ASSERT_TRUE(window.reportsMenu());
    EXPECT_EQ(menuTexts(*window.reportsMenu()), QStringList({"Morning TEMP", "Mail to centre"}));
    QAction* entry = entryNamed(*window.reportsMenu(), "Mail to centre");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    ASSERT_EQ(reports->runs.size(), 1u) << "at once, without a question";
    EXPECT_EQ(reports->runs.front().first, "U3");
    ASSERT_TRUE(reports->runs.front().second);
    // The active session's sounding: a run that archives first archives that session.
    const auto archive = std::make_shared<kvTest::memoryArchive>();
    reports->runs.front().second->archivate(*archive, 0, meteoSession::noLockHeld);
    ASSERT_EQ(archive->archived.size(), 1u);
    EXPECT_EQ(archive->archived.front().lock(), app_->getSession(0));
}

TEST_F(mainWindowMenus, TelemetryMenuListsReportsExportAndDataLocks) {
    configure(windowed);
    auto& window = open();
    auto session = app_->getSession(0);
    const QString title = QString::fromStdString(session->getTitle());

    QMenu& menu = openMenu(window.telemetryMenu());
    EXPECT_EQ(menuTexts(menu), QStringList({"[" + title + "]", "Put to archive", "Reports", "Export data",
                                            "Data locks"}));
    ASSERT_TRUE(window.reportsMenu());
    EXPECT_EQ(entryNamed(menu, "Reports")->menu(), window.reportsMenu());
    EXPECT_EQ(menuTexts(*window.reportsMenu()), QStringList({"<No configured reports>"}));
    EXPECT_FALSE(window.reportsMenu()->actions().front()->isEnabled());
    EXPECT_TRUE(entryNamed(menu, "Export data")->menu());

    QMenu* locks = entryNamed(menu, "Data locks")->menu();
    ASSERT_TRUE(locks);
    EXPECT_EQ(menuTexts(*locks),
              QStringList({"[Locks actions]", "Add data lock", "[Exist locks]", "<No data locks>"}));
    EXPECT_TRUE(entryNamed(*locks, "Add data lock")->isEnabled());
    EXPECT_FALSE(entryNamed(*locks, "<No data locks>")->isEnabled());

    // Two locks: one submenu each, titled with the description and the comment.
    auto table = session->getTelemetryData();
    const struct {
        const char* description;
        const char* comment;
        int32_t target;
    } added[] = {{"Operator lock", "noise", kvBaseTypes::dataLock_t::targetOperator},
                 {"Report lock", "sent", kvBaseTypes::dataLock_t::targetReport}};
    for (const auto& a : added) {
        kvBaseTypes::dataLock_t lock;
        lock.setDescription(dt::trString(a.description));
        lock.setComment(a.comment);
        lock.setLockTarget(a.target);
        lock.setFromIndex(0);
        lock.setToIndex(3);
        table->addDataLock(lock, meteoSession::noLockHeld);
    }
    locks = entryNamed(openMenu(window.telemetryMenu()), "Data locks")->menu();
    EXPECT_EQ(menuTexts(*locks), QStringList({"[Locks actions]", "Add data lock", "[Exist locks]",
                                              "Operator lock (noise)", "Report lock (sent)"}));

    // "Add data lock" and "Edit lock" open the lock dialog over the active
    // session's records, for a new lock and for the lock of the entry.
    for (int i = 0; i < 4; ++i)
        table->appendRecord(kvTest::makeRecord(1000.0 + i), meteoSession::noLockHeld);
    const struct {
        const char* lockEntry; // nullptr: "Add data lock"
        const char* title;
        const char* description;
    } opened[] = {{nullptr, "Add data lock", ""}, {"Report lock (sent)", "Editing data lock", "Report lock"}};
    for (const auto& o : opened) {
        SCOPED_TRACE(o.title);
        kvTest::modalWatcher watcher(true);
        QString title;
        QString description;
        watcher.expect([&](QWidget& dialog) {
            title = dialog.windowTitle();
            if (auto* field = dialog.findChild<QLineEdit*>())
                description = field->text();
            if (QPushButton* cancel = kvTest::buttonNamed(dialog, "Cancel"))
                cancel->click();
            else
                dialog.close();
        });
        locks = entryNamed(openMenu(window.telemetryMenu()), "Data locks")->menu();
        if (o.lockEntry)
            entryNamed(*entryNamed(*locks, o.lockEntry)->menu(), "Edit lock")->trigger();
        else
            entryNamed(*locks, "Add data lock")->trigger();
        ASSERT_EQ(watcher.seen(), std::vector<std::string>({"dataLockManualAddDialog"}));
        EXPECT_EQ(title, o.title);
        EXPECT_EQ(description, o.description);
    }

    // "Remove lock" removes the lock the entry was built for.
    locks = entryNamed(openMenu(window.telemetryMenu()), "Data locks")->menu();
    QMenu* first = entryNamed(*locks, "Operator lock (noise)")->menu();
    ASSERT_TRUE(first);
    EXPECT_EQ(menuTexts(*first), QStringList({"Edit lock", "Remove lock"}));
    entryNamed(*first, "Remove lock")->trigger();
    kvBaseTypes::dataLock_t left;
    ASSERT_TRUE(table->getDataLock(0, left, meteoSession::noLockHeld));
    EXPECT_EQ(left.comment(), "sent");
    EXPECT_FALSE(table->getDataLock(1, left, meteoSession::noLockHeld));
}

// The session's menus and the panes translate their texts where the
// catalogue files them, under their own names.
TEST_F(mainWindowMenus, SessionMenusAndPanesSpeakTheCataloguesLanguage) {
    configureWithHardware();
    const kvTest::russianTranslation russian;
    auto& window = open();
    const QString title = QString::fromStdString(app_->getSession(0)->getTitle());

    QMenu& menu = openMenu(window.telemetryMenu());
    EXPECT_EQ(menuTexts(menu), QStringList({"[" + title + "]", "Поместить в архив", "Отчёты",
                                            "Экспорт данных", "Блокировки данных"}));
    EXPECT_EQ(menuTexts(*window.reportsMenu()), QStringList({"<Нет настроенных отчётов>"}));
    QMenu* locks = entryNamed(menu, "Блокировки данных")->menu();
    ASSERT_TRUE(locks);
    EXPECT_EQ(menuTexts(*locks), QStringList({"[Действия с блокировками]", "Добавить блокировку данных",
                                              "[Существующие блокировки]", "<Нет блокировок данных>"}));
    tuner()->known = true;
    tuner()->isOn = true;
    EXPECT_EQ(menuTexts(openMenu(window.hardwareMenu())).back(), "Выключить приёмник");
    tuner()->isOn = false;
    EXPECT_EQ(menuTexts(openMenu(window.hardwareMenu())).back(), "Включить приёмник");

    const QStringList russianPanes = {"Подготовка",   "Полёт", "Телеграммы", "Телеметрия",
                                      "Состояние БС", "Архив", "Настройки"};
    ASSERT_GE(window.panes().size(), 5u);
    for (const auto& pane : window.panes())
        EXPECT_TRUE(russianPanes.contains(pane.content->title())) << pane.content->title().toStdString();
}

TEST_F(mainWindowMenus, WithoutAnActiveSessionTheMenusHaveNoSessionEntries) {
    configure(windowed);
    auto& window = open({"--disable-ms", "msess0"});
    ASSERT_FALSE(window.activeSession());
    EXPECT_EQ(menuTexts(openMenu(window.toolsMenu())),
              QStringList({"Simulate file...", "[System tools]", "Debug tools", "Executing tasks list"}));
    QMenu& telemetry = openMenu(window.telemetryMenu());
    EXPECT_EQ(menuTexts(telemetry), QStringList({"Put to archive", "Reports", "Export data", "Data locks"}));
    EXPECT_FALSE(entryNamed(telemetry, "Put to archive")->isEnabled());
    QMenu* locks = entryNamed(telemetry, "Data locks")->menu();
    EXPECT_EQ(menuTexts(*locks),
              QStringList({"[Locks actions]", "Add data lock", "[Exist locks]", "<No data locks>"}));
    EXPECT_FALSE(entryNamed(*locks, "Add data lock")->isEnabled());
    EXPECT_TRUE(openMenu(window.hardwareMenu()).actions().isEmpty());

    // "Simulate file..." asks for nothing without a session.
    kvTest::modalWatcher watcher(true);
    entryNamed(openMenu(window.toolsMenu()), "Simulate file...")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(mainWindowMenus, HardwareMenuSwitchesTheTunerAsItWasWhenOpened) {
    configureWithHardware();
    auto& window = open();
    auto set = app_->findHardware("hw0");
    auto t = tuner();
    ASSERT_TRUE(set && t);
    ASSERT_EQ(window.sessionHardware(), set);
    const QString description = "[" + QString::fromStdString(set->getDescription(true)) + "]";

    struct powerCase {
        const char* name;
        bool known;
        bool on;
        QStringList entries;
        std::vector<bool> requests;
    };
    const powerCase cases[] = {
        {"powered", true, true, {description, "Shutdown tuner"}, {false}},
        {"off", true, false, {description, "Power on tuner"}, {true}},
        {"not reported yet", false, false, {description}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t->known = c.known;
        t->isOn = c.on;
        QMenu& menu = openMenu(window.hardwareMenu());
        EXPECT_EQ(menuTexts(menu), c.entries);
        // The state changes after the menu opened: the entry still does what it said.
        t->isOn = !c.on;
        if (menu.actions().size() > 1)
            menu.actions().back()->trigger();
        EXPECT_EQ(t->takeRequests(), c.requests);
    }
}

TEST_F(mainWindowMenus, SimulateFileReplaysTheChosenLogThroughTheSessionsSet) {
    configureWithHardware();
    auto& window = open();
    auto set = app_->findHardware("hw0");
    ASSERT_TRUE(set);

    const std::string hwbl = (dir_ / "flight.hwbl").string();
    const std::string other = (dir_ / "flight.txt").string();
    for (const std::string& path : {hwbl, other})
        std::ofstream(path) << std::string(2048, 'x');

    struct fileCase {
        const char* name;
        std::string file; // empty: the dialog is cancelled
        bool replays;
    };
    const fileCase cases[] = {
        {"a hardware log", hwbl, true},
        {"cancelled", "", false},
        {"a file no simulator reads", other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set->setSimulator(nullptr);
        kvTest::modalWatcher watcher(true);
        QString caption;
        QStringList filters;
        watcher.expect([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            ASSERT_TRUE(dialog) << modal.metaObject()->className();
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (c.file.empty()) {
                dialog->reject();
                return;
            }
            ASSERT_TRUE(kvTest::typeFileName(*dialog, QString::fromStdString(c.file)));
            // As the dialog's Open button does.
            static_cast<QDialog*>(dialog)->accept();
        });
        entryNamed(openMenu(window.toolsMenu()), "Simulate file...")->trigger();
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_EQ(caption, "Open log file");
        EXPECT_EQ(filters, QStringList({"System/binary-log files (*.zmsl *.hwbl)"}));
        EXPECT_EQ(set->getSimulator() != nullptr, c.replays);
        // A replay gets its control window; without one the last window goes.
        EXPECT_TRUE(kvTest::waitUntil([&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            simulationCtlToolWin* control = window.simulationWindow();
            return c.replays ? control && control->isVisible() &&
                                   control->windowTitle() == "File open failed, error 3"
                             : !control;
        }));
    }
    set->setSimulator(nullptr);
}

TEST_F(mainWindowMenus, TwoSessionsGetASelectorRowAboveTheNotifications) {
    configure([](kvOptions::kvOptionsHolder& h) {
        windowed(h);
        h.setLLong("app.meteosessions", 2);
    });
    auto& window = open();
    QWidget* row = window.sessionSelector();
    ASSERT_TRUE(row);
    auto* column = qobject_cast<QVBoxLayout*>(window.notifyWidget()->parentWidget()->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->indexOf(row) + 1, column->indexOf(window.notifyWidget()));

    const auto buttons = row->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    const int spacing = row->layout()->spacing();
    for (int i = 0; i < 2; ++i) {
        const auto session = app_->getSession(static_cast<size_t>(i));
        EXPECT_EQ(buttons[i]->text().toStdString(), session->getTitle());
        EXPECT_EQ(buttons[i]->objectName().toStdString(), "msselbtn." + session->getUid());
        EXPECT_EQ(buttons[i]->maximumWidth(), 100 - spacing);
        EXPECT_LE(buttons[i]->width(), 100 - spacing);
        EXPECT_EQ(buttons[i]->isChecked(), i == 0);
    }

    // A click makes the session active; the View menu's choice checks its button.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(window.activeSession(), app_->getSession(1));
    EXPECT_FALSE(buttons[0]->isChecked());
    const auto entries = section(openMenu(window.viewMenu()), "Active session");
    ASSERT_EQ(entries.size(), 2u);
    entries[0]->trigger();
    EXPECT_EQ(window.activeSession(), app_->getSession(0));
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());

    // The buttons' context menu opens, with nothing in it.
    emit buttons[1]->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(kvTest::processUntil([&] { return window.sessionMenu()->isVisible(); }));
    EXPECT_TRUE(window.sessionMenu()->actions().isEmpty());
    window.sessionMenu()->close();
}

TEST_F(mainWindowMenus, OneLiveSessionHasNoSelectorRow) {
    struct rowCase {
        const char* name;
        int sessions;
        std::vector<std::string> args;
    };
    const rowCase cases[] = {
        {"one session", 1, {}},
        {"two, one disabled", 2, {"--disable-ms", "msess1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& window = reopen(
            [&](kvOptions::kvOptionsHolder& h) {
                windowed(h);
                h.setLLong("app.meteosessions", c.sessions);
            },
            c.args);
        EXPECT_FALSE(window.sessionSelector());
        EXPECT_TRUE(window.findChildren<QPushButton*>(QRegularExpression("^msselbtn\\.")).isEmpty());
    }
}

} // namespace
