// The format string editor over the program's own macro groups: the lists,
// insertion at the remembered cursor, the live example, OK and Cancel, the
// session row, and the option page's action buttons that open it.
#include "configTestSupport.h"

#include "gui/widgets/config/formatEditorWindow.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"

namespace {

// An application with the built-in macro groups and no meteo session.
class macroApp : public kvApp::textMacroApp {
public:
    kvApp::formatStrings* getTextMacros() const override { return &macros; }
    std::string translate(const dt::trString& text) const override { return text.text; }
    // One fixed extension whatever the format asked for, so the results do not depend on a list of
    // formats.
    std::string formatExtension(const std::string&) const override { return "ext"; }
    // With no sessions the session chooser is still created but stays empty, which the first test
    // checks.
    size_t sessionsCount() const override { return 0; }
    kvApp::textMacroSession* getMacroSession(size_t) const override { return nullptr; }

    // Mutable because getTextMacros() is const yet hands out a non-const pointer to it.
    mutable kvApp::formatStrings macros{this};
};

// The context is pointed at the application before each test. The application is declared first
// and so outlives the context that refers to it.
class formatEditor : public ::testing::Test {
protected:
    void SetUp() override { context.setApp(&app); }
    // Returns the first item whose text begins with the given prefix, or null when there is none.
    // Parameter items hold the key, a space, a tab and the description, so ".dd \t" pins the whole
    // key while ".dd" would also match a longer key listed earlier.
    static QListWidgetItem* entry(QListWidget* list, const QString& startsWith) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(startsWith))
                return list->item(i);
        return nullptr;
    }
    // Shows the keys of a group as a click does.
    static void clickGroup(formatEditorWindow& window, const char* name) {
        // Calls the slot directly, so no mouse event is needed and the list's own selection is not
        // set here.
        window.FormtsItemClicked(entry(window.formatsList(), name));
    }
    static const QString thisYear() { return QString::number(QDate::currentDate().year()); }

    macroApp app;
    kvApp::formatContext_t context;
};

} // namespace

TEST_F(formatEditor, OpensWithTheGroupsAndTheFirstGroupsKeys) {
    QString text;
    // The second argument chooses the editor widget: false gives a QLineEdit, true a QTextEdit.
    // The static casts in the tests below rely on it.
    formatEditorWindow window(text, false, context, nullptr, nullptr);
    QStringList groups;
    for (int i = 0; i < window.formatsList()->count(); ++i)
        groups << window.formatsList()->item(i)->text();
    EXPECT_EQ(groups, QStringList({"Software", "hw", "ftime", "mtime", "now", "fmt"}));
    EXPECT_EQ(window.descriptionLabel()->text(), "Software info");
    EXPECT_EQ(window.descriptionLabel()->font().weight(), QFont::Bold);
    // No group has been clicked yet, so the parameter list must already hold the keys of group 0.
    EXPECT_EQ(window.parametersList()->count(), static_cast<int>(app.macros.getGroup(0).keys.size()));
    clickGroup(window, "now");
    EXPECT_EQ(window.descriptionLabel()->text(), "Current time");
    // Stops the test here if the key is missing, since the next line dereferences the item found.
    ASSERT_TRUE(entry(window.parametersList(), ".dd \t"));
    EXPECT_EQ(entry(window.parametersList(), ".dd")->text(), ".dd \tDay number");
    EXPECT_TRUE(window.sessionChooser()) << "an application without a session in the context";
    EXPECT_EQ(window.sessionChooser()->count(), 0);
}

TEST_F(formatEditor, MacrosGoInAtTheRememberedCursor) {
    QString text;
    formatEditorWindow window(text, false, context, nullptr, nullptr);
    auto* editor = static_cast<QLineEdit*>(window.editor());
    clickGroup(window, "now");
    window.FormtsItemDoubleClicked(entry(window.parametersList(), ".yyyy"));
    EXPECT_EQ(editor->text(), "%now.yyyy%");
    // "%now.yyyy%" is 10 characters long, so the cursor stands right behind the inserted macro.
    EXPECT_EQ(editor->cursorPosition(), 10);
    EXPECT_EQ(window.exampleText(), thisYear()) << "the example follows at once";

    editor->setText("name_.log");
    // Position 5 lies between "name_" and ".log". Inserting "%fmt%" adds 5 characters and moves
    // the remembered cursor to 10, which is where the next macro goes.
    editor->setCursorPosition(5);
    window.FormtsItemDoubleClicked(entry(window.formatsList(), "fmt"));
    EXPECT_EQ(editor->text(), "name_%fmt%.log") << "a group inserts its prefix alone";
    EXPECT_EQ(window.rememberedCursor(), 10);
    // The parameter list still shows the keys of "now", because the double click on "fmt" inserted
    // text without switching the list. That is why ".dd" becomes "%now.dd%".
    window.FormtsItemDoubleClicked(entry(window.parametersList(), ".dd"));
    EXPECT_EQ(editor->text(), "name_%fmt%%now.dd%.log");
    // The bare "%fmt%" adds nothing to the example, which leaves "name_", the day and ".log".
    EXPECT_EQ(window.exampleText(), "name_" + QDate::currentDate().toString("dd") + ".log");
}

TEST_F(formatEditor, NeverMovedTheCursorAppendsAtTheEnd) {
    QString text = "line 1\nline 2";
    formatEditorWindow window(text, true, context, nullptr, nullptr);
    // The cursor has not been set by the test, so the insertion has to go behind the existing text
    // and not to position 0.
    clickGroup(window, "now");
    window.FormtsItemDoubleClicked(entry(window.parametersList(), ".yyyy"));
    EXPECT_EQ(static_cast<QTextEdit*>(window.editor())->toPlainText(), "line 1\nline 2%now.yyyy%");
    EXPECT_EQ(window.exampleText(), "line 1\nline 2" + thisYear());
    // OK writes the edited text back into the string that was handed to the constructor by
    // reference.
    window.okClicked();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(text, "line 1\nline 2%now.yyyy%") << "line breaks stay";
}

TEST_F(formatEditor, OkAndCancelThroughTheStaticEditor) {
    struct closeCase {
        const char* button;
        bool accepted;
        const char* result;
    };
    for (const closeCase& c : {closeCase{"OK", true, "edited"}, closeCase{"Cancel", false, "original"}}) {
        SCOPED_TRACE(c.button);
        // A new watcher for each case, so an answer left over from one button cannot serve the
        // other.
        kvTest::modalWatcher watcher(true);
        watcher.expect([&c](QWidget& dialog) {
            dialog.findChild<QLineEdit*>()->setText("edited");
            // The button is found by its label, which must match the text in the case table.
            for (auto* button : dialog.findChildren<QPushButton*>())
                if (button->text() == c.button)
                    button->click();
        });
        QString text = "original";
        // Blocks until the handler above has closed the dialog. The return value tells whether it
        // was accepted, and after Cancel the caller's string still reads "original".
        EXPECT_EQ(formatEditorWindow::editFormatString(text, false, context, nullptr), c.accepted);
        EXPECT_EQ(text, c.result);
    }
}

TEST_F(formatEditor, TheOptionPageOpensItForItsMasks) {
    configTest::mapSet values;
    values.add("P", "single").setEditorMask(widgetConfiguratorPage::maskSingleline).setEditorParam("...");
    values.add("P", "multi")
        .setMultiLine(true)
        .setEditorMask(widgetConfiguratorPage::maskMultiline)
        .setEditorParam("...");
    values.values = {{"single", "a"}, {"multi", "b"}};
    widgetConfiguratorPage page;
    page.rebuildPage(values.set, "P");
    // Finds the action button of the row with the given key. The cast on the last return is needed
    // because a lambda's return type is deduced, and a bare nullptr would not agree with
    // QPushButton*.
    const auto button = [&page](const char* key) {
        for (const auto& r : page.rows())
            if (r.descriptor->shortKey() == key)
                return r.actionButton;
        return static_cast<QPushButton*>(nullptr);
    };
    kvTest::modalWatcher watcher(true);
    // The two answers are used in the order they are registered: this one for "single", the next
    // for "multi". The clicks below must keep that order.
    watcher.expect([](QWidget& dialog) {
        auto* window = qobject_cast<formatEditorWindow*>(&dialog);
        // A failed assertion inside the handler leaves only the handler, not the test body.
        ASSERT_TRUE(window);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(window->editor()));
        static_cast<QLineEdit*>(window->editor())->setText("a2");
        window->okClicked();
    });
    watcher.expect([](QWidget& dialog) {
        auto* window = qobject_cast<formatEditorWindow*>(&dialog);
        ASSERT_TRUE(window);
        static_cast<QTextEdit*>(window->editor())->setPlainText("b2");
        window->cancelClicked();
    });
    button("single")->click();
    EXPECT_EQ(values.values["single"], "a2");
    button("multi")->click();
    EXPECT_EQ(values.values["multi"], "b") << "cancelled: nothing stored";
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(formatEditor, FormatStringEditorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    QString text = "%now.yyyy%-%now.mm%-%now.dd%_station.%fmt.ext%";
    for (const auto& language : kvTest::bothLanguages) {
        // Installed before the window is built so that the window's texts are made in this
        // language. Being declared first, it is also removed after the window is gone.
        kvTest::russianTranslation translation(language.russian);
        formatEditorWindow window(text, false, context, nullptr, nullptr);
        // The current row is set separately because clickGroup() only calls the slot; the picture
        // should show the selected group together with its keys.
        window.formatsList()->setCurrentItem(entry(window.formatsList(), "now"));
        clickGroup(window, "now");
        window.parametersList()->setCurrentRow(0);
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("formatEditorWindow-") + language.name));
    }
}
