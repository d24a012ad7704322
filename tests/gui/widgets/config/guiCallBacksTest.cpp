// The registry's entry points: every one can be replaced and is tested for
// emptiness by its callers; the built-in message box shows the text in its
// own translation context with the critical icon and does nothing without one.
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/scriptEditorWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QTranslator>
#include <gtest/gtest.h>

#include "support/guiTestApp.h"
#include "support/modalWatcher.h"

namespace {

class boxTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QString(context) == "boxContext" && QString(source) == "Disk full")
            return "Kein Platz";
        return {};
    }
    bool isEmpty() const override { return false; }
};

class countedEditor : public QWidget, public scriptEditorWindow {
public:
    void openScriptObject(const std::string&, bool) override {}
    QWidget* editorWidget() override { return this; }
};

} // namespace

// One window at a time: the same one until it is released; a release through
// the event loop, one at once, one by deletion elsewhere and the quit of the
// QApplication all make the registry forget it.
TEST(guiCallBacks, TheScriptEditorWindowHolder) {
    auto& callBacks = guiCallBacks::instance();
    int made = 0;
    callBacks.setLuaEditorMaker([&made](kvApp::kvApplication&) {
        ++made;
        return new countedEditor;
    });
    callBacks.resetApplication();
    EXPECT_EQ(callBacks.luaEditor(), nullptr) << "no application, no window";
    callBacks.setApplication(kvTest::guiApplication());

    scriptEditorWindow* first = callBacks.luaEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(callBacks.luaEditor(), first);
    EXPECT_EQ(made, 1);

    QPointer<QWidget> firstWidget = first->editorWidget();
    callBacks.releaseLuaEditor(false);
    EXPECT_FALSE(firstWidget.isNull()) << "deleted later, through the event loop";
    scriptEditorWindow* second = callBacks.luaEditor();
    EXPECT_EQ(made, 2) << "a released window is replaced at the next request";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstWidget.isNull());
    EXPECT_EQ(callBacks.luaEditor(), second) << "the first window's deletion leaves the second held";

    QPointer<QWidget> secondWidget = second->editorWidget();
    delete second->editorWidget();
    EXPECT_NE(callBacks.luaEditor(), nullptr);
    EXPECT_EQ(made, 3) << "a window deleted elsewhere is not handed out again";

    QPointer<QWidget> thirdWidget = callBacks.luaEditor()->editorWidget();
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(thirdWidget.isNull()) << "deleted at once while the QApplication is still there";

    callBacks.closeLuaEditor();
    callBacks.setLuaEditorMaker(nullptr);
    EXPECT_EQ(callBacks.luaEditor(), nullptr);
}

TEST(guiCallBacks, TheBuiltInMessageBox) {
    auto& callBacks = guiCallBacks::instance();
    ASSERT_TRUE(callBacks.messageBoxCall) << "installed from the start";
    EXPECT_TRUE(callBacks.optionsSetEditCall) << "the set editor";
    EXPECT_TRUE(callBacks.usersListEditCall) << "the user list";
    EXPECT_EQ(callBacks.luaEditor(), nullptr) << "no script editor before its library installs one";

    kvTest::modalWatcher watcher(true);
    callBacks.messageBoxCall(nullptr, nullptr);
    EXPECT_TRUE(watcher.seen().empty()) << "no text, no box";

    boxTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QStringList texts;
    QString title;
    watcher.expect([&](QWidget& box) {
        for (auto* label : box.findChildren<QLabel*>())
            texts << label->text();
        title = box.windowTitle();
        box.close();
    });
    const dt::trString text("Disk full", "boxContext");
    const dt::trString caption("Archive");
    callBacks.messageBoxCall(&text, &caption);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(texts.contains("Kein Platz")) << texts.join("|").toStdString();
    EXPECT_EQ(title, "Archive");
    EXPECT_EQ(watcher.seen().size(), 1u);
}
