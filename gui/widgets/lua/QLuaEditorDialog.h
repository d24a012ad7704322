#pragma once
// The script editor window: one tab per script object (a library module, a
// scripted format's import or export script), its text commands, the syntax
// check and the test runs of format scripts with pause, step, variables and
// messages. At most one exists: the main interface controller makes and owns
// it; an accepted close lets it go. Everything runs on the GUI thread
// except the test runs' worker threads, which reach the window only through
// its syncEventCaller. The window never waits for a run: one it lets go of
// (a run stuck in one call) ends in its own thread, holding only what it
// shares, and the application's shut-down waits for it as for its tasks.
#include "gui/guiUtils/syncEventCaller.h"
#include "gui/widgets/config/scriptEditorWindow.h"
#include "luascript/scriptObjectDescription.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QComboBox;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QLuaCodeEdit;
class QMenu;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolBar;

namespace kvApp {
class kvApplication;
}
namespace luascript {
class luaEnvironment;
class scriptDebugContext;
} // namespace luascript
namespace meteoSession {
class MeteoSessionController;
}
namespace notifications {
class notificationElement;
}
namespace formats {
class formatsHostKeeper;
}

class QLuaEditorDialog : public QMainWindow, public scriptEditorWindow {
    Q_OBJECT
public:
    static constexpr const char* trContext = "QLuaEditorDialog";
    static constexpr int minimumWidthPx = 800;
    static constexpr int minimumHeightPx = 480;
    // The size of the window's first opening on a screen of that free area.
    static QSize firstOpeningSize(const QRect& available);
    // Places the window as on its first opening on a screen of that free area.
    void applyFirstOpening(const QRect& available);
    static constexpr int minimumFontSize = 8;
    static constexpr int maximumFontSize = 72;
    // Tabs reopened by a new window at most.
    static constexpr int maximumRestoredScripts = 30;
    static constexpr int debugTickMs = 50;
    static constexpr int drainTickMs = 1;
    static constexpr int messagesPerTick = 30;
    // Taken messages are shown at least this often while a flood lasts.
    static constexpr int listFlushMs = 40;
    // Item data role of the variables table's Value column: the refresh that wrote the row.
    static constexpr int generationRole = -1;

    enum scriptKind_t : int { kindPlain = 0, kindExport = 1, kindImport = 2 };

    struct openedScript_t {
        bool modified = false;
        luascript::scriptObjectDescription_t object;
        QLuaCodeEdit* editor = nullptr;
        QString savedText;
        std::shared_ptr<luascript::luaEnvironment> environment;
        std::shared_ptr<luascript::scriptDebugContext> debugContext;
        std::weak_ptr<luascript::scriptDebugContext> linkedContext;
        int kind = kindPlain;
        std::unique_ptr<std::thread> worker;
        // Set by the worker as its last act: a thread found done is joined,
        // any other let go.
        std::shared_ptr<std::atomic<bool>> workerDone;
        QListWidget* messages = nullptr;
        bool stateChanged = true;

        // The own context, else the linked one while it lives.
        std::shared_ptr<luascript::scriptDebugContext> runContext() const;
        void unlinkContext(const std::shared_ptr<luascript::scriptDebugContext>& context, bool keepOwn);
    };
    using scriptPtr = std::shared_ptr<openedScript_t>;

    // What the window needs besides the application: where the scripted
    // formats are made (may be null: test runs then find no format).
    struct services_t {
        std::shared_ptr<formats::formatsHostKeeper> formats;
        // Ends the program for recovery when the operator restarts it for a
        // run stuck in one call; empty: the application's script backstop.
        std::function<void(const std::string& why)> restart;
    };

    QLuaEditorDialog(kvApp::kvApplication& application, services_t services);
    ~QLuaEditorDialog() override;

    // The kind an object's id lines give.
    static int scriptKindOf(const luascript::scriptObjectDescription_t& object);

    void openScriptObject(const std::string& idText, bool show) override;
    QWidget* editorWidget() override { return this; }

    // ---- read by tests and the benchmark
    const std::vector<scriptPtr>& openedScripts() const { return scripts_; }
    openedScript_t* currentScript() const;
    QTabWidget* tabWidget() const { return tabs_; }
    QTableWidget* variablesTable() const { return varsTable_; }
    QTextEdit* resultsText() const { return resultText_; }
    QLineEdit* importFileEdit() const { return importFile_; }
    QComboBox* sessionCombo() const { return sessionBox_; }
    int fontSize() const { return fontSize_; }
    syncEventCaller& syncCaller() { return *syncCaller_; }
    bool debugTimerActive() const { return dbgTimer_.isActive(); }
    // Set once an accepted close or the shut-down let the window go (it is
    // deleted later): its owner makes a fresh one for the next script.
    bool isLetGo() const { return letGo_; }

    // ---- text commands
    QString tabTitle(const openedScript_t& script) const;
    QString displayName(const openedScript_t& script) const;
    void refreshTabTitles();
    void updateWindowTitle();
    void loadScript(openedScript_t& script);
    bool confirmSaveChanges(QWidget* parent, openedScript_t* script);
    void closeScript(openedScript_t* script);
    void applyFontSize(openedScript_t* script);
    // Export of the current script to a chosen path, without the file dialog.
    void exportScriptTo(QString path);
    // Import of a file into the current script, without the file dialog.
    void importScriptFrom(const QString& path);
    // Tests replace the file dialogs: null answers cancel.
    std::function<QString()> openFileQuery;
    std::function<QString()> saveFileQuery;

    // ---- window
    void selectScript(openedScript_t* script);
    void selectScriptById(const std::string& idText);
    void updateActions();
    void saveWindowOptions();
    void restoreWindowGeometry();
    void saveOpenedScripts();
    void restoreOpenedScripts();

    // ---- runs
    bool startRun(openedScript_t* script, int runType);
    void pauseRun(openedScript_t* script);
    void stopRun(openedScript_t* script);
    void sendRunCommand(openedScript_t* script, int32_t command);
    void stepRun(openedScript_t* script);
    void updateDebugActions();
    void updateDebugView(bool tabSwitch);
    void pumpDebugMessages();
    // Hands the taken messages to their list and scrolls it to the bottom.
    void flushPendingMessages();

public slots:
    void aboutToShow_menuScript();
    void aboutToShow_menuEditor();
    void aboutToShow_menuDebug();
    void aboutToShow_menuLibrary();
    void aboutToShow_menuView();
    void barVisibleChange(bool);
    void tabChanged();
    void actionSave();
    void actionLoad();
    void actionLibrary();
    void actionClose();
    void actionFontP();
    void actionFontM();
    void actionCheckSytax();
    void actionRun();
    void actionPause();
    void actionStop();
    void actionStep();
    void actionExport();
    void actionImport();
    void actionHelp();
    void actionScriptExamples();
    void dbgTimerUpdater();
    void helpFormRunCheck();
    void textEditorTextChanged();
    void paramChangedMSession(int idx);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct actionBar_t {
        QToolBar* bar;
        QString title;
    };

    QAction* makeAction(QMenu* menu, QToolBar* bar, const QString& text, const char* shortcut, int icon);
    QToolBar* makeBar(const QString& title, const char* objectName);
    QToolBar* findToolBar(const QString& name) const;
    QDockWidget* makeDock(const QString& title, const char* objectName, QWidget* content,
                          Qt::DockWidgetArea area, bool margins);
    void buildSessionCombo();
    void refreshActionIcons();
    bool shuttingDown() const;
    scriptPtr findScript(const openedScript_t* script) const;
    openedScript_t* scriptOfEditor(const QWidget* editor) const;
    // Stops the script's run and lets its worker go without waiting for it.
    void releaseScript(openedScript_t& script);
    // Joins a worker that has ended; lets any other go, to end by itself.
    static void letWorkerGo(openedScript_t& script);

    // runs
    openedScript_t* runOwner(const openedScript_t* script) const;
    openedScript_t* currentRunOwner() const;
    void markStateChanged(openedScript_t* script);
    void doRun(openedScript_t* script, int runType);
    void showTestDocks(const openedScript_t* script);
    void showResultText(const openedScript_t* script);
    void showModuleTab(openedScript_t* owner, const std::string& source);
    void showHelpDialog();
    // What a run's worker holds: nothing of the window but what it shares,
    // so that a run the window let go of touches nothing freed. The window is
    // reached only inside the caller's calls, which never run once the
    // window has stopped the caller (first thing at its destruction).
    struct workerRun_t {
        kvApp::kvApplication& application;
        std::shared_ptr<formats::formatsHostKeeper> formats;
        std::shared_ptr<syncEventCaller> caller;
        QLuaEditorDialog* window;
        std::shared_ptr<luascript::scriptDebugContext> context;
        int kind;
        luascript::scriptObjectDescription_t object;
        std::shared_ptr<meteoSession::MeteoSessionController> session;
    };
    static void workerProc(std::unique_ptr<workerRun_t> run, std::shared_ptr<std::atomic<bool>> done);
    static void workerBody(const workerRun_t& run);
    static void executionFmtImport(const workerRun_t& run);
    static void executionFmtExport(const workerRun_t& run);
    // A run told to stop and still inside one call: says so once and offers
    // the program's restart, which alone ends it.
    void offerRestartOfStuckRun(const std::shared_ptr<luascript::scriptDebugContext>& context);
    // The end-of-run call on the GUI thread.
    void endOfRun(const std::shared_ptr<luascript::scriptDebugContext>& context, bool withResult);

    kvApp::kvApplication& application_;
    const services_t services_;
    // Shared with the runs' workers, which may outlive the window.
    const std::shared_ptr<syncEventCaller> syncCaller_;
    int fontSize_ = 10;
    std::string testSessionUid_;
    std::vector<scriptPtr> scripts_;
    openedScript_t* activeScript_ = nullptr;
    std::shared_ptr<notifications::notificationElement> scriptNotification_;
    std::vector<actionBar_t> actionBars_;
    std::vector<QMenu*> styledMenus_;
    QTimer dbgTimer_;
    QTimer helpTimer_;
    // The run whose stuck call was told of last.
    std::shared_ptr<luascript::scriptDebugContext> stuckTold_;
    bool msgQueueDrained_ = true;
    int varGeneration_ = 0;
    // Messages taken but not yet in their list: a list lays out every row
    // again after an insertion, so a flood is shown in steps a screen can
    // follow instead of once per tick.
    QListWidget* pendingList_ = nullptr;
    std::vector<QListWidgetItem*> pendingItems_;
    QElapsedTimer sinceListFlush_;
    // A close was accepted: the hide that follows ends the window.
    bool closeAccepted_ = false;
    bool letGo_ = false;

    QMenu* menuScript_ = nullptr;
    QMenu* menuEditor_ = nullptr;
    QMenu* menuDebug_ = nullptr;
    QMenu* menuLibrary_ = nullptr;
    QMenu* menuView_ = nullptr;
    QAction* actSave_ = nullptr;
    QAction* actLoad_ = nullptr;
    QAction* actExport_ = nullptr;
    QAction* actImport_ = nullptr;
    QAction* actClose_ = nullptr;
    QAction* actFontP_ = nullptr;
    QAction* actFontM_ = nullptr;
    QAction* actCopy_ = nullptr;
    QAction* actPaste_ = nullptr;
    QAction* actCheck_ = nullptr;
    QAction* actRun_ = nullptr;
    QAction* actPause_ = nullptr;
    QAction* actStep_ = nullptr;
    QAction* actStop_ = nullptr;
    QAction* actLibrary_ = nullptr;
    QAction* actExamples_ = nullptr;
    QAction* actHelp_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QComboBox* sessionBox_ = nullptr;
    QLabel* importLabel_ = nullptr;
    QLineEdit* importFile_ = nullptr;
    QTableWidget* varsTable_ = nullptr;
    QTextEdit* resultText_ = nullptr;
    QHBoxLayout* messagesLayout_ = nullptr;
    QDockWidget* dockArgs_ = nullptr;
    QDockWidget* dockPause_ = nullptr;
    QDockWidget* dockResults_ = nullptr;
    QDockWidget* dockMessages_ = nullptr;
};
