// The recipient tables ("smtp-recipients") of sets made after start-up get
// their row editor from the configuration's table hook: the address is
// required, a new row gets a uid, an edited row keeps its own.
#include "gui/widgets/config/emailRecipientEditor.h"

#include "components/mailSender/mailSender.h"
#include "gui/widgets/config/optionHooks.h"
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

namespace {

using sender = mail::mailSender;

// The fixture puts a recipient table together in memory. The descriptor, its linked collection and
// the table handler are joined first, then the hook runs over the set, and the tests drive
// addRow() and editCell() while a watcher answers the dialogs. Each test gets a new fixture object
// and so starts with an empty table.
class recipientRows : public ::testing::Test {
protected:
    recipientRows() {
        set->setOwner(kvOptions::ownerInterface, "mailTest");
        descriptor = set->newDescriptor();
        descriptor->setKey(sender::recipientsKey).setValueType(kvOptions::dvtTable);
        descriptor->setLinkedCollection(collection);
        const kvOptions::tableColumnsList_t columns{
            {sender::mailColumn, dt::trString("Mail"), kvOptions::dvtString},
            {sender::nameColumn, dt::trString("Name"), kvOptions::dvtString},
            {sender::hiddenColumn, dt::trString("Hidden"), kvOptions::dvtBool},
            {sender::uidColumn, dt::trString("Uid"), kvOptions::dvtString}};
        table = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl", columns);
        descriptor->setTableHandler(table);
        // Runs last, when the descriptor already has its key, value type and handler, so the hook
        // is given a finished table to attach the row editor to.
        optionHooks::attachLaterTables(set, nullptr);
    }
    // A cell without a value reads as "?", so a failed lookup shows up as a plain mismatch instead
    // of a null dereference.
    std::string cell(const char* key, int row) {
        const auto value = table->cellValueByKey(key, row);
        return value ? value->toString() : "?";
    }
    static emailRecipientEditor& editor(QWidget& w) { return static_cast<emailRecipientEditor&>(w); }

    // The members are declared in the order they depend on each other: the collection is built on
    // the holder, and the set on the collection.
    std::shared_ptr<kvOptions::kvOptionsHolder> holder =
        std::make_shared<kvOptions::kvOptionsHolder>("mailTest");
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> collection =
        std::make_shared<kvOptions::kvOptionsLinkedCollection>("mailTbl", holder);
    std::shared_ptr<kvOptions::kvOptDescriptors> set =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(collection));
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table;
};

} // namespace

TEST_F(recipientRows, TheAddressIsRequiredAndAnEditKeepsTheUid) {
    kvTest::modalWatcher watcher(true);
    // The answer is registered before addRow(), because a modal dialog holds the caller until it
    // is closed. The address is filled in so that an empty table afterwards is due to Cancel and
    // not to a missing address.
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
        // The state is recorded between the two clicks and checked after addRow() returns. The
        // first OK, with a name alone, must leave the dialog open with the focus in the address
        // field; the second one closes it.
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
    // The uid differs from run to run, so its shape is checked: five characters of any kind and
    // thirteen digits, 18 characters in all.
    EXPECT_THAT(uid, ::testing::MatchesRegex("^.{5}[0-9]{13}$"));

    watcher.expect([](QWidget& w) {
        auto& dialog = editor(w);
        EXPECT_EQ(dialog.addressField()->text(), "duty@example.org");
        EXPECT_EQ(dialog.nameField()->text(), "Duty forecaster");
        EXPECT_FALSE(dialog.hiddenBox()->isChecked());
        dialog.hiddenBox()->setChecked(true);
        dialog.okButton()->click();
    });
    // The edit is asked for on cell 0 but opens the editor for the whole row, which is how the
    // hidden flag in another column can change.
    EXPECT_TRUE(table->editCell(0, 0));
    EXPECT_TRUE(table->cellValueByKey(sender::hiddenColumn, 0)->toBool());
    EXPECT_EQ(cell(sender::mailColumn, 0), "duty@example.org");
    EXPECT_EQ(cell(sender::uidColumn, 0), uid) << "editing keeps the uid";
    EXPECT_TRUE(watcher.allHandled());
}
