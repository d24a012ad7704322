// The script library dialogs: the list shows the library's entries with a
// read-only preview; Make new asks for two names and stores an entry with a
// fresh uid and the initial text; Edit name keeps the text; Delete asks
// nothing; Open selected hands the entry's id text to the script editor and
// closes the list. The library is the real one, in the options of an
// application of the test's own.
#include "gui/widgets/lua/scriptLibDialog.h"

#include "appCore/kvApplication.h"
#include "appCore/scriptLibraryServices.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/scriptEditorWindow.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "luascript/scriptLibrary.h"
#include "options/kvOptionsHolder.h"
#include "utilities/timeUtils.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/dialogButtons.h"
#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"
#include "support/workingFolder.h"

namespace {

using entry_t = kvApp::scriptLibraryServices::entry_t;

class fakeScriptEditor : public QWidget, public scriptEditorWindow {
public:
    void openScriptObject(const std::string& idText, bool show) override {
        opened.push_back(idText);
        shown = show;
    }
    QWidget* editorWidget() override { return this; }
    std::vector<std::string> opened;
    bool shown = false;
};

// Makes one fake window on request while it holds none.
class fakeOwner : public scriptEditorOwner {
public:
    scriptEditorWindow* scriptEditor() override {
        if (!enabled)
            return nullptr;
        if (!made)
            made = std::make_unique<fakeScriptEditor>();
        return made.get();
    }
    bool enabled = false;
    std::unique_ptr<fakeScriptEditor> made;
};

class luaLibraryDialog : public ::testing::Test {
protected:
    void SetUp() override { makeApp(); }
    void makeApp() {
        char* argv[] = {program_.data(), nullptr};
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.scriptLibraryFactory = luascript::scriptLibrary::make;
        app_ = std::make_unique<kvApp::kvApplication>("luaLibTest", 1, argv, "runId:luaLib", options);
        library_ = app_->getScriptLibrary();
        ASSERT_NE(library_, nullptr);
    }

    void add(const std::string& uid, const std::string& module, const std::string& readable,
             const std::string& text) {
        library_->addOrUpdate(entry_t{uid, module, readable}, text);
    }

    std::vector<std::pair<QString, QString>> rows(const scriptLibDialog& dialog) const {
        std::vector<std::pair<QString, QString>> shown;
        QTableWidget* table = dialog.table();
        for (int row = 0; row < table->rowCount(); ++row)
            shown.emplace_back(table->item(row, 0) ? table->item(row, 0)->text() : "<none>",
                               table->item(row, 1) ? table->item(row, 1)->text() : "<none>");
        return shown;
    }

    // Installs a fake script editor and returns where the one it makes lands.
    std::unique_ptr<fakeScriptEditor>* installEditor() {
        owner_.enabled = true;
        return &owner_.made;
    }

    kvTest::workingFolder folder_{"kvLuaLibTest"};
    std::string program_ = "kestrovin";
    std::unique_ptr<kvApp::kvApplication> app_;
    kvApp::scriptLibraryServices* library_ = nullptr;
    fakeOwner owner_;
    const guiCallBacks::editorOwnerScope reach_{owner_};
};

TEST_F(luaLibraryDialog, AnEmptyLibraryShowsNothingAndTheRowActionsDoNothing) {
    scriptLibDialog dialog(app_.get(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Scripts library");
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Module id");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Script name");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(dialog.preview()->isReadOnly());
    EXPECT_TRUE(dialog.preview()->toPlainText().isEmpty());
    EXPECT_EQ(dialog.currentUid(), "");

    std::unique_ptr<fakeScriptEditor>* editor = installEditor();
    kvTest::modalWatcher watcher(true); // any dialog fails the test
    dialog.editNameAction()->trigger();
    dialog.openAction()->trigger();
    dialog.deleteAction()->trigger();
    ASSERT_TRUE(watcher.settle());
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(*editor, nullptr) << "the editor is not even asked for";
    EXPECT_EQ(library_->count(), 0);
}

TEST_F(luaLibraryDialog, MakeNewStoresAnEntryWithAFreshUidAndTheInitialText) {
    scriptLibDialog dialog(app_.get(), nullptr);
    kvTest::modalWatcher watcher(true);

    // Cancel stores nothing.
    watcher.expect([](QWidget& w) {
        auto& edit = dynamic_cast<scriptLibEntryEditDlg&>(w);
        EXPECT_EQ(edit.windowTitle(), "Create library entry");
        EXPECT_EQ(kvTest::buttonTexts(edit), QStringList({"Cancel", "OK"}));
        EXPECT_TRUE(edit.okButton()->isDefault());
        edit.moduleNameField()->setText("util");
        edit.readableNameField()->setText("Tools");
        edit.cancelButton()->click();
    });
    dialog.makeNewAction()->trigger();
    EXPECT_EQ(library_->count(), 0);
    EXPECT_EQ(dialog.table()->rowCount(), 0);

    // Empty names keep the dialog open with the focus on the first empty one.
    const double before = kvUtils::timeNowRaw();
    watcher.expect([](QWidget& w) {
        auto& edit = dynamic_cast<scriptLibEntryEditDlg&>(w);
        edit.okButton()->click();
        EXPECT_TRUE(edit.isVisible());
        EXPECT_EQ(edit.focusWidget(), edit.moduleNameField());
        edit.moduleNameField()->setText("util");
        edit.okButton()->click();
        EXPECT_TRUE(edit.isVisible());
        EXPECT_EQ(edit.focusWidget(), edit.readableNameField());
        edit.readableNameField()->setText("Tools");
        edit.okButton()->click();
        EXPECT_FALSE(edit.isVisible());
    });
    dialog.makeNewAction()->trigger();
    const double after = kvUtils::timeNowRaw();
    EXPECT_TRUE(watcher.allHandled());

    ASSERT_EQ(library_->count(), 1);
    const entry_t entry = library_->getByIndex(0);
    EXPECT_EQ(entry.moduleName, "util");
    EXPECT_EQ(entry.readableName, "Tools");
    EXPECT_TRUE(std::regex_match(entry.uid, std::regex("^.{4}_[0-9]+_.{3}$"))) << entry.uid;
    const auto seconds = static_cast<double>(std::stoull(entry.uid.substr(5, entry.uid.size() - 9)));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(library_->getScriptText(entry.uid), "local var = {}\n\nreturn var\n");

    EXPECT_EQ(rows(dialog), (std::vector<std::pair<QString, QString>>{{"util", "Tools"}}));
    dialog.table()->setCurrentCell(0, 1);
    EXPECT_EQ(dialog.currentUid(), entry.uid);
    EXPECT_EQ(dialog.preview()->toPlainText(), "local var = {}\n\nreturn var\n");

    // A second entry gets a uid of its own and goes last.
    watcher.expect([](QWidget& w) {
        auto& edit = dynamic_cast<scriptLibEntryEditDlg&>(w);
        edit.moduleNameField()->setText("util");
        edit.readableNameField()->setText("Другие");
        edit.okButton()->click();
    });
    dialog.makeNewAction()->trigger();
    ASSERT_EQ(library_->count(), 2);
    EXPECT_NE(library_->getByIndex(1).uid, entry.uid);
    EXPECT_EQ(rows(dialog),
              (std::vector<std::pair<QString, QString>>{{"util", "Tools"}, {"util", "Другие"}}));
}

TEST_F(luaLibraryDialog, EditNameChangesTheNamesAndKeepsTheText) {
    add("aaaa_1_bbb", "first", "First script", "return 1\n");
    add("cccc_2_ddd", "second", "Second script", "return 2\n");
    scriptLibDialog dialog(app_.get(), nullptr);
    dialog.table()->setCurrentCell(1, 0);
    EXPECT_EQ(dialog.preview()->toPlainText(), "return 2\n");

    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        auto& edit = dynamic_cast<scriptLibEntryEditDlg&>(w);
        EXPECT_EQ(edit.windowTitle(), "Edit library entry");
        EXPECT_EQ(edit.moduleNameField()->text(), "second");
        EXPECT_EQ(edit.readableNameField()->text(), "Second script");
        edit.moduleNameField()->setText("zweite");
        edit.readableNameField()->setText("Второй");
        edit.okButton()->click();
    });
    dialog.editNameAction()->trigger();
    EXPECT_EQ(rows(dialog),
              (std::vector<std::pair<QString, QString>>{{"first", "First script"}, {"zweite", "Второй"}}));
    const entry_t edited = library_->findByUid("cccc_2_ddd");
    EXPECT_EQ(edited.moduleName, "zweite");
    EXPECT_EQ(edited.readableName, "Второй");
    EXPECT_EQ(library_->getScriptText("cccc_2_ddd"), "return 2\n");
    EXPECT_EQ(dialog.table()->currentRow(), 1) << "the current cell stays";

    // Cancel, and a rename of an entry removed meanwhile, store nothing.
    watcher.expect([](QWidget& w) {
        auto& edit = dynamic_cast<scriptLibEntryEditDlg&>(w);
        edit.moduleNameField()->setText("changed");
        edit.cancelButton()->click();
    });
    dialog.editNameAction()->trigger();
    EXPECT_EQ(library_->findByUid("cccc_2_ddd").moduleName, "zweite");
    EXPECT_FALSE(scriptLibEntryEditDlg::editEntry(app_.get(), "gone_3_uid", &dialog));
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(library_->count(), 2);
}

TEST_F(luaLibraryDialog, DeleteSelectedRemovesTheEntryWithoutAQuestion) {
    add("aaaa_1_bbb", "first", "First script", "return 1\n");
    add("cccc_2_ddd", "second", "Second script", "return 2\n");
    add("eeee_3_fff", "third", "Third script", "return 3\n");
    scriptLibDialog dialog(app_.get(), nullptr);
    dialog.table()->setCurrentCell(1, 0);

    kvTest::modalWatcher watcher(true);
    dialog.deleteAction()->trigger();
    ASSERT_TRUE(watcher.settle());
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(rows(dialog), (std::vector<std::pair<QString, QString>>{{"first", "First script"},
                                                                      {"third", "Third script"}}));
    EXPECT_EQ(library_->findByUid("cccc_2_ddd").uid, "");
    EXPECT_EQ(library_->getScriptText("cccc_2_ddd"), "");
    // The row now holds the next entry, and so does the preview.
    EXPECT_EQ(dialog.currentUid(), "eeee_3_fff");
    EXPECT_EQ(dialog.preview()->toPlainText(), "return 3\n");

    dialog.deleteAction()->trigger();
    dialog.deleteAction()->trigger();
    EXPECT_EQ(dialog.table()->rowCount(), 0);
    EXPECT_EQ(library_->count(), 0);
    EXPECT_TRUE(dialog.preview()->toPlainText().isEmpty());
}

TEST_F(luaLibraryDialog, OpenSelectedOpensTheScriptInTheEditorAndClosesTheList) {
    add("aaaa_1_bbb", "first", "First script", "return 1\n");
    add("cccc_2_ddd", "", "Without module name", "return 2\n");
    std::unique_ptr<fakeScriptEditor>* editor = installEditor();
    struct openCase {
        int row;
        std::string idText;
    };
    const openCase cases[] = {
        {0, "class:lua-script\r\ntype:scriptlib\r\nscr-uid:aaaa_1_bbb\r\nmod-id:first"},
        // The module part is there also when the name is empty.
        {1, "class:lua-script\r\ntype:scriptlib\r\nscr-uid:cccc_2_ddd\r\nmod-id:"},
    };
    for (const openCase& c : cases) {
        scriptLibDialog dialog(app_.get(), nullptr);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&c](QWidget& w) {
            auto& list = dynamic_cast<scriptLibDialog&>(w);
            QTableWidget* table = list.table();
            const QRect cell = table->visualRect(table->model()->index(c.row, 1));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        });
        dialog.exec(); // returns once the script went to the editor
        EXPECT_TRUE(watcher.allHandled());
        ASSERT_NE(*editor, nullptr);
        ASSERT_FALSE((*editor)->opened.empty());
        EXPECT_EQ((*editor)->opened.back(), c.idText);
        EXPECT_TRUE((*editor)->shown);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ((*editor)->opened.size(), 2u) << "one window, both scripts";

    // Without an editor the list stays open.
    owner_.enabled = false;
    scriptLibDialog dialog(app_.get(), nullptr);
    dialog.show();
    dialog.table()->setCurrentCell(0, 0);
    dialog.openAction()->trigger();
    EXPECT_TRUE(dialog.isVisible());
}

// An entry without uid (left by hand in the options) is not listed; the rows
// after it still act on their own entries.
TEST_F(luaLibraryDialog, RowsSkipAnEntryWithoutUid) {
    library_ = nullptr;
    app_.reset();
    {
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("slib.count", 3);
        const char* const uids[] = {"aaaa_1_bbb", "", "eeee_3_fff"};
        const char* const names[] = {"first", "blank", "third"};
        for (int i = 0; i < 3; ++i) {
            holder.setString("slib.uid" + std::to_string(i), uids[i], false);
            holder.setString(std::string("slib.name.") + uids[i], names[i], false);
            holder.setString(std::string("slib.readable.") + uids[i], names[i], false);
            holder.setString(std::string("slib.text.") + uids[i], std::string("return '") + names[i] + "'\n",
                             false);
        }
        std::filesystem::create_directories("luaLibTest");
        ASSERT_TRUE(holder.saveToFile("luaLibTest/options.cfg"));
    }
    makeApp();
    ASSERT_EQ(library_->count(), 3);
    scriptLibDialog dialog(app_.get(), nullptr);
    EXPECT_EQ(rows(dialog),
              (std::vector<std::pair<QString, QString>>{{"first", "first"}, {"third", "third"}}));
    dialog.table()->setCurrentCell(1, 0);
    EXPECT_EQ(dialog.currentUid(), "eeee_3_fff");
    EXPECT_EQ(dialog.preview()->toPlainText(), "return 'third'\n");
    dialog.deleteAction()->trigger();
    EXPECT_EQ(library_->findByUid("eeee_3_fff").uid, "");
    EXPECT_EQ(library_->findByUid("aaaa_1_bbb").uid, "aaaa_1_bbb");
    EXPECT_EQ(rows(dialog), (std::vector<std::pair<QString, QString>>{{"first", "first"}}));
}

TEST_F(luaLibraryDialog, ScriptLibraryDialogScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    add("aaaa_1_bbb", "util", "Tools",
        "local var = {}\n\nfunction var.twice(x)\n    return 2 * x\nend\n\nreturn var\n");
    add("cccc_2_ddd", "geo", "Geodesy helpers", "local geo = {}\n\nreturn geo\n");
    add("eeee_3_fff", "codes", "Коды облачности", "return { low = 7, middle = 5 }\n");
    kvTest::shootInBothLanguages({"luaScriptLibraryDialog", [this] {
                                      auto dialog = std::make_unique<scriptLibDialog>(app_.get(), nullptr);
                                      dialog->table()->setCurrentCell(0, 0);
                                      return dialog;
                                  }});
}

// The entry editor, for a new entry and for an existing one (their titles differ).
TEST_F(luaLibraryDialog, ScriptLibraryEntryEditorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    std::string newUid, uid = "aaaa_1_bbb", module = "util", readable = "Tools";
    std::string newModule, newReadable;
    const kvTest::windowCase_t windows[] = {
        {"luaScriptLibraryEntryNew",
         [&] { return std::make_unique<scriptLibEntryEditDlg>(newUid, newModule, newReadable, nullptr); }},
        {"luaScriptLibraryEntryEdit",
         [&] { return std::make_unique<scriptLibEntryEditDlg>(uid, module, readable, nullptr); }},
    };
    for (const auto& window : windows)
        kvTest::shootInBothLanguages(window);
}

} // namespace
