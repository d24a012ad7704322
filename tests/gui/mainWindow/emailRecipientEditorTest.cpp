// The recipient tables ("smtp-recipients") of sets made after start-up get
// their row editor from the configuration's table hook: the address is
// required, a new row gets a uid, an edited row keeps its own.
#include "gui/mainWindow/emailRecipientEditor.h"

#include "recipientTable.h"

#include "gui/mainWindow/featureOptionHooks.h"
#include "mailSender/mailSender.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

namespace {

using sender = mail::mailSender;

class recipientRows : public ::testing::Test, protected kvTest::recipientTable {
protected:
    static emailRecipientEditor& editor(QWidget& w) { return static_cast<emailRecipientEditor&>(w); }
};

// Runs the step from the event loop, after the handler that posts it returns.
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

} // namespace

TEST_F(recipientRows, TheAddressIsRequiredAndAnEditKeepsTheUid) {
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        editor(w).addressField()->setText("someone@example.org");
        editor(w).cancelButton()->click();
    });
    table->addRow(0);
    EXPECT_EQ(table->getRowsCount(), 0) << "Cancel adds nothing";

    bool refused = false;
    watcher.expect([&](QWidget& w) {
        auto& dialog = editor(w);
        dialog.nameField()->setText("Duty forecaster");
        dialog.okButton()->click();
        refused = dialog.isVisible() && !dialog.isAccepted() && dialog.focusWidget() == dialog.addressField();
        dialog.addressField()->setText("duty@example.org");
        dialog.okButton()->click();
    });
    table->addRow(0);
    EXPECT_TRUE(refused) << "no address, no row";
    ASSERT_EQ(table->getRowsCount(), 1);
    EXPECT_EQ(cell(sender::mailColumn, 0), "duty@example.org");
    EXPECT_EQ(cell(sender::nameColumn, 0), "Duty forecaster");
    EXPECT_FALSE(table->cellValueByKey(sender::hiddenColumn, 0)->toBool());
    const std::string uid = cell(sender::uidColumn, 0);
    EXPECT_THAT(uid, ::testing::MatchesRegex("^.{5}[0-9]{13}$"));

    watcher.expect([](QWidget& w) {
        auto& dialog = editor(w);
        EXPECT_EQ(dialog.addressField()->text(), "duty@example.org");
        EXPECT_EQ(dialog.nameField()->text(), "Duty forecaster");
        EXPECT_FALSE(dialog.hiddenBox()->isChecked());
        dialog.hiddenBox()->setChecked(true);
        dialog.okButton()->click();
    });
    EXPECT_TRUE(table->editCell(0, 0));
    EXPECT_TRUE(table->cellValueByKey(sender::hiddenColumn, 0)->toBool());
    EXPECT_EQ(cell(sender::mailColumn, 0), "duty@example.org");
    EXPECT_EQ(cell(sender::uidColumn, 0), uid) << "editing keeps the uid";
    EXPECT_TRUE(watcher.allHandled());
}

// What is typed or pasted is stored as the sender reads it: without blanks
// around it, and "Name <address>" taken apart.
TEST_F(recipientRows, AnAddressIsStoredWithoutItsBlanksAndANameInFrontOfItApart) {
    const struct {
        const char* what;
        QString name, typed;
        const char* storedName;
        const char* storedAddress;
    } cases[] = {
        {"a blank after it", "Duty", "duty@example.org ", "Duty", "duty@example.org"},
        {"pasted with a tab and no-break spaces", " Duty ",
         QString::fromUtf8("\t\u00A0duty@example.org\u00A0"), "Duty", "duty@example.org"},
        {"a name in front of it", "", "Duty forecaster <duty@example.org>", "Duty forecaster",
         "duty@example.org"},
        {"the row's own name wins", "Forecaster", "Duty <duty@example.org>", "Forecaster",
         "duty@example.org"},
    };
    kvTest::modalWatcher watcher(true);
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watcher.expect([&c](QWidget& w) {
            editor(w).nameField()->setText(c.name);
            editor(w).addressField()->setText(c.typed);
            editor(w).okButton()->click();
        });
        table->addRow(row);
        ASSERT_EQ(table->getRowsCount(), row + 1);
        EXPECT_EQ(cell(sender::mailColumn, row), c.storedAddress);
        EXPECT_EQ(cell(sender::nameColumn, row), c.storedName);
        ++row;
    }
    EXPECT_TRUE(watcher.allHandled());
}

// An entry that is still no address without its blanks is refused with a
// message that names it as typed and says why, in the window's language; the
// editor stays open on it and nothing is stored until it is mended.
TEST_F(recipientRows, AnEntryThatIsNoAddressIsRefusedWithAMessage) {
    const struct {
        bool russian;
        const char* typed;
        const char* message;
    } cases[] = {
        {false, "archive @example.org ",
         "\"archive @example.org \" is not an e-mail address: it holds a blank\n"
         "Type the address alone, such as name@example.org, or with its name, such as Name <name@example.org>."},
        {false, "archive.example.org", "\"archive.example.org\" is not an e-mail address: it has no \"@\""},
        {false, "Archive <archive@example.org", "\"Archive <archive@example.org\" is not an e-mail address"},
        {true, "archive @example.org ",
         "\"archive @example.org \" — не адрес электронной почты: в нём есть пробел\n"
         "Введите один адрес, например name@example.org, или адрес с именем, например Имя <name@example.org>."},
    };
    kvTest::modalWatcher watcher(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        kvTest::russianTranslation translation(c.russian);
        emailRecipientEditor* shown = nullptr;
        QString message;
        bool keptOpen = false;
        watcher.expect([&](QWidget& w) {
            shown = &editor(w);
            shown->addressField()->setText(QString::fromUtf8(c.typed));
            later([&] { shown->okButton()->click(); });
        });
        watcher.expect([&](QWidget& box) {
            message = boxText(box);
            box.close();
        });
        // The editor, uncovered again when the box closes.
        watcher.expect("emailRecipientEditor", [&](QWidget& w) {
            keptOpen = &w == shown && shown->isVisible() && !shown->isAccepted() &&
                       shown->focusWidget() == shown->addressField() &&
                       shown->addressField()->selectedText() == QString::fromUtf8(c.typed) &&
                       table->getRowsCount() == 0;
            later([&] { shown->cancelButton()->click(); });
        });
        table->addRow(0);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_TRUE(keptOpen);
        EXPECT_EQ(table->getRowsCount(), 0);
    }
    EXPECT_TRUE(watcher.allHandled());
}

TEST(emailRecipientEditorShots, InBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    kvTest::recipientTable recipients;
    kvTest::shootInBothLanguages({"emailRecipientEditor", [&recipients] {
                                      return std::make_unique<emailRecipientEditor>(recipients.table.get(), 0,
                                                                                    true, nullptr);
                                  }});
}

// The editor holding an entry that is no address, and the message that refuses it.
TEST(emailRecipientEditorShots, RefusingAnEntryScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        kvTest::recipientTable recipients;
        emailRecipientEditor shown(recipients.table.get(), 0, true, nullptr);
        shown.nameField()->setText("Archive");
        shown.addressField()->setText("archive @example.org ");
        shown.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(kvTest::checkScreenshot(shown, QString("emailRecipientEditor-refused-") + language.name));
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& box) {
            kvTest::shootWindow(box, "emailRecipientEditor-refusal", language.name,
                                {"archive @example.org", "name@example.org"});
            box.close();
        });
        shown.okButton()->click();
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_FALSE(shown.isAccepted());
    }
}
