// What the main window does from its close and its tick: the close that
// waits for every task behind the task list, a refused close, the critical
// fault dialog once per fault, and the message box a session's completion
// question asks for.
#include "mainWindowTestSupport.h"

#include "application/notifications.h"
#include "application/taskControl.h"
#include "debugging/criticalFaults.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/guiWidgets/criticalFaultDialog.h"
#include "gui/widgets/guiWidgets/taskListWindow.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/flyUpTestSupport.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kvTest::mainWindowTest;

std::shared_ptr<criticalFaultRecord_t> addFault(kvApp::kvApplication& app, const std::string& task) {
    auto record = std::make_shared<criticalFaultRecord_t>();
    record->task.name = dt::trString(task);
    record->fault.text = "Access violation";
    record->fault.report = "report of " + task;
    app.getCriticalEventObject()->addFault(record);
    return record;
}

} // namespace

TEST_F(mainWindowTest, CloseWaitsForEveryTaskBehindTheTaskList) {
    configure(windowed);
    auto& window = open();
    kvApp::taskControl* tasks = app_->getTaskControl();
    auto lastTask = tasks->createTask(dt::trString("Slow worker", "testTasks"));
    lastTask->setStopCallback([](bool, bool, dt::trString*) { return true; });

    kvTest::modalWatcher watcher;
    bool disabled = false;
    QStringList texts;
    size_t modalsWhileOpen = 0;
    watcher.expect([&](QWidget& list) {
        disabled = !window.isEnabled();
        texts = kvTest::labelTexts(list);
        // Closing again meanwhile changes nothing.
        window.close();
        modalsWhileOpen = watcher.seen().size();
        // The last task ends a little later: the list closes by itself.
        QTimer::singleShot(100, [&] { lastTask.reset(); });
    });
    window.close();
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(texts.contains("Waiting for tasks completing..."));
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen().front(), "taskListWindow");
    EXPECT_EQ(modalsWhileOpen, 1u);
    EXPECT_TRUE(tasks->isShuttingDown());
    EXPECT_TRUE(window.options()->sizesSaved()) << "the agreed close keeps the Options pane's split";
    EXPECT_TRUE(kvTest::processUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(tasks->getTasksCount(), 0u);
}

TEST_F(mainWindowTest, ARefusedCloseIsShownAndTheProgramRunsOn) {
    configure(windowed);
    auto& window = open();
    ASSERT_TRUE(taskListening("Delayed tasks worker"));
    kvTest::forceState(*app_->getSession(0), "flyup");

    kvTest::modalWatcher watcher;
    QStringList texts;
    watcher.expect([&](QWidget& box) {
        texts = kvTest::labelTexts(box);
        if (auto* ok = kvTest::buttonNamed(box, "Ok"))
            ok->click();
    });
    window.close();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_TRUE(
        texts.contains("Failed to initate application shutdown.\r\nCan not terminate session in this state!"))
        << texts.join("|").toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(app_->getTaskControl()->isShuttingDown());
    EXPECT_GT(app_->getTaskControl()->getTasksCount(), 0u);
    EXPECT_FALSE(window.options()->sizesSaved());
}

TEST_F(mainWindowTest, ACriticalFaultOpensOneDialogOnTheNextTick) {
    configure(windowed);
    auto& window = open();
    (void)window;
    auto fault = addFault(*app_, "Decoder worker");

    kvTest::modalWatcher watcher;
    QString shown;
    int seenWhileOpen = 0;
    watcher.expect([&](QWidget& dialog) {
        shown = dialog.findChild<QTextEdit*>() ? dialog.findChild<QTextEdit*>()->toPlainText() : QString();
        // The ticks go on inside the dialog's loop and count, without a second dialog.
        const int before = fault->guiSeen.load();
        kvTest::processUntil([&] { return fault->guiSeen.load() >= before + 2; });
        seenWhileOpen = fault->guiSeen.load() - before;
        kvTest::buttonNamed(dialog, "Ignore")->click();
    });
    ASSERT_TRUE(kvTest::processUntil([&] { return !watcher.seen().empty() && fault->guiSeen.load() > 4; }));
    EXPECT_EQ(watcher.seen(), std::vector<std::string>{"criticalFaultDialog"});
    EXPECT_TRUE(shown.contains("Decoder worker"));
    EXPECT_GE(seenWhileOpen, 2);
    EXPECT_EQ(fault->choice.load(), 0);

    // Each choice goes into its own fault's record.
    const struct {
        const char* button;
        int choice;
    } choices[] = {{"Close app", 1}, {"Recovery restart", 2}};
    for (const auto& c : choices) {
        auto next = addFault(*app_, c.button);
        watcher.expect([&](QWidget& dialog) { kvTest::buttonNamed(dialog, c.button)->click(); });
        ASSERT_TRUE(kvTest::processUntil([&] { return next->choice.load() != 0; }));
        EXPECT_EQ(next->choice.load(), c.choice);
    }
    EXPECT_EQ(watcher.seen().size(), 3u) << "never reopened";
}

TEST_F(mainWindowTest, ASessionsCompletionQuestionOpensItsBox) {
    configure(windowed);
    open();
    auto session = app_->getSession(0);
    auto controller = session->getStateController();
    kvTest::modalWatcher watcher;
    QString title;
    QStringList buttons;
    watcher.expect([&](QWidget& box) {
        title = box.windowTitle();
        for (auto* button : box.findChildren<QPushButton*>())
            buttons << button->text();
        kvTest::buttonNamed(box, "Complete")->click();
    });
    flyUpTest::flyToCompletionQuestion(*session);
    ASSERT_TRUE(controller->heldQuestion());
    EXPECT_TRUE(kvTest::processUntil([&] { return controller->currentStateId() == "done"; }));
    EXPECT_EQ(title, "Complete fly?");
    EXPECT_TRUE(buttons.contains("Ignore"));
    EXPECT_TRUE(buttons.contains("Complete"));
}

// A notification's box opened from the tick does not stop the ticks: a fault
// that comes meanwhile is still seen (its worker waits only while the GUI
// shows signs of life) and gets its dialog over the box.
TEST_F(mainWindowTest, TicksGoOnWhileATickDialogIsOpen) {
    configure(windowed);
    open();
    auto* element = app_->getNotifications()->create();
    element->setTitle("Mail").setText("Delivery failed").setVisible(true, false);
    element->dialogRequest().store(true);

    kvTest::modalWatcher watcher;
    std::shared_ptr<criticalFaultRecord_t> fault;
    watcher.expect([&](QWidget&) { fault = addFault(*app_, "Mail sender"); });
    watcher.expect([&](QWidget& dialog) { kvTest::buttonNamed(dialog, "Ignore")->click(); });
    // The notification's box again, once the fault dialog over it is gone.
    watcher.expect("QDialog", [&](QWidget& box) { kvTest::buttonNamed(box, "Hide")->click(); });
    ASSERT_TRUE(kvTest::processUntil([&] { return watcher.seen().size() >= 3; }));
    EXPECT_EQ(watcher.seen()[1], "criticalFaultDialog");
    EXPECT_GT(fault->guiSeen.load(), 0);
}
