// What the window shows of a value stored empty or as its default, in either
// language: a report sequence left with its default name (its row, its menu
// entry, its editor), an archive row of a format's default configuration,
// the confirmation text of the triggers that ask, the field box of a
// custom trigger not yet given one, and the choices and texts of the steps
// left as added: a data step's format configuration, an e-mail step's
// profile and subject, a closing step's target.
#include "demoStationTest.h"

#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/qOptionsTable.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/tableDescriptorHandlerStd.h"
#include "reports/reportsController.h"
#include "support/screenshotCheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The stored sequence: its name cell as the add button leaves it (empty),
// and one trigger of each type that asks for a confirmation.
const std::pair<const char*, const char*> triggers[] = {
    {"tEvent", "trgOnEvt"}, {"tHeight", "trgOnHeRchd"}, {"tCustom", "trgCust"}};
// One step of each type whose choices start with none chosen.
const std::pair<const char*, const char*> steps[] = {
    {"sData", "addData"}, {"sMail", "addEmail"}, {"sClose", "cmplTgt"}};

class storedValuesShown : public kvTest::demoStationTest {
public:
    using demoStationTest::reports_;

    void TearDown() override {
        page_.reset();
        demoStationTest::TearDown();
    }

    mainWindowWidget& openWith(const char* language) {
        page_.reset();
        return openStation(language, [](kvOptions::kvOptionsHolder& h) {
            h.setLLong("repSequences.rows", 1);
            h.setString("repSequences.cv.0.seqUid", "S1", false);
            h.setString("repSequences.cv.0.seqDescr", "", false);
            const std::string table = "repSequences.S1.repSequenceTriggers.";
            for (size_t i = 0; i < std::size(triggers); ++i) {
                const std::string row = table + "cv." + std::to_string(i) + ".";
                h.setString(row + "trgUid", triggers[i].first, false);
                h.setString(row + "trgType", triggers[i].second, false);
                h.setString(row + "trgDescription", "Mail", false);
            }
            h.setLLong(table + "rows", int64_t(std::size(triggers)));
            const std::string stepTable = "repSequences.S1.repSequenceElements.";
            for (size_t i = 0; i < std::size(steps); ++i) {
                const std::string row = stepTable + "cv." + std::to_string(i) + ".";
                h.setString(row + "elUid", steps[i].first, false);
                h.setString(row + "elType", steps[i].second, false);
                h.setString(row + "elDescription", "Mail", false);
            }
            h.setLLong(stepTable + "rows", int64_t(std::size(steps)));
        });
    }

    // The editor of an option set's page, as its edit dialog builds it.
    widgetConfiguratorPage& editorOf(const std::shared_ptr<kvOptions::kvOptDescriptors>& set,
                                     const std::string& page) {
        page_ = std::make_unique<widgetConfiguratorPage>();
        page_->setApplication(app_.get());
        page_->rebuildPage(set, page);
        page_->show();
        QCoreApplication::processEvents();
        return *page_;
    }

    QWidget* editorWidget(const widgetConfiguratorPage& page, const std::string& shortKey) {
        for (const auto& row : page.rows())
            if (row.descriptor && row.descriptor->shortKey() == shortKey)
                return row.editor;
        return nullptr;
    }

    QString lineText(const std::shared_ptr<kvOptions::kvOptDescriptors>& set, const std::string& page,
                     const std::string& shortKey) {
        auto* edit = qobject_cast<QLineEdit*>(editorWidget(editorOf(set, page), shortKey));
        return edit ? edit->text() : QStringLiteral("<no line edit>");
    }

    std::shared_ptr<kvOptions::kvOptDescriptors> stepSet(const char* uid) {
        const auto controller = reports_ ? reports_->controller() : nullptr;
        return controller ? controller->stepConfigs("S1", uid) : nullptr;
    }

    QString choiceText(const std::shared_ptr<kvOptions::kvOptDescriptors>& set, const std::string& page,
                       const std::string& shortKey) {
        auto* box = qobject_cast<QComboBox*>(editorWidget(editorOf(set, page), shortKey));
        return box ? box->currentText() : QStringLiteral("<no box>");
    }

    std::shared_ptr<kvOptions::kvOptDescriptors> triggerSet(const char* uid) {
        const auto controller = reports_ ? reports_->controller() : nullptr;
        return controller ? controller->triggerConfigs("S1", uid) : nullptr;
    }

    // A cell of a table option as the Options pane shows it on its page:
    // the first page of the owner's set that holds the option.
    QString tableCell(mainWindowWidget& window, const std::string& ownerId, const std::string& shortKey,
                      const std::string& columnKey, int row) {
        kvTest::selectPane(window, window.options()->title());
        widgetConfigTreeWidget* tree = window.options()->tree();
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (tree->hasOptions(*it))
                items.push_back(*it);
        for (QTreeWidgetItem* item : items) {
            tree->selectItem(item);
            QCoreApplication::processEvents();
            for (const auto& shown : window.options()->optionPage()->rows()) {
                if (!shown.descriptor || !shown.tableModel || shown.descriptor->shortKey() != shortKey ||
                    shown.descriptor->ownerId() != ownerId)
                    continue;
                const auto table = optionHooks::standardTable(*shown.descriptor);
                if (!table)
                    return "<no table>";
                for (int column = 0; column < shown.tableModel->columnCount(); ++column)
                    if (optionHooks::columnKey(*table, column) == columnKey)
                        return shown.tableModel->index(row, column).data().toString();
                return "<no column>";
            }
        }
        return "<no page>";
    }

    std::unique_ptr<widgetConfiguratorPage> page_;
};

} // namespace

TEST_F(storedValuesShown, AValueStoredEmptyOrAsItsDefaultIsShownAsTheWindowsTextForIt) {
    struct case_t {
        const char* what;
        std::function<QString(storedValuesShown&, mainWindowWidget&)> shown;
        const char* english;
        const char* russian;
    };
    const auto confirmation = [](const char* uid) {
        return [uid](storedValuesShown& t, mainWindowWidget&) {
            return t.lineText(t.triggerSet(uid), "Basic", "opc-text");
        };
    };
    const case_t cases[] = {
        {"the sequence's row",
         [](storedValuesShown& t, mainWindowWidget& w) {
             return t.tableCell(w, "sessTest", reports::reportsController::tableKey,
                                reports::reportsController::descriptionColumn, 0);
         },
         "<report>", "<отчёт>"},
        {"the sequence's entry in the reports menu",
         [](storedValuesShown&, mainWindowWidget& w) {
             // The Telemetry menu fills its Reports submenu as it opens.
             kvTest::openMenu(w.telemetryMenu());
             if (!w.reportsMenu() || w.reportsMenu()->actions().isEmpty())
                 return QStringLiteral("<no entry>");
             return w.reportsMenu()->actions().front()->text();
         },
         "<report>", "<отчёт>"},
        {"the sequence's editor",
         [](storedValuesShown& t, mainWindowWidget&) {
             const auto controller = t.reports_->controller();
             return t.lineText(controller ? controller->sequenceConfigs("S1") : nullptr, "1. Report",
                               "seq.name");
         },
         "<report>", "<отчёт>"},
        {"an archive row of the default configuration",
         [](storedValuesShown& t, mainWindowWidget& w) {
             return t.tableCell(w, "msess0", "arch", "fmtcfg", 0);
         },
         "default", "по умолчанию"},
        {"the event trigger's confirmation", confirmation("tEvent"), "Execute report ?", "Выполнить отчёт?"},
        {"the height trigger's confirmation", confirmation("tHeight"), "Execute report ?",
         "Выполнить отчёт?"},
        {"the custom trigger's confirmation", confirmation("tCustom"), "Execute report ?",
         "Выполнить отчёт?"},
        {"the custom trigger's field",
         [](storedValuesShown& t, mainWindowWidget&) {
             auto* box = qobject_cast<QComboBox*>(
                 t.editorWidget(t.editorOf(t.triggerSet("tCustom"), "Basic"), "vtype"));
             return box ? box->currentText() : QStringLiteral("<no box>");
         },
         "No field chosen", "Поле не выбрано"},
        {"the data step's format configuration",
         [](storedValuesShown& t, mainWindowWidget&) { return t.choiceText(t.stepSet("sData"), "Basic", "fmtCfg"); },
         "(not chosen)", "(не выбрано)"},
        {"the e-mail step's profile",
         [](storedValuesShown& t, mainWindowWidget&) {
             return t.choiceText(t.stepSet("sMail"), "Basic", "mail-profile");
         },
         "(not chosen)", "(не выбрано)"},
        {"the e-mail step's subject",
         [](storedValuesShown& t, mainWindowWidget&) { return t.lineText(t.stepSet("sMail"), "Basic", "mail-subject"); },
         "Report EMail", "Отчёт по электронной почте"},
        {"the closing step's target",
         [](storedValuesShown& t, mainWindowWidget&) { return t.choiceText(t.stepSet("sClose"), "Basic", "TargetUid"); },
         "(not chosen)", "(не выбрано)"},
        {"the trigger's own name, as typed",
         [](storedValuesShown& t, mainWindowWidget&) {
             return t.lineText(t.triggerSet("tEvent"), "Basic", "tgigger.name");
         },
         "Mail", "Mail"},
    };
    for (const bool russian : {false, true}) {
        auto& window = openWith(russian ? "ru" : "en");
        for (const case_t& c : cases)
            EXPECT_EQ(c.shown(*this, window).toStdString(), russian ? c.russian : c.english)
                << c.what << (russian ? ", in Russian" : ", in English");
    }

    // Shown only: an editor left as it opened stores nothing, so the values
    // stay as stored whatever the language; a name typed over it is stored.
    const auto controller = reports_->controller();
    ASSERT_TRUE(controller);
    auto* text = qobject_cast<QLineEdit*>(editorWidget(editorOf(triggerSet("tCustom"), "Basic"), "opc-text"));
    ASSERT_NE(text, nullptr);
    Q_EMIT text->editingFinished();
    EXPECT_EQ(app_->getOptions()->getString("repSequences.S1.steps.tCustom.opc-text", std::string("<none>")),
              "Execute report ?");
    // The subject as the step stores it: readable, in the one language of the file.
    auto* subject = qobject_cast<QLineEdit*>(editorWidget(editorOf(stepSet("sMail"), "Basic"), "mail-subject"));
    ASSERT_NE(subject, nullptr);
    Q_EMIT subject->editingFinished();
    EXPECT_EQ(app_->getOptions()->getString("repSequences.S1.steps.sMail.mail-subject", std::string("<none>")),
              "Report EMail");
    auto* name = qobject_cast<QLineEdit*>(
        editorWidget(editorOf(controller->sequenceConfigs("S1"), "1. Report"), "seq.name"));
    ASSERT_NE(name, nullptr);
    Q_EMIT name->editingFinished();
    EXPECT_EQ(controller->sequenceDescription("S1"), "");
    name->setText(QString::fromUtf8("Утренний TEMP"));
    Q_EMIT name->editingFinished();
    EXPECT_EQ(controller->sequenceDescription("S1"), "Утренний TEMP");
}

// The sequence table on its page and the custom trigger's editor, for a
// person to look at in both languages.
TEST_F(storedValuesShown, TheDefaultsAsShownScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const char* language : {"en", "ru"}) {
        auto& window = openWith(language);
        window.resize(1200, 850);
        kvTest::selectPane(window, window.options()->title());
        ASSERT_TRUE(window.options()->tree()->selectConfigPath("Reports", "sessTest"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("storedDefaults-sequences-") + language, 8));
        auto& editor = editorOf(triggerSet("tCustom"), "Basic");
        editor.setWindowTitle("Custom trigger");
        editor.resize(700, 420);
        EXPECT_TRUE(kvTest::checkScreenshot(editor, QString("storedDefaults-customTrigger-") + language));
    }
}
