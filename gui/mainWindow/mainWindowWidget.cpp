#include "gui/mainWindow/mainWindowWidget.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "debugging/crashHandler.h"
#include "debugging/criticalFaults.h"
#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/guiUtils/signalWidgets.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/mainInterfaceCtl.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/mainWindow/mainWindowPanes.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/mainWindow/menuSection.h"
#include "gui/mainWindow/sessionLookup.h"
#include "gui/mainWindow/sessionMenus.h"
#include "gui/mainWindow/timePanel.h"
#include "gui/widgets/config/scriptEditorWindow.h"
#include "gui/widgets/guiWidgets/criticalFaultDialog.h"
#include "gui/widgets/textViews/logsAndDebugs/LogConfigureDialog.h"
#include "gui/widgets/textViews/logsAndDebugs/QRamLogView.h"
#include "gui/widgets/textViews/logsAndDebugs/makeLogReportDialog.h"
#include "gui/widgets/guiWidgets/taskListWindow.h"
#include "gui/widgets/guiWidgets/weatherForecastWindow.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"
#include "utilities/buildInfo.h"
#include "utilities/numericUtils.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/textMacros.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QChildEvent>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

KV_USE_LOG_GROUP(guiLog::mainWindow);

namespace {

constexpr int paneButtonHeight = 30;
constexpr int rightColumnMargin = 4;
constexpr const char* logoPath = ":/images/logobig.png";
constexpr const char* activeSessionIcon = ":/dark/checkbox_checked.svg";
// The shortcuts the View menu keeps for itself.
const QString windowModeKey = QStringLiteral("F11");
const QString telegramModeKey = QString::fromLatin1(telegramsPane::viewModeKey);
// Session entries are numbered from this function key.
constexpr int firstSessionKey = 9;

// Dynamic property of the session selector buttons: the session's uid.
constexpr const char* sessionIdProperty = "sessionId";
constexpr const char* sessionButtonPrefix = "msselbtn.";

QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setLineWidth(1);
    if (shape == QFrame::HLine)
        frame->setMaximumHeight(1);
    else
        frame->setMaximumWidth(1);
    return frame;
}

QKeySequence functionKey(const QString& text) {
    return QKeySequence(text, QKeySequence::NativeText);
}

} // namespace

mainWindowWidget::mainWindowWidget(mainInterfaceCtl& controller, kvApp::kvApplication& application,
                                   QApplication& qtApplication)
    : QWidget(nullptr), events::eventReceiver(application, events::eventReceiver::listLater),
      controller_(controller), app_(application), qtApp_(qtApplication), caller_(&application, this),
      sessionMenus_(std::make_unique<sessionMenus>(application, *this, [this] { return activeSession_; },
                                                   controller.stationHosts())) {
    sessionMenu_ = new QMenu;
    content_ = new QWidget(this);
    content_->setProperty(fullSizeProperty, true);
    installEventFilter(this);
    joinEvents();
}

mainWindowWidget::~mainWindowWidget() {
    // A delivery in progress may wait in a call into this thread: release it
    // before waiting for the delivery to end.
    caller_.stop();
    leaveEvents();
    // The sets' models go before the views the window's children hold.
    activeWidgets_.reset();
    sessionWidgets_.clear();
    delete about_;
    delete forecastWindow_;
    delete simulationWindow_;
    delete closeTimer_;
    delete tickTimer_;
    delete paneButtons_;
    delete sessionMenu_;
}

bool mainWindowWidget::receiveMessage(const events::appEvent& event) {
    if (event.getType() != events::appEvent::weatherForecastActionType)
        return true;
    const auto* action = dynamic_cast<const events::weatherForecastAction*>(&event);
    if (!action || action->getAction() != events::weatherForecastAction::showForecast)
        return true;
    const std::string uid = action->getUid();
    // A dispatch on the GUI thread itself (never the event thread's way) must not wait for it.
    if (QThread::currentThread() == thread())
        showForecast(uid);
    else
        caller_.syncCall([this, &uid] { showForecast(uid); });
    return true;
}

void mainWindowWidget::showForecast(const std::string& uid) {
    if (!forecastWindow_) {
        forecastWindow_ = new weatherForecastWindow(&app_, this);
        forecastWindow_->setRemovedCallback([this] { forecastWindow_ = nullptr; });
    }
    forecastWindow_->showForecast(uid);
}

// ---- building ------------------------------------------------------------------

void mainWindowWidget::makeInterfaceMainWindow() {
    auto* mainLayout = new QVBoxLayout;
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    auto* topBar = new QWidget(content_);
    auto* topLayout = new QHBoxLayout(topBar);
    topLayout->setSpacing(6);
    topLayout->setContentsMargins(topBarMargin, topBarMargin, topBarMargin, topBarMargin);
    topBar->setMinimumHeight(iconSize + topBarMargin);
    topBar->setMaximumHeight(iconSize + topBarMargin);
    topBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mainLayout->addWidget(topBar);

    icon_ = new ClickableLabel(QString(), topBar);
    icon_->setMinimumSize(iconSize, iconSize);
    icon_->setMaximumSize(iconSize, iconSize);
    icon_->setScaledContents(true);
    icon_->setPixmap(
        QPixmap(logoPath).scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    topLayout->addWidget(icon_, 0, Qt::AlignLeft | Qt::AlignVCenter);

    if (sessionMenuSession_.expired())
        sessionMenuSession_ = app_.getSession(0);

    auto* menuBar = new QMenuBar(this);
    topLayout->addWidget(menuBar, 0, Qt::AlignLeft | Qt::AlignVCenter);
    const auto addMenu = [&](const QString& title, void (mainWindowWidget::*rebuild)()) {
        auto* menu = new QMenu(title, icon_);
        menuBar->addMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, rebuild);
        return menu;
    };
    applicationMenu_ = addMenu(tr("Application"), &mainWindowWidget::aboutToShowMenu_Application);
    viewMenu_ = addMenu(tr("View"), &mainWindowWidget::rebuildMenu_View);
    toolsMenu_ = addMenu(tr("Tools"), &mainWindowWidget::aboutToShowMenu_Tools);
    hardwareMenu_ = addMenu(tr("Hardware"), &mainWindowWidget::aboutToShowMenu_Hardware);
    telemetryMenu_ = addMenu(tr("Telemetry"), &mainWindowWidget::aboutToShowMenu_Telemetry);

    topLayout->addItem(new QSpacerItem(2, 1, QSizePolicy::Expanding, QSizePolicy::Expanding));
    titleLabel_ = new QLabel(topBar);
    titleLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    topLayout->addWidget(titleLabel_, 0, Qt::AlignRight | Qt::AlignVCenter);
    updateWindowTitle();
    topLayout->addItem(new QSpacerItem(4, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));

    mainLayout->addWidget(line(QFrame::HLine, content_));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(body);

    auto* centre = new QWidget(content_);
    centre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setSpacing(1);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    paneStack_ = new QStackedWidget(centre);
    paneStack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    centreLayout->addWidget(paneStack_);
    centreLayout->addWidget(line(QFrame::HLine, centre));
    bottomStrip_ = new QWidget(centre);
    bottomStrip_->setMaximumHeight(bottomStripHeight);
    bottomStrip_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centreLayout->addWidget(bottomStrip_, 64);
    body->addWidget(centre);
    body->addWidget(line(QFrame::VLine, content_));

    auto* column = new QWidget(content_);
    column->setMinimumWidth(rightColumnWidth);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    rightColumn_ = new QVBoxLayout(column);
    rightColumn_->setContentsMargins(rightColumnMargin, rightColumnMargin, rightColumnMargin,
                                     rightColumnMargin);
    rightColumn_->setAlignment(Qt::AlignTop);
    body->addWidget(column);

    // Panes in creation order; their function keys follow it.
    preparing_ = addPane(std::make_shared<preparingPane>());
    if (app_.guiFlags.addFlyPage() && hasSessionWithHardware(app_))
        fly_ = addPane(std::make_shared<flyPane>());
    if (app_.guiFlags.addTlgPage())
        telegrams_ = addPane(std::make_shared<telegramsPane>([this] { rebuildMenu_View(); }));
    telemetry_ = addPane(std::make_shared<telemetryPane>());
    if (app_.guiFlags.addBSStatPage())
        status_ = addPane(std::make_shared<bsStatusPane>(app_));
    options_ = addPane(std::make_shared<optionsPane>(app_, controller_.stationHosts().formatsKeeper));
    archive_ = addPane(std::make_shared<archivePane>(app_, *this, controller_.stationHosts()));
    buttonSelectorClicked(false);

    const int32_t timePlace = app_.guiFlags.timePanel();
    if (timePlace == kvApp::appGuiFlags::timePanelAboveNotify)
        makeTimePanel();
    notifyWidget_ = new QNotifyWidget(&app_, nullptr);
    notifyWidget_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    rightColumn_->addWidget(notifyWidget_);
    if (timePlace == kvApp::appGuiFlags::timePanelBelowNotify)
        makeTimePanel();

    // Every session's status grid will stand side by side in it.
    new QHBoxLayout(bottomStrip_);

    tickTimer_ = new QTimer;
    connect(tickTimer_, &QTimer::timeout, this, &mainWindowWidget::quadSecondTimer);
    tickTimer_->start(tickMs);
    quadSecondTimer();

    setGeometry(100, 100, 800, 600);
    content_->setLayout(mainLayout);
    rebuildMenu_View();
}

template <typename Pane> Pane* mainWindowWidget::addPane(std::shared_ptr<Pane> pane) {
    if (!paneButtons_) {
        paneButtons_ = new QButtonGroup;
        paneButtons_->setExclusive(true);
    }
    const QString title = pane->title();
    auto* button = new QPushButton(title, content_);
    paneButtons_->addButton(button);
    button->setCheckable(true);
    button->setMaximumWidth(rightColumnWidth - 4);
    button->setMinimumHeight(paneButtonHeight);
    rightColumn_->addWidget(button);

    QWidget* widget = pane->buildPage(paneStack_);
    const int index = paneStack_->addWidget(widget);
    widget->setVisible(index == 0);
    button->setChecked(index == 0);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panes_.push_back(pane_t{button, widget, title, false, pane});
    connect(button, &QPushButton::clicked, this, &mainWindowWidget::buttonSelectorClicked);
    return pane.get();
}

void mainWindowWidget::buttonSelectorClicked(bool) {
    for (auto& pane : panes_) {
        if (pane.button->isChecked()) {
            pane.pane->setGeometry(0, 0, paneStack_->width(), paneStack_->height());
            pane.pane->show();
            pane.active = true;
            paneStack_->setCurrentWidget(pane.pane);
            pane.content->selected();
        } else if (pane.active) {
            pane.pane->hide();
            pane.active = false;
            pane.content->left();
        }
    }
}

void mainWindowWidget::showTelemetryPage() {
    for (const auto& pane : panes_) {
        if (pane.content.get() == telemetry_)
            pane.button->setChecked(true);
        else if (pane.content.get() == archive_)
            pane.button->setChecked(false);
    }
    buttonSelectorClicked(true);
}

void mainWindowWidget::selectPane(size_t index) {
    if (index >= panes_.size())
        return;
    panes_[index].button->setFocus(Qt::OtherFocusReason);
    for (size_t i = 0; i < panes_.size(); ++i)
        panes_[i].button->setChecked(i == index);
    buttonSelectorClicked(true);
}

// ---- sessions and title ----------------------------------------------------------

void mainWindowWidget::addSessionWidgets(
    const std::shared_ptr<meteoSession::MeteoSessionController>& session) {
    if (!session)
        return;
    auto widgets = std::make_shared<mainInterfaceMSessionLinkedWidgets>(session, height(), controller_.stationHosts());
    if (QHBoxLayout* strip = bottomStripLayout())
        strip->addWidget(widgets->summaryWidget());
    for (const auto& pane : panes_)
        pane.content->bindSession(widgets);
    sessionWidgets_.push_back(std::move(widgets));
}

QHBoxLayout* mainWindowWidget::preparingLayout() const {
    return preparing_ ? preparing_->layout() : nullptr;
}

QStackedWidget* mainWindowWidget::flyStack() const {
    return fly_ ? fly_->stack() : nullptr;
}

QStackedWidget* mainWindowWidget::telegramStack() const {
    return telegrams_ ? telegrams_->stack() : nullptr;
}

QStackedWidget* mainWindowWidget::telemetryStack() const {
    return telemetry_ ? telemetry_->stack() : nullptr;
}

QArchiveViewWidget* mainWindowWidget::archiveBrowser() const {
    return archive_ ? archive_->browser() : nullptr;
}

QWidget* mainWindowWidget::statusPane() const {
    return status_ ? status_->page() : nullptr;
}

const std::vector<hardwareStatusPage*>& mainWindowWidget::statusPages() const {
    static const std::vector<hardwareStatusPage*> none;
    return status_ ? status_->pages() : none;
}

QHBoxLayout* mainWindowWidget::bottomStripLayout() const {
    return bottomStrip_ ? qobject_cast<QHBoxLayout*>(bottomStrip_->layout()) : nullptr;
}

void mainWindowWidget::setActiveSession(
    const std::shared_ptr<meteoSession::MeteoSessionController>& session) {
    activeSession_ = session;
    activeWidgets_.reset();
    // A set whose session is gone matches only an empty session.
    for (const auto& widgets : sessionWidgets_)
        if (widgets->getSession() == session)
            activeWidgets_ = widgets;
    for (const auto& pane : panes_)
        pane.content->showSession(session);
    updateWindowTitle();
    rebuildMenu_View();
    aboutToShowMenu_Hardware();
}

void mainWindowWidget::updateWindowTitle() {
    const QString fallback = tr("Kestrovin %1.%2.%3 [%4]")
                                 .arg(kvUtils::softwareVersionMajor())
                                 .arg(kvUtils::softwareVersionMinor())
                                 .arg(kvUtils::softwareVersionBuild())
                                 .arg(QString::fromStdString(kvUtils::platformText()));
    const auto options = app_.getOptions();
    const std::string caption =
        options ? options->getString("app.gui.caption", fallback.toStdString()) : fallback.toStdString();
    if (!activeSession_)
        return;
    kvApp::formatContext_t context;
    context.setSession(activeSession_.get());
    context.openChar = '%';
    context.closeChar = '%';
    const QString title = QString::fromStdString(kvApp::textFormatter(context).format(caption));
    if (titleLabel_) {
        titleLabel_->setText(title);
        titleLabel_->setVisible(!windowed_);
    }
    setWindowTitle(title);
    QCoreApplication::setApplicationName(title);
    setWindowIcon(QIcon(logoPath));
}

// ---- the tick --------------------------------------------------------------------

void mainWindowWidget::quadSecondTimer() {
    const auto started = std::chrono::steady_clock::now();
    installUnhandledExceptionFilter();
    if (ticksSinceMinimise_ < minimiseSettleTicks)
        ++ticksSinceMinimise_;
    const int state = static_cast<int>(windowState());
    if (state != lastWindowState_) {
        lastWindowState_ = state;
        if (minimisePending_ && ticksSinceMinimise_ > 2)
            showWindow(true);
    }
    if (kvApp::taskControl* tasks = app_.getTaskControl(); tasks && tasks->isShuttingDown())
        startCloseTimer();
    for (const auto& widgets : sessionWidgets_)
        widgets->updateWidgets();
    for (const auto& pane : panes_)
        pane.content->tick();
    noteCriticalFaults();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ++tickTimes_.count;
    tickTimes_.total += took;
    tickTimes_.longest = std::max(tickTimes_.longest, took);
    // The timer does not fire again while its own handler runs: the dialogs
    // open after it returned, so the ticks go on while one is open.
    QMetaObject::invokeMethod(
        this, [this] { openTickDialogs(); }, Qt::QueuedConnection);
}

void mainWindowWidget::noteCriticalFaults() {
    const size_t count = app_.getCriticalFaultsCount();
    for (size_t i = 0; i < count; ++i) {
        auto fault = app_.getCriticalFault(i);
        if (!fault)
            continue;
        fault->guiSeen.fetch_add(1);
        if (std::find(shownFaults_.begin(), shownFaults_.end(), fault.get()) != shownFaults_.end())
            continue;
        // Listed before the dialog opens: ticks while it is open do not open it again.
        shownFaults_.push_back(fault.get());
        pendingFaults_.push_back(std::move(fault));
    }
}

void mainWindowWidget::openTickDialogs() {
    while (!pendingFaults_.empty()) {
        const auto fault = std::move(pendingFaults_.front());
        pendingFaults_.pop_front();
        criticalFaultDialog dialog(fault, this);
        dialog.exec();
    }
    if (notifyWidget_)
        notifyWidget_->showDialogs(this);
}

// ---- small actions ---------------------------------------------------------------

void mainWindowWidget::showTaskInfoWindow(bool whileShutdown) {
    taskListWindow window(app_, whileShutdown, this);
    window.move(x() + (width() - window.width()) / 2, y() + (height() - window.height()) / 2);
    window.exec();
}

void mainWindowWidget::showAboutApp(bool) {
    if (!about_) {
        about_ = new aboutWidget(this);
        about_->setRemovedCallback([this] { about_ = nullptr; });
    }
    about_->setVisible(true);
}

void mainWindowWidget::showLogView(bool) {
    (new QRamLogView(app_, this))->show();
}

void mainWindowWidget::configureLogging(bool) {
    LogConfigureDialog dialog(app_, this);
    dialog.exec();
}

void mainWindowWidget::makeLogReport(bool) {
    makeLogReportDialog dialog(app_, this);
    dialog.exec();
}

void mainWindowWidget::showScriptEditor(bool) {
    if (scriptEditorWindow* editor = controller_.scriptEditor())
        editor->openScriptObject(std::string(), true);
}

void mainWindowWidget::mainIconClickCloseApp(bool) {
    close();
}

void mainWindowWidget::mainIconClickmiaMinimizeWindow(bool) {
    minimisePending_ = true;
    ticksSinceMinimise_ = 0;
    showMinimized();
}

// ---- closing ----------------------------------------------------------------------

void mainWindowWidget::closeEvent(QCloseEvent* event) {
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (!tasks) {
        event->accept();
        return;
    }
    std::vector<dt::trString> refusals;
    if (!tasks->requestStopAll(false, false, &refusals)) {
        QString text = tr("Failed to initate application shutdown.");
        for (const auto& refusal : refusals)
            text += "\r\n" + trStringToQString(refusal);
        KVLOGO_I << "Shut-down refused: " << text.toStdString();
        auto box = msgBox::create(this);
        box->setText(text);
        box->setIcon(msgBox::iconCritical);
        box->exec();
        setGraphicsEffect(nullptr);
        event->ignore();
        return;
    }
    if (!tasks->isShuttingDown()) {
        event->ignore();
        return;
    }
    if (options_ && !options_->sizesSaved())
        options_->saveOptionsPaneSizes();
    if (tasks->getTasksCount() == 0) {
        controller_.closeScriptEditor();
        event->accept();
        return;
    }
    event->ignore();
    if (closeTimer_)
        return;
    startCloseTimer();
    setEnabled(false);
    showTaskInfoWindow(true);
    controller_.closeScriptEditor();
}

void mainWindowWidget::startCloseTimer() {
    if (closeTimer_)
        return;
    closeTimer_ = new QTimer;
    closeTimer_->setInterval(closeTimerMs);
    connect(closeTimer_, &QTimer::timeout, this, &mainWindowWidget::onCloseTmr);
    closeTimer_->start();
}

void mainWindowWidget::onCloseTmr() {
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (tasks && tasks->getTasksCount() > 0)
        return;
    hide();
    close();
}

// ---- events ------------------------------------------------------------------------

bool mainWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (caller_.processEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool mainWindowWidget::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child && child->property(fullSizeProperty).toBool())
            child->setGeometry(0, 0, width(), height());
    }
    return QWidget::event(event);
}

void mainWindowWidget::fillFullSizeChildren() {
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->property(fullSizeProperty).toBool())
            widget->setGeometry(0, 0, width(), height());
    }
}

void mainWindowWidget::resizeEvent(QResizeEvent* event) {
    fillFullSizeChildren();
    QWidget::resizeEvent(event);
    if (windowed_ && geometryReady_)
        storeGeometry();
}

void mainWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (windowed_)
        storeGeometry();
}

void mainWindowWidget::showEvent(QShowEvent* event) {
    if (minimisePending_ && ticksSinceMinimise_ < 3) {
        event->ignore();
        setWindowState(Qt::WindowMinimized);
        return;
    }
    QWidget::showEvent(event);
    if (event->spontaneous() && isEnabled())
        showWindow(!windowed_);
}

// ---- placement ----------------------------------------------------------------------

void mainWindowWidget::showWindow(bool geometryForced) {
    geometryReady_ = false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    minimisePending_ = false;
    const auto options = app_.getOptions();
    windowed_ = options && options->getBool(windowedKey(), false);
    KVLOGO_I << "showWindow on " << windowId_ << ", isWindowed=" << (windowed_ ? "YES" : "NO")
             << " geometryForced: " << (geometryForced ? "YES" : "NO");

    const auto activate = [this] {
        showNormal();
        setWindowState(Qt::WindowActive);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (windowed_) {
        const bool wasVisible = isVisible();
        if (wasVisible)
            activate();
        if (geometryForced && options) {
            setMinimumSize(minimumWindowWidth, minimumWindowHeight);
            const QRect first = screens.isEmpty() ? QRect(0, 0, minimumWindowWidth, minimumWindowHeight)
                                                  : screens.front()->geometry();
            const int x = static_cast<int>(
                options->getLLong("gui.geometry.x", int64_t((first.width() - minimumWindowWidth) / 2)));
            const int y = static_cast<int>(
                options->getLLong("gui.geometry.y", int64_t((first.height() - minimumWindowHeight) / 2)));
            const int w = static_cast<int>(options->getLLong("gui.geometry.w", int64_t(minimumWindowWidth)));
            const int h = static_cast<int>(options->getLLong("gui.geometry.h", int64_t(minimumWindowHeight)));
            // One pixel aside first, so that the window system takes the final move.
            setGeometry(x - 1, y, w, h);
            if (!wasVisible)
                activate();
            showNormal();
            setGeometry(x, y, w, h);
        }
    } else if (!screens.isEmpty()) {
        const int64_t stored = options ? options->getLLong(monitorKey(), int64_t(0)) : 0;
        monitorIndex_ = static_cast<int>(std::clamp<int64_t>(stored, 0, screens.size() - 1));
        QScreen* screen = screens[monitorIndex_];
        show();
        if (geometryForced)
            setGeometry(screen->geometry());
        if (QWindow* handle = windowHandle())
            handle->setScreen(screen);
        showFullScreen();
    }
    geometryReady_ = true;
    updateWindowTitle();
}

void mainWindowWidget::storeGeometry() {
    const auto options = app_.getOptions();
    if (!options || !isVisible() || !geometryReady_ || !windowed_)
        return;
    options->setLLong("gui.geometry.x", x());
    options->setLLong("gui.geometry.y", y());
    options->setLLong("gui.geometry.w", width());
    options->setLLong("gui.geometry.h", height());
    options->setBool("gui.geometry.m", isMaximized(), false);
}

// ---- the View menu ------------------------------------------------------------------

QWidgetAction* mainWindowWidget::addMenuSection(const QString& title, QMenu* menu) {
    return ::addMenuSection(title, menu);
}

void mainWindowWidget::rebuildMenu_View() {
    if (!viewMenu_)
        return;
    clearMenu(viewMenu_);
    addMenuSection(tr("User interface"), viewMenu_);
    addMonitorMenu(viewMenu_);

    QAction* mode = viewMenu_->addAction(menuIcon(iconFullScreen), tr("Windowed/fullscreen mode"));
    mode->setShortcut(functionKey(tr("F11")));
    connect(mode, &QAction::triggered, this, [this] {
        if (const auto options = app_.getOptions())
            options->setBool(windowedKey(), !options->getBool(windowedKey(), false), false);
        showWindow(true);
    });

    for (const auto& pane : panes_)
        pane.content->addViewEntries(*viewMenu_);

    addDesignMenu(viewMenu_);
    addPaneEntries(viewMenu_);
    addSessionEntries(viewMenu_);
}

void mainWindowWidget::addMonitorMenu(QMenu* menu) {
    QMenu* monitors = menu->addMenu(menuIcon(iconMonitor), tr("Fullscreen on monitor"));
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        const QString description = QString("%1 %2 (%3x%4)")
                                        .arg(screen->manufacturer(), screen->model())
                                        .arg(screen->geometry().width())
                                        .arg(screen->geometry().height());
        QAction* entry =
            monitors->addAction(menuIcon(iconMonitor), tr("Monitor #%1: %2").arg(i + 1).arg(description));
        connect(entry, &QAction::triggered, this, [this, i] {
            if (const auto options = app_.getOptions()) {
                options->setLLong(monitorKey(), i);
                options->setBool(windowedKey(), false, false);
            }
            monitorIndex_ = i;
            showWindow(true);
        });
    }
}

void mainWindowWidget::addDesignMenu(QMenu* menu) {
    QMenu* designs = menu->addMenu(menuIcon(iconBrush), tr("Design theme"));
    for (int j = 0; j < DesignConfig::designCount(); ++j) {
        QAction* entry = designs->addAction(menuIcon(iconBrush), DesignConfig::designName(j));
        connect(entry, &QAction::triggered, this,
                [this, j] { DesignConfig::instance().setDesignIndex(&app_, static_cast<unsigned>(j)); });
    }
}

void mainWindowWidget::addPaneEntries(QMenu* menu) {
    addMenuSection(tr("Pane selector"), menu);
    for (size_t i = 0; i < panes_.size(); ++i) {
        QAction* entry = menu->addAction(panes_[i].title);
        entry->setShortcut(functionKey(tr("F%1").arg(i + 1)));
        connect(entry, &QAction::triggered, this, [this, i] { selectPane(i); });
    }
}

void mainWindowWidget::addSessionEntries(QMenu* menu) {
    if (app_.sessionsCount() <= 1)
        return;
    addMenuSection(tr("Active session"), menu);
    for (size_t i = 0; i < app_.sessionsCount(); ++i) {
        const auto session = app_.getSession(i);
        if (!session)
            continue;
        QAction* entry = menu->addAction(QString::fromStdString(session->getTitle()));
        const QString key = tr("F%1").arg(static_cast<int>(i) + firstSessionKey);
        // A key the menu keeps for itself stays with it.
        if (key != windowModeKey && key != telegramModeKey)
            entry->setShortcut(functionKey(key));
        if (session == activeSession_)
            entry->setIcon(QIcon(activeSessionIcon));
        connect(entry, &QAction::triggered, this, [this, uid = session->getUid()] {
            const auto found = findSession(app_, uid);
            if (!found)
                return;
            setActiveSession(found);
            if (auto* button = findChild<QPushButton*>(QString::fromStdString("msselbtn." + uid)))
                button->setChecked(true);
        });
    }
}

// ---- the other menus ------------------------------------------------------------------

void mainWindowWidget::clearMenu(QMenu* menu) const {
    menu->clear();
    DesignConfig::instance().applyMenuStyle(menu);
}

void mainWindowWidget::addSessionSection(QMenu* menu) {
    if (app_.sessionsCount() > 0 && activeSession_)
        addMenuSection(QString::fromStdString(activeSession_->getTitle()), menu);
}

void mainWindowWidget::aboutToShowMenu_Application() {
    if (!applicationMenu_)
        return;
    clearMenu(applicationMenu_);
    if (!windowed_) {
        QAction* minimize = applicationMenu_->addAction(menuIcon(iconMinimize), tr("Minimize window"));
        minimize->setShortcut(functionKey(tr("ALT+F1")));
        connect(minimize, &QAction::triggered, this, &mainWindowWidget::mainIconClickmiaMinimizeWindow);
    }
    QAction* closeApp = applicationMenu_->addAction(menuIcon(iconExit), tr("Close application"));
    closeApp->setShortcut(functionKey(tr("ALT+F4")));
    connect(closeApp, &QAction::triggered, this, &mainWindowWidget::mainIconClickCloseApp);
    addMenuSection(tr("Information"), applicationMenu_);
    QAction* about = applicationMenu_->addAction(menuIcon(iconInfo), tr("About application"));
    connect(about, &QAction::triggered, this, &mainWindowWidget::showAboutApp);
}

void mainWindowWidget::aboutToShowMenu_Tools() {
    if (!toolsMenu_)
        return;
    clearMenu(toolsMenu_);
    addSessionSection(toolsMenu_);
    QAction* simulate = toolsMenu_->addAction(menuIcon(iconSimulate), tr("Simulate file..."));
    connect(simulate, &QAction::triggered, this, &mainWindowWidget::msSimulationStart);
    addMenuSection(tr("System tools"), toolsMenu_);
    QMenu* debug = toolsMenu_->addMenu(menuIcon(iconLog), tr("Debug tools"));
    DesignConfig::instance().applyMenuStyle(debug);
    connect(debug->addAction(menuIcon(iconLog), tr("Show log")), &QAction::triggered, this,
            &mainWindowWidget::showLogView);
    connect(debug->addAction(menuIcon(iconLog), tr("Configure logging")), &QAction::triggered, this,
            &mainWindowWidget::configureLogging);
    connect(debug->addAction(menuIcon(iconLog), tr("Make debug report")), &QAction::triggered, this,
            &mainWindowWidget::makeLogReport);
    QAction* tasks = toolsMenu_->addAction(menuIcon(iconList), tr("Executing tasks list"));
    connect(tasks, &QAction::triggered, this, [this] { showTaskInfoWindow(false); });
}

void mainWindowWidget::aboutToShowMenu_Hardware() {
    if (!hardwareMenu_)
        return;
    clearMenu(hardwareMenu_);
    sessionMenus_->fillHardware(*hardwareMenu_);
}

void mainWindowWidget::aboutToShowMenu_Telemetry() {
    if (!telemetryMenu_)
        return;
    clearMenu(telemetryMenu_);
    addSessionSection(telemetryMenu_);
    reportsMenu_ = sessionMenus_->fillTelemetry(*telemetryMenu_);
    aboutToShowMenu_Reports();
}

void mainWindowWidget::aboutToShowMenu_Reports() {
    if (!reportsMenu_)
        return;
    clearMenu(reportsMenu_);
    sessionMenus_->fillReports(*reportsMenu_);
}

void mainWindowWidget::msSimulationStart(bool) {
    sessionMenus_->startSimulation(simulationWindow_);
}

std::shared_ptr<hardware::zmBaseStationHardware> mainWindowWidget::sessionHardware() const {
    return sessionMenus::hardwareOf(activeSession_);
}

// ---- the session selector ---------------------------------------------------------------

size_t mainWindowWidget::buildSessionSelector() {
    const size_t count = app_.sessionsCount();
    if (!rightColumn_ || !notifyWidget_ || count == 0)
        return count;
    sessionSelector_ = new QWidget(content_);
    auto* group = new QButtonGroup(sessionSelector_);
    group->setExclusive(true);
    auto* row = new QHBoxLayout(sessionSelector_);
    row->setContentsMargins(0, 0, 0, 0);
    rightColumn_->insertWidget(rightColumn_->indexOf(notifyWidget_), sessionSelector_);
    for (size_t i = 0; i < count; ++i) {
        const auto session = app_.getSession(i);
        if (!session || session->isTerminated())
            continue;
        auto* button = new QPushButton(QString::fromStdString(session->getTitle()), sessionSelector_);
        button->setMaximumWidth(rightColumnWidth / static_cast<int>(count) - row->spacing());
        row->addWidget(button);
        group->addButton(button);
        button->setObjectName(QString::fromStdString(sessionButtonPrefix + session->getUid()));
        button->setCheckable(true);
        button->setChecked(i == 0);
        button->setProperty(sessionIdProperty, QString::fromStdString(session->getUid()));
        connect(button, &QPushButton::toggled, this, &mainWindowWidget::msSelectorBtnToggled);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QPushButton::customContextMenuRequested, this, &mainWindowWidget::sessionBtnSelectorMenu);
    }
    return count;
}

void mainWindowWidget::msSelectorBtnToggled(bool) {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button || !button->isChecked())
        return;
    if (const auto session = findSession(app_, button->property(sessionIdProperty).toString().toStdString()))
        setActiveSession(session);
}

// Nothing fills the context menu yet; it shows empty.
void mainWindowWidget::sessionBtnSelectorMenu(QPoint) {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const auto session = findSession(app_, button->property(sessionIdProperty).toString().toStdString());
    if (!session)
        return;
    sessionMenuSession_ = session;
    sessionMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// ---- the time panel ---------------------------------------------------------------------

void mainWindowWidget::makeTimePanel() {
    timePanel_ = new timePanel(nullptr);
    timePanel_->setParent(content_);
    timePanel_->setSessionSource([this] { return activeSession_; });
    timePanel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    rightColumn_->addWidget(timePanel_);
}
