// The step and trigger row editors over a table of their own: each names its
// kind, and only OK writes the row: Escape and the title bar leave the cells
// as the table made them and add no row.
#include "gui/mainWindow/reportRowEditors.h"

#include "appCore/kvApplication.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "programStart/reportsAppServices.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/windowShots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// What the application would hand its reports.
reports::runServices_t reportRunServicesOf(kvApp::kvApplication& app) {
    return {*app.getTaskControl(), *app.getNotifications(), app, app.getArchiveServices()};
}

struct kind_t {
    const char* name;
    const char* typeColumn;
    const char* descriptionColumn;
    const char* uidColumn;
    const char* title;
    const char* typeLabel;
    const char* descriptionLabel;
};

const kind_t kinds[] = {
    {"steps", reports::reportSequence::stepTypeColumn, reports::reportSequence::stepDescriptionColumn,
     reports::reportSequence::stepUidColumn, "Adding new step", "Step type", "Step description:"},
    {"triggers", reports::reportSequence::triggerTypeColumn,
     reports::reportSequence::triggerDescriptionColumn, reports::reportSequence::triggerUidColumn,
     "Adding new trigger", "Trigger type", "Trigger description:"},
};

class reportRows : public ::testing::TestWithParam<kind_t> {
protected:
    reportRows() {
        const kind_t& kind = GetParam();
        set->setOwner(kvOptions::ownerInterface, "repRows");
        descriptor = set->newDescriptor();
        descriptor->setKey("tbl").setValueType(kvOptions::dvtTable);
        descriptor->setLinkedCollection(collection);
        const kvOptions::tableColumnsList_t columns{
            {kind.uidColumn, dt::trString("Uid"), kvOptions::dvtString},
            {kind.typeColumn, dt::trString("Type"), kvOptions::dvtString},
            {kind.descriptionColumn, dt::trString("Description"), kvOptions::dvtString}};
        table = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl", columns);
        descriptor->setTableHandler(table);
        const bool steps = std::string(kind.name) == "steps";
        descriptor->setTableCallback(
            [this, steps](kvOptions::tableDescriptorHandlerBase* handler, int column, int row, bool newRow) {
                return steps ? stepDescriptionEditor::editRow(handler, column, row, newRow,
                                                              controller->stepsFactory())
                             : triggerDescriptionEditor::editRow(handler, column, row, newRow,
                                                                 controller->triggersFactory());
            });
    }
    std::string cell(const char* key) {
        const auto value = table->cellValueByKey(key, 0);
        return value ? value->toString() : std::string();
    }

    std::shared_ptr<reports::reportsController> controller = std::make_shared<reports::reportsController>(
        programStart::reportsAppServicesOf(kvTest::guiApplication()),
        reportRunServicesOf(kvTest::guiApplication()), reports::reportsHosts_t{});
    std::shared_ptr<kvOptions::kvOptionsHolder> holder =
        std::make_shared<kvOptions::kvOptionsHolder>("repTest");
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> collection =
        std::make_shared<kvOptions::kvOptionsLinkedCollection>("repTbl", holder);
    std::shared_ptr<kvOptions::kvOptDescriptors> set =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(collection));
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table;
};

} // namespace

TEST_P(reportRows, OnlyOkWritesTheRow) {
    const kind_t& kind = GetParam();
    const std::function<void(QWidget&)> ends[] = {
        [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](QWidget& w) { w.close(); },
    };
    kvTest::modalWatcher watcher(true);
    for (const auto& end : ends) {
        QStringList labels;
        watcher.expect([&](QWidget& w) {
            auto* dialog = qobject_cast<objectDescriptionEditor*>(&w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), kind.title);
            for (const auto* label : dialog->findChildren<QLabel*>())
                labels << label->text();
            dialog->descriptionField()->setText("Left");
            end(w);
        });
        table->addRow(0);
        EXPECT_TRUE(labels.contains(kind.typeLabel)) << labels.join("|").toStdString();
        EXPECT_TRUE(labels.contains(kind.descriptionLabel)) << labels.join("|").toStdString();
        EXPECT_EQ(table->getRowsCount(), 0);
        EXPECT_EQ(cell(kind.typeColumn), "");
        EXPECT_EQ(cell(kind.descriptionColumn), "");
        EXPECT_EQ(cell(kind.uidColumn), "");
    }
    QString said;
    watcher.expect([&said](QWidget& w) {
        auto* dialog = qobject_cast<objectDescriptionEditor*>(&w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->noteLabel()->isVisible());
        dialog->okButton()->click();
        if (dialog->isVisible() && !dialog->isAccepted() && dialog->noteLabel()->isVisible())
            said = dialog->noteLabel()->text();
        dialog->descriptionField()->setText("Kept");
        dialog->okButton()->click();
    });
    table->addRow(0);
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(said, "Type a description.") << "an empty description is refused with a word";
    ASSERT_EQ(table->getRowsCount(), 1);
    EXPECT_EQ(cell(kind.descriptionColumn), "Kept");
    EXPECT_FALSE(cell(kind.typeColumn).empty());
    EXPECT_EQ(cell(kind.uidColumn).size(), 18u);
}

// The editor of each kind in both languages, at its opening and minimum sizes.
TEST_P(reportRows, EditorInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    const kind_t& kind = GetParam();
    table->cellValueByKey(kind.typeColumn, 0);
    const bool steps = std::string(kind.name) == "steps";
    const kvTest::windowCase_t window{
        steps ? "stepDescriptionEditor" : "triggerDescriptionEditor", [&]() -> std::unique_ptr<QWidget> {
            std::unique_ptr<objectDescriptionEditor> editor;
            if (steps)
                editor = std::make_unique<stepDescriptionEditor>(table.get(), 0, controller->stepsFactory(),
                                                                 nullptr);
            else
                editor = std::make_unique<triggerDescriptionEditor>(table.get(), 0,
                                                                    controller->triggersFactory(), nullptr);
            editor->descriptionField()->setText("TEMP 20046");
            return editor;
        }};
    kvTest::shootInBothLanguages(window);
}

// The editor that refused an empty description, at its least size, in both languages.
TEST_P(reportRows, RefusedEmptyDescriptionScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    const kind_t& kind = GetParam();
    const bool steps = std::string(kind.name) == "steps";
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        std::unique_ptr<objectDescriptionEditor> editor;
        if (steps)
            editor = std::make_unique<stepDescriptionEditor>(table.get(), 0, controller->stepsFactory(), nullptr);
        else
            editor = std::make_unique<triggerDescriptionEditor>(table.get(), 0, controller->triggersFactory(),
                                                                nullptr);
        editor->show();
        editor->okButton()->click();
        ASSERT_TRUE(editor->noteLabel()->isVisible());
        QCoreApplication::processEvents();
        kvTest::shootWindow(*editor, steps ? "stepDescriptionEditor-empty" : "triggerDescriptionEditor-empty",
                            language.name);
    }
}

INSTANTIATE_TEST_SUITE_P(kinds, reportRows, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return std::string(info.param.name); });
