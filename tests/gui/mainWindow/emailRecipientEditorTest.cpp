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
#include <QScreen>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

namespace {

using sender = mail::mailSender;

// Test bodies are subclasses of this fixture, so the protected base lets them use table and cell()
// directly. The framework builds a new fixture for each test, so rows stored by one test never
// show up in another; within one test they add up from case to case.
class recipientRows : public ::testing::Test, protected kvTest::recipientTable {
protected:
    // The cast is unchecked: pass only a window known to be the editor. The handlers for message
    // boxes get their window as a plain QWidget too and must not go through here.
    static emailRecipientEditor& editor(QWidget& w) { return static_cast<emailRecipientEditor&>(w); }
};

// Runs the step from the event loop, after the handler that posts it returns.
void later(std::function<void()> step) {
    // A click on OK that opens a message box does not return until that box closes. Posting the
    // click lets the handler finish first, so the box is met by the next handler and not from
    // inside this one. A step often captures test locals by reference, which holds because
    // addRow() or editCell() is still waiting on the editor when the step runs.
    QTimer::singleShot(0, qApp, std::move(step));
}

// 300 characters of one word: no address, and no blank to wrap it at.
const std::string longEntryText = std::string(288, 'a') + "@example.org";
// Points into longEntryText, so that string must stay defined above this line: within one file,
// globals are initialised in order. The length is 288 letters plus the 12 characters of
// "@example.org".
const char* const longEntry = longEntryText.c_str();

// The texts of the box's labels, without the break opportunities a long word gets.
QString boxText(QWidget& box) {
    QStringList texts;
    // The zero-width spaces have to go, or a search for the 300-character entry would fail on text
    // that looks identical. The "|" put between labels keeps a search from matching across the end
    // of one label and the start of the next.
    for (auto* label : box.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << QString(label->text()).remove(QChar(u'\u200B'));
    return texts.join("|");
}

} // namespace

TEST_F(recipientRows, TheAddressIsRequiredAndAnEditKeepsTheUid) {
    kvTest::modalWatcher watcher(true);
    // Handlers are queued before the call that opens the window, because addRow() returns only
    // after the editor has closed. The address here is a valid one, so the empty table afterwards
    // is due to Cancel and not to a refusal.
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
        // Blanks alone count as no address. This case is answered by the note inside the editor,
        // not by a message box, so the same handler can go straight on after the click.
        dialog.addressField()->setText(" \t");
        dialog.okButton()->click();
        // Has to be read between the two clicks on OK: the second one closes the editor, and its
        // visibility and focus would then say nothing about the refusal.
        refused = dialog.isVisible() && !dialog.isAccepted() && dialog.focusWidget() == dialog.addressField() &&
                  dialog.noteLabel()->isVisible() &&
                  dialog.noteLabel()->text() == "Type the recipient's e-mail address.";
        // Only the address is mended. The name typed before the refusal must survive it, which the
        // check for "Duty forecaster" below relies on.
        dialog.addressField()->setText("duty@example.org");
        dialog.okButton()->click();
    });
    table->addRow(0);
    EXPECT_TRUE(refused) << "no address, no row, and a word why";
    ASSERT_EQ(table->getRowsCount(), 1);
    EXPECT_EQ(cell(sender::mailColumn, 0), "duty@example.org");
    EXPECT_EQ(cell(sender::nameColumn, 0), "Duty forecaster");
    EXPECT_FALSE(table->cellValueByKey(sender::hiddenColumn, 0)->toBool());
    // Kept for comparison after the edit. The pattern asks for 18 characters: any five, then
    // thirteen digits.
    const std::string uid = cell(sender::uidColumn, 0);
    EXPECT_THAT(uid, ::testing::MatchesRegex("^.{5}[0-9]{13}$"));

    // The fields are checked before anything is changed, to show that the editor was filled from
    // the stored row. Then only the hidden box is altered, so the address and uid compared
    // afterwards must have come through the edit untouched.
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
        {"brackets inside a quoted name are the name's", "", "\"A <b@c.org>\" <archive@example.org>",
         "A <b@c.org>", "archive@example.org"},
    };
    kvTest::modalWatcher watcher(true);
    // Each case appends to the same table, so row is both the index of the new row and the number
    // of rows before it: the third case writes row 2 and expects a count of 3. The count is
    // asserted because a missing row would shift the later indexes.
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // OK is clicked directly here, without later(), as an entry with one valid address closes
        // the editor and opens no further box.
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

// An entry naming several addresses, as a To: line pasted from a mail program,
// becomes one row per address (read as RFC 5322 reads an address list), each
// with a uid of its own, once the operator has seen them listed; Cancel there
// goes back to the editor with nothing stored.
TEST_F(recipientRows, AnEntryOfSeveralAddressesBecomesARowEach) {
    // Each address takes the name field if it is filled, else the name in front of its own
    // brackets. A bare address gets an empty name and does not borrow its neighbour's, as the
    // second case shows; in the third, "Centre" goes to both rows.
    const struct {
        const char* what;
        QString name, typed;
        std::vector<std::pair<std::string, std::string>> rows; // name, address
        // When set, the list is cancelled once before it is confirmed, so the case goes through
        // four windows instead of two: editor, list, the editor again, list.
        bool cancelFirst = false;
    } cases[] = {
        {"two named addresses after a comma", "", "Archive <archive@example.org>, Second <second@example.org>",
         {{"Archive", "archive@example.org"}, {"Second", "second@example.org"}}, true},
        {"a bare address after the brackets", "", "Archive <archive@example.org> second@example.org",
         {{"Archive", "archive@example.org"}, {"", "second@example.org"}}},
        {"two bracketed addresses, each taking the row's name", "Centre",
         "<archive@example.org>, <second@example.org>",
         {{"Centre", "archive@example.org"}, {"Centre", "second@example.org"}}},
    };
    kvTest::modalWatcher watcher(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows pile up over the cases, two from each, so this is 0, 2 and then 4. All indexes
        // below are counted from it.
        const int before = table->getRowsCount();
        // Remembers the editor so that a later handler can tell whether the same object came back.
        // It is valid only until addRow() returns.
        emailRecipientEditor* shown = nullptr;
        QString listed;
        bool cancelled = false;
        watcher.expect([&](QWidget& w) {
            shown = &editor(w);
            shown->nameField()->setText(c.name);
            shown->addressField()->setText(c.typed);
            shown->hiddenBox()->setChecked(true);
            later([&] { shown->okButton()->click(); });
        });
        if (c.cancelFirst) {
            watcher.expect([&](QWidget& box) {
                // A failed assertion in a handler leaves only the lambda, not the test. Here it
                // also keeps the click on a missing button from being posted.
                ASSERT_NE(kvTest::buttonNamed(box, "Cancel"), nullptr);
                later([&box] { kvTest::buttonNamed(box, "Cancel")->click(); });
            });
            watcher.expect("emailRecipientEditor", [&](QWidget& w) {
                // Comparing addresses shows that the first editor is uncovered again, not a new
                // one opened. The unchanged row count shows that Cancel in the list stored
                // nothing.
                cancelled = &w == shown && shown->isVisible() && !shown->isAccepted() &&
                            table->getRowsCount() == before;
                // Nothing is typed again: the second click works on the entry the editor kept, and
                // brings the list up once more.
                later([&] { shown->okButton()->click(); });
            });
        }
        watcher.expect([&](QWidget& box) {
            // The text is copied while the box is open; the expected addresses are looked up in it
            // after addRow() has returned.
            listed = boxText(box);
            ASSERT_NE(kvTest::buttonNamed(box, "Ok"), nullptr);
            later([&box] { kvTest::buttonNamed(box, "Ok")->click(); });
        });
        table->addRow(before);
        // Stays false for the cases without the extra round, so one comparison serves both kinds.
        EXPECT_EQ(cancelled, c.cancelFirst);
        ASSERT_EQ(table->getRowsCount(), before + static_cast<int>(c.rows.size()));
        // A set drops duplicates, so its size equals the number of rows only if no two of them
        // share a uid.
        std::set<std::string> uids;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const int row = before + static_cast<int>(i);
            EXPECT_EQ(cell(sender::nameColumn, row), c.rows[i].first) << row;
            EXPECT_EQ(cell(sender::mailColumn, row), c.rows[i].second) << row;
            // The box was ticked once in the editor, and the setting must reach every row made
            // from the entry.
            EXPECT_TRUE(table->cellValueByKey(sender::hiddenColumn, row)->toBool()) << row;
            EXPECT_THAT(cell(sender::uidColumn, row), ::testing::MatchesRegex("^.{5}[0-9]{13}$"));
            uids.insert(cell(sender::uidColumn, row));
            EXPECT_TRUE(listed.contains(QString::fromStdString(c.rows[i].second))) << listed.toStdString();
        }
        EXPECT_EQ(uids.size(), c.rows.size()) << "a uid each";
    }

    // An edited row keeps its uid and takes the first address; the others follow the last row.
    const int rows = table->getRowsCount();
    // Row 0 is still the "Archive" row of the first case, and the table holds six rows by now.
    // After the edit there must be seven, with the night address at index 6.
    const std::string uid = cell(sender::uidColumn, 0);
    watcher.expect([&](QWidget& w) {
        // The editor opens with the stored name "Archive", which would win over the names in the
        // entry. Clearing it lets "Duty" and "Night" through. The entry also uses a semicolon,
        // where the cases above use a comma or a blank.
        editor(w).nameField()->setText("");
        editor(w).addressField()->setText("Duty <duty@example.org>; Night <night@example.org>");
        later([&w] { editor(w).okButton()->click(); });
    });
    watcher.expect([](QWidget& box) { later([&box] { kvTest::buttonNamed(box, "Ok")->click(); }); });
    EXPECT_TRUE(table->editCell(0, 0));
    ASSERT_EQ(table->getRowsCount(), rows + 1);
    EXPECT_EQ(cell(sender::uidColumn, 0), uid);
    EXPECT_EQ(cell(sender::mailColumn, 0), "duty@example.org");
    EXPECT_EQ(cell(sender::nameColumn, 0), "Duty");
    EXPECT_EQ(cell(sender::mailColumn, rows), "night@example.org");
    EXPECT_EQ(cell(sender::nameColumn, rows), "Night");
    EXPECT_NE(cell(sender::uidColumn, rows), uid);
    EXPECT_TRUE(watcher.allHandled());
}

// An entry that is still no address without its blanks is refused with a
// message that names it as typed and says why, in the window's language; the
// editor stays open on it and nothing is stored until it is mended.
TEST_F(recipientRows, AnEntryThatIsNoAddressIsRefusedWithAMessage) {
    // The message is looked for as a part of the box's text, so a case may give only its
    // beginning: the first one spells out the advice on the second line, and the next two stop at
    // the reason or before it.
    const struct {
        bool russian;
        const char* typed;
        std::string message;
    } cases[] = {
        {false, "archive @example.org ",
         "\"archive @example.org \" is not an e-mail address: it holds a blank\n"
         "Type the address alone, such as name@example.org, or with its name, such as Name <name@example.org>."},
        {false, "archive.example.org", "\"archive.example.org\" is not an e-mail address: it has no \"@\""},
        {false, "Archive <archive@example.org", "\"Archive <archive@example.org\" is not an e-mail address"},
        {true, "archive @example.org ",
         "\"archive @example.org \" — не адрес электронной почты: в нём есть пробел\n"
         "Введите один адрес, например name@example.org, или адрес с именем, например Имя <name@example.org>."},
        // Several mailboxes, one of them no address: it cannot be split.
        {false, "Archive <archive@example.org> second",
         "\"Archive <archive@example.org> second\" holds more than one address, and \"second\" is not an e-mail "
         "address: it has no \"@\""},
        {true, "Archive <archive@example.org>, Second",
         "\"Archive <archive@example.org>, Second\" содержит больше одного адреса, и \"Second\" — не адрес "
         "электронной почты: в нём нет \"@\""},
        // Quoted whole in a box no wider than the screen.
        {true, longEntry, "\"" + std::string(longEntry) + "\" — не адрес электронной почты: он длиннее 254 знаков"},
    };
    kvTest::modalWatcher watcher(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Made before addRow() opens the editor, so that the refusal is worded in the language of
        // the case.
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
            // Matters for the long entry: 300 characters without a blank would stretch the box
            // past the screen if the word could not be broken. The frame is measured, not just the
            // contents.
            EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
            box.close();
        });
        // The editor, uncovered again when the box closes.
        watcher.expect("emailRecipientEditor", [&](QWidget& w) {
            // The whole entry must be selected, so that typing replaces it, and the selection must
            // equal the text as typed, including its trailing blank. No case stores a row, so the
            // count is zero each time round.
            keptOpen = &w == shown && shown->isVisible() && !shown->isAccepted() &&
                       shown->focusWidget() == shown->addressField() &&
                       shown->addressField()->selectedText() == QString::fromUtf8(c.typed) &&
                       table->getRowsCount() == 0;
            // The entry is still invalid, so OK would only refuse it again. Cancel is what lets
            // addRow() return.
            later([&] { shown->cancelButton()->click(); });
        });
        table->addRow(0);
        EXPECT_TRUE(message.contains(QString::fromStdString(c.message))) << message.toStdString();
        EXPECT_TRUE(keptOpen);
        EXPECT_EQ(table->getRowsCount(), 0);
    }
    EXPECT_TRUE(watcher.allHandled());
}

TEST(emailRecipientEditorShots, InBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    kvTest::recipientTable recipients;
    // The editor is made by a factory, so its texts can be built anew for each language. It gets a
    // raw pointer to the table, so recipients is declared first and outlives it.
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
        // Declared after the translation and the table, so it is destroyed before both of them.
        emailRecipientEditor shown(recipients.table.get(), 0, true, nullptr);
        shown.nameField()->setText("Archive");
        shown.addressField()->setText("archive @example.org ");
        shown.show();
        // show() does not wait as a modal call would. Handling the pending events lets the window
        // be laid out and painted before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(kvTest::checkScreenshot(shown, QString("emailRecipientEditor-refused-") + language.name));
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& box) {
            kvTest::shootWindow(box, "emailRecipientEditor-refusal", language.name,
                                {"archive @example.org", "name@example.org"});
            box.close();
        });
        // Returns only when the handler has closed the box, so the checks can follow at once, and
        // no later() is needed.
        shown.okButton()->click();
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_FALSE(shown.isAccepted());
    }
}

// The editor holding a To: line of two addresses, at its least size, and the
// box that lists the recipients it becomes; the message that quotes a
// 300-character entry; the editor that refused an empty entry.
TEST(emailRecipientEditorShots, SplitLongAndEmptyEntriesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        kvTest::recipientTable recipients;
        // The first string is typed into the editor; the other two are the recipients it splits
        // into, as the list box names them.
        const QStringList data = {"Archive <archive@example.org>, Second <second@example.org>",
                                  "Archive <archive@example.org>", "Second <second@example.org>"};
        {
            // Each editor lives in a block of its own, so it is gone before the next one is shown.
            emailRecipientEditor shown(recipients.table.get(), 0, true, nullptr);
            shown.addressField()->setText(data.front());
            shown.show();
            QCoreApplication::processEvents();
            kvTest::shootWindow(shown, "emailRecipientEditor-twoAddresses", language.name, data);
            kvTest::modalWatcher watcher(true);
            watcher.expect([&](QWidget& box) {
                kvTest::shootWindow(box, "emailRecipientEditor-split", language.name, data);
                // Closing the list without a button counts as a cancel: the editor must not be
                // accepted afterwards.
                box.close();
            });
            shown.okButton()->click();
            EXPECT_TRUE(watcher.allHandled());
            EXPECT_FALSE(shown.isAccepted());
        }
        {
            emailRecipientEditor shown(recipients.table.get(), 0, true, nullptr);
            shown.addressField()->setText(QString::fromStdString(longEntryText));
            shown.show();
            kvTest::modalWatcher watcher(true);
            watcher.expect([&](QWidget& box) {
                EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
                kvTest::shootWindow(box, "emailRecipientEditor-longEntry", language.name,
                                    {QString::fromStdString(longEntryText), "name@example.org"});
                box.close();
            });
            shown.okButton()->click();
            EXPECT_TRUE(watcher.allHandled());
        }
        {
            emailRecipientEditor shown(recipients.table.get(), 0, true, nullptr);
            shown.show();
            // No watcher is set up, because an empty entry opens no box: the note appears in the
            // editor and the click returns right away.
            shown.okButton()->click();
            ASSERT_TRUE(shown.noteLabel()->isVisible());
            // The note has only just become visible, so the layout needs this pass before the
            // shot.
            QCoreApplication::processEvents();
            kvTest::shootWindow(shown, "emailRecipientEditor-empty", language.name);
        }
    }
}
