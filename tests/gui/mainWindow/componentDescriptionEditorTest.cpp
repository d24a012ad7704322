// The component table's rows: a new row gets the type picked from the
// factory (its id, not its title), the description and a uid of five random
// characters and the millisecond time; an existing row opens the component's
// own options, and a row without uid opens nothing; type ids show as titles;
// the editor shot in both languages at its opening and minimum sizes.
#include "gui/mainWindow/componentDescriptionEditor.h"

#include "components/appComponentBase.h"
#include "components/appComponentsController.h"
#include "components/componentFactory.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/featureOptionHooks.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/msClock.h"
#include "options/tableDescriptorHandlerStd.h"
#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/windowShots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class componentRows : public ::testing::Test {
protected:
    componentRows() {
        set->setOwner(kvOptions::ownerInterface, "comps");
        descriptor = set->newDescriptor();
        descriptor->setKey(comps::componentsController::tableKey).setValueType(kvOptions::dvtTable);
        descriptor->setLinkedCollection(collection);
        const kvOptions::tableColumnsList_t columns{
            {comps::componentsController::typeColumn, dt::trString("Type"), kvOptions::dvtString},
            {comps::componentsController::descriptionColumn, dt::trString("Description"),
             kvOptions::dvtString},
            {comps::componentsController::uidColumn, dt::trString("Uid"), kvOptions::dvtString}};
        table = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl", columns);
        descriptor->setTableHandler(table);
        featureOptionHooks::attachComponentsTable(*controller, descriptor);
    }
    std::string cell(const char* key, int row) {
        const auto value = table->cellValueByKey(key, row);
        return value ? value->toString() : "?";
    }
    static componentDescriptionEditor& editor(QWidget& w) {
        auto* dialog = qobject_cast<componentDescriptionEditor*>(&w);
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }

    std::shared_ptr<comps::componentsController> controller =
        std::make_shared<comps::componentsController>(kvTest::guiApplication());
    std::shared_ptr<kvOptions::kvOptionsHolder> holder =
        std::make_shared<kvOptions::kvOptionsHolder>("compTest");
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> collection =
        std::make_shared<kvOptions::kvOptionsLinkedCollection>("compTbl", holder);
    std::shared_ptr<kvOptions::kvOptDescriptors> set =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(collection));
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table;
};

} // namespace

TEST_F(componentRows, ANewRowTakesTheTypeIdTheDescriptionAndAFreshUid) {
    const auto& factory = *controller->getFactory();
    ASSERT_GE(factory.count(), 2u);
    kvTest::modalWatcher watcher(true);
    watcher.expect([&](QWidget& w) {
        auto& dialog = editor(w);
        EXPECT_EQ(dialog.windowTitle(), "Add new component");
        ASSERT_EQ(static_cast<size_t>(dialog.typeList()->count()), factory.count());
        for (int i = 0; i < dialog.typeList()->count(); ++i) {
            const auto description = factory.describeByIndex(static_cast<size_t>(i));
            EXPECT_EQ(dialog.typeList()->itemText(i), trStringToQString(description.title));
            EXPECT_EQ(dialog.typeList()->itemData(i).toString().toStdString(), description.typeId);
        }
        EXPECT_EQ(dialog.typeList()->currentIndex(), 0);
        dialog.cancelButton()->click();
    });
    table->addRow(0);
    EXPECT_EQ(table->getRowsCount(), 0) << "Cancel adds nothing";

    bool refused = false;
    std::string uid;
    const int64_t before = kvOptions::currentTimeMs();
    watcher.expect([&](QWidget& w) {
        auto& dialog = editor(w);
        dialog.okButton()->click();
        refused = dialog.isVisible() && !dialog.isAccepted();
        dialog.typeList()->setCurrentIndex(1);
        dialog.descriptionField()->setText("Roof station");
        uid = dialog.uid();
        dialog.okButton()->click();
    });
    table->addRow(0);
    const int64_t after = kvOptions::currentTimeMs();
    EXPECT_TRUE(refused) << "no description, no row";
    ASSERT_EQ(table->getRowsCount(), 1);
    EXPECT_EQ(cell(comps::componentsController::typeColumn, 0), factory.describeByIndex(1).typeId);
    EXPECT_EQ(cell(comps::componentsController::descriptionColumn, 0), "Roof station");
    const std::string written = cell(comps::componentsController::uidColumn, 0);
    EXPECT_EQ(written, uid);
    EXPECT_THAT(written, ::testing::MatchesRegex("^.{5}[0-9]{13}$"));
    const int64_t stamp = std::stoll(written.substr(5));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(watcher.allHandled());

    // The type id shows as its title; an id no type has as nothing.
    EXPECT_EQ(table->getCellText(0, 0), factory.describeByIndex(1).title);
    EXPECT_EQ(table->getCellText(1, 0).text, "Roof station");
    table->cellValueByKey(comps::componentsController::typeColumn, 0)->fromString("noSuchType");
    EXPECT_EQ(table->getCellText(0, 0).text, "");
}

TEST_F(componentRows, AnExistingRowOpensTheComponentsOptionsOnlyWithAUid) {
    int edits = 0;
    const optionsDescriptorsSetEditDialog::seam_t seam([&](auto, auto, int&) {
        ++edits;
        return true;
    });
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        editor(w).descriptionField()->setText("Unbound");
        editor(w).okButton()->click();
    });
    table->addRow(0);
    ASSERT_EQ(table->getRowsCount(), 1);
    table->cellValueByKey(comps::componentsController::uidColumn, 0)->fromString("");
    EXPECT_FALSE(table->editCell(0, 0)) << "an empty uid opens nothing";
    table->cellValueByKey(comps::componentsController::uidColumn, 0)->fromString("noSuchComponent");
    EXPECT_FALSE(table->editCell(0, 0)) << "no such component, no options";
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(watcher.seen().size(), 1u);
}

TEST_F(componentRows, ComponentEditorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    table->cellValueByKey(comps::componentsController::typeColumn, 0);
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        componentDescriptionEditor dialog(table.get(), 0, *controller->getFactory(), nullptr);
        dialog.descriptionField()->setText("Roof weather station");
        kvTest::shootWindow(dialog, "componentDescriptionEditor", language.name);
    }
}
