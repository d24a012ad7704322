// The main window brings up the script editor its controller owns, the
// option pages reach the same window, and the close sequence deletes it at
// once after the task list, once the shut-down has begun.
#include "mainWindowTestSupport.h"

#include "application/taskControl.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "support/guiTestApp.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

using mainWindowEditorTest = kvTest::mainWindowTest;

TEST_F(mainWindowEditorTest, TheEditorComesUpEmptyAndGoesWithTheClose) {
    configure(windowed);
    auto& window = open();

    window.showScriptEditor(true);
    auto* editor = dynamic_cast<QLuaEditorDialog*>(controller_->scriptEditor());
    ASSERT_NE(editor, nullptr) << "made by the main interface";
    EXPECT_EQ(guiCallBacks::luaEditor(), editor) << "the option pages reach the same window";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->tabWidget()->count(), 0) << "an empty id opens no script";
    QPointer<QLuaEditorDialog> held(editor);

    kvApp::taskControl* tasks = app_->getTaskControl();
    auto lastTask = tasks->createTask(dt::trString("Slow worker", "testTasks"));
    lastTask->setStopCallback([](bool, bool, dt::trString*) { return true; });
    kvTest::modalWatcher watcher(true);
    bool editorDuringList = false;
    watcher.expect([&](QWidget&) {
        editorDuringList = !held.isNull();
        QTimer::singleShot(100, [&] { lastTask.reset(); });
    });
    window.close();
    EXPECT_EQ(watcher.seen().size(), 1u) << "the task list only";
    EXPECT_TRUE(editorDuringList);
    EXPECT_TRUE(held.isNull()) << "deleted at once after the task list";
}

// One window at a time: the same one across a rebuild of the main window, a
// fresh one once an accepted close let the last go, and none left after the
// QApplication announced its end.
TEST_F(mainWindowEditorTest, TheControllerKeepsOneEditorAcrossRebuildsAndReplacesAClosedOne) {
    configure(windowed);
    open();
    scriptEditorWindow* first = controller_->scriptEditor();
    ASSERT_NE(first, nullptr);
    QPointer<QWidget> firstWidget = first->editorWidget();
    controller_->rebuildInterface();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(firstWidget.isNull()) << "the rebuild leaves the editor";
    EXPECT_EQ(controller_->scriptEditor(), first);

    firstWidget->show();
    EXPECT_TRUE(firstWidget->close()) << "no script open: nothing to confirm";
    scriptEditorWindow* second = controller_->scriptEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "the closed window is not handed out again";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstWidget.isNull()) << "deleted through the event loop";
    EXPECT_EQ(controller_->scriptEditor(), second);

    QPointer<QWidget> secondWidget = second->editorWidget();
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(secondWidget.isNull()) << "deleted at once while the QApplication is still there";
}

} // namespace
