// The option page beyond the plain rows: every value type's row, tables
// splitting a group's grid, the stores of each editor kind with their
// read-back, the posted rebuild a hook asks for and the focus it restores,
// button options and action buttons, the highlight of a searched option.
#include "configTestSupport.h"

#include "gui/guiUtils/signalWidgets.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/qOptionsTable.h"
#include "gui/widgets/config/scriptEditorWindow.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "support/fileDialogs.h"
#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/waitUntil.h"

namespace {

// The fixture pairs a map-backed option set with the page under test. Tests describe options
// first, then call rebuildPage, then reach editors through row(); the page is built only from what
// the set holds at that moment.
class pageEdits : public ::testing::Test {
protected:
    void SetUp() override { page.resize(500, 700); }

    // Searches the page's current rows on each call, so the result must be fetched again after a
    // rebuild has replaced them. Rows without a descriptor are skipped.
    const widgetControlInfo_t& row(const std::string& key) {
        for (const auto& r : page.rows())
            if (r.descriptor && r.descriptor->shortKey() == key)
                return r;
        // ADD_FAILURE records the failure but does not leave the function, so an empty static row
        // is returned to keep the reference valid.
        ADD_FAILURE() << "no row " << key;
        static widgetControlInfo_t none;
        return none;
    }
    // Runs posted events (the deferred rebuild among them).
    static void settle() {
        // Several passes, because handling one posted event can post another that has to run as
        // well.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Keyboard focus needs an active window, so tests that check focus call this after building
    // the page. An ASSERT here returns from this helper only, not from the test.
    void showFocused() {
        page.show();
        QApplication::setActiveWindow(&page);
        ASSERT_TRUE(kvTest::waitUntil(
            [&] {
                QApplication::processEvents();
                return page.isActiveWindow();
            },
            30));
    }
    void focus(QWidget* widget) {
        // Processing events may destroy the widget. The guarded pointer then turns null and the
        // wait goes on reporting false instead of reading a deleted object.
        QPointer<QWidget> w = widget;
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(kvTest::waitUntil(
            [&] {
                QApplication::processEvents();
                return w && w->hasFocus();
            },
            30));
    }

    // Declared before the page, and so destroyed after it.
    configTest::mapSet values;
    widgetConfiguratorPage page;
};

} // namespace

// Builds one page with all editor kinds, then checks class, caption, enabled state, label and
// action button of each row against a table.
TEST_F(pageEdits, EveryKindOfRow) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("tables");
    auto collection = std::make_shared<kvOptions::kvOptionsLinkedCollection>("t", holder);
    values.add("P", "int", kvOptions::dvtInteger, "G");
    values.add("P", "real", kvOptions::dvtDouble, "G").setUnits("m");
    values.add("P", "text", kvOptions::dvtString, "G").setPassword(true);
    auto& table = values.add("P", "tbl", kvOptions::dvtTable, "G");
    table.setAccessMask(kvOptions::daToolBar | kvOptions::daAdd).setLinkedCollection(collection);
    // The handler needs the descriptor as the set holds it, so the option is looked up again after
    // it was added.
    auto tableDescriptor = values.set->findByShortKey("tbl");
    table.setTableHandler(std::make_shared<kvOptions::tableDescriptorHandlerStd>(
        tableDescriptor, values.set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl",
        kvOptions::tableColumnsList_t{{"name", dt::trString("Name"), 2}}));
    values.add("P", "flag", kvOptions::dvtBool, "G");
    values.add("P", "button", kvOptions::dvtButton, "G");
    // From here on the options name no group, so they stay out of the box of group G whose grids
    // are counted below.
    values.add("P", "choice", kvOptions::dvtInteger).addChoice("1", "One").addChoice("2", "Two");
    values.add("P", "notes", kvOptions::dvtString).setMultiLine(true).setUnits("u");
    values.add("P", "script", kvOptions::dvtString)
        .setMultiLine(true)
        .setEditorLanguage("lua")
        .setEditorParam("Edit");
    // Display mode 1 is tried on four kinds of editor: the line edit, the check box and the button
    // come out disabled, the multi-line editor stays enabled.
    values.add("P", "locked", kvOptions::dvtString).setDisplayMode(1);
    values.add("P", "lockedBox", kvOptions::dvtBool).setDisplayMode(1);
    values.add("P", "lockedButton", kvOptions::dvtButton).setDisplayMode(1);
    values.add("P", "lockedNotes", kvOptions::dvtString).setMultiLine(true).setDisplayMode(1);
    values.add("P", "withAction", kvOptions::dvtString).setEditorParam("Pick");
    // Options left out of this map have no stored value; the choice gets one on purpose that
    // matches neither of its entries.
    values.values = {{"choice", "7"}, {"notes", "n1"}, {"script", "local x = 1"}, {"text", "secret"}};
    page.rebuildPage(values.set, "P");

    // Cases are found by key, so their order here need not follow the order of rows on the page.
    struct rowCase {
        const char* key;
        const char* editorClass;
        const char* caption;
        bool enabled;
        bool hasLabel;
        bool hasAction;
    };
    const rowCase cases[] = {
        {"int", "QLineEdit", "Caption int", true, true, false},
        {"real", "QLineEdit", "Caption real, m", true, true, false},
        {"text", "QLineEdit", "Caption text", true, true, false},
        {"tbl", "qOptionsTableView", "Caption tbl", true, true, false},
        {"flag", "QCheckBox", "Caption flag", true, false, false},
        {"button", "QPushButton", "", true, false, false},
        {"choice", "QComboBox", "Caption choice", true, true, false},
        {"notes", "QTextEditExtended", "Caption notes", true, true, false},
        {"script", "QLuaCodeEdit", "Caption script", true, true, true},
        {"locked", "QLineEdit", "Caption locked", false, true, false},
        {"lockedBox", "QCheckBox", "Caption lockedBox", false, false, false},
        {"lockedButton", "QPushButton", "", false, false, false},
        {"lockedNotes", "QTextEditExtended", "Caption lockedNotes", true, true, false},
        {"withAction", "QLineEdit", "Caption withAction", true, true, true},
    };
    // The size check catches a surplus row, which the lookups by key below would not notice.
    ASSERT_EQ(page.rows().size(), std::size(cases));
    for (const rowCase& c : cases) {
        SCOPED_TRACE(c.key);
        const widgetControlInfo_t& r = row(c.key);
        ASSERT_TRUE(r.editor);
        EXPECT_STREQ(r.editor->metaObject()->className(), c.editorClass);
        EXPECT_EQ(r.captionText, c.caption) << "units never on multi-line or table captions";
        EXPECT_EQ(r.editor->isEnabled(), c.enabled) << "multi-line editors ignore the read-only flag";
        // Check boxes and buttons carry their caption themselves, so they have no separate label.
        // For a button even captionText is empty, and the words are found in the button's own
        // text.
        EXPECT_EQ(r.label != nullptr, c.hasLabel);
        EXPECT_EQ(r.actionButton != nullptr, c.hasAction) << "an action caption alone gives the button";
    }
    // The static casts from here on rely on the class names compared in the loop above.
    EXPECT_EQ(static_cast<QLineEdit*>(row("text").editor)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(static_cast<QComboBox*>(row("choice").editor)->currentText(), "7")
        << "7 is none of the choices: shown as stored, not blank";
    EXPECT_EQ(static_cast<QTextEditExtended*>(row("notes").editor)->toPlainText(), "n1");
    EXPECT_EQ(static_cast<QLuaCodeEdit*>(row("script").editor)->toPlainText(), "local x = 1");
    EXPECT_EQ(static_cast<QPushButton*>(row("button").editor)->text(), "Caption button");
    EXPECT_TRUE(row("tbl").tableModel);
    // The tool bar comes with the table's access mask, and the table is the one option that has
    // such a mask.
    EXPECT_EQ(page.widget()->findChildren<qOptionsTableToolBar*>().size(), 1);

    // The table splits the group's grid: the options after it stand in a new grid of the same box.
    auto* group = page.widget()->findChild<QGroupBox*>();
    ASSERT_TRUE(group);
    // In this box int, real and text come before the table, flag and button after it, which makes
    // two grids.
    EXPECT_EQ(group->findChildren<QGridLayout*>().size(), 2);

    // The Lua editor is never refreshed; the text editor is.
    values.values["notes"] = "n2";
    // Both values are written straight into the map, past the editors, so only a refresh could
    // bring them to the page.
    values.values["script"] = "changed";
    page.refreshValues();
    EXPECT_EQ(static_cast<QTextEditExtended*>(row("notes").editor)->toPlainText(), "n2");
    EXPECT_EQ(static_cast<QLuaCodeEdit*>(row("script").editor)->toPlainText(), "local x = 1");

    // The highlight finds its option by short key and colours both editor and label; a
    // neighbouring row must stay without any style.
    page.highlightOption("int");
    EXPECT_TRUE(row("int").editor->styleSheet().contains("#FF2020"));
    EXPECT_EQ(row("int").label->styleSheet(), "color: #FF2020;");
    EXPECT_TRUE(row("real").editor->styleSheet().isEmpty());
}

// Follows a text from the editor into the holder and back, where the store may pad it to the
// option's full length.
TEST_F(pageEdits, TextStoresAndTheirReadBack) {
    configTest::holderSet stored;
    int hooks = 0;
    // Returning 0 asks for no rebuild, so the editor pointers taken below stay good for the whole
    // test.
    stored.add("P", "name", "same").setChangeHook([&hooks](kvOptions::kvOptionDescriptor&) {
        ++hooks;
        return 0;
    });
    stored.add("P", "code", "").setMaxLength(5).setFillText("_");
    stored.add("P", "notes", "").setMultiLine(true).setMaxLength(20).setFillText(".");
    page.rebuildPage(stored.set, "P");

    auto* name = static_cast<QLineEdit*>(row("name").editor);
    // setText does not emit editingFinished, so each edit here is finished by emitting the signal
    // by hand.
    emit name->editingFinished();
    EXPECT_EQ(hooks, 0) << "an equal text stores nothing";
    name->setText("other");
    emit name->editingFinished();
    EXPECT_EQ(stored.value("name"), "other");
    EXPECT_EQ(hooks, 1);

    // A padded value shows at once.
    auto* code = static_cast<QLineEdit*>(row("code").editor);
    // Two characters against a length of 5: three fill characters are added, and the editor has to
    // show the stored form, not the typed one.
    code->setText("ab");
    emit code->editingFinished();
    EXPECT_EQ(stored.value("code"), "ab___");
    EXPECT_EQ(code->text(), "ab___");

    auto* notes = static_cast<QTextEditExtended*>(row("notes").editor);
    // 13 characters padded to 20.
    notes->setPlainText("line 1\nline 2");
    // The line break counts as a character: 6 + 1 + 6 = 13, so seven dots follow the last line.
    emit notes->onEditFinish();
    EXPECT_EQ(stored.value("notes"), "line 1\nline 2.......");
    EXPECT_EQ(notes->toPlainText(), "line 1\nline 2.......");
}

TEST_F(pageEdits, AHookAskingForItRebuildsThePageAfterTheEdit) {
    configTest::holderSet stored;
    // A hook that returns 1 asks for the page to be rebuilt. The rebuild is posted and not run
    // inside the edit, since it destroys the editor whose signal is still being handled.
    const auto rebuild = [](kvOptions::kvOptionDescriptor&) { return 1; };
    stored.add("P", "name", "").setChangeHook(rebuild);
    stored.add("P", "mode", "0", kvOptions::dvtInteger)
        .addChoice("0", "A")
        .addChoice("1", "B")
        .setChangeHook(rebuild);
    stored.add("P", "flag", "0", kvOptions::dvtBool).setChangeHook(rebuild);
    // The action hook changes the stored value itself, past the line edit, so the new text can
    // reach the page only by the rebuild.
    stored.add("P", "act", "").setActionHook([&stored](kvOptions::kvOptionDescriptor&) {
        stored.holder->setString("act", "acted", false);
        return 1;
    });
    stored.add("P", "other", "");
    int rebuilds = 0;
    // Connected before the first rebuildPage, so the count of zero expected below covers that
    // direct call too.
    QObject::connect(&page, &widgetConfiguratorPage::afterRebuildPage, [&rebuilds] { ++rebuilds; });
    page.rebuildPage(stored.set, "P");
    showFocused();
    // The id used for focus is the page name followed by the descriptor's key, not the short key.
    const auto idOf = [&](const char* key) { return "P" + stored.set->findByShortKey(key)->key(); };

    // A line edit: the rebuild runs after the slot returned; the focus stays where the user put it.
    QPointer<QLineEdit> name = static_cast<QLineEdit*>(row("name").editor);
    focus(name);
    name->setText("new");
    emit name->editingFinished();
    ASSERT_TRUE(name) << "the editor lives on until its signal returned";
    EXPECT_EQ(stored.value("name"), "new");
    settle();
    EXPECT_FALSE(name) << "rebuilt";
    EXPECT_EQ(static_cast<QLineEdit*>(row("name").editor)->text(), "new");
    EXPECT_EQ(page.focusedOptionId(), "") << "the focus is not restored after a text edit";
    // This also holds when no widget has the focus at all, as isAncestorOf gives false for null.
    EXPECT_FALSE(page.isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(rebuilds, 0) << "the deferred rebuild does not announce itself";

    // A choice list and a check box: after the rebuild no row has the focus
    // (the editor had it, so the restore goes to an action button such rows never have).
    for (const char* key : {"mode", "flag"}) {
        SCOPED_TRACE(key);
        // Fetched inside the loop, because the rebuild of the previous pass has destroyed all
        // earlier editors.
        QPointer<QWidget> editor = row(key).editor;
        focus(editor);
        // Index 1 is the entry stored as "1", and a checked box is stored as "1" too, so one
        // expectation serves both kinds.
        if (auto* combo = qobject_cast<QComboBox*>(editor.data()))
            combo->setCurrentIndex(1);
        else
            static_cast<QCheckBox*>(editor.data())->setChecked(true);
        settle();
        EXPECT_FALSE(editor);
        EXPECT_EQ(page.focusedOptionId(), "");
        EXPECT_EQ(stored.value(key), "1");
    }

    // An action button: the row's line edit gets the focus after the rebuild
    // and shows the value the hook stored.
    QPushButton* act = row("act").actionButton;
    ASSERT_TRUE(act);
    // The button must hold the focus before the click, since what is restored after the rebuild
    // depends on where the focus was.
    focus(act);
    act->click();
    // The rebuild runs here; the act pointer must not be used afterwards.
    settle();
    EXPECT_EQ(page.focusedOptionId(), idOf("act"));
    EXPECT_EQ(static_cast<QLineEdit*>(row("act").editor)->text(), "acted");
    page.focusOptionById(idOf("other"));
    // Focus may arrive only through the event loop, hence a wait and not a plain check.
    EXPECT_TRUE(kvTest::waitUntil(
        [&] {
            QApplication::processEvents();
            return page.focusedOptionId() == idOf("other");
        },
        30));
}

TEST_F(pageEdits, CheckBoxesShowWhatWasStored) {
    values.add("P", "flag", kvOptions::dvtBool);
    page.rebuildPage(values.set, "P");
    // A setter that refuses keeps the box unchecked.
    values.set->setBoolSetter([this](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*,
                                     bool) { ++values.writes; });
    auto* flag = static_cast<QCheckBox*>(row("flag").editor);
    flag->setChecked(true);
    EXPECT_FALSE(flag->isChecked());
    EXPECT_EQ(values.writes, 2) << "the read-back re-enters the slot once with the stored state";
}

// Edits one option flagged as changing the configuration and one plain option, and counts the two
// signals of the page.
TEST_F(pageEdits, SignalsOfChangesThatAlterTheSet) {
    values.add("P", "model", kvOptions::dvtString).setFlags(kvOptions::dfChangesConfiguration);
    values.add("P", "plain", kvOptions::dvtString);
    int tableChanged = 0, anything = 0;
    QObject::connect(&page, &widgetConfiguratorPage::onConfigTableChanged, [&] { ++tableChanged; });
    QObject::connect(&page, &widgetConfiguratorPage::afterChangedAnything, [&] { ++anything; });
    page.rebuildPage(values.set, "P");
    for (const char* key : {"model", "plain"}) {
        auto* edit = static_cast<QLineEdit*>(row(key).editor);
        edit->setText("x");
        emit edit->editingFinished();
    }
    // Two edits give one signal of each kind. If the flagged edit announced itself both ways, the
    // second count would be 2.
    EXPECT_EQ(tableChanged, 1);
    EXPECT_EQ(anything, 1);
}

TEST_F(pageEdits, ButtonOptionsRunTheirHooks) {
    int change = 0, action = 0;
    // Both hooks run on a single click. The comma expression counts the call and returns 0, so no
    // rebuild is asked for.
    values.add("P", "run", kvOptions::dvtButton)
        .setChangeHook([&change](kvOptions::kvOptionDescriptor&) { return ++change, 0; })
        .setActionHook([&action](kvOptions::kvOptionDescriptor&) { return ++action, 0; });
    page.rebuildPage(values.set, "P");
    int anything = 0;
    QObject::connect(&page, &widgetConfiguratorPage::afterChangedAnything, [&] { ++anything; });
    static_cast<QPushButton*>(row("run").editor)->click();
    EXPECT_EQ(change, 1);
    EXPECT_EQ(action, 1);
    // A button option has no value: its click writes nothing and is not announced as a change.
    EXPECT_EQ(values.writes, 0);
    EXPECT_EQ(anything, 0);
}

// Picks a folder through the real file dialog, then repeats the click and closes the dialog.
TEST_F(pageEdits, APathChoiceIsStoredWithOneSlashAndShown) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString data = folder.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    values.add("P", "folder").setEditorMask(widgetConfiguratorPage::maskPathSelect).setEditorParam("...");
    values.values = {{"folder", "/old/"}};
    page.rebuildPage(values.set, "P");
    showFocused();
    kvTest::modalWatcher watcher(true);
    // Both answers are queued before the first click, because click() returns only after its
    // dialog has closed. They are used in order: accept, then close.
    watcher.expect([&data](QWidget& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_TRUE(files);
        files->setDirectory(data);
        ASSERT_TRUE(kvTest::typeFileName(*files, data));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(files, "accept");
    });
    watcher.expect([](QWidget& dialog) { dialog.close(); });
    auto* edit = static_cast<QLineEdit*>(row("folder").editor);
    row("folder").actionButton->click();
    // The chosen path has no slash at its end and the stored one has exactly one.
    EXPECT_EQ(values.values["folder"], (data + "/").toStdString());
    EXPECT_EQ(edit->text(), data + "/") << "shown at once, so leaving the line edit keeps it";
    // Leaving the line edit stores its text again; had it still shown "/old/", this would undo the
    // choice.
    emit edit->editingFinished();
    EXPECT_EQ(values.values["folder"], (data + "/").toStdString());

    // Cancelled: nothing stored.
    const int writes = values.writes;
    row("folder").actionButton->click();
    EXPECT_EQ(values.writes, writes);
}

// Stands in for the script window: it is widget and interface in one, and keeps only the last
// request for the test to read.
class fakeScriptEditor : public QWidget, public scriptEditorWindow {
public:
    void openScriptObject(const std::string& idText, bool show) override {
        opened = idText;
        shown = show;
    }
    QWidget* editorWidget() override { return this; }
    std::string opened;
    bool shown = false;
};

// Hands out a window it does not own, so the window must outlive it, and counts how often it was
// asked.
class fakeOwner : public scriptEditorOwner {
public:
    explicit fakeOwner(scriptEditorWindow& window) : window_(window) {}
    scriptEditorWindow* scriptEditor() override {
        ++asked;
        return &window_;
    }
    int asked = 0;

private:
    scriptEditorWindow& window_;
};

// The button of a Lua option must find the editor through its owner and pass on an id that names
// the option inside the set's script object.
TEST_F(pageEdits, TheScriptEditorOpensTheOptionsScriptObject) {
    values.set->setScriptObjectId("class:lua-script\r\ntype:file-fmt");
    values.add("P", "script.export")
        .setMultiLine(true)
        .setEditorLanguage("lua")
        .setEditorMask(widgetConfiguratorPage::maskLuaEditor)
        .setEditorParam("Edit");
    page.rebuildPage(values.set, "P");
    fakeScriptEditor made;
    fakeOwner owner(made);
    // Declared after window and owner, so the scope ends before either of them is destroyed.
    const guiCallBacks::editorOwnerScope reach(owner);
    row("script.export").actionButton->click();
    EXPECT_EQ(owner.asked, 1) << "the button asks the editor's owner for the window";
    // The set's id is extended by one more CRLF-separated line holding the short key, with its dot
    // kept as it is.
    EXPECT_EQ(made.opened, "class:lua-script\r\ntype:file-fmt\r\nsub-object:script.export");
    EXPECT_TRUE(made.shown);
}
