// Test runs of format scripts in the script editor: the export's text read
// back by the import, stepping, pausing with the variables, a pause inside a
// library module, a flood of prints, Stop, a missing import file, the
// documentation run of Help, and closing during an endless loop.
#include "luaEditorTestSupport.h"

#include "appCore/componentServices.h"
#include "application/taskControl.h"
#include "debugging/errRet.h"
#include "luascript/luaEnvironment.h"

#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>

#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace {
// Set when the held call below may come back.
std::atomic<bool> heldCallGoes{false};
} // namespace

// Every getenv of this test program: the held name waits for the test, every
// other name is looked up as the C library does.
extern "C" __attribute__((visibility("default"))) char* getenv(const char* name) {
    if (std::strcmp(name, "KV_TEST_HELD_CALL") == 0) {
        heldCallGoes.wait(false);
        return nullptr;
    }
    const size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}

namespace luaEditorTest {
namespace {

constexpr const char* endlessExport = "local n = 0\nwhile true do\n  n = n + 1\nend\nreturn true\n";

// os.getenv of this name stands for a call that never looks at a run's stop
// (a library or system call): it holds its thread until the test lets it go.
constexpr const char* heldCallName = "KV_TEST_HELD_CALL";

// The application's tasks that are test runs of the editor.
size_t editorRuns(kvApp::kvApplication& app) {
    kvApp::taskControl* tasks = app.getTaskControl();
    size_t found = 0;
    for (size_t i = 0; tasks && i < tasks->getTasksCount(); ++i)
        if (const auto task = tasks->getTask(i); task && task->getName().text == "Script editor test run")
            ++found;
    return found;
}

// Lets the held call go when told, at the latest its bound after being armed,
// and at its end in any case.
class heldCall {
public:
    explicit heldCall(std::chrono::seconds bound) : bound_(bound) { heldCallGoes.store(false); }
    ~heldCall() {
        now();
        if (boundThread_.joinable())
            boundThread_.join();
    }
    void arm() {
        boundThread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_for(lock, bound_, [this] { return told_; }))
                releasedByBound_.store(true);
            heldCallGoes.store(true);
            heldCallGoes.notify_all();
        });
    }
    void now() {
        {
            std::lock_guard lock(mutex_);
            told_ = true;
        }
        wake_.notify_all();
        heldCallGoes.store(true);
        heldCallGoes.notify_all();
    }
    bool released() const { return releasedByBound_.load() || heldCallGoes.load(); }

private:
    const std::chrono::seconds bound_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool told_ = false;
    std::atomic<bool> releasedByBound_{false};
    std::thread boundThread_;
};

QStringList withPrefix(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    return found;
}

int execState(QLuaEditorDialog::openedScript_t* script) {
    const auto context = script ? script->runContext() : nullptr;
    return context ? context->getExecState() : -1;
}

bool pausedAt(QLuaEditorDialog& window, QLuaEditorDialog::openedScript_t* script, int line) {
    return processUntil([&] {
        return execState(script) == luascript::dbgStatePaused &&
               window.currentScript()->editor->pausedLine() == line;
    });
}

TEST_F(scriptEditor, TheExportsTextIsReadBackByTheImportIntoTheSameRecords) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* exporting = window.currentScript();
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    const QStringList exportMessages = itemTexts(exporting->messages);
    ASSERT_FALSE(exportMessages.isEmpty());
    EXPECT_EQ(exportMessages.last(), "  ***  File format export success.");
    const std::string produced = exporting->runContext()->getResultText();
    EXPECT_TRUE(window.resultsText()->toPlainText().startsWith("0.0;15.0")) << "shown in Test results";
    const QStringList lines = QString::fromStdString(produced).split("\r\n", Qt::SkipEmptyParts);
    const size_t records = app_->getSession(0)->getTelemetryData()->telemetry().records().size();
    ASSERT_EQ(static_cast<size_t>(lines.size()), records);
    // The flight starts at sea level in the standard atmosphere, 5 m/s up.
    EXPECT_EQ(lines[0], "0.0;15.0");
    EXPECT_EQ(lines[40], "40.0;13.7");

    const std::string file = (folder_.path() / "exported.txt").string();
    std::ofstream(file, std::ios::binary) << produced;
    window.openScriptObject(formatScriptId("script.import"), true);
    auto* importing = window.currentScript();
    EXPECT_TRUE(window.importFileEdit()->isVisible()) << "an import asks for its file";
    window.importFileEdit()->setText(QString::fromStdString(file));
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    const QStringList importMessages = itemTexts(importing->messages);
    EXPECT_EQ(withPrefix(importMessages, "[INFO] Print: "), lines) << "the same records, in order";
    EXPECT_EQ(importMessages.last(), "  ***  File format import success.");
    EXPECT_FALSE(exporting->messages->isVisible()) << "only the current run's list is shown";
    EXPECT_TRUE(importing->messages->isVisible());
}

TEST_F(scriptEditor, DoStepPausesAtTheFirstLineStepsLineByLineAndRunContinues) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    actionNamed(window, "Do step")->trigger();
    ASSERT_TRUE(pausedAt(window, script, 1));
    EXPECT_EQ(window.variablesTable()->item(0, 0)->text(), "source") << "the paused chunk first";
    EXPECT_TRUE(window.variablesTable()->isEnabled());
    EXPECT_FALSE(actionNamed(window, "Pause test")->isEnabled());
    EXPECT_TRUE(actionNamed(window, "Stop test")->isEnabled());
    for (int line = 2; line <= 4; ++line) {
        actionNamed(window, "Do step")->trigger();
        ASSERT_TRUE(pausedAt(window, script, line)) << line;
    }
    const auto context = script->runContext();
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    EXPECT_EQ(script->runContext(), context) << "Run continued the same run";
    EXPECT_EQ(itemTexts(script->messages).last(), "  ***  File format export success.");
    EXPECT_EQ(script->editor->pausedLine(), -1);
    EXPECT_FALSE(window.variablesTable()->isEnabled());
}

TEST_F(scriptEditor, PauseMarksTheLineListsTheVariablesAndStopEndsWithTheFailure) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    // The print says the run has come to its loop: a pause sent any earlier, on a loaded machine,
    // could stop it before "n" is a local.
    script->editor->setPlainText("local n = 0\nprint('looping')\nwhile true do\n  n = n + 1\nend\nreturn true\n");
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(processUntil([&] {
        return execState(script) == luascript::dbgStateRunning &&
               withPrefix(itemTexts(script->messages), "[INFO] Print: ").contains("looping");
    }));
    actionNamed(window, "Pause test")->trigger();
    ASSERT_TRUE(processUntil([&] {
        return execState(script) == luascript::dbgStatePaused && script->editor->pausedLine() > 0 &&
               window.variablesTable()->rowCount() > 0;
    }))
        << execState(script) << " " << script->editor->pausedLine() << " "
        << window.variablesTable()->rowCount();
    EXPECT_GE(script->editor->pausedLine(), 3);
    EXPECT_LE(script->editor->pausedLine(), 4);
    EXPECT_EQ(window.variablesTable()->item(0, 0)->text(), "source");
    QStringList names;
    for (int row = 0; row < window.variablesTable()->rowCount(); ++row)
        names << window.variablesTable()->item(row, 0)->text();
    EXPECT_TRUE(names.contains("local \"n\"")) << names.join(",").toStdString();

    actionNamed(window, "Stop test")->trigger();
    ASSERT_TRUE(runEnded(window));
    EXPECT_TRUE(itemTexts(script->messages).last().startsWith("[ERR!] File format export fail: "));
    EXPECT_EQ(script->editor->pausedLine(), -1);
}

TEST_F(scriptEditor, ARunPausedInALibraryModuleBringsItsTabForward) {
    const std::string moduleId =
        addModule("h1", "helper", "local M = {}\nfunction M.f()\n  bkp()\n  return 1\nend\nreturn M\n");
    app_->getOptions()->setString(std::string("compOpts.") + formatUid + ".script.export",
                                  "local h = require('helper')\nh.f()\nreturn true\n", false);
    QLuaEditorDialog& window = editor();
    window.openScriptObject(moduleId, false);
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* owner = window.currentScript();
    auto* module = window.openedScripts()[0].get();
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(
        processUntil([&] { return window.currentScript() == module && module->editor->pausedLine() > 0; }));
    EXPECT_EQ(module->editor->pausedLine(), 4) << "the line after the breakpoint call";
    EXPECT_EQ(module->runContext(), owner->debugContext) << "the module tab shows the owner's run";
    EXPECT_TRUE(actionNamed(window, "Run test")->isEnabled());

    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(processUntil(
        [&] { return execState(owner) == luascript::dbgStateIdle && !window.debugTimerActive(); }));
    EXPECT_EQ(module->runContext(), nullptr) << "the link goes when the run ended";
    EXPECT_EQ(module->editor->pausedLine(), -1);
    // The owner's messages are taken while its tab is current.
    window.selectScript(owner);
    ASSERT_TRUE(runEnded(window));
    const QStringList messages = itemTexts(owner->messages);
    EXPECT_EQ(messages.filter("  ***  Script object used: ").size(), 1) << messages.join("\n").toStdString();
    EXPECT_EQ(messages.last(), "  ***  File format export success.");
}

TEST_F(scriptEditor, RunAfterTheEndStartsAfreshWithTheUnsavedText) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    script->editor->setPlainText("local a = 1\nerror('boom')\nreturn true\n");
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    EXPECT_EQ(script->editor->errorLine(), 2) << "the failing line is marked";
    EXPECT_TRUE(itemTexts(script->messages).last().startsWith("[ERR!] File format export fail: "));
    const auto first = script->runContext();

    script->editor->setPlainText("print('again')\nreturn true\n");
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    EXPECT_NE(script->runContext(), first) << "a new run";
    EXPECT_LE(script->editor->errorLine(), 0) << "the old mark is gone";
    const QStringList messages = itemTexts(script->messages);
    EXPECT_TRUE(messages.filter("[ERR!]").isEmpty()) << "the old messages are gone";
    EXPECT_EQ(withPrefix(messages, "[INFO] Print: "), QStringList{"again"});
    EXPECT_EQ(storedFormatScript("script.export"), taeExport)
        << "the test ran the editor's text, nothing was saved";
}

TEST_F(scriptEditor, TenThousandPrintsArriveInOrderWithTheirPrefix) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    script->editor->setPlainText("for i = 1, 10000 do print('line ' .. i) end\nreturn true\n");
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    const QStringList printed = withPrefix(itemTexts(script->messages), "[INFO] Print: ");
    ASSERT_EQ(printed.size(), 10000);
    for (int i = 0; i < printed.size(); ++i)
        ASSERT_EQ(printed[i], QString("line %1").arg(i + 1));
}

TEST_F(scriptEditor, AMissingImportFileFailsTheImport) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.import"), true);
    window.importFileEdit()->setText(QString::fromStdString((folder_.path() / "absent.txt").string()));
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    EXPECT_TRUE(
        itemTexts(window.currentScript()->messages).last().startsWith("[ERR!] File format import fail: "));
}

// With its component unloaded the format is gone from the registry: the run
// ends at once with a completion record and nothing in the message list.
TEST_F(scriptEditor, AFormatNoLongerRegisteredEndsTheRunWithItsCompletionRecord) {
    QLuaEditorDialog& window = editor();
    const struct {
        const char* subObject;
        const char* record;
    } cases[] = {{"script.export", "Saver for file format not created!"},
                 {"script.import", "Loader for file format not created!"}};
    for (const auto& run : cases)
        window.openScriptObject(formatScriptId(run.subObject), true);
    app_->getComponents()->unloadComponents();
    for (const auto& run : cases) {
        SCOPED_TRACE(run.subObject);
        window.openScriptObject(formatScriptId(run.subObject), true);
        auto* script = window.currentScript();
        actionNamed(window, "Run test")->trigger();
        ASSERT_TRUE(runEnded(window));
        const errRet last = script->runContext()->getLastError();
        EXPECT_EQ(last.code, errRet::initializeError);
        ASSERT_EQ(last.records.size(), 1u);
        EXPECT_EQ(last.records[0].text.text, run.record);
        EXPECT_TRUE(itemTexts(script->messages).filter("File format").isEmpty());
    }
}

TEST_F(scriptEditor, HelpOnAScriptNeverRunCollectsTheDocumentationSilently) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    window.resultsText()->setText("kept");
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& help) { help.close(); });
    actionNamed(window, "Help")->trigger();
    ASSERT_TRUE(processUntil([&] { return script->environment && script->environment->isHelpFormRun(); }));
    ASSERT_TRUE(processUntil([&] { return watcher.allHandled(); })) << "the help of the run";
    ASSERT_TRUE(runEnded(window));
    EXPECT_FALSE(script->environment->objects().empty());
    EXPECT_TRUE(itemTexts(script->messages).filter("File format").isEmpty())
        << "no outcome of a documentation run";
    EXPECT_EQ(window.resultsText()->toPlainText(), "kept");
}

// The worker's last call waits for the GUI thread while the GUI thread waits
// for the worker: the close must serve that call, not deadlock. Fault: a run
// held in a call that never looks at the stop, told to stop, its restart
// declined ("No"), held the window's close on the GUI thread until the call
// came back, for good when it never did (and with it the program's end). Now
// the window goes at once; the run ends by itself once the call returns,
// touching nothing of the window, and the application waits for it as for a
// task.
TEST_F(scriptEditor, ClosingATabOrTheWindowDuringAnEndlessLoopReturnsAtOnce) {
    const struct {
        const char* name;
        bool wholeWindow;
        bool stuck; // held in one call, Stop and "No" first; else an endless loop
    } rows[] = {
        {"tab", false, false},
        {"window", true, false},
        {"window, the run stuck in one call after Stop and No", true, true},
    };
    const std::filesystem::path started = folder_.path() / "callStarted";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = row.stuck
                                     ? "io.open([[" + started.string() + "]], 'w'):close()\nos.getenv('" +
                                           heldCallName + "')\nreturn true\n"
                                     : std::string(endlessExport);
        app_->getOptions()->setString(std::string("compOpts.") + formatUid + ".script.export", text, false);
        // Lets the held call go at the latest this long after the close began:
        // before, the close came back only then.
        heldCall release(std::chrono::seconds(60));
        QLuaEditorDialog& window = editor();
        QPointer<QLuaEditorDialog> held(&window);
        window.openScriptObject(formatScriptId("script.export"), true);
        auto* script = window.currentScript();
        actionNamed(window, "Run test")->trigger();
        ASSERT_TRUE(processUntil([&] { return execState(script) == luascript::dbgStateRunning; }));
        if (row.stuck) {
            ASSERT_TRUE(processUntil([&] { return std::filesystem::exists(started); }));
            kvTest::modalWatcher watcher(true);
            watcher.expect([](QWidget& box) { kvTest::buttonNamed(box, "No")->click(); });
            actionNamed(window, "Stop test")->trigger();
            // The run's watchdog marks it stuck once its grace has passed.
            ASSERT_TRUE(processUntil([&] { return watcher.allHandled(); }));
            EXPECT_EQ(execState(script), luascript::dbgStateRunning) << "still in the call";
            release.arm();
            ASSERT_TRUE(window.close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(held.isNull());
            EXPECT_FALSE(release.released()) << "the close waited for the call to come back";
            EXPECT_EQ(editorRuns(*app_), 1u) << "the run, held in its call";
            release.now();
            // The run ends by itself and its task with it (under the sanitizers: touching nothing freed).
            EXPECT_TRUE(kvTest::waitUntil([&] { return editorRuns(*app_) == 0; }, 60));
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        if (row.wholeWindow) {
            ASSERT_TRUE(window.close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            window.closeScript(script);
            EXPECT_EQ(window.tabWidget()->count(), 0);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// Fault: a test run told to stop but held in a call that never looks at the
// stop stayed "running" for good, and the editor said nothing of it; ending it
// behind the operator's back is not the program's to do. Now the run's
// watchdog marks it stuck once its grace has passed (as set here), the editor
// says so once and offers the program's restart, which only a Yes starts.
TEST_F(scriptEditor, ARunStuckInOneCallIsToldAndTheRestartOffered) {
    app_->getOptions()->setString(std::string("compOpts.") + formatUid + ".script.export", endlessExport,
                                  false);
    const char* const stuckMessage =
        "[ERR!] The run is stuck in one call that does not look at the stop; only the program's restart ends it";
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        QLuaEditorDialog& window = editor();
        window.openScriptObject(formatScriptId("script.export"), true);
        auto* script = window.currentScript();
        actionNamed(window, "Run test")->trigger();
        ASSERT_TRUE(processUntil([&] { return execState(script) == luascript::dbgStateRunning; }));
        const size_t restartsBefore = owner_.restarts.size();
        kvTest::modalWatcher watcher(true);
        QString title;
        QString text;
        watcher.expect([&](QWidget& box) {
            title = box.windowTitle();
            for (const QLabel* label : box.findChildren<QLabel*>())
                text += label->text();
            kvTest::buttonNamed(box, answer)->click();
        });
        script->runContext()->setStuckInCall(true);
        ASSERT_TRUE(processUntil([&] { return watcher.allHandled(); }));
        EXPECT_EQ(title, "Test run stuck in one call");
        EXPECT_TRUE(text.contains("Only the end of the program ends it.")) << text.toStdString();
        EXPECT_TRUE(text.contains("Restart the program now?")) << text.toStdString();
        ASSERT_TRUE(processUntil([&] { return itemTexts(script->messages).contains(stuckMessage); }));
        EXPECT_EQ(owner_.restarts.size(), restartsBefore + (std::string(answer) == "Yes" ? 1 : 0));
        // Told once: later ticks of the same run ask no more.
        ASSERT_TRUE(watcher.settle());
        EXPECT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(itemTexts(script->messages).count(stuckMessage), 1);
        actionNamed(window, "Stop test")->trigger();
        ASSERT_TRUE(runEnded(window));
        window.closeScript(script);
    }
    ASSERT_EQ(owner_.restarts.size(), 1u);
    EXPECT_EQ(owner_.restarts.front(),
              "The script editor's test run is stuck in one call; the operator restarts the program");
}

TEST_F(scriptEditor, StuckRunQuestionScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    app_->getOptions()->setString(std::string("compOpts.") + formatUid + ".script.export", endlessExport,
                                  false);
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(processUntil([&] { return execState(script) == luascript::dbgStateRunning; }));
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& box) {
        EXPECT_TRUE(kvTest::checkScreenshot(box, "luaEditorStuckRun"));
        kvTest::buttonNamed(box, "No")->click();
    });
    script->runContext()->setStuckInCall(true);
    ASSERT_TRUE(processUntil([&] { return watcher.allHandled(); }));
    actionNamed(window, "Stop test")->trigger();
    ASSERT_TRUE(runEnded(window));
}

} // namespace
} // namespace luaEditorTest
