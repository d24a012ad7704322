// The dialogs the script editor opens: the examples put into the current tab
// and test-run against the session's flight, the script library opening a
// module in the same window, and the help of a tab's documentation run.
#include "luaEditorTestSupport.h"

#include "gui/widgets/lua/ScriptExamplesDialog.h"
#include "gui/widgets/lua/luaHelpDialog.h"
#include "gui/widgets/lua/scriptLibDialog.h"

#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include "support/modalWatcher.h"

#include <fstream>

namespace luaEditorTest {
namespace {

// The example as the dialog hands it back: the resource without its first
// line, with the line ends the editor's document keeps.
QString exampleBody(int number) {
    QFile file(QString(":/luaExamples/%1.lua").arg(number));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    text = text.mid(text.indexOf('\n') + 1);
    text.replace("\r\n", "\n");
    return text;
}

kvTest::modalWatcher::handler_t importExample() {
    return [](QWidget& dialog) {
        ASSERT_NE(qobject_cast<ScriptExamplesDialog*>(&dialog), nullptr);
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Import text")
                button->click();
    };
}

TEST_F(scriptEditor, TheExamplesPutIntoTheTabsExportTheFlightAndReadItBack) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* exporting = window.currentScript();
    {
        kvTest::modalWatcher watcher(true);
        watcher.expect(importExample());
        actionNamed(window, "Script examples")->trigger();
        EXPECT_TRUE(watcher.allHandled());
    }
    const QString exportScript = exampleBody(1);
    ASSERT_TRUE(exportScript.contains("makeTaeTable")) << "the export example, preselected by the tab's kind";
    EXPECT_EQ(exporting->editor->toPlainText(), exportScript);
    EXPECT_EQ(exporting->editor->textCursor().position(), 0);
    EXPECT_TRUE(exporting->modified) << "nothing is stored until Save";

    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    EXPECT_EQ(itemTexts(exporting->messages).last(), "  ***  File format export success.");
    const std::string produced = exporting->runContext()->getResultText();
    EXPECT_NE(produced.find("Synoptic index:"), std::string::npos) << produced;
    EXPECT_EQ(window.resultsText()->toPlainText().toStdString().substr(0, 40),
              QString::fromUtf8(produced.c_str()).replace("\r\n", "\n").toStdString().substr(0, 40));

    const std::string file = (folder_.path() / "example.txt").string();
    std::ofstream(file, std::ios::binary) << produced;
    window.openScriptObject(formatScriptId("script.import"), true);
    auto* importing = window.currentScript();
    {
        kvTest::modalWatcher watcher(true);
        watcher.expect(importExample());
        actionNamed(window, "Script examples")->trigger();
    }
    EXPECT_EQ(importing->editor->toPlainText(), exampleBody(2));
    window.importFileEdit()->setText(QString::fromStdString(file));
    actionNamed(window, "Run test")->trigger();
    ASSERT_TRUE(runEnded(window));
    const QStringList messages = itemTexts(importing->messages);
    EXPECT_EQ(messages.last(), "  ***  File format import success.") << messages.join("\n").toStdString();
    EXPECT_FALSE(messages.filter("Header line: Synoptic index:").isEmpty()) << "the header read back";
}

TEST_F(scriptEditor, CancelledExamplesLeaveTheTabAlone) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    const QString before = script->editor->toPlainText();
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& dialog) { dialog.close(); });
    actionNamed(window, "Script examples")->trigger();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(script->editor->toPlainText(), before);
    EXPECT_FALSE(script->modified);
}

TEST_F(scriptEditor, TheLibraryOpensTheChosenModuleInThisWindow) {
    const std::string id = addModule("lib_1_abc", "util", "return {}\n");
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& dialog) {
        auto* library = qobject_cast<scriptLibDialog*>(&dialog);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(library->table()->rowCount(), 1);
        library->table()->setCurrentCell(0, 0);
        for (QAction* action : library->findChildren<QAction*>())
            if (action->text() == "Open selected")
                action->trigger();
    });
    actionNamed(window, "Open script library")->trigger();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the library closed itself";
    ASSERT_NE(window.currentScript(), nullptr);
    EXPECT_EQ(window.currentScript()->object.idText, id);
    EXPECT_EQ(window.currentScript()->editor->toPlainText(), "return {}\n");
}

TEST_F(scriptEditor, HelpShowsTheTabsDocumentationRun) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    QString shown;
    kvTest::modalWatcher watcher(true);
    watcher.expect([&shown](QWidget& dialog) {
        auto* help = qobject_cast<luaHelpDialog*>(&dialog);
        ASSERT_NE(help, nullptr);
        shown = help->page();
        dialog.close();
    });
    actionNamed(window, "Help")->trigger();
    ASSERT_TRUE(processUntil([&] { return watcher.allHandled(); }));
    EXPECT_TRUE(shown.contains("telemetry")) << "the index lists the bound modules: " << shown.toStdString();
    EXPECT_EQ(watcher.seen().size(), 1u) << "one help dialog";
}

} // namespace
} // namespace luaEditorTest
