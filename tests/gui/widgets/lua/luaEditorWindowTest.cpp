// The script editor window: one window held by the registry, one tab per
// script object, its state and tabs kept in the options across windows, the
// save questions of a close, and a minimised window that stays.
#include "luaEditorTestSupport.h"

#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/programLanguage.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolBar>

namespace luaEditorTest {
namespace {

TEST_F(scriptEditor, OneWindowWithOneTabPerScriptAndANewWindowAfterAClose) {
    QLuaEditorDialog& window = editor();
    EXPECT_EQ(&editor(), &window) << "the registry hands out the same window";
    EXPECT_FALSE(window.isVisible()) << "made hidden";
    EXPECT_EQ(window.windowTitle(), "Script editor");
    EXPECT_TRUE(window.importFileEdit()->text().isEmpty()) << "no import file until one is named";

    const std::string exportId = formatScriptId("script.export");
    window.openScriptObject(exportId, true);
    EXPECT_TRUE(window.isVisible());
    window.openScriptObject(formatScriptId("script.import"), false);
    window.openScriptObject(exportId, true);
    ASSERT_EQ(window.tabWidget()->count(), 2) << "the same id keeps its one tab";
    EXPECT_EQ(window.currentScript()->object.idText, exportId) << "and makes it current";
    EXPECT_EQ(window.tabWidget()->tabText(0), "Export script [TAE text]");
    EXPECT_EQ(window.windowTitle(), "Script editor: Export script [TAE text]");
    EXPECT_EQ(window.currentScript()->editor->toPlainText().toStdString(), taeExport);

    window.openScriptObject("class:lua-script\r\ntype:scriptlib\r\nscr-uid:nope", true);
    EXPECT_EQ(window.tabWidget()->count(), 2) << "an id that names nothing opens nothing";

    QPointer<QLuaEditorDialog> first(&window);
    EXPECT_TRUE(window.close()) << "nothing changed: no question";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the closed window is gone";
    QLuaEditorDialog& second = editor();
    EXPECT_FALSE(second.isVisible());
    ASSERT_EQ(second.tabWidget()->count(), 2) << "the next window reopens the tabs";
    EXPECT_EQ(second.openedScripts()[0]->object.idText, exportId);
    EXPECT_EQ(second.openedScripts()[1]->object.idText, formatScriptId("script.import"));
}

TEST_F(scriptEditor, WindowStateAndAtMostThirtyTabsComeBack) {
    std::vector<std::string> ids;
    for (int i = 0; i < 32; ++i)
        ids.push_back(
            addModule("m" + std::to_string(i), "mod" + std::to_string(i), "return " + std::to_string(i)));
    const auto options = app_->getOptions();
    options->setLLong("LuaED.F.Sz", 14);
    options->setString("LuaED.test.impFN", "/tmp/in.txt", false);

    QLuaEditorDialog& window = editor();
    for (const std::string& id : ids)
        window.openScriptObject(id, false);
    window.openScriptObject(std::string(), true);
    window.findChild<QToolBar*>("textBar")->hide();
    window.findChild<QDockWidget*>("dockPauseInfov2")->hide();
    window.setGeometry(40, 50, 900, 600);
    const QRect geometry = window.geometry();
    EXPECT_EQ(window.fontSize(), 14);
    EXPECT_EQ(window.importFileEdit()->text(), "/tmp/in.txt");
    window.importFileEdit()->setText("/tmp/other.txt");
    ASSERT_TRUE(window.close());

    EXPECT_EQ(options->getLLong("LuaED.Z.Cnt", int64_t{0}), 32) << "every tab is stored";
    EXPECT_EQ(options->getString("LuaED.Z.S31", std::string()), ids[31]);
    EXPECT_EQ(options->getLLong("LuaED.W", int64_t{0}), geometry.width());
    EXPECT_GT(options->getString("LuaED.St", std::string()).size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QLuaEditorDialog& next = editor();
    ASSERT_EQ(next.openedScripts().size(), 30u) << "the first 30 come back";
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(next.openedScripts()[i]->object.idText, ids[i]);
    EXPECT_EQ(next.importFileEdit()->text(), "/tmp/other.txt");
    next.openScriptObject(std::string(), true);
    EXPECT_EQ(next.geometry().size(), geometry.size());
    EXPECT_FALSE(next.findChild<QToolBar*>("textBar")->isVisible()) << "the tool bars and docks as left";
    EXPECT_TRUE(next.findChild<QToolBar*>("scriptBar")->isVisible());
    EXPECT_FALSE(next.findChild<QDockWidget*>("dockPauseInfov2")->isVisible());
}

// A format script's kind is translated, its format's name is shown as it is.
TEST_F(scriptEditor, AFormatScriptsTabShowsItsKindTranslated) {
    kvTest::russianTranslation russian;
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    window.openScriptObject(formatScriptId("script.import"), false);
    EXPECT_EQ(window.tabWidget()->tabText(0), QString::fromUtf8("Скрипт экспорта [TAE text]"));
    EXPECT_EQ(window.tabWidget()->tabText(1), QString::fromUtf8("Скрипт импорта [TAE text]"));
}

// The first opening takes most of the screen: on a 1280x800 screen every
// dock shows and the code shows at least 25 lines.
TEST_F(scriptEditor, FirstOpeningShowsTheDocksAndAPageOfCode) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    EXPECT_EQ(window.size(),
              QLuaEditorDialog::firstOpeningSize(QGuiApplication::primaryScreen()->availableGeometry()))
        << "nothing stored yet";

    const QRect screen(0, 0, 1280, 800);
    window.applyFirstOpening(screen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.contains(window.geometry()));
    auto* code = window.currentScript()->editor;
    const int lines = code->viewport()->height() / code->fontMetrics().lineSpacing();
    QString layout;
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        layout += QString(" %1 %2x%3").arg(dock->objectName()).arg(dock->width()).arg(dock->height());
    EXPECT_GE(lines, 25) << "window " << window.width() << "x" << window.height() << ", code "
                         << code->viewport()->height() << " px," << layout.toStdString();
    const auto docks = window.findChildren<QDockWidget*>();
    EXPECT_FALSE(docks.isEmpty());
    for (QDockWidget* dock : docks) {
        EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
        EXPECT_GE(dock->width(), dock->minimumSizeHint().width()) << dock->objectName().toStdString();
        EXPECT_GE(dock->height(), dock->minimumSizeHint().height()) << dock->objectName().toStdString();
    }
}

TEST_F(scriptEditor, ClosingWithTwoChangedScriptsAsksForEachAndCancelStops) {
    QLuaEditorDialog& window = editor();
    const std::string a = addModule("a1", "alpha", "return 1");
    const std::string b = addModule("b1", "beta", "return 2");
    window.openScriptObject(a, false);
    window.openScriptObject(b, true);
    for (const auto& script : window.openedScripts())
        script->editor->appendPlainText("-- changed");
    EXPECT_EQ(window.tabWidget()->tabText(0), "alpha [Module alpha]*");

    kvTest::modalWatcher watcher(true);
    QStringList asked;
    const auto answer = [&asked](const QString& button) {
        return [&asked, button](QWidget& box) {
            for (auto* label : box.findChildren<QLabel*>())
                if (label->text().startsWith("Script content changed"))
                    asked << label->text();
            kvTest::buttonNamed(box, button)->click();
        };
    };
    watcher.expect(answer("Cancel"));
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked.size(), 1) << "Cancel on the first stops at once";
    EXPECT_TRUE(window.isVisible());

    watcher.expect(answer("No"));
    watcher.expect(answer("Cancel"));
    EXPECT_FALSE(window.close());
    ASSERT_EQ(asked.size(), 3) << "one question per changed script";
    EXPECT_EQ(asked[1], "Script content changed: alpha [Module alpha]\r\nSave changes?");
    EXPECT_EQ(asked[2], "Script content changed: beta [Module beta]\r\nSave changes?");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(app_->getScriptLibrary()->getScriptText("a1"), "return 1") << "No saves nothing";

    watcher.expect(answer("Yes"));
    watcher.expect(answer("No"));
    QPointer<QLuaEditorDialog> held(&window);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(app_->getScriptLibrary()->getScriptText("a1"), "return 1\n-- changed");
    EXPECT_EQ(app_->getScriptLibrary()->getScriptText("b1"), "return 2");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
}

TEST_F(scriptEditor, AMinimisedWindowKeepsItsScriptsAndText) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    window.currentScript()->editor->appendPlainText("-- not saved yet");
    QPointer<QLuaEditorDialog> held(&window);

    window.showMinimized();
    // The hide the window system sends with the minimise.
    QHideEvent hide;
    QCoreApplication::sendEvent(&window, &hide);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_FALSE(held.isNull()) << "a minimised window is not destroyed";
    EXPECT_EQ(&editor(), held.data());
    EXPECT_TRUE(window.currentScript()->editor->toPlainText().endsWith("-- not saved yet"));
    EXPECT_TRUE(window.currentScript()->modified);
}

TEST_F(scriptEditor, WithoutATabOnlyTheLibraryEntriesAreEnabled) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(std::string(), true);
    for (const char* text :
         {"Save script", "Load script", "Export script", "Import script", "Close script", "Font size +",
          "Font size -", "Copy", "Paste", "Check syntax", "Run test", "Pause test", "Do step", "Stop test"})
        EXPECT_FALSE(actionNamed(window, text)->isEnabled()) << text;
    for (const char* text : {"Open script library", "Script examples", "Help"})
        EXPECT_TRUE(actionNamed(window, text)->isEnabled()) << text;
    QMetaObject::invokeMethod(&window, "aboutToShow_menuScript");
    EXPECT_NE(actionNamed(window, "Close current script"), nullptr);
    EXPECT_EQ(window.windowTitle(), "Script editor");
}

// The first opening, nothing stored, in either language.
TEST_F(scriptEditor, FirstOpeningScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        // As the program installs its language, so that the core's texts (the
        // session's title) are translated too.
        const kvTest::programLanguage installed(*app_, language.name);
        QLuaEditorDialog& window = editor();
        window.openScriptObject(formatScriptId("script.export"), true);
        EXPECT_EQ(window.sessionCombo()->currentText(),
                  language.russian ? QString::fromUtf8("Метеосессия 1") : QString("Meteo session 1"));
        // The script's name is the test's data.
        kvTest::shootWindow(window, "luaEditorFirstOpening", language.name, {"TAE text"});
        ASSERT_TRUE(window.close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const char* key : {"LuaED.X", "LuaED.Y", "LuaED.W", "LuaED.H"})
            app_->getOptions()->remove(key);
    }
}

} // namespace
} // namespace luaEditorTest
