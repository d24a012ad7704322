#pragma once
// The operator's main window: a top bar with the program icon, the menus and
// the title; a column of pane buttons with the notification pop-ups beside a
// stack of panes; a bottom strip. It is fed by polling: one 250 ms tick
// re-asserts the fault handlers, watches the shut-down, tells every critical
// fault that the GUI saw it, opens a dialog for every new one and the message
// boxes notifications ask for. The ticks go on while such a dialog is open.
//
// Closing asks every task to stop: a refusal is shown and the program runs
// on; once the tasks agreed, the window disables itself, shows the task list
// and closes 50 ms after the last task has ended.
//
// Placement (windowed or full screen on a chosen monitor) and the windowed
// geometry are options of the application holder under the window's id.
//
// The window lists its panes (mainWindowPane) and drives them through that
// interface alone: each builds its page into the pane stack, takes its part
// of every session's widget set, shows the active session's page and adds its
// View menu entries; the selector buttons and the View menu follow the list.
#include "application/appEvents.h"
#include "gui/guiUtils/syncEventCaller.h"
#include "gui/mainWindow/mainWindowPane.h"
#include "gui/widgets/textViews/archive/archiveBrowserHost.h"
#include "gui/widgets/hwPanels/hardware/simulationCtlToolWin.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QWidgetAction;
class QArchiveViewWidget;
class ClickableLabel;
class QNotifyWidget;
class aboutWidget;
class weatherForecastWindow;
class archivePane;
class optionsPane;
class bsStatusPane;
class flyPane;
class hardwareStatusPage;
class mainInterfaceCtl;
class mainInterfaceMSessionLinkedWidgets;
class preparingPane;
class sessionMenus;
class telegramsPane;
class telemetryPane;
class timePanel;
struct criticalFaultRecord_t;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}
namespace hardware {
class zmBaseStationHardware;
}

class mainWindowWidget : public QWidget, public events::eventReceiver, public archiveBrowserHost {
    Q_OBJECT
public:
    static constexpr const char* trContext = "mainWindowWidget";
    static constexpr const char* defaultWindowId = "defaultWindow";
    // Children with this dynamic property set are kept at the window's full size.
    static constexpr const char* fullSizeProperty = "fullsz";
    static constexpr int rightColumnWidth = 200;
    static constexpr int iconSize = 26;
    static constexpr int topBarMargin = 1;
    static constexpr int bottomStripHeight = 150;
    static constexpr int minimumWindowWidth = 1000;
    static constexpr int minimumWindowHeight = 700;
    static constexpr int tickMs = 250;
    static constexpr int closeTimerMs = 50;
    // Ticks after a minimise request during which show events are refused.
    static constexpr int minimiseSettleTicks = 10;

    // How long the 250 ms ticks took, for the window's benchmark: a tick that
    // runs long holds up every other timer and the operator's input.
    struct tickTimes_t {
        uint64_t count = 0;
        std::chrono::microseconds total{0};
        std::chrono::microseconds longest{0};
    };

    struct pane_t {
        QPushButton* button = nullptr;
        QWidget* pane = nullptr;
        QString title;
        bool active = false;
        // The pane itself; button, pane and title are its selector, page and title.
        std::shared_ptr<mainWindowPane> content;
    };

    mainWindowWidget(mainInterfaceCtl& controller, kvApp::kvApplication& application,
                     QApplication& qtApplication);
    ~mainWindowWidget() override;

    // Builds the layout, the panes, the menu and the tick.
    void makeInterfaceMainWindow();
    // Shows the window windowed or full screen as the options say; with
    // geometryForced it is also placed again.
    void showWindow(bool geometryForced);
    void updateWindowTitle();
    void setActiveSession(const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    // Builds the session's widget set, gives it to every pane and appends it to the list.
    void addSessionWidgets(const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    // Stores the windowed geometry, only while the window is placed and windowed.
    void storeGeometry();
    // Adds a section title to a menu (a separator too when the menu has entries).
    QWidgetAction* addMenuSection(const QString& title, QMenu* menu);

    // The option keys of this window.
    std::string windowedKey() const { return "gui.windowed." + windowId_; }
    std::string monitorKey() const { return "gui.mon." + windowId_; }

    const std::vector<pane_t>& panes() const { return panes_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* applicationMenu() const { return applicationMenu_; }
    QMenu* toolsMenu() const { return toolsMenu_; }
    QMenu* hardwareMenu() const { return hardwareMenu_; }
    QMenu* telemetryMenu() const { return telemetryMenu_; }
    QMenu* reportsMenu() const { return reportsMenu_; }
    QMenu* sessionMenu() const { return sessionMenu_; }
    // The row of session buttons; null while it was not built.
    QWidget* sessionSelector() const { return sessionSelector_; }
    timePanel* clockPanel() const { return timePanel_; }
    const tickTimes_t& tickTimes() const { return tickTimes_; }
    QNotifyWidget* notifyWidget() const { return notifyWidget_; }
    aboutWidget* about() const { return about_; }
    // The forecast window; null until a forecast's "Show" and after a click closed it.
    weatherForecastWindow* forecastWindow() const { return forecastWindow_; }
    // Opens (once) the forecast window on the place's forecast. GUI thread.
    void showForecast(const std::string& uid);
    // The control window of the newest replay; null once it closed.
    simulationCtlToolWin* simulationWindow() const { return simulationWindow_; }
    QLabel* titleLabel() const { return titleLabel_; }
    int monitorIndex() const { return monitorIndex_; }
    bool isWindowed() const { return windowed_; }
    const std::shared_ptr<meteoSession::MeteoSessionController>& activeSession() const {
        return activeSession_;
    }
    // The widget sets in session order, and the one of the active session.
    const std::vector<std::shared_ptr<mainInterfaceMSessionLinkedWidgets>>& sessionWidgets() const {
        return sessionWidgets_;
    }
    const std::shared_ptr<mainInterfaceMSessionLinkedWidgets>& activeWidgets() const { return activeWidgets_; }
    // Where the widget sets' panels stand; the stacks are null when their pane is absent.
    QHBoxLayout* preparingLayout() const;
    QHBoxLayout* bottomStripLayout() const;
    QStackedWidget* flyStack() const;
    QStackedWidget* telegramStack() const;
    QStackedWidget* telemetryStack() const;
    // The "Archive" pane.
    QArchiveViewWidget* archiveBrowser() const;
    // The "BS status" pane (null without its option) and its pages, one per
    // hardware set by index, made the first time the pane is refreshed.
    QWidget* statusPane() const;
    // The Options pane (configuration tree, option page and search).
    optionsPane* options() const { return options_; }
    const std::vector<hardwareStatusPage*>& statusPages() const;

    // The row of session selector buttons above the notifications, one button
    // per live session; returns the number of sessions.
    size_t buildSessionSelector();
    // The hardware set of the active session: through its tuner channel, else
    // through its locator; empty when neither leads to one.
    std::shared_ptr<hardware::zmBaseStationHardware> sessionHardware() const;

    bool receiveMessage(const events::appEvent& event) override;

    std::shared_ptr<meteoSession::MeteoSessionController> archiveTargetSession() const override {
        return activeSession_;
    }
    void showTelemetryPage() override;

public slots:
    void showTaskInfoWindow(bool whileShutdown);
    void showAboutApp(bool);
    void mainIconClickCloseApp(bool);
    void mainIconClickmiaMinimizeWindow(bool);
    void quadSecondTimer();
    void onCloseTmr();
    void rebuildMenu_View();
    void buttonSelectorClicked(bool pressed);
    void aboutToShowMenu_Application();
    void aboutToShowMenu_Tools();
    void aboutToShowMenu_Hardware();
    void aboutToShowMenu_Telemetry();
    void aboutToShowMenu_Reports();
    // Asks for a recorded log and replays it through the active session's hardware set.
    void msSimulationStart(bool);
    void msSelectorBtnToggled(bool pressed);
    void sessionBtnSelectorMenu(QPoint xy);
    // The log dialogs of "Debug tools": the live log (non-modal, one more per
    // call), the log levels and the debug report (both modal).
    void showLogView(bool);
    void configureLogging(bool);
    void makeLogReport(bool);
    // Brings up the script editor window (made on first use).
    void showScriptEditor(bool);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A pane with its selector button, its page in the pane stack; returns the pane.
    template <typename Pane> Pane* addPane(std::shared_ptr<Pane> pane);
    void startCloseTimer();
    // Counts the tick for every fault record and queues the dialogs of new ones.
    void noteCriticalFaults();
    // The tick's modal part: new fault dialogs, then a notification's box.
    void openTickDialogs();
    void fillFullSizeChildren();
    void addMonitorMenu(QMenu* menu);
    void addDesignMenu(QMenu* menu);
    void addPaneEntries(QMenu* menu);
    void addSessionEntries(QMenu* menu);
    void selectPane(size_t index);
    // A menu emptied and styled for its rebuild.
    void clearMenu(QMenu* menu) const;
    // The section with the active session's title, when there is one.
    void addSessionSection(QMenu* menu);
    void makeTimePanel();

    mainInterfaceCtl& controller_;
    kvApp::kvApplication& app_;
    QApplication& qtApp_;
    syncEventCaller caller_;
    std::unique_ptr<sessionMenus> sessionMenus_;

    const std::string windowId_ = defaultWindowId;
    bool windowed_ = false;
    bool geometryReady_ = false;
    int monitorIndex_ = 0;
    bool minimisePending_ = false;
    int ticksSinceMinimise_ = minimiseSettleTicks;
    tickTimes_t tickTimes_;
    int lastWindowState_ = 0;

    std::shared_ptr<meteoSession::MeteoSessionController> activeSession_;
    std::vector<std::shared_ptr<mainInterfaceMSessionLinkedWidgets>> sessionWidgets_;
    std::shared_ptr<mainInterfaceMSessionLinkedWidgets> activeWidgets_;
    std::vector<pane_t> panes_;
    // The critical fault records whose dialog was opened; compared only.
    std::vector<const criticalFaultRecord_t*> shownFaults_;
    std::deque<std::shared_ptr<criticalFaultRecord_t>> pendingFaults_;

    QWidget* content_ = nullptr;
    ClickableLabel* icon_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* applicationMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* hardwareMenu_ = nullptr;
    QMenu* telemetryMenu_ = nullptr;
    QMenu* reportsMenu_ = nullptr;
    // The selector buttons' context menu; nothing adds entries to it yet.
    QMenu* sessionMenu_ = nullptr;
    std::weak_ptr<meteoSession::MeteoSessionController> sessionMenuSession_;
    QWidget* sessionSelector_ = nullptr;
    timePanel* timePanel_ = nullptr;
    QStackedWidget* paneStack_ = nullptr;
    // The panes the window's own accessors name; null when absent. The list owns them.
    preparingPane* preparing_ = nullptr;
    flyPane* fly_ = nullptr;
    telegramsPane* telegrams_ = nullptr;
    telemetryPane* telemetry_ = nullptr;
    bsStatusPane* status_ = nullptr;
    archivePane* archive_ = nullptr;
    optionsPane* options_ = nullptr;
    QWidget* bottomStrip_ = nullptr;
    QVBoxLayout* rightColumn_ = nullptr;
    QButtonGroup* paneButtons_ = nullptr;
    QNotifyWidget* notifyWidget_ = nullptr;
    aboutWidget* about_ = nullptr;
    weatherForecastWindow* forecastWindow_ = nullptr;
    QPointer<simulationCtlToolWin> simulationWindow_; // parentless: the window deletes it
    QTimer* closeTimer_ = nullptr;
    QTimer* tickTimer_ = nullptr;
};
