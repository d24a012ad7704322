// The main window brings up the script editor the program's start-up made
// reachable, and its close sequence deletes the editor at once after the
// task list, once the shut-down has begun.
#include "mainWindowTestSupport.h"

#include "application/taskControl.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "support/guiTestApp.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

class mainWindowEditorTest : public kvTest::mainWindowTest {
protected:
    void TearDown() override {
        guiCallBacks::instance().closeLuaEditor();
        guiCallBacks::instance().setLuaEditorMaker(nullptr);
        guiCallBacks::instance().setApplication(kvTest::guiApplication());
        mainWindowTest::TearDown();
    }
};

TEST_F(mainWindowEditorTest, TheEditorComesUpEmptyAndGoesWithTheClose) {
    configure(windowed);
    auto& window = open();
    guiCallBacks::instance().setApplication(*app_);

    window.showScriptEditor(true);
    auto* editor = dynamic_cast<QLuaEditorDialog*>(guiCallBacks::instance().luaEditor());
    ASSERT_NE(editor, nullptr) << "installed with the main interface";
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

} // namespace
