// The Lua code editor and its highlighter: the colour of every character of
// sample lines (block comments across lines included), soft tabs, the
// indentation on Enter with its block words, and the line-number margin.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/luaCodeEdit/LuaHighlighter.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

// Every format gets a colour of its own here (the designs share some), so a
// character's colour names its format.
const std::map<size_t, char> paletteLetters = {{102, 'f'}, {103, 'n'}, {104, 'k'}, {105, 'l'},
                                               {106, 'b'}, {107, 's'}, {108, 'i'}};

// The fixture gives the shared design a palette of distinct colours, then reads the colours back
// from the text layout as letters, so a test can compare a whole line with a string. The design is
// a process-wide singleton, so its colours are saved and put back.
class luaEditor : public ::testing::Test {
protected:
    void SetUp() override {
        DesignConfig& design = DesignConfig::instance();
        for (const auto& [entry, letter] : paletteLetters) {
            // The old colour has to be read before the next line overwrites it.
            saved[entry] = design.color(entry);
            design.setPaletteColor(entry, QColor(entry, letter, 7));
        }
        // The editor and its highlighter are built before SetUp() runs, so their formats still
        // hold the old colours until they are refreshed here.
        editor.highlighter()->updateFormats();
    }
    // Without this, tests that run later in the same process would see the made-up colours.
    void TearDown() override {
        for (const auto& [entry, colour] : saved)
            DesignConfig::instance().setPaletteColor(entry, colour);
    }

    // One letter per character of the block: the format's letter, '.' for none.
    QString letters(int blockNumber) {
        const QTextBlock block = editor.document()->findBlockByNumber(blockNumber);
        // A block's length counts its paragraph separator, so "x = 1" has length 6 and gives 5
        // letters, and an empty line gives an empty string.
        QString out(block.length() - 1, '.');
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            const QColor c = range.format.foreground().color();
            // Stays '?' when the colour belongs to no palette entry, so an unexpected format is
            // visible in the comparison and not mistaken for '.'.
            char letter = '?';
            for (const auto& [entry, l] : paletteLetters)
                if (c == QColor(entry, l, 7))
                    letter = l;
            for (int i = range.start; i < range.start + range.length && i < out.size(); ++i)
                out[i] = letter;
        }
        return out;
    }
    // Sends no keys: it replaces the text and puts the cursor at a zero-based line and column,
    // ready for the key press under test.
    void type(const QString& text, int block, int column) {
        editor.setPlainText(text);
        QTextCursor cursor(editor.document()->findBlockByNumber(block));
        // Cursor positions count from the start of the document, so the column is added to the
        // block's own start.
        cursor.setPosition(cursor.block().position() + column);
        editor.setTextCursor(cursor);
    }

    std::map<size_t, QColor> saved;
    QLuaCodeEdit editor;
};

} // namespace

TEST_F(luaEditor, LinesAndTheirColours) {
    struct lineCase {
        const char* text;
        std::vector<const char*> expected;
    };
    // One expected string per line, one letter per character. "local x = 10" gives five k, a dot
    // for the space, i, three dots for " = " and two n. In "x = a-1" the minus takes the number's
    // colour. After "--]]" the rest of the line is coloured as code again: "end --]] z = 1" is
    // eight b, a dot, then "i...n".
    const lineCase cases[] = {
        {"local x = 10", {"kkkkk.i...nn"}},
        {"print('if then')", {"fffff.sssssssss."}},
        {"x = a-1", {"i...inn"}},
        {"y = 5 -- note do end", {"i...n.llllllllllllll"}},
        {"--[[ start\nx = 1\nif a then\nend --]] z = 1",
         {"bbbbbbbbbb", "bbbbb", "bbbbbbbbb", "bbbbbbbb.i...n"}},
        {"--[[ a\nb ]]\nc = 1", {"bbbbbb", "bbbb", "bbbbb"}},
        {"a = 1 --[[ open\nx", {"......bbbbbbbbb", "b"}},
    };
    for (const lineCase& c : cases) {
        SCOPED_TRACE(c.text);
        editor.setPlainText(QString::fromUtf8(c.text));
        // The loop below indexes the expected strings by block, so the counts must agree first.
        ASSERT_EQ(static_cast<size_t>(editor.blockCount()), c.expected.size());
        for (size_t b = 0; b < c.expected.size(); ++b)
            EXPECT_EQ(letters(static_cast<int>(b)), QString(c.expected[b])) << "block " << b;
    }
    // Closing the comment later recolours the rest of the document.
    editor.setPlainText("--[[\nx = 1");
    EXPECT_EQ(letters(1), "bbbbb");
    QTextCursor cursor(editor.document()->findBlockByNumber(1));
    // The line becomes "--]]x = 1": four characters still belong to the comment and "x = 1" gets
    // its code colours back.
    cursor.insertText("--]]");
    EXPECT_EQ(letters(1), "bbbbi...n");
}

TEST_F(luaEditor, TabIndentsToTheNextStep) {
    // Steps are 4 columns wide. From column 6 two spaces reach 8; from column 8, already on a
    // step, a full 4 spaces lead to 12.
    const struct {
        int column;
        int inserted;
    } cases[] = {{0, 4}, {6, 2}, {8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        type(QString(c.column, 'x'), 0, c.column);
        QTest::keyClick(&editor, Qt::Key_Tab);
        EXPECT_EQ(editor.toPlainText(), QString(c.column, 'x') + QString(c.inserted, ' '));
    }
}

TEST_F(luaEditor, EnterIndentsByTheBlockWords) {
    struct enterCase {
        const char* name;
        const char* text;
        int block;
        int column; // -1: the end of the line
        const char* result;
    };
    // Enter may change the current line as well as start a new one. After "  function f()" the new
    // line gets 2 + 4 = 6 spaces. An "end" typed at 8 spaces under a body at 8 moves back to 4,
    // and the new line starts at 4 too.
    const enterCase cases[] = {
        {"empty line", "", 0, 0, "\n"},
        {"opener", "  function f()", 0, -1, "  function f()\n      "},
        {"end under a body", "    if a then\n        x = 1\n        end", 2, -1,
         "    if a then\n        x = 1\n    end\n    "},
        // The next line's indent comes from the line as typed: 6 - 4.
        {"first line end", "      end", 0, -1, "  end\n  "},
        {"until", "repeat\n    x = x + 1\n    until x > 5", 2, -1, "repeat\n    x = x + 1\nuntil x > 5\n"},
        {"until prefix", "repeat\n    until_done = 1", 1, -1, "repeat\nuntil_done = 1\n    "},
        {"elseif stays", "if a then\n    elseif c then", 1, -1, "if a then\n    elseif c then\n        "},
        // Inside the word: the line is rewritten whole; the line before keeps its text.
        {"inside end", "x = 1\n    end", 1, 5, "x = 1\nend\n"},
        {"inside else", "if a then\n    y = 2\n      else", 2, 7, "if a then\n    y = 2\nelse\n      "},
    };
    for (const enterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        const QStringList lines = text.split('\n');
        // A negative column is replaced by the length of the chosen line, taken from the text
        // before Enter is pressed.
        type(text, c.block, c.column < 0 ? lines[c.block].size() : c.column);
        QTest::keyClick(&editor, Qt::Key_Return);
        EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.result));
    }
}

TEST_F(luaEditor, TheMarginGrowsWithTheDigits) {
    const int nine = editor.fontMetrics().horizontalAdvance('9');
    editor.setPlainText("");
    // An empty document still has one line, so there is room for one digit beside the fixed 10
    // pixels.
    EXPECT_EQ(editor.lineNumberAreaWidth(), 10 + nine);
    const struct {
        int lines;
        int digits;
    } cases[] = {{9, 1}, {10, 2}, {99, 2}, {100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // A text of n lines needs n - 1 line breaks: 9 breaks make 10 lines, where the margin
        // grows from one digit to two.
        editor.setPlainText(QString("\n").repeated(c.lines - 1));
        EXPECT_EQ(editor.blockCount(), c.lines);
        EXPECT_EQ(editor.lineNumberAreaWidth(), 10 + c.digits * nine);
    }
}

TEST_F(luaEditor, MarkedLinesAndTheEndOfAnEdit) {
    editor.setPlainText("a\nb\nc");
    // The number is kept although the document has only three lines; it simply draws nothing.
    editor.setErrorLine(5);
    EXPECT_EQ(editor.errorLine(), 5);
    EXPECT_TRUE(editor.extraSelections().isEmpty()) << "no such line, no band";
    editor.setErrorLine(2);
    editor.setPausedLine(3);
    EXPECT_EQ(editor.extraSelections().size(), 2);
    EXPECT_EQ(editor.textCursor().blockNumber(), 2);
    // A change to the document drops the error mark but keeps the paused one, so of the two bands
    // one remains.
    editor.textCursor().insertText("x");
    EXPECT_EQ(editor.errorLine(), -1) << "typing clears the error mark";
    EXPECT_EQ(editor.pausedLine(), 3);
    EXPECT_EQ(editor.extraSelections().size(), 1);

    int finished = 0;
    QObject::connect(&editor, &QLuaCodeEdit::onEditFinish, [&] { ++finished; });
    QFocusEvent out(QEvent::FocusOut);
    // The event is sent directly and handled before the call returns, so the editor needs neither
    // a visible window nor the real focus. sendEvent() does not take ownership, so an event on the
    // stack will do.
    QApplication::sendEvent(&editor, &out);
    EXPECT_EQ(finished, 1);
}
