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
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/modalWatcher.h"
#include "support/windowShots.h"

namespace {

using sender = mail::mailSender;

class recipientRows : public ::testing::Test, protected kvTest::recipientTable {
protected:
    static emailRecipientEditor& editor(QWidget& w) { return static_cast<emailRecipientEditor&>(w); }
};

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

TEST(emailRecipientEditorShots, InBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    kvTest::recipientTable recipients;
    kvTest::shootInBothLanguages({"emailRecipientEditor", [&recipients] {
                                      return std::make_unique<emailRecipientEditor>(recipients.table.get(), 0,
                                                                                    true, nullptr);
                                  }});
}
