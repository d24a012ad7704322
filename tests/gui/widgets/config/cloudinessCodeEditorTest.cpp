// The cloudiness code: a text loads the five lists (no digit: the "/" row,
// in the amount list no row at all) and the code is always composed back
// from the lists, five characters; only OK hands it back.
#include "gui/widgets/config/cloudinessCodeEditor.h"

#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "support/modalWatcher.h"

namespace {

QString currentText(QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text() : QString();
}

} // namespace

TEST(cloudinessCode, TextsLoadTheListsAndTheCodeIsComposedFromThem) {
    struct codeCase {
        const char* text;
        const char* code;
        const char* amount; // "" when no amount row is current
        const char* high;
    };
    const codeCase cases[] = {
        {"", "/////", "", "Not seen Ch clouds"},
        {"8", "8////", "10 (without gaps)", "Not seen Ch clouds"},
        {"51x0ab7", "51/0/", "6", "Not seen Ch clouds"},
        {"12345", "12345", "1 or less, but not 0", "(Cs), (Cs fib), (Cs neb) height < 45 deg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cloudinessCodeEditor editor(nullptr);
        editor.setCode(c.text);
        EXPECT_EQ(editor.code(), c.code);
        EXPECT_EQ(editor.codeField()->toPlainText().toStdString(), c.code);
        EXPECT_EQ(currentText(editor.list(0)), c.amount);
        EXPECT_EQ(currentText(editor.list(4)), c.high);
    }
    cloudinessCodeEditor editor(nullptr);
    editor.setCode("51x0ab7");
    EXPECT_EQ(currentText(editor.list(1)), "(Cu hum) and (Cu fr)");
    EXPECT_EQ(currentText(editor.list(2)), "Unknown height or station is in clouds");
    EXPECT_EQ(currentText(editor.list(3)), "No Cm clouds");
    editor.list(0)->setCurrentRow(9);
    EXPECT_EQ(currentText(editor.list(0)), "Unable to estimate the number of clouds");
    EXPECT_EQ(editor.code(), "91/0/") << "row 9 of the amount is the figure 9, not /";
}

TEST(cloudinessCode, OnlyOkHandsBackTheComposedCode) {
    kvTest::modalWatcher watcher(true);
    std::string code = "12345";
    watcher.expect([](QWidget& w) {
        auto& editor = static_cast<cloudinessCodeEditor&>(w);
        editor.list(2)->setCurrentRow(7);
        editor.cancelButton()->click();
    });
    EXPECT_FALSE(cloudinessCodeEditor::runEditor(nullptr, code));
    EXPECT_EQ(code, "12345");

    watcher.expect([](QWidget& w) {
        auto& editor = static_cast<cloudinessCodeEditor&>(w);
        editor.list(2)->setCurrentRow(7);
        w.close();
    });
    EXPECT_FALSE(cloudinessCodeEditor::runEditor(nullptr, code)) << "the title bar is Cancel";
    EXPECT_EQ(code, "12345");

    watcher.expect([](QWidget& w) {
        auto& editor = static_cast<cloudinessCodeEditor&>(w);
        editor.list(2)->setCurrentRow(7);
        editor.codeField()->setPlainText("99999");
        editor.okButton()->click();
    });
    EXPECT_TRUE(cloudinessCodeEditor::runEditor(nullptr, code));
    EXPECT_EQ(code, "12745") << "composed from the lists, not the typed text";
    EXPECT_TRUE(watcher.allHandled());
}
