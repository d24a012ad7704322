/*
 * Builds the Lua script editor window: one tab per opened script, with docks for test arguments,
 * pause state, results and messages. openScriptObject finds or creates a script and places its
 * editor in tabs_; tabChanged then makes the current one active and refreshes the actions and the
 * debug view. scripts_ owns the script records, and activeScript_ only points at one of them.
 * Closing asks about unsaved changes, the hide that follows stores layout and open scripts, and
 * the destructor closes and releases the runs. Options under the LuaED prefix carry this state to
 * the next window.
 */
#include "gui/widgets/lua/QLuaEditorDialog.h"

#include "appCore/componentServices.h"
#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/lua/ScriptExamplesDialog.h"
#include "gui/widgets/lua/luaHelpDialog.h"
#include "gui/widgets/lua/scriptLibDialog.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "luascript/scriptDebugContext.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// No file is assumed until the operator names one.
constexpr const char* defaultImportFile = "";
// The pop-up of the shown window: information kind, editor icon.
constexpr notifications::kind_t openedKind{0, 6};
// Set on the pop-up just before the window drops its reference to it, in hideEvent and in the
// destructor.
constexpr double releasedNotificationTimeout = 0.01;
constexpr int dockMargin = 8;
constexpr int spacerHeight = 1000;

// Icons of the design's menu icon table.
enum menuIcon_t : int {
    iconExit = 1,
    iconImport = 17,
    iconExport = 18,
    iconFloppy = 19,
    iconOpen = 20,
    iconFontPlus = 21,
    iconFontMinus = 22,
    iconCopy = 23,
    iconPaste = 24,
    iconCheck = 25,
    iconRun = 26,
    iconPause = 27,
    iconStop = 28,
    iconStep = 29,
    iconLibrary = 30,
    iconExamples = 31,
    iconHelp = 32,
};

} // namespace

// ---- the script of a tab ------------------------------------------------------------

std::shared_ptr<luascript::scriptDebugContext> QLuaEditorDialog::openedScript_t::runContext() const {
    // The script's own context wins over a linked one. The link is weak, so the result is null
    // once the linked context is gone, and callers must check it.
    if (debugContext)
        return debugContext;
    return linkedContext.lock();
}

// Cuts the script off from a run. Given a context, it drops the link and, unless keepOwn is set,
// the own context, each only if it is that very context. Given null, it drops only a link whose
// context no longer exists.
void QLuaEditorDialog::openedScript_t::unlinkContext(
    const std::shared_ptr<luascript::scriptDebugContext>& context, bool keepOwn) {
    const std::weak_ptr<luascript::scriptDebugContext> none;
    // lock() gives null both for a link never set and for an expired one. owner_before tells them
    // apart: an expired weak_ptr still differs in ownership from an empty one, so hadLink is true
    // for it and false for a link never set.
    const bool hadLink = linkedContext.owner_before(none) || none.owner_before(linkedContext);
    const auto linked = linkedContext.lock();
    if (hadLink && (context ? linked == context : !linked)) {
        linkedContext.reset();
        if (editor)
            editor->setPausedLine(-1);
    }
    if (!keepOwn && debugContext && debugContext == context) {
        debugContext.reset();
        if (editor)
            editor->setPausedLine(-1);
    }
}

// ---- construction ---------------------------------------------------------------------

QLuaEditorDialog::QLuaEditorDialog(kvApp::kvApplication& application, services_t services)
    : QMainWindow(nullptr), application_(application), services_(std::move(services)),
      syncCaller_(std::make_shared<syncEventCaller>(&application, this)) {
    setWindowTitle(tr("Script editor"));
    setMinimumSize(minimumWidthPx, minimumHeightPx);
    const auto options = application_.getOptions();
    // With no stored size, the window's own font size is the starting value.
    fontSize_ = static_cast<int>(options->getLLong("LuaED.F.Sz", static_cast<int64_t>(font().pointSize())));
    testSessionUid_ = options->getString("LuaED.tcfg.ms", std::string());

    auto* bar = new QMenuBar(this);
    setMenuBar(bar);
    menuScript_ = bar->addMenu(tr("Script"));
    menuEditor_ = bar->addMenu(tr("Editor"));
    menuDebug_ = bar->addMenu(tr("Debug"));
    menuLibrary_ = bar->addMenu(tr("Library"));
    menuView_ = bar->addMenu(tr("View"));
    // The bars come before the View menu entries, because makeBar fills actionBars_, from which
    // those entries are built. The object names, exactly as spelled, are also keys in the saved
    // window state, so renaming a bar loses its stored position.
    QToolBar* scriptBar = makeBar(tr("Script actions"), "scriptBar");
    QToolBar* textBar = makeBar(tr("Text editor"), "textBar");
    QToolBar* debugBar = makeBar(tr("Test and debug"), "debgBar");
    QToolBar* helpBar = makeBar(tr("Library and help"), "helpBar");

    actSave_ = makeAction(menuScript_, scriptBar, tr("Save script"), "Ctrl+S", iconFloppy);
    actLoad_ = makeAction(menuScript_, scriptBar, tr("Load script"), "Ctrl+L", iconOpen);
    actExport_ = makeAction(menuScript_, scriptBar, tr("Export script"), "Ctrl+E", iconExport);
    actImport_ = makeAction(menuScript_, scriptBar, tr("Import script"), "Ctrl+I", iconImport);
    actClose_ = makeAction(menuScript_, nullptr, tr("Close script"), "Ctrl+W", iconExit);
    actFontP_ = makeAction(menuEditor_, textBar, tr("Font size +"), nullptr, iconFontPlus);
    actFontM_ = makeAction(menuEditor_, textBar, tr("Font size -"), nullptr, iconFontMinus);
    actCopy_ = makeAction(menuEditor_, textBar, tr("Copy"), nullptr, iconCopy);
    actPaste_ = makeAction(menuEditor_, textBar, tr("Paste"), nullptr, iconPaste);
    actCheck_ = makeAction(menuDebug_, debugBar, tr("Check syntax"), "F4", iconCheck);
    actRun_ = makeAction(menuDebug_, debugBar, tr("Run test"), "F5", iconRun);
    actPause_ = makeAction(menuDebug_, debugBar, tr("Pause test"), "F6", iconPause);
    actStep_ = makeAction(menuDebug_, debugBar, tr("Do step"), "F8", iconStep);
    actStop_ = makeAction(menuDebug_, debugBar, tr("Stop test"), "F10", iconStop);
    actLibrary_ = makeAction(menuLibrary_, helpBar, tr("Open script library"), "Ctrl+Shift+L", iconLibrary);
    actExamples_ = makeAction(menuLibrary_, helpBar, tr("Script examples"), nullptr, iconExamples);
    actHelp_ = makeAction(menuLibrary_, helpBar, tr("Help"), nullptr, iconHelp);
    connect(menuScript_, &QMenu::aboutToShow, this, &QLuaEditorDialog::aboutToShow_menuScript);
    connect(menuEditor_, &QMenu::aboutToShow, this, &QLuaEditorDialog::aboutToShow_menuEditor);
    connect(menuDebug_, &QMenu::aboutToShow, this, &QLuaEditorDialog::aboutToShow_menuDebug);
    connect(menuLibrary_, &QMenu::aboutToShow, this, &QLuaEditorDialog::aboutToShow_menuLibrary);
    connect(menuView_, &QMenu::aboutToShow, this, &QLuaEditorDialog::aboutToShow_menuView);

    QPixmap placeholder(1, 1);
    placeholder.fill(Qt::transparent);
    QAction* heading = menuView_->addAction(QIcon(placeholder), tr("Visibility change"));
    heading->setEnabled(false);
    for (const actionBar_t& entry : actionBars_) {
        QAction* toggle = menuView_->addAction(tr("Toolbar: %1").arg(entry.title));
        toggle->setCheckable(true);
        // The type property separates these entries from the dock toggles in aboutToShow_menuView;
        // obj is the name that findToolBar looks up there and in barVisibleChange.
        toggle->setProperty("type", "tbar");
        toggle->setProperty("obj", entry.bar->objectName());
        connect(toggle, &QAction::triggered, this, &QLuaEditorDialog::barVisibleChange);
    }

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    tabs_ = new QTabWidget(central);
    tabs_->setTabsClosable(true);
    centralLayout->addWidget(tabs_);
    setCentralWidget(central);
    connect(tabs_, &QTabWidget::currentChanged, this, &QLuaEditorDialog::tabChanged);
    // The close button may belong to a tab that is not current, so the script is looked up from
    // the index and not through currentScript.
    connect(tabs_->tabBar(), &QTabBar::tabCloseRequested, this,
            [this](int index) { closeScript(scriptOfEditor(tabs_->widget(index))); });

    connect(actSave_, &QAction::triggered, this, &QLuaEditorDialog::actionSave);
    connect(actLoad_, &QAction::triggered, this, &QLuaEditorDialog::actionLoad);
    connect(actLibrary_, &QAction::triggered, this, &QLuaEditorDialog::actionLibrary);
    connect(actClose_, &QAction::triggered, this, &QLuaEditorDialog::actionClose);
    connect(actFontP_, &QAction::triggered, this, &QLuaEditorDialog::actionFontP);
    connect(actFontM_, &QAction::triggered, this, &QLuaEditorDialog::actionFontM);
    connect(actCheck_, &QAction::triggered, this, &QLuaEditorDialog::actionCheckSytax);
    connect(actRun_, &QAction::triggered, this, &QLuaEditorDialog::actionRun);
    connect(actPause_, &QAction::triggered, this, &QLuaEditorDialog::actionPause);
    connect(actStop_, &QAction::triggered, this, &QLuaEditorDialog::actionStop);
    connect(actStep_, &QAction::triggered, this, &QLuaEditorDialog::actionStep);
    connect(actExport_, &QAction::triggered, this, &QLuaEditorDialog::actionExport);
    connect(actImport_, &QAction::triggered, this, &QLuaEditorDialog::actionImport);
    connect(actHelp_, &QAction::triggered, this, &QLuaEditorDialog::actionHelp);
    connect(actExamples_, &QAction::triggered, this, &QLuaEditorDialog::actionScriptExamples);
    // Copy and Paste act on the current editor.
    connect(actCopy_, &QAction::triggered, this, [this] {
        if (openedScript_t* script = currentScript())
            script->editor->copy();
    });
    connect(actPaste_, &QAction::triggered, this, [this] {
        if (openedScript_t* script = currentScript())
            script->editor->paste();
    });
    connect(&dbgTimer_, &QTimer::timeout, this, &QLuaEditorDialog::dbgTimerUpdater);
    connect(&helpTimer_, &QTimer::timeout, this, &QLuaEditorDialog::helpFormRunCheck);

    // The window filters its own events, so eventFilter can offer each one to syncCaller_ before
    // the normal handling.
    installEventFilter(this);

    auto* args = new QWidget(this);
    auto* argsLayout = new QVBoxLayout(args);
    argsLayout->addWidget(new QLabel(tr("Meteosession:"), args));
    sessionBox_ = new QComboBox(args);
    argsLayout->addWidget(sessionBox_);
    importLabel_ = new QLabel(tr("Import file name:"), args);
    argsLayout->addWidget(importLabel_);
    importFile_ = new QLineEdit(args);
    argsLayout->addWidget(importFile_);
    // Takes up the spare height, so the labels and fields stay together at the top of the dock.
    argsLayout->addItem(new QSpacerItem(1, spacerHeight, QSizePolicy::Expanding, QSizePolicy::Expanding));
    dockArgs_ = makeDock(tr("Test arguments"), "dockTestArgsv2", args, Qt::RightDockWidgetArea, true);

    varsTable_ = new QTableWidget(this);
    varsTable_->setColumnCount(2);
    varsTable_->setHorizontalHeaderLabels({tr("Object"), tr("Value")});
    varsTable_->horizontalHeader()->setStretchLastSection(true);
    varsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    varsTable_->verticalHeader()->hide();
    dockPause_ = makeDock(tr("Pause info"), "dockPauseInfov2", varsTable_, Qt::RightDockWidgetArea, true);

    resultText_ = new QTextEdit(this);
    QFont courier = resultText_->font();
    courier.setFamily("Courier");
    courier.setFixedPitch(true);
    resultText_->setFont(courier);
    dockResults_ = makeDock(tr("Test results"), "dockTestResv2", resultText_, Qt::RightDockWidgetArea, true);

    auto* messagesBox = new QWidget(this);
    messagesLayout_ = new QHBoxLayout(messagesBox);
    // This layout sets the margins itself, so makeDock is called with margins off for this dock.
    messagesLayout_->setContentsMargins(dockMargin, dockMargin, dockMargin, dockMargin);
    dockMessages_ =
        makeDock(tr("Test messages"), "dockTestMsgsv2", messagesBox, Qt::BottomDockWidgetArea, false);
    // Gives the bottom right corner to the right docks, so they run down the full height and the
    // messages dock ends beside them.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);

    // The order matters: restoring scripts adds message lists to messagesLayout_ and, with the
    // first tab, fires tabChanged, so the docks, the actions and their connections must exist by
    // now.
    buildSessionCombo();
    restoreOpenedScripts();
    updateDebugView(true);
    importFile_->setText(QString::fromStdString(options->getString("LuaED.test.impFN", defaultImportFile)));
}

QLuaEditorDialog::~QLuaEditorDialog() {
    // Workers waiting for the GUI thread return at once from here on.
    syncCaller_->stop();
    dbgTimer_.stop();
    helpTimer_.stop();
    // Reaches linked runs as well: releaseScript closes only a script's own context, so a script
    // that has just a link gets its context closed here.
    for (const scriptPtr& script : scripts_)
        if (const auto context = script->runContext())
            context->close();
    // The lists go with the window's widget tree.
    for (const scriptPtr& script : scripts_)
        script->messages = nullptr;
    // Freed here because releaseScript finds waiting items by comparing pendingList_ with the
    // script's list, and that pointer has just been cleared in each script.
    for (QListWidgetItem* item : pendingItems_)
        delete item;
    pendingItems_.clear();
    pendingList_ = nullptr;
    for (const scriptPtr& script : scripts_)
        releaseScript(*script);
    scripts_.clear();
    activeScript_ = nullptr;
    if (scriptNotification_) {
        scriptNotification_->setTimeout(releasedNotificationTimeout);
        scriptNotification_.reset();
    }
}

// Creates an action owned by the window and adds it to the menu and, if bar is given, to a
// toolbar. The icon number stays on the action as iconId, so refreshActionIcons can load the icon
// again after a style change.
QAction* QLuaEditorDialog::makeAction(QMenu* menu, QToolBar* bar, const QString& text, const char* shortcut,
                                      int icon) {
    auto* action =
        new QAction(QIcon(DesignConfig::instance().menuIconPath(static_cast<size_t>(icon))), text, this);
    action->setProperty("iconId", icon);
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    menu->addAction(action);
    // Several actions share a menu; listing it once keeps refreshActionIcons from going over the
    // same actions repeatedly.
    if (std::find(styledMenus_.begin(), styledMenus_.end(), menu) == styledMenus_.end())
        styledMenus_.push_back(menu);
    if (bar)
        bar->addAction(action);
    return action;
}

QToolBar* QLuaEditorDialog::makeBar(const QString& title, const char* objectName) {
    QToolBar* bar = addToolBar(title);
    bar->setObjectName(objectName);
    actionBars_.push_back({bar, title});
    return bar;
}

QToolBar* QLuaEditorDialog::findToolBar(const QString& name) const {
    for (const actionBar_t& entry : actionBars_)
        if (entry.bar->objectName() == name)
            return entry.bar;
    return nullptr;
}

// saveState and restoreState identify a dock by its object name, so a changed name detaches it
// from stored layouts. The dock's toggle joins the View menu here, below the toolbar entries the
// constructor has already added.
QDockWidget* QLuaEditorDialog::makeDock(const QString& title, const char* objectName, QWidget* content,
                                        Qt::DockWidgetArea area, bool margins) {
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(objectName);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    if (margins)
        content->setContentsMargins(dockMargin, dockMargin, dockMargin, dockMargin);
    dock->setWidget(content);
    addDockWidget(area, dock);
    menuView_->addAction(dock->toggleViewAction());
    return dock;
}

// Fills the box with one entry per non-null session, keeping the uid as item data and the title
// for display. With no stored choice the first session is taken: for sessions A and B, an empty
// stored uid selects A and a stored B selects B.
void QLuaEditorDialog::buildSessionCombo() {
    for (size_t i = 0; i < application_.sessionsCount(); ++i) {
        const auto session = application_.getSession(i);
        if (!session)
            continue;
        const std::string uid = session->getUid();
        sessionBox_->addItem(QIcon(), QString::fromStdString(session->getTitle()),
                             QString::fromStdString(uid));
        if (testSessionUid_.empty())
            testSessionUid_ = uid;
        if (uid == testSessionUid_)
            sessionBox_->setCurrentIndex(sessionBox_->count() - 1);
    }
    // Connected after filling: the first addItem already changes the current index, and
    // paramChangedMSession would then overwrite the stored uid before its entry was reached.
    connect(sessionBox_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QLuaEditorDialog::paramChangedMSession);
}

// Without a task control the answer is false, so closing takes the ordinary path with its
// questions.
bool QLuaEditorDialog::shuttingDown() const {
    const kvApp::taskControl* tasks = application_.getTaskControl();
    return tasks && tasks->isShuttingDown();
}

int QLuaEditorDialog::scriptKindOf(const luascript::scriptObjectDescription_t& object) {
    if (object.getParam("type") != "file-fmt")
        return kindPlain;
    const std::string sub = object.getParam("sub-object");
    if (sub == "script.export")
        return kindExport;
    if (sub == "script.import")
        return kindImport;
    return kindPlain;
}

// ---- scripts and tabs -------------------------------------------------------------------

QLuaEditorDialog::scriptPtr QLuaEditorDialog::findScript(const openedScript_t* script) const {
    // Turns a raw pointer into an owning one, or null if it is not listed. Only addresses are
    // compared, so a pointer to a script already removed is not dereferenced.
    for (const scriptPtr& entry : scripts_)
        if (entry.get() == script)
            return entry;
    return nullptr;
}

QLuaEditorDialog::openedScript_t* QLuaEditorDialog::scriptOfEditor(const QWidget* editor) const {
    if (!editor)
        return nullptr;
    for (const scriptPtr& entry : scripts_)
        if (entry->editor == editor)
            return entry.get();
    return nullptr;
}

// Derived from the current tab at each call, and null when there is none; tabChanged stores the
// result in activeScript_.
QLuaEditorDialog::openedScript_t* QLuaEditorDialog::currentScript() const {
    return scriptOfEditor(tabs_ ? tabs_->currentWidget() : nullptr);
}

// Opens the script named by idText, or reuses its tab if it is open already, and with show brings
// the window forward. An empty id with show only raises the window. An id that cannot be expanded
// ends the call early, so the window is not shown either.
void QLuaEditorDialog::openScriptObject(const std::string& idText, bool show) {
    if (!idText.empty()) {
        openedScript_t* found = nullptr;
        for (const scriptPtr& entry : scripts_)
            if (entry->object.idText == idText)
                found = entry.get();
        if (found) {
            selectScript(found);
        } else {
            auto script = std::make_shared<openedScript_t>();
            kvApp::componentServices* components = application_.getComponents();
            luascript::componentOptionsFinder_t finder;
            // The finder asks the application for its components at each call instead of keeping
            // the pointer from above, as they may be gone by then. It captures the application and
            // not the window, so it does not depend on the window's life.
            if (components)
                finder = [&application = application_](const std::string& uid) {
                    kvApp::componentServices* now = application.getComponents();
                    return now ? now->getComponentOptions(uid) : nullptr;
                };
            if (!script->object.expandObjectsByIds(idText, application_.getScriptLibrary(), finder))
                return;
            // Created without a parent; addTab below gives it to the tab widget, just as addWidget
            // gives the message list to the messages dock. releaseScript deletes the list but not
            // the editor.
            script->editor = new QLuaCodeEdit;
            connect(script->editor, &QPlainTextEdit::textChanged, this,
                    &QLuaEditorDialog::textEditorTextChanged);
            script->kind = scriptKindOf(script->object);
            if (script->kind != kindPlain) {
                script->messages = new QListWidget;
                QFont courier = script->messages->font();
                courier.setFamily("Courier");
                script->messages->setFont(courier);
                // One line each: long runs lay out without measuring every row.
                script->messages->setUniformItemSizes(true);
                script->messages->hide();
                messagesLayout_->addWidget(script->messages);
            }
            // The script must be in scripts_ before addTab: the first tab becomes current at once,
            // and tabChanged, run inside that call, finds the script by searching this list for
            // its editor.
            scripts_.push_back(script);
            tabs_->addTab(script->editor, tabTitle(*script));
            loadScript(*script);
            updateActions();
            found = script.get();
        }
        applyFontSize(found);
    }
    if (!show)
        return;
    // A window already visible keeps its place and size; the stored geometry is applied only when
    // it comes out of hiding.
    const bool wasVisible = isVisible();
    showNormal();
    if (!wasVisible)
        restoreWindowGeometry();
    raise();
    activateWindow();
    // A new tab becomes current by itself only if it is the first, so the wanted script is
    // selected explicitly.
    if (!idText.empty())
        selectScriptById(idText);
}

void QLuaEditorDialog::selectScript(openedScript_t* script) {
    if (script && script->editor)
        tabs_->setCurrentWidget(script->editor);
    // Choosing a tab that is already current emits no signal, so the actions are refreshed here as
    // well.
    updateActions();
}

void QLuaEditorDialog::selectScriptById(const std::string& idText) {
    for (const scriptPtr& entry : scripts_)
        if (entry->object.idText == idText) {
            selectScript(entry.get());
            return;
        }
}

void QLuaEditorDialog::updateActions() {
    const openedScript_t* script = currentScript();
    const bool any = script != nullptr;
    // Saving and loading depend on what the script object offers: without setText or getText the
    // matching action stays disabled even with a tab open.
    actSave_->setEnabled(any && script->object.setText);
    actLoad_->setEnabled(any && script->object.getText);
    for (QAction* action : {actClose_, actImport_, actExport_, actCheck_, actRun_, actPause_, actStop_,
                            actFontP_, actFontM_, actCopy_, actPaste_})
        action->setEnabled(any);
    // Nothing to step without a script.
    actStep_->setEnabled(any);
    // Comes last, so whatever it sets for the debug actions stands over the general switch above.
    updateDebugActions();
}

// Gives up the run's thread without blocking the window. A thread object that is still joinable
// when destroyed terminates the program, so it has to be joined or detached before the caller
// resets it.
void QLuaEditorDialog::letWorkerGo(openedScript_t& script) {
    if (!script.worker)
        return;
    if (script.worker->joinable()) {
        // join is used only once workerDone reports the end, when there is next to nothing left to
        // wait for. A run still going, or one without the flag, is detached, so a long script
        // cannot freeze the window.
        if (script.workerDone && script.workerDone->load())
            script.worker->join();
        else
            script.worker->detach();
    }
}

// Frees what one script holds: thread, message list, contexts and environment. The record itself
// and its editor stay; the destructor, for one, clears scripts_ only afterwards.
void QLuaEditorDialog::releaseScript(openedScript_t& script) {
    if (script.worker && script.worker->joinable()) {
        // The run is told to stop and its late calls to the window do
        // nothing; it ends by itself, as soon as the call it is in returns.
        if (const auto context = script.debugContext) {
            context->close();
            context->setRunCommand(luascript::dbgCmdStop);
        }
        letWorkerGo(script);
    }
    script.worker.reset();
    // Waiting items are held by the window and not by a list widget, so deleting the list would
    // not free them. They are dropped only if they are meant for this script's list.
    if (pendingList_ && pendingList_ == script.messages) {
        for (QListWidgetItem* item : pendingItems_)
            delete item;
        pendingItems_.clear();
        pendingList_ = nullptr;
    }
    // The pointer is null for a plain script and after the destructor has cleared it; deleting
    // null does nothing.
    delete script.messages;
    script.messages = nullptr;
    script.debugContext.reset();
    script.linkedContext.reset();
    script.environment.reset();
}

// ---- menus --------------------------------------------------------------------------------

void QLuaEditorDialog::aboutToShow_menuScript() {
    DesignConfig::instance().applyMenuStyle(menuScript_);
    // The Close text is worked out as the menu opens, so tab switches need not keep it up to date.
    if (const openedScript_t* script = currentScript()) {
        actClose_->setEnabled(true);
        actClose_->setText(tr("Close \"%1\"").arg(displayName(*script)));
    } else {
        actClose_->setEnabled(false);
        actClose_->setText(tr("Close current script"));
    }
}

void QLuaEditorDialog::aboutToShow_menuEditor() {
    DesignConfig::instance().applyMenuStyle(menuEditor_);
}

void QLuaEditorDialog::aboutToShow_menuDebug() {
    DesignConfig::instance().applyMenuStyle(menuDebug_);
}

void QLuaEditorDialog::aboutToShow_menuLibrary() {
    DesignConfig::instance().applyMenuStyle(menuLibrary_);
}

void QLuaEditorDialog::aboutToShow_menuView() {
    DesignConfig::instance().applyMenuStyle(menuView_);
    for (QAction* entry : menuView_->actions()) {
        if (entry->property("type").toString() != "tbar")
            continue;
        // The marks are read from the bars at each opening, since a bar can also be hidden by
        // other means. setChecked does not emit triggered, so this does not set off
        // barVisibleChange.
        if (QToolBar* bar = findToolBar(entry->property("obj").toString()))
            entry->setChecked(bar->isVisible());
    }
}

// Flips the bar's real visibility and ignores the passed flag. sender() is null in a direct call,
// so this has an effect only as a slot.
void QLuaEditorDialog::barVisibleChange(bool) {
    const QObject* entry = sender();
    if (!entry)
        return;
    if (QToolBar* bar = findToolBar(entry->property("obj").toString()))
        bar->setVisible(!bar->isVisible());
}

// Runs on each change of tab and also from showEvent, where no tab need have changed. With no tab
// left, activeScript_ becomes null.
void QLuaEditorDialog::tabChanged() {
    activeScript_ = currentScript();
    updateActions();
    updateWindowTitle();
    // start() restarts a timer that is already running, so the next tick comes a full debugTickMs
    // after the switch; updateDebugView below covers the time until then.
    dbgTimer_.setInterval(debugTickMs);
    dbgTimer_.start();
    updateDebugView(true);
}

void QLuaEditorDialog::paramChangedMSession(int idx) {
    // The item data is the uid stored by buildSessionCombo. Index -1 has no data and so stores an
    // empty uid, which makes the next window take the first session.
    testSessionUid_ = sessionBox_->itemData(idx, Qt::UserRole).toString().toStdString();
    application_.getOptions()->setString("LuaED.tcfg.ms", testSessionUid_, false);
}

void QLuaEditorDialog::actionLibrary() {
    // Owned here, not by the stack: "Open selected" may end this window's
    // modal loop, and the dialog must outlive its own exec.
    QPointer<scriptLibDialog> dialog = new scriptLibDialog(&application_, this);
    dialog->exec();
    // If the widget tree has already deleted the dialog, the QPointer is null and this does
    // nothing.
    delete dialog;
}

void QLuaEditorDialog::actionScriptExamples() {
    QPointer<ScriptExamplesDialog> dialog =
        new ScriptExamplesDialog(activeScript_ ? activeScript_->kind : 0, this);
    dialog->exec();
    const QString text = dialog ? dialog->resultText : QString();
    delete dialog;
    // activeScript_ is checked after exec because the modal loop lets other events change or clear
    // it. An empty text leaves the editor as it is.
    if (text.isEmpty() || !activeScript_ || !activeScript_->editor)
        return;
    // The stop comes before the new text, since the line positions of a test refer to the old one.
    actionStop();
    QLuaCodeEdit* editor = activeScript_->editor;
    editor->document()->setPlainText(text);
    editor->moveCursor(QTextCursor::Start);
    editor->ensureCursorVisible();
}

void QLuaEditorDialog::showHelpDialog() {
    const openedScript_t* script = currentScript();
    // The help dialog is built on the script's environment, so without one nothing opens.
    if (!script || !script->environment)
        return;
    QPointer<luaHelpDialog> dialog = new luaHelpDialog(&application_, script->environment, this);
    dialog->exec();
    delete dialog;
}

// ---- events and life ----------------------------------------------------------------

bool QLuaEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    // True ends the event here; one that syncCaller_ does not take goes on to the base class.
    if (syncCaller_->processEvent(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void QLuaEditorDialog::refreshActionIcons() {
    for (QMenu* menu : styledMenus_)
        for (QAction* action : menu->actions()) {
            const QVariant icon = action->property("iconId");
            if (icon.isValid())
                action->setIcon(
                    QIcon(DesignConfig::instance().menuIconPath(static_cast<size_t>(icon.toInt()))));
        }
}

void QLuaEditorDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange)
        refreshActionIcons();
    QMainWindow::changeEvent(event);
}

void QLuaEditorDialog::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Cleared at each show, so an earlier accepted close cannot make a later plain hide end the
    // window.
    closeAccepted_ = false;
    // The check on scriptNotification_ keeps repeated shows, such as after a minimise, from adding
    // a second message.
    if (notifications::notifications* centre = application_.getNotifications();
        centre && !scriptNotification_) {
        auto note = std::make_shared<notifications::notificationElement>(*centre);
        // The callback can outlive the window, so it holds a QPointer: once the window is gone
        // this is null and a click does nothing.
        QPointer<QLuaEditorDialog> window(this);
        // Title and text go in untranslated together with their context; QT_TRANSLATE_NOOP only
        // marks them for the translation tools.
        note->setContext(trContext)
            .setTitle(QT_TRANSLATE_NOOP("QLuaEditorDialog", "Script editor"))
            .setText(QT_TRANSLATE_NOOP("QLuaEditorDialog",
                                       "Script editor opened. Click on this message for switch to it."))
            .setKind(openedKind)
            .setCloseCallback([window](notifications::notificationElement*) {
                // The centre may call from elsewhere: the window is met on its own thread.
                QMetaObject::invokeMethod(
                    qApp,
                    [window] {
                        if (!window)
                            return;
                        const bool wasVisible = window->isVisible();
                        window->showNormal();
                        if (!wasVisible)
                            window->restoreWindowGeometry();
                        window->raise();
                        window->activateWindow();
                        QApplication::setActiveWindow(window);
                    },
                    Qt::QueuedConnection);
                return static_cast<int>(notifications::resultNothing);
            })
            .setVisible(true, true);
        centre->add(note);
        scriptNotification_ = note;
    }
    // A plain show does not emit currentChanged, so the active script, the actions and the debug
    // timer are brought up to date by hand.
    tabChanged();
}

void QLuaEditorDialog::closeEvent(QCloseEvent* event) {
    if (shuttingDown()) {
        closeAccepted_ = true;
        event->accept();
        return;
    }
    // The loop runs over a copy, whose shared pointers keep each script alive even if scripts_
    // changes while a question is open. One refusal is enough to keep the window open.
    for (const scriptPtr& script : std::vector<scriptPtr>(scripts_))
        if (!confirmSaveChanges(this, script.get())) {
            event->ignore();
            return;
        }
    closeAccepted_ = true;
    event->accept();
}

// Qt hides the window after an accepted close, so closeEvent has set closeAccepted_ by the time
// this runs.
void QLuaEditorDialog::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // A minimised window, or one hidden for a moment, keeps its scripts and
    // runs: only an accepted close or the shut-down ends it.
    if (!closeAccepted_ && !shuttingDown())
        return;
    saveWindowOptions();
    if (scriptNotification_) {
        scriptNotification_->setTimeout(releasedNotificationTimeout);
        scriptNotification_.reset();
    }
    letGo_ = true;
    // Deletion waits for the event loop, so the saving steps below still read live members.
    deleteLater();
    saveOpenedScripts();
    application_.getOptions()->setString("LuaED.test.impFN", importFile_->text().toStdString(), false);
}

// ---- window state ---------------------------------------------------------------------

void QLuaEditorDialog::saveWindowOptions() {
    const auto options = application_.getOptions();
    const QRect g = geometry();
    options->setLLong("LuaED.X", g.x());
    options->setLLong("LuaED.Y", g.y());
    options->setLLong("LuaED.W", g.width());
    options->setLLong("LuaED.H", g.height());
    // The version 0 must match the one in restoreWindowGeometry: restoreState refuses a state
    // saved under a different version.
    const QByteArray state = saveState(0);
    // The state is binary and may hold zero bytes, so its length is passed explicitly.
    options->setString("LuaED.St", std::string(state.constData(), static_cast<size_t>(state.size())), false);
}

// Takes 90% of the width and 95% of the height, multiplying before dividing so integer arithmetic
// loses little. An area of 1920 x 1040 gives 1728 x 988, unless the minimum size is larger.
QSize QLuaEditorDialog::firstOpeningSize(const QRect& available) {
    // Most of the screen: the docks and a page of code show at once.
    return QSize(available.width() * 9 / 10, available.height() * 95 / 100)
        .expandedTo(QSize(minimumWidthPx, minimumHeightPx));
}

// Centres the window in the available area, whose origin need not be (0, 0). With 1920 x 1040 at
// the origin, a 1728 x 988 window lands at (96, 26) and 988 / 8 = 123 pixels are requested for the
// messages dock.
void QLuaEditorDialog::applyFirstOpening(const QRect& available) {
    const QSize size = firstOpeningSize(available);
    const QPoint at(available.x() + (available.width() - size.width()) / 2,
                    available.y() + (available.height() - size.height()) / 2);
    setGeometry(QRect(at, size));
    // The messages dock below the code takes an eighth of the height, the
    // code the rest; the side docks share the right column.
    resizeDocks({dockMessages_}, {size.height() / 8}, Qt::Vertical);
}

void QLuaEditorDialog::restoreWindowGeometry() {
    const auto options = application_.getOptions();
    // saveWindowOptions writes the width each time, so the default of -1 marks that nothing has
    // been saved.
    if (options->getLLong("LuaED.W", int64_t{-1}) < 0) {
        // Nothing left by the operator yet: the first opening.
        QRect screen(0, 0, minimumWidthPx, minimumHeightPx);
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screen = primary->availableGeometry();
        applyFirstOpening(screen);
        return;
    }
    const int x = static_cast<int>(options->getLLong("LuaED.X", int64_t{0}));
    const int y = static_cast<int>(options->getLLong("LuaED.Y", int64_t{0}));
    const int w = static_cast<int>(options->getLLong("LuaED.W", int64_t{minimumWidthPx}));
    const int h = static_cast<int>(options->getLLong("LuaED.H", int64_t{minimumHeightPx}));
    // The first call is off by one pixel, so the second is a real change of geometry even if the
    // window already stands at x.
    setGeometry(x - 1, y, w, h);
    setGeometry(x, y, w, h);
    const std::string state = options->getString("LuaED.St", std::string());
    // A string of 0 or 1 byte counts as no stored state, and the bars and docks stay as the
    // constructor placed them.
    if (state.size() > 1)
        restoreState(QByteArray(state.data(), static_cast<int>(state.size())), 0);
}

void QLuaEditorDialog::saveOpenedScripts() {
    const auto options = application_.getOptions();
    // Ids are numbered from 0 in list order. Going from five scripts to two leaves S2 to S4 in the
    // options, but the count of 2 keeps restoreOpenedScripts from reading them.
    for (size_t i = 0; i < scripts_.size(); ++i)
        options->setString("LuaED.Z.S" + std::to_string(i), scripts_[i]->object.idText, false);
    options->setLLong("LuaED.Z.Cnt", static_cast<int64_t>(scripts_.size()));
}

void QLuaEditorDialog::restoreOpenedScripts() {
    const auto options = application_.getOptions();
    const int64_t count = options->getLLong("LuaED.Z.Cnt", int64_t{0});
    if (count < 0)
        return;
    // The cap bounds the work if the stored count is huge. A missing id reads as empty and does
    // nothing in openScriptObject, and an id that no longer expands is passed over without ending
    // the loop.
    for (int64_t i = 0; i < std::min<int64_t>(count, maximumRestoredScripts); ++i)
        openScriptObject(options->getString("LuaED.Z.S" + std::to_string(i), std::string()), false);
}
