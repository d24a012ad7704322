// The editor's syntax check marks the line the Lua compiler itself reports
// (luac5.4 -p is the peer) and shows its message; a correct script clears
// the mark and says nothing. Also the screenshot of a paused run.
#include "luaEditorTestSupport.h"

#include "support/commandOutput.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"

#include <QLabel>
#include <QRegularExpression>

#include <fstream>

namespace luaEditorTest {
namespace {

// The line of luac's message: "luac5.4: <file>:<line>: ...".
int luacLine(const std::string& script, const std::filesystem::path& dir) {
    // The script goes to a real file because luac reads one, and the fixed name broken.lua is what
    // the pattern below looks for.
    const auto file = dir / "broken.lua";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before luac opens it. Binary mode keeps the line ends as the script has them.
    std::ofstream(file, std::ios::binary) << script;
    const kvTest::commandOutput_t out = kvTest::runCommand("luac5.4 -p '" + file.string() + "'");
    const QRegularExpressionMatch match =
        QRegularExpression("broken\\.lua:(\\d+):").match(QString::fromStdString(out.output));
    // For output holding broken.lua:2: this gives 2. Zero stands for no match, and since Lua
    // counts lines from 1 it can't be mistaken for a reported line.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Each broken script goes through luac and then through the editor, so the expected lines are
// computed and not written down here. The last part reuses the same tab, still marked by the final
// broken script, to show that a good script removes the mark.
TEST_F(scriptEditor, CheckSyntaxMarksTheLineTheCompilerReports) {
    const char* const corpus[] = {
        "local a = 1\nlocal b = = 2\nreturn a\n",
        "if x then\n  y = 1\n",
        "print('open\nreturn 1\n",
        "local t = {1, 2,\n\n3\nreturn t\n",
        "for i = 1 do\nend\n",
        "function f(a,\n  b\n  return a\nend\n",
        "x = [[never closed\n\n\n",
        "local s = \"\\q\"\n",
        "goto nowhere\n",
        "local x <const> = 1\nx = 2\n",
        "return 1\nlocal after = 2\n",
        "a = 1 +\n",
    };
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    for (const char* text : corpus) {
        SCOPED_TRACE(text);
        const int expected = luacLine(text, folder_.path());
        // A corpus entry that luac accepts, or output without a line number, gives 0 and ends the
        // test here, before the editor is compared with a meaningless value.
        ASSERT_GT(expected, 0) << "luac5.4 must reject it";
        script->editor->setPlainText(text);
        kvTest::modalWatcher watcher(true);
        QString shown;
        // The handler is registered before the action is triggered, because a modal box would keep
        // trigger() from returning until something closes it.
        watcher.expect([&shown](QWidget& box) {
            // The compiler message is recognised by the "]:" that ends a bracketed chunk name. If
            // no label has it, shown stays empty and the check on the text fails.
            for (auto* label : box.findChildren<QLabel*>())
                if (label->text().contains("]:"))
                    shown = label->text();
            box.close();
        });
        actionNamed(window, "Check syntax")->trigger();
        EXPECT_EQ(script->editor->errorLine(), expected);
        // With an expected line of 2 the text must contain "]:2:", so the message and the mark
        // have to agree on the same line.
        EXPECT_TRUE(shown.contains(QString("]:%1:").arg(expected))) << shown.toStdString();
    }

    script->editor->setPlainText("local a = 1\nreturn a\n");
    // No box is expected this time, so anything the watcher has seen counts as a failure.
    kvTest::modalWatcher strict(true);
    actionNamed(window, "Check syntax")->trigger();
    EXPECT_LE(script->editor->errorLine(), 0) << "a correct script clears the mark";
    EXPECT_TRUE(strict.seen().empty()) << "and says nothing";
}

TEST_F(scriptEditor, PausedEditorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    const auto options = app_->getOptions();
    // The first element names the pair type, from which the list's type is deduced, and the other
    // braces convert to it. The values are set before editor() creates the window, giving it a
    // fixed place and size.
    for (const auto& [key, value] :
         {std::pair{"LuaED.X", 0}, {"LuaED.Y", 0}, {"LuaED.W", 1200}, {"LuaED.H", 760}})
        options->setLLong(key, value);
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.import"), false);
    window.openScriptObject(formatScriptId("script.export"), true);
    auto* script = window.currentScript();
    actionNamed(window, "Do step")->trigger();
    ASSERT_TRUE(processUntil([&] { return script->editor->pausedLine() == 1; }));
    actionNamed(window, "Do step")->trigger();
    ASSERT_TRUE(processUntil([&] { return script->editor->pausedLine() == 2; }));
    // The variables table is waited for separately, so the picture isn't taken with the pause mark
    // shown and the table still unfilled.
    ASSERT_TRUE(processUntil([&] { return window.variablesTable()->rowCount() > 1; }));
    EXPECT_TRUE(kvTest::checkScreenshot(window, "luaEditorPaused"));
    // The run is still paused here, so it is stopped and waited out before TearDown deletes the
    // window.
    actionNamed(window, "Stop test")->trigger();
    ASSERT_TRUE(runEnded(window));
}

} // namespace
} // namespace luaEditorTest
