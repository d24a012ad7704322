// The user list, the user editor and the logon over the application's own
// user control: an empty store offers an administrator but never stores one
// whose password is empty; the editor catches mismatched passwords and short
// names; a failed logon clears the password and asks again; the last user
// is remembered per operating-system account.
#include "gui/widgets/config/guiLoginDialog.h"
#include "gui/widgets/config/userListEditorDialog.h"

#include "appCore/kvApplication.h"
#include "appCore/userControl.h"
#include "options/kvOptionsHolder.h"
#include "utilities/buildInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

namespace {

void later(std::function<void()> step) {
    QTimer::singleShot(0, qApp, std::move(step));
}

QString boxText(QWidget& box) {
    QStringList texts;
    for (auto* label : box.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join("|");
}

class userDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        app.getOptions()->setLLong("uac.ulc", 0);
        app.getOptions()->remove("uac.logon.lastusr.");
    }
    void TearDown() override {
        users().logoff();
        app.getOptions()->setLLong("uac.ulc", 0);
    }
    users::userControl& users() { return *app.getUserControl(); }
    std::vector<users::userRecord_t> stored() {
        std::vector<users::userRecord_t> records;
        EXPECT_TRUE(users().getUsers(records));
        return records;
    }
    users::userRecord_t record(const std::string& name, const std::string& password, int32_t flags) {
        users::userRecord_t r;
        users().setUserCredentials(r, name, password);
        r.enabled = true;
        r.flags = flags;
        return r;
    }
    // A box expected next: its text is kept, it is closed.
    kvTest::modalWatcher::handler_t box(QString& text) {
        return [&text](QWidget& w) {
            text = boxText(w);
            w.close();
        };
    }

    kvApp::kvApplication& app = kvTest::guiApplication();
};

} // namespace

TEST_F(userDialogs, AnEmptyStoreOffersAnAdministratorThatIsStoredOnlyWithAPassword) {
    // Each step that opens a dialog runs from the event loop, so that the
    // watcher can answer the dialog it opens.
    kvTest::modalWatcher watcher(true);
    QString refusedList, refusedEditor;
    userListEditorDialog* list = nullptr;
    userEditorDialog* editor = nullptr;
    watcher.expect([&](QWidget& w) {
        list = static_cast<userListEditorDialog*>(&w);
        EXPECT_EQ(list->windowTitle(), "Users list editor");
        EXPECT_TRUE(stored().empty()) << "opening stores nothing";
        ASSERT_EQ(list->table()->rowCount(), 1);
        EXPECT_EQ(list->table()->item(0, 0)->text(), "Administrator");
        EXPECT_EQ(list->table()->item(0, 1)->text(), "Enabled");
        EXPECT_EQ(list->table()->item(0, 2)->text(), "User admin, Show in list");
        later([&] { list->okButton()->click(); });
    });
    watcher.expect([&](QWidget& w) {
        refusedList = boxText(w);
        w.close();
        later([&] {
            list->table()->selectRow(0);
            list->editButton()->click();
        });
    });
    // The list, uncovered again when the box closes, is not the editor.
    watcher.expect("userEditorDialog", [&](QWidget& w) {
        editor = static_cast<userEditorDialog*>(&w);
        EXPECT_EQ(editor->windowTitle(), "Edit user: Administrator");
        EXPECT_FALSE(editor->nameField()->isEnabled());
        later([&] { editor->okButton()->click(); });
    });
    watcher.expect([&](QWidget& w) {
        refusedEditor = boxText(w);
        w.close();
        later([&] {
            editor->passwordField()->setText("s3cret");
            editor->confirmField()->setText("s3cret");
            editor->okButton()->click();
            later([&] { list->okButton()->click(); });
        });
    });
    userListEditorDialog::editUsers(app);
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(refusedList, "Can not save user list: \r\nAdministrator password is empty!");
    EXPECT_EQ(refusedEditor, "Administrator password is empty!");
    const auto records = stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(users::userControl::verifyPassword(records[0], "s3cret"));
    EXPECT_FALSE(users::userControl::verifyPassword(records[0], ""));
}

TEST_F(userDialogs, TheEditorRefusesMismatchedPasswordsAndShortNames) {
    struct nameCase {
        const char* name;
        bool accepted;
    };
    for (const auto& [name, accepted] : {nameCase{"ab", false}, nameCase{"abc", true}}) {
        SCOPED_TRACE(name);
        users::userRecord_t fresh;
        fresh.enabled = true;
        userEditorDialog editor(nullptr, &fresh, app);
        EXPECT_EQ(editor.windowTitle(), "Add user");
        kvTest::modalWatcher watcher(true);
        QString mismatch, tooShort;
        watcher.expect(box(mismatch));
        editor.nameField()->setText(name);
        editor.passwordField()->setText("one");
        editor.confirmField()->setText("two");
        editor.okButton()->click();
        EXPECT_EQ(mismatch, "Entered passwords do not match!");
        EXPECT_TRUE(editor.passwordField()->text().isEmpty());
        EXPECT_TRUE(editor.confirmField()->text().isEmpty());
        EXPECT_EQ(editor.focusWidget(), editor.passwordField());
        if (!accepted)
            watcher.expect(box(tooShort));
        editor.operatorField()->setText("OP12345");
        editor.okButton()->click();
        EXPECT_EQ(editor.result() == QDialog::Accepted, accepted);
        if (accepted) {
            EXPECT_EQ(fresh.userName, name);
            EXPECT_EQ(fresh.operatorId, "OP12") << "four characters at most";
            EXPECT_EQ(fresh.flags, 0);
        } else {
            EXPECT_EQ(tooShort, "Username too short!");
            EXPECT_TRUE(editor.nameField()->text().isEmpty());
            EXPECT_TRUE(fresh.userName.empty()) << "the record is untouched";
        }
    }
}

TEST_F(userDialogs, ARefusedListShowsTheControlsReasonAndStaysOpen) {
    ASSERT_TRUE(users().setUsers({record("Admin", "pw", 3), record("clerk", "pw", 0)}));
    kvTest::modalWatcher watcher(true);
    QString refused;
    userListEditorDialog* list = nullptr;
    watcher.expect([&](QWidget& w) {
        list = static_cast<userListEditorDialog*>(&w);
        list->table()->selectRow(0);
        list->deleteButton()->click();
        EXPECT_EQ(list->table()->rowCount(), 1);
        later([&] { list->okButton()->click(); });
    });
    watcher.expect([&](QWidget& w) {
        refused = boxText(w);
        w.close();
        later([&] {
            EXPECT_TRUE(list->isVisible()) << "stays open";
            list->cancelButton()->click();
        });
    });
    userListEditorDialog::editUsers(app);
    EXPECT_EQ(refused, "Can not save user list: \r\nNo administrators found!!!");
    EXPECT_EQ(stored().size(), 2u) << "the store keeps its users";
}

TEST_F(userDialogs, AFailedLogonClearsThePasswordAndTheLastUserIsRememberedPerAccount) {
    ASSERT_TRUE(users().setUsers({record("Admin", "pw", 3), record("hidden", "pw2", 0)}));
    const std::string key = guiLoginDialog::lastUserKey(kvUtils::currentUserName());
    {
        guiLoginDialog dialog(app);
        EXPECT_EQ(dialog.userField()->currentText(), "Admin") << "the first of the logon list";
        EXPECT_EQ(dialog.focusWidget(), dialog.passwordField());
        kvTest::modalWatcher watcher(true);
        QString failure;
        watcher.expect(box(failure));
        dialog.passwordField()->setText("wrong");
        dialog.okButton()->click();
        EXPECT_EQ(failure, "Logon failure");
        EXPECT_FALSE(dialog.isLoggedOn());
        EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
        EXPECT_EQ(dialog.focusWidget(), dialog.passwordField());
        EXPECT_EQ(dialog.userField()->currentText(), "Admin");
        EXPECT_EQ(app.getOptions()->getString(key, std::string("-")), "-") << "nothing written on failure";

        dialog.userField()->setEditText("hidden");
        dialog.passwordField()->setText("pw2");
        dialog.okButton()->click();
        EXPECT_TRUE(dialog.isLoggedOn()) << "a name outside the list may be typed";
    }
    EXPECT_EQ(app.getOptions()->getString(key, std::string()), "hidden");
    EXPECT_EQ(app.getOptions()->getString(guiLoginDialog::lastUserKey("otherAccount"), std::string("-")),
              "-");
    users().logoff();
    guiLoginDialog again(app);
    EXPECT_EQ(again.userField()->currentText(), "hidden") << "remembered, though not in the list";

    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) { static_cast<guiLoginDialog&>(w).cancelButton()->click(); });
    EXPECT_FALSE(guiLoginDialog::runLogon(app));
    EXPECT_FALSE(users().isLoggedOn());
}

// The name and state columns show their header and every name whole, in
// either language; every dialog has a title.
TEST_F(userDialogs, TheListShowsWholeNamesAndEveryDialogHasATitle) {
    ASSERT_TRUE(users().setUsers({record("Administrator", "pw", 3), record("observer", "pw", 2)}));
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        userListEditorDialog list(nullptr, app);
        ASSERT_TRUE(list.reloadUsers(false));
        list.show();
        QCoreApplication::processEvents();
        QTableWidget* table = list.table();
        if (language.russian) {
            EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QString::fromUtf8("Пользователь"));
        }
        for (int column : {0, 1}) {
            EXPECT_GE(table->columnWidth(column), table->horizontalHeader()->sectionSizeHint(column))
                << column;
            // The rows' own widths, as the view measures them.
            const QAbstractItemView& view = *table;
            EXPECT_GE(table->columnWidth(column), view.sizeHintForColumn(column)) << column;
        }
        EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance("Administrator"));

        guiLoginDialog logon(app);
        EXPECT_EQ(logon.windowTitle(), language.russian ? QString::fromUtf8("Вход в систему") : "Logon");
        EXPECT_FALSE(list.windowTitle().isEmpty());
    }
}

TEST_F(userDialogs, UserDialogsScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    auto clerk = record("clerk", "pw", users::userRecord_t::flagInLogonList);
    clerk.enabled = false;
    ASSERT_TRUE(users().setUsers({record("Administrator", "pw", 3), record("observer", "pw", 2), clerk}));
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        userListEditorDialog list(nullptr, app);
        ASSERT_TRUE(list.reloadUsers(false));
        list.table()->selectRow(1);
        kvTest::shootWindow(list, "userListEditorDialog", language.name, {"Administrator", "observer", "clerk"});

        auto observer = stored()[1];
        userEditorDialog editor(nullptr, &observer, app);
        editor.operatorField()->setText("OB1");
        kvTest::shootWindow(editor, "userEditorDialog", language.name, {"observer", "OB1"});

        guiLoginDialog logon(app);
        logon.userField()->setEditText("observer");
        kvTest::shootWindow(logon, "guiLoginDialog", language.name, {"observer"});
        // A wrong password: the refusal over the dialog.
        logon.resize(logon.sizeHint());
        logon.passwordField()->setText("wrong");
        kvTest::modalWatcher watcher;
        watcher.expect([&](QWidget& refusal) {
            kvTest::shootWindow(refusal, "guiLoginDialog_refusal", language.name);
            refusal.close();
        });
        logon.okButton()->click();
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_FALSE(logon.isLoggedOn());
    }
}
