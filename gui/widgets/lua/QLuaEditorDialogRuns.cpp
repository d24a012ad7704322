// The script editor's syntax check and test runs: a format script runs the
// whole scripted format (export into memory, import from a file) on a worker
// thread with a debug context the GUI polls every 50 ms.
#include "appCore/kvApplication.h"
#include "appCore/scriptBackstop.h"
#include "application/taskControl.h"
#include "debugging/errRet.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "luascript/luaEnvironment.h"
#include "luascript/scriptDebugContext.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <lua.hpp>

#include <sstream>

namespace {

using luascript::scriptDebugContext;

// A message's level is the index into the table below; the icon number goes to menuIconPath. A
// level outside the table gets neither prefix nor icon.
struct levelLook_t {
    const char* prefix;
    int icon;
};
// By dbgMsgLvl_t: none, system, information, warning, error.
constexpr levelLook_t levelLooks[] = {
    {"[NONE] ", 37}, {"  ***  ", 33}, {"[INFO] ", 34}, {"[WARN] ", 35}, {"[ERR!] ", 36}};

// __LINE__ and __FILE__ expand inside this helper and are the same for each record, so the caller
// hands in its own __func__ to tell an import from an export.
errRet runRecord(const char* text, const char* function) {
    return errRet(errRet::initializeError, dt::trString(text), __LINE__, __FILE__, function);
}

// The format a test run works with, made from the id the script object
// names; null, with the run's completion record set, when there is none.
std::unique_ptr<formats::formatBase> makeRunFormat(const std::shared_ptr<formats::formatsHostKeeper>& formats,
                                                   const luascript::scriptObjectDescription_t& object,
                                                   scriptDebugContext& context, const char* notMade,
                                                   const char* function) {
    const std::string formatId = object.getParam("file-fmt-id");
    if (formatId.empty()) {
        context.setLastError(runRecord("file-fmt-id error!", function));
        return nullptr;
    }
    // A missing keeper, a missing host and an id the registry makes nothing for all end in the
    // same record, notMade; only an empty id has its own text.
    const auto host = formats ? formats->host() : nullptr;
    std::unique_ptr<formats::formatBase> format = host ? host->registry().makeFormat(formatId) : nullptr;
    if (!format)
        context.setLastError(runRecord(notMade, function));
    return format;
}

// Without a session the format still runs, with a null source.
std::shared_ptr<meteoSession::soundingSource>
sourceOf(const std::shared_ptr<meteoSession::MeteoSessionController>& session) {
    return session ? std::make_shared<meteoSession::sessionSoundingSource>(session) : nullptr;
}

} // namespace

// ---- who owns the run a tab shows ---------------------------------------------------------

QLuaEditorDialog::openedScript_t* QLuaEditorDialog::runOwner(const openedScript_t* script) const {
    // Answers only for a tab that borrows a run. If module tab M is linked to the context of
    // export tab E, runOwner(M) is E, while runOwner(E) is null because E has a context of its
    // own.
    if (!script || script->debugContext)
        return nullptr;
    const auto linked = script->linkedContext.lock();
    if (!linked)
        return nullptr;
    // A live context is not enough: a worker may still hold one that no open tab owns, and then
    // the answer is null.
    for (const scriptPtr& entry : scripts_)
        if (entry->debugContext == linked)
            return entry.get();
    return nullptr;
}

// Falls back to the current tab itself when it borrows no run, so the result is null only when
// there is no current script.
QLuaEditorDialog::openedScript_t* QLuaEditorDialog::currentRunOwner() const {
    openedScript_t* current = currentScript();
    if (!current || current->debugContext)
        return current;
    if (openedScript_t* owner = runOwner(current))
        return owner;
    return current;
}

// The flag goes to the run's owner as well as to the given tab, because pumpDebugMessages looks at
// the owner's flag before it reads the variables again. A command sent from a linked module tab
// would otherwise leave the table with old values.
void QLuaEditorDialog::markStateChanged(openedScript_t* script) {
    if (!script)
        return;
    script->stateChanged = true;
    if (!script->debugContext)
        if (openedScript_t* owner = runOwner(script))
            owner->stateChanged = true;
}

// ---- syntax check ---------------------------------------------------------------------------

void QLuaEditorDialog::actionCheckSytax() {
    openedScript_t* script = currentScript();
    if (!script)
        return;
    const std::string text = script->editor->toPlainText().toStdString();
    // The text is only compiled, in a state of its own that is closed again; no line of the script
    // runs here, and the state of a test run is not touched.
    lua_State* state = luaL_newstate();
    if (luaL_loadstring(state, text.c_str()) == LUA_OK) {
        lua_close(state);
        script->editor->setErrorLine(-1);
        return;
    }
    // The pointer belongs to the Lua state, so the text is copied before lua_close frees it.
    const char* raw = lua_tolstring(state, -1, nullptr);
    const std::string message = raw ? raw : "";
    lua_close(state);
    const int line = luascript::parseErrorLine(message);
    // An error without a usable line number only resets the mark; no message box is shown for it.
    if (line <= 0) {
        script->editor->setErrorLine(-1);
        return;
    }
    script->editor->setErrorLine(line);
    if (message.empty())
        return;
    auto box = msgBox::create(this);
    box->setText(QString::fromStdString(message));
    box->setIcon(msgBox::iconWarning);
    box->exec();
}

// ---- run control ------------------------------------------------------------------------------

bool QLuaEditorDialog::startRun(openedScript_t* script, int runType) {
    // Returns true only when a new worker was started. False also covers the case where a run was
    // already under way and merely got a command.
    if (!script)
        return false;
    // A plain script cannot start a run by itself; it gets past this point only with a context,
    // its own or a linked one.
    if (script->kind == kindPlain && !script->runContext())
        return false;
    markStateChanged(script);
    if (auto context = script->runContext()) {
        // Run on a paused script arrives here and lets it go on; a start of another type asks the
        // live run to pause instead of starting a second one.
        if (context->getExecState() != luascript::dbgStateIdle) {
            context->setRunCommand(runType != luascript::scriptRunNormal ? luascript::dbgCmdPause
                                                                         : luascript::dbgCmdRun);
            return false;
        }
        // The finished run's context is taken from its owner and from the module tabs linked to
        // it, so that none of them goes on showing the old run. The check further down goes on
        // only if this tab has no context left.
        for (const scriptPtr& entry : scripts_)
            entry->unlinkContext(context, false);
        resultText_->clear();
        script->editor->setErrorLine(0);
        if (script->messages) {
            // Items still waiting for this list are put into it first, so that the clear deletes
            // them too; left pending, they would turn up among the messages of the new run.
            if (pendingList_ == script->messages)
                flushPendingMessages();
            script->messages->clear();
        }
    }
    if (script->runContext())
        return false;
    script->debugContext = std::make_shared<scriptDebugContext>();
    // Copied on the GUI thread before the worker exists, as the worker must not touch the editor.
    // Unsaved edits are included, and typing during the run does not change this copy.
    script->debugContext->setScriptText(script->editor->toPlainText().toStdString());
    doRun(script, runType);
    return true;
}

void QLuaEditorDialog::doRun(openedScript_t* script, int runType) {
    // Must come before the reset: destroying a std::thread that is neither joined nor detached
    // terminates the program.
    letWorkerGo(*script);
    script->worker.reset();
    const auto context = script->debugContext;
    if (!script->environment) {
        script->environment = std::make_shared<luascript::luaEnvironment>(true);
        context->setEnvironment(script->environment);
    }
    // Set before the thread starts, because workerBody reads the run type to decide whether to
    // begin with a pause.
    context->setRunType(static_cast<luascript::scriptRunType_t>(runType));
    // The session is chosen here, on the GUI thread that owns the choice.
    std::shared_ptr<meteoSession::MeteoSessionController> session;
    // Stops at the first session with the chosen uid. With sessions A and B and the uid of B, the
    // second pass picks B; a uid that matches none falls back to session 0 below, and with no
    // sessions the pointer stays null.
    for (size_t i = 0; i < application_.sessionsCount() && !session; ++i)
        if (auto candidate = application_.getSession(i); candidate && candidate->getUid() == testSessionUid_)
            session = candidate;
    if (!session && application_.sessionsCount() > 0)
        session = application_.getSession(0);
    // A new flag for each run: an earlier worker that was let go keeps its own and cannot mark
    // this run as done.
    script->workerDone = std::make_shared<std::atomic<bool>>(false);
    // Aggregate initialisation: the values must stay in the order of workerRun_t's members.
    auto run =
        std::make_unique<workerRun_t>(workerRun_t{application_, services_.formats, syncCaller_, this, context,
                                                  script->kind, script->object, std::move(session)});
    script->worker =
        std::make_unique<std::thread>(&QLuaEditorDialog::workerProc, std::move(run), script->workerDone);
    // Set again on each start, since draining the messages of an earlier run may have left the
    // timer at 1 ms.
    dbgTimer_.setInterval(debugTickMs);
    dbgTimer_.start();
}

// A task of the application while it lasts: the shut-down waits for a run the
// window let go of (within its bound) before it takes down what the run uses.
void QLuaEditorDialog::workerProc(std::unique_ptr<workerRun_t> run, std::shared_ptr<std::atomic<bool>> done) {
    std::shared_ptr<kvApp::taskElement> task;
    kvApp::taskControl* tasks = run->application.getTaskControl();
    if (tasks)
        task = tasks->createTask(dt::trString("Script editor test run", trContext));
    // An application without task control still runs the script, only without a task. Task control
    // that gives no task means no run, but the state must still become idle so that the timer sees
    // the end.
    if (!tasks || task)
        workerBody(*run);
    else
        run->context->setExecState(luascript::dbgStateIdle); // the shut-down has begun: nothing runs
    // What the run held goes while the shut-down still waits for it.
    run.reset();
    task.reset();
    // Comes after everything else is released: letWorkerGo joins a thread whose flag is set, and
    // the GUI must not wait there for clean-up.
    done->store(true);
}

void QLuaEditorDialog::workerBody(const workerRun_t& run) {
    const auto& context = run.context;
    context->setExecState(luascript::dbgStateStarting);
    // The pause is set before any script code runs, so that a step run can stop at its beginning.
    // Sent only after the start, it could come too late for a short script.
    if (context->getRunType() != luascript::scriptRunNormal)
        context->setRunCommand(luascript::dbgCmdPause);
    // A plain script matches neither branch and goes straight from starting to idle.
    if (run.kind == kindExport)
        executionFmtExport(run);
    else if (run.kind == kindImport)
        executionFmtImport(run);
    // Reached also when a run function returned early because no format was made. dbgTimerUpdater
    // takes this state as the end of the run.
    context->setExecState(luascript::dbgStateIdle);
}

void QLuaEditorDialog::pauseRun(openedScript_t* script) {
    sendRunCommand(script, luascript::dbgCmdPause);
}

void QLuaEditorDialog::stopRun(openedScript_t* script) {
    sendRunCommand(script, luascript::dbgCmdStop);
}

// Neither waits: the run's hook takes the command at its next check.
void QLuaEditorDialog::sendRunCommand(openedScript_t* script, int32_t command) {
    if (!script)
        return;
    // runContext falls back to the linked context, so pause and stop work from a module tab as
    // well as from the format's own tab. Without a context the command is dropped.
    if (const auto context = script->runContext()) {
        markStateChanged(script);
        context->setRunCommand(command);
    }
}

void QLuaEditorDialog::stepRun(openedScript_t* script) {
    if (!script)
        return;
    markStateChanged(script);
    const auto context = script->runContext();
    // An idle context counts as no run: the step then starts a new run that begins paused.
    // Otherwise the live run gets one step command.
    if (context && context->getExecState() != luascript::dbgStateIdle)
        context->setRunCommand(luascript::dbgCmdStep);
    else
        startRun(script, luascript::scriptRunStep);
}

void QLuaEditorDialog::actionRun() {
    startRun(currentScript(), luascript::scriptRunNormal);
    updateActions();
    updateDebugView(false);
}

void QLuaEditorDialog::actionPause() {
    pauseRun(currentScript());
    updateActions();
    updateDebugView(false);
}

void QLuaEditorDialog::actionStop() {
    stopRun(currentScript());
    updateActions();
}

void QLuaEditorDialog::actionStep() {
    // The buttons and variables are not refreshed here; the debug timer does that on its next
    // tick.
    stepRun(currentScript());
}

// ---- what the GUI shows of a run -------------------------------------------------------------

void QLuaEditorDialog::updateDebugActions() {
    openedScript_t* script = currentScript();
    if (!script)
        return;
    actCheck_->setEnabled(true);
    // The arguments stand in the order run, pause, stop, step, as in the calls below.
    const auto enable = [this](bool run, bool pause, bool stop, bool step) {
        actRun_->setEnabled(run);
        actPause_->setEnabled(pause);
        actStop_->setEnabled(stop);
        actStep_->setEnabled(step);
    };
    const auto context = script->runContext();
    if (!context) {
        // Without a context only a format script can be started, by Run or Step; a plain script
        // has all four actions off.
        const bool format = script->kind != kindPlain;
        enable(format, false, false, format);
        return;
    }
    // Stays -1 in every state but paused, so that a run that goes on does not keep the mark of its
    // last stop.
    int pausedLine = -1;
    switch (context->getExecState()) {
    case luascript::dbgStateIdle:
        enable(true, false, false, true);
        break;
    case luascript::dbgStateStarting:
        enable(true, false, false, false);
        break;
    case luascript::dbgStateRunning:
        enable(false, true, true, false);
        break;
    case luascript::dbgStatePaused:
    case luascript::dbgStatePaused + 1:
        // Run stays enabled while paused because startRun then sends the run command that
        // continues the script.
        enable(true, false, true, true);
        pausedLine = context->getPausedLine();
        break;
    default: // an unknown state leaves the actions as they are
        break;
    }
    script->editor->setPausedLine(pausedLine);
}

void QLuaEditorDialog::showTestDocks(const openedScript_t* script) {
    // All four docks are shown, also those that were hidden before. Without a script the import
    // row below is left as it is.
    for (QDockWidget* dock : {dockMessages_, dockArgs_, dockResults_, dockPause_})
        dock->setVisible(true);
    if (!script)
        return;
    const bool import = script->kind == kindImport;
    importLabel_->setVisible(import);
    importFile_->setVisible(import);
}

// Without a context the text is emptied, so a tab never shows the result of another tab's run.
void QLuaEditorDialog::showResultText(const openedScript_t* script) {
    const auto context = script ? script->runContext() : nullptr;
    resultText_->setText(context ? QString::fromStdString(context->getResultText()) : QString());
}

void QLuaEditorDialog::updateDebugView(bool tabSwitch) {
    openedScript_t* script = currentScript();
    if (!script) {
        showTestDocks(nullptr);
        return;
    }
    if (tabSwitch) {
        markStateChanged(script);
        // Each run has its own message list, and only that of the run's owner is visible. A module
        // tab linked to a run therefore shows the list of the format that runs.
        const openedScript_t* owner = currentRunOwner();
        for (const scriptPtr& entry : scripts_)
            if (entry->messages)
                entry->messages->setVisible(entry.get() == owner);
    }
    if (script->kind != kindPlain) {
        showTestDocks(script);
        // A plain tab linked to a run leaves the docks and the result text as they are, so
        // stepping into a module does not disturb them.
        showResultText(script);
    } else if (tabSwitch && !script->runContext()) {
        showTestDocks(script);
    }
}

// Follows the run of the current tab only. While it is live, each tick updates the actions and
// takes messages; once it is idle, the ticks go on just until the message queue is empty, then the
// timer stops.
void QLuaEditorDialog::dbgTimerUpdater() {
    openedScript_t* script = currentScript();
    const auto context = script ? script->runContext() : nullptr;
    if (context && context->getExecState() != luascript::dbgStateIdle) {
        if (context->isStuckInCall())
            offerRestartOfStuckRun(context);
        updateDebugActions();
        pumpDebugMessages();
        // A full batch means more may be waiting, so the next tick comes after 1 ms instead of 50.
        // The batches stay small to leave the GUI thread free for input between them.
        if (!msgQueueDrained_)
            dbgTimer_.setInterval(drainTickMs);
        return;
    }
    // Here keepOwn is true: the links of module tabs go, while the owner keeps its context, from
    // which the last messages and the result are still read.
    if (context)
        for (const scriptPtr& entry : scripts_)
            entry->unlinkContext(context, true);
    updateDebugActions();
    pumpDebugMessages();
    if (!msgQueueDrained_)
        dbgTimer_.setInterval(drainTickMs);
    else
        dbgTimer_.stop();
}

// The editor's runs have no limit and are never ended behind the operator's
// back: the watchdog only marks a run that did not stop within its grace.
void QLuaEditorDialog::offerRestartOfStuckRun(const std::shared_ptr<scriptDebugContext>& context) {
    if (stuckTold_ == context)
        return;
    // Noted before the question, so that the later ticks, which may still find the run stuck, do
    // not ask again after a No. Holding the context also keeps its address from being reused by a
    // new run, which would then count as already told.
    stuckTold_ = context;
    context->addMessage(luascript::dbgMsgError,
                        "The run is stuck in one call that does not look at the stop; only the program's "
                        "restart ends it");
    auto box = msgBox::create(this);
    const int answer =
        box->question(this, tr("Test run stuck in one call"),
                      tr("The test run did not stop: it is inside one call that does not look at the stop (a "
                         "library or system call). Only the end of the program ends it.\n\nRestart the program "
                         "now? What the next start needs is saved first, and the program starts again with its "
                         "flight."),
                      msgBox::Yes | msgBox::No, msgBox::No);
    // The call may have come back while the question was open.
    if (answer != msgBox::Yes || context->getExecState() == luascript::dbgStateIdle)
        return;
    const std::string why = "The script editor's test run is stuck in one call; the operator restarts the program";
    // The window's own service comes first, the application's backstop second; with neither, the
    // answer has no effect.
    if (services_.restart)
        services_.restart(why);
    else if (kvApp::scriptBackstop* backstop = application_.getScriptBackstop())
        backstop->endForRecovery(why);
}

// Takes at most one batch of messages from the run and, once after a change of state, reads the
// variables of a paused run. Leaves msgQueueDrained_ for dbgTimerUpdater, which sets its pace by
// it.
void QLuaEditorDialog::pumpDebugMessages() {
    msgQueueDrained_ = true;
    openedScript_t* owner = currentRunOwner();
    if (!owner)
        return;
    auto context = owner->runContext();
    if (owner->messages) {
        // There is one pending batch for all tabs, so items meant for another tab's list are
        // delivered there before new ones are collected.
        if (pendingList_ && pendingList_ != owner->messages)
            flushPendingMessages();
        if (context) {
            QIcon icons[std::size(levelLooks)];
            for (size_t i = 0; i < std::size(levelLooks); ++i)
                icons[i] =
                    QIcon(DesignConfig::instance().menuIconPath(static_cast<size_t>(levelLooks[i].icon)));
            luascript::scriptDebugMsg_t message;
            int taken = 0;
            while (context->popMessage(message)) {
                QString text = QString::fromStdString(message.text);
                auto* item = new QListWidgetItem;
                // The level is checked before it is used as an index. For example, level 3 with
                // the text "low" becomes "[WARN] low" with icon 35.
                if (message.level >= 0 && static_cast<size_t>(message.level) < std::size(levelLooks)) {
                    text.prepend(QString::fromLatin1(levelLooks[message.level].prefix));
                    item->setIcon(icons[message.level]);
                }
                item->setText(text);
                pendingList_ = owner->messages;
                pendingItems_.push_back(item);
                // With 90 messages queued, three ticks take 30 each and all leave the flag false;
                // the fourth finds nothing and leaves it true. An exact multiple of 30 thus costs
                // one extra tick, but no message is left behind.
                if (++taken == messagesPerTick) {
                    msgQueueDrained_ = false;
                    break;
                }
            }
            // An emptied queue is shown at once, so the last messages do not wait for a tick that
            // may not come. During a flood the items gather until 40 ms have passed since the last
            // flush.
            if (msgQueueDrained_ || !sinceListFlush_.isValid() || sinceListFlush_.elapsed() >= listFlushMs)
                flushPendingMessages();
        } else {
            // Flushed first so that the list owns the pending items and the clear deletes them
            // with the rest.
            flushPendingMessages();
            owner->messages->clear();
        }
    }
    // The flag makes a pause be read once, not on every tick; the next command or tab switch sets
    // it again.
    if (owner->stateChanged && context && context->getExecState() == luascript::dbgStatePaused) {
        owner->stateChanged = false;
        // Rows written by this refresh carry the new number. What still has an older one
        // afterwards belongs to a variable that is gone: at generation 7, a row stamped 6 is
        // removed.
        ++varGeneration_;
        const std::vector<luascript::scriptDebugVar_t> variables = context->getVariables();
        for (const luascript::scriptDebugVar_t& variable : variables) {
            // This variable names the chunk in which the run stands, so its tab is brought to the
            // front. The current tab may have changed by that, and owner follows it for the rest
            // of the method.
            if (variable.name == "source") {
                showModuleTab(owner, variable.value);
                owner = currentScript() ? currentScript() : owner;
            }
            const QString name = QString::fromStdString(variable.name);
            const QString value = QString::fromStdString(variable.value);
            bool matched = false;
            // Rows are updated in place by name, so a variable that stays keeps its row from one
            // pause to the next. If a name occurs twice among the variables, the later value
            // stands.
            for (int row = 0; row < varsTable_->rowCount(); ++row) {
                QTableWidgetItem* nameItem = varsTable_->item(row, 0);
                if (!nameItem || nameItem->text() != name)
                    continue;
                QTableWidgetItem* valueItem = varsTable_->item(row, 1);
                if (!valueItem) {
                    valueItem = new QTableWidgetItem;
                    varsTable_->setItem(row, 1, valueItem);
                }
                valueItem->setText(value);
                valueItem->setData(generationRole, varGeneration_);
                matched = true;
            }
            if (matched)
                continue;
            const int row = varsTable_->rowCount();
            varsTable_->insertRow(row);
            varsTable_->setItem(row, 0, new QTableWidgetItem(name));
            auto* valueItem = new QTableWidgetItem(value);
            valueItem->setData(generationRole, varGeneration_);
            varsTable_->setItem(row, 1, valueItem);
        }
        // Goes from the bottom up because removeRow moves the rows below it up. Going down with
        // rows 1 and 2 stale, removing row 1 would make the old row 2 the new row 1, and it would
        // be skipped.
        for (int row = varsTable_->rowCount() - 1; row >= 0; --row) {
            const QTableWidgetItem* valueItem = varsTable_->item(row, 1);
            if (!valueItem || valueItem->data(generationRole).toInt() != varGeneration_)
                varsTable_->removeRow(row);
        }
    }
    const auto shown = owner->runContext();
    // While the run is not paused the last values stay readable but are disabled, as they may no
    // longer hold.
    varsTable_->setEnabled(shown && shown->getExecState() == luascript::dbgStatePaused);
}

void QLuaEditorDialog::flushPendingMessages() {
    // Restarted even when there is nothing to hand over, so the 40 ms count from the last attempt.
    sinceListFlush_.start();
    QListWidget* list = pendingList_;
    pendingList_ = nullptr;
    if (!list || pendingItems_.empty())
        return;
    // Until addItem the items have no owner but pendingItems_; the list takes them over and
    // deletes them later.
    for (QListWidgetItem* item : pendingItems_)
        list->addItem(item);
    pendingItems_.clear();
    list->scrollToBottom();
}

void QLuaEditorDialog::showModuleTab(openedScript_t* owner, const std::string& source) {
    for (const scriptPtr& entry : scripts_) {
        if (entry->kind != kindPlain)
            continue;
        // Lua names a chunk loaded from a string this way: the module id "utils" gives [string
        // "utils"]. The comparison is exact, so a shortened or differently named chunk finds no
        // tab.
        const std::string chunk = "[string \"" + entry->object.getParam("mod-id") + "\"]";
        if (chunk == source) {
            // Linked before the tab is selected, so that it already has the run's context when it
            // is shown and its pause, step and stop reach that run.
            entry->linkedContext = owner->runContext();
            selectScript(entry.get());
            return;
        }
    }
    // No open module matches, so the run stands in the format's own script or in a module without
    // a tab. The tab of the run's owner is shown, also when the given tab is only linked to it.
    openedScript_t* show = owner;
    if (!owner->debugContext)
        if (openedScript_t* runner = runOwner(owner))
            show = runner;
    selectScript(show);
}

// ---- help ---------------------------------------------------------------------------------------

void QLuaEditorDialog::actionHelp() {
    openedScript_t* script = currentScript();
    if (!script)
        return;
    // The help needs an environment, and doRun makes one, so a script that has none yet is first
    // started as a help run. The dialog itself comes from the timer, once the environment reports
    // the help form.
    if (!script->environment) {
        const auto context = script->runContext();
        if (!context || context->getExecState() == luascript::dbgStateIdle)
            startRun(script, luascript::scriptRunHelp);
    }
    helpTimer_.setInterval(debugTickMs);
    helpTimer_.start();
}

void QLuaEditorDialog::helpFormRunCheck() {
    const openedScript_t* script = currentScript();
    if (!script) {
        helpTimer_.stop();
        return;
    }
    // Asks the current tab on each tick, so after a tab switch it is the new tab's environment
    // that counts.
    if (script->environment && script->environment->isHelpFormRun()) {
        helpTimer_.stop();
        showHelpDialog();
    }
}

// ---- the format runs (worker thread) ---------------------------------------------------------

void QLuaEditorDialog::endOfRun(const std::shared_ptr<scriptDebugContext>& context, bool withResult) {
    // Held until the method returns. A context that gives no lock is no longer open, and its end
    // is not shown.
    const auto lock = context->lockIfOpen();
    if (!lock.owns_lock())
        return;
    openedScript_t* script = currentScript();
    // The end is shown only in a tab of this run, its own or a linked one. Otherwise nothing is
    // lost: updateDebugView reads the result text from the context when the format's tab is
    // selected.
    if (!script || script->runContext() != context)
        return;
    script->editor->setErrorLine(context->getErrorLine());
    if (withResult)
        resultText_->setText(QString::fromStdString(context->getResultText()));
}

void QLuaEditorDialog::executionFmtImport(const workerRun_t& run) {
    const std::shared_ptr<scriptDebugContext>& context = run.context;
    std::string fileName;
    // The line edit may be read only on the GUI thread. The worker waits in syncCall, which is why
    // a local can be captured by reference; if the window has stopped the caller, the name stays
    // empty.
    run.caller->syncCall([window = run.window, &fileName] {
        fileName = window->application_.translateText(window->importFile_->text().toStdString());
    });
    std::unique_ptr<formats::formatBase> format =
        makeRunFormat(run.formats, run.object, *context, "Loader for file format not created!", __func__);
    if (!format)
        return;
    // The import fills a temporary table of its own, so a test run does not write into the
    // session's telemetry; the session serves only as the source.
    auto table = std::make_shared<meteoSession::telemetryDataClass>(false, true, "_temp_");
    auto io = std::make_shared<formats::fmtIOContext_t>(sourceOf(run.session), table, 0, format.get(),
                                                        run.application.formatIO(), "");
    io->setParentObject(context);
    const bool helpRun = context->getRunType() == luascript::scriptRunHelp;
    io->setLoadWithoutFile(helpRun);
    // Until here the state was starting, in which Pause, Stop and Step are disabled.
    context->setExecState(luascript::dbgStateRunning);
    const bool loaded = format->loadFromFile(fileName, *io);
    // A help run loads no file, so it reports neither success nor failure.
    if (!helpRun) {
        if (loaded)
            context->addMessage(luascript::dbgMsgSystem, "File format import success.");
        else
            context->addMessage(luascript::dbgMsgError, "File format import fail: " + io->getError().text);
        run.caller->syncCall([window = run.window, &context] { window->endOfRun(context, false); });
    }
    // The context was given a bare pointer to the format, so it is released before the format.
    io.reset();
    format.reset();
}

void QLuaEditorDialog::executionFmtExport(const workerRun_t& run) {
    const std::shared_ptr<scriptDebugContext>& context = run.context;
    std::unique_ptr<formats::formatBase> format =
        makeRunFormat(run.formats, run.object, *context, "Saver for file format not created!", __func__);
    if (!format)
        return;
    // The export reads the session's own telemetry; without a session the table is null.
    const auto table = run.session ? run.session->getTelemetryData() : nullptr;
    auto io = std::make_shared<formats::fmtIOContext_t>(sourceOf(run.session), table, 1, format.get(),
                                                        run.application.formatIO(), "");
    io->setParentObject(context);
    // The output is collected in memory and shown in the results dock; no file is written here.
    std::stringstream out;
    context->setExecState(luascript::dbgStateRunning);
    const bool saved = format->saveToStream(out, *io, nullptr);
    if (context->getRunType() != luascript::scriptRunHelp) {
        if (saved)
            context->addMessage(luascript::dbgMsgSystem, "File format export success.");
        else
            context->addMessage(luascript::dbgMsgError, "File format export fail: " + io->getError().text);
        // Set before the call to endOfRun, which shows it, and also after a failure, so that the
        // output written up to the error can be seen.
        context->setResultText(out.str());
        run.caller->syncCall([window = run.window, &context] { window->endOfRun(context, true); });
    }
    io.reset();
    format.reset();
}
