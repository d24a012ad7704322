// The option hooks the program attaches at start-up, over the real
// application with its session: the archive table's row editor and cell
// texts, the logon switch that the user control refuses, the language that
// is installed after the store's signal has returned, the caption, the
// report sequences with their step and trigger tables.
#include "hardware/hwTestSupport.h"
#include "mainWindowTestSupport.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/userControl.h"
#include "formats/formatConfigurations.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/featureOptionHooks.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/archTableFileEntryEditor.h"
#include "gui/widgets/hwPanels/hardware/availableTunersListWindow.h"
#include "gui/widgets/config/cloudinessCodeEditor.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/mainWindow/reportRowEditors.h"
#include "gui/widgets/config/userListEditorDialog.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/msClock.h"
#include "options/tableDescriptorHandlerStd.h"
#include "programStart/reportsAppServices.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"

#include "support/defaultConfigurationNames.h"
#include "support/screenshotCheck.h"
#include "support/waitUntil.h"
#include "support/windowShots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace {

class optionHooksTest : public kvTest::mainWindowTest {
protected:
    void SetUp() override {
        mainWindowTest::SetUp();
        keepStationHosts(false);
        if (withReports)
            reportsFactory = programStart::reportsFactoryOf(reports_, {hosts_.formatsKeeper, {}});
        configure(windowed);
        open();
        optionHooks::attachAll(
            *app_, *qApp, [this] { ++rebuilds; }, [this] { ++titles; }, hosts_.formatsKeeper);
        featureOptionHooks::attachAll(*app_, reports_);
    }
    std::shared_ptr<kvOptions::kvOptionDescriptor> option(int kind, const std::string& key) {
        const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kind);
        return set ? set->findByShortKey(key) : nullptr;
    }
    kvOptions::tableDescriptorHandlerStd& archive() {
        const auto arch = option(kvOptions::ownerMeteoSession, "arch");
        EXPECT_TRUE(arch);
        return dynamic_cast<kvOptions::tableDescriptorHandlerStd&>(*arch->tableHandler());
    }
    std::string cell(const std::string& key, int row) {
        const auto value = archive().cellValueByKey(key, row);
        return value ? value->toString() : "?";
    }
    static archTableFileEntryEditor& editor(QWidget& w) {
        auto* dialog = qobject_cast<archTableFileEntryEditor*>(&w);
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }

    std::shared_ptr<reports::reportsKeeper> reports_ = std::make_shared<reports::reportsKeeper>();
    int rebuilds = 0;
    int titles = 0;
    // The application gets a reports controller.
    bool withReports = false;
};

class reportHooksTest : public optionHooksTest {
protected:
    reportHooksTest() { withReports = true; }
    reports::reportsController& controller() {
        return *reports_->controller();
    }
    static optionsDescriptorsSetEditDialog& setEditor(QWidget& w) {
        auto* dialog = qobject_cast<optionsDescriptorsSetEditDialog*>(&w);
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    static int columnOf(kvOptions::tableDescriptorHandlerStd& table, const std::string& key) {
        const auto& columns = table.shownColumns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].key == key)
                return static_cast<int>(i);
        ADD_FAILURE() << "no column " << key;
        return 0;
    }
    // A sequence made through its table and left with Close; its uid.
    std::string addSequence() {
        auto& table = *controller().table();
        const int row = table.getRowsCount();
        kvTest::modalWatcher watcher(true);
        watcher.expect([](QWidget& w) { setEditor(w).closeButton()->click(); });
        table.addRow(row);
        EXPECT_TRUE(watcher.allHandled());
        const auto uid = table.cellValueByKey(reports::reportsController::uidColumn, row);
        return uid && table.getRowsCount() == row + 1 ? uid->toString() : std::string();
    }
};

} // namespace

TEST_F(optionHooksTest, ANewArchiveRowStartsFromTheDefaultsAndOnlyOkWritesIt) {
    const auto formats = hosts_.formats();
    ASSERT_TRUE(formats);
    ASSERT_GE(formats->registry().count(), 2u);
    const std::string first = formats->registry().getInfoByIndex(0).id;
    const std::string second = formats->registry().getInfoByIndex(1).id;
    auto& table = archive();
    const int rows = table.getRowsCount();

    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        auto& dialog = editor(w);
        EXPECT_EQ(dialog.windowTitle(), "Add new archive entry");
        EXPECT_EQ(dialog.templateField()->text(), archTableFileEntryEditor::defaultTemplate);
        dialog.templateField()->setText("changed");
        dialog.cancelButton()->click();
    });
    table.addRow(rows);
    EXPECT_EQ(table.getRowsCount(), rows) << "Cancel adds nothing";

    bool refused = false;
    watcher.expect([&](QWidget& w) {
        auto& dialog = editor(w);
        EXPECT_EQ(dialog.formatList()->currentData().toString().toStdString(), first);
        EXPECT_EQ(dialog.configurationList()->currentData().toString(), "default");
        dialog.templateField()->clear();
        dialog.okButton()->click();
        refused = dialog.isVisible() && !dialog.isAccepted();
        dialog.templateField()->setText("x_%fmt.ext%");
        dialog.formatList()->setCurrentIndex(1);
        EXPECT_EQ(dialog.configurationList()->currentData().toString(), "default")
            << "the same configuration id stays chosen";
        dialog.okButton()->click();
    });
    table.addRow(rows);
    EXPECT_TRUE(refused) << "an empty template keeps the dialog open";
    ASSERT_EQ(table.getRowsCount(), rows + 1);
    EXPECT_EQ(cell("fmtid", rows), second);
    EXPECT_EQ(cell("fmtcfg", rows), "default");
    EXPECT_EQ(cell("mask", rows), "x_%fmt.ext%");
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(optionHooksTest, AnArchiveRowOfAnUnknownFormatShowsTheFirstAndNoName) {
    const auto formats = hosts_.formats();
    ASSERT_TRUE(formats);
    auto& table = archive();
    const int rows = table.getRowsCount();
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) { editor(w).okButton()->click(); });
    table.addRow(rows);
    ASSERT_EQ(table.getRowsCount(), rows + 1);
    const auto info = formats->registry().getInfoByIndex(0);
    EXPECT_EQ(table.getCellText(0, rows).text, info.name);
    EXPECT_EQ(table.getCellText(0, rows).context, info.className);
    // The default configuration has no stored name: the row names it as its editor does.
    EXPECT_EQ(table.getCellText(1, rows).text, "default");
    EXPECT_EQ(table.getCellText(1, rows).context, "formats::formatConfigurations");

    table.cellValueByKey("fmtid", rows)->fromString("noSuchFormat");
    EXPECT_EQ(table.getCellText(0, rows).text, "") << "no format, no name";
    EXPECT_EQ(table.getCellText(2, rows, false).text, table.getCellText(2, rows).text)
        << "the template as stored";

    watcher.expect([&](QWidget& w) {
        auto& dialog = editor(w);
        EXPECT_EQ(dialog.windowTitle(), "Edit archive file entry");
        EXPECT_EQ(dialog.formatList()->currentIndex(), 0);
        EXPECT_EQ(dialog.configurationList()->currentData().toString(), "default");
        dialog.templateField()->setText("other");
        dialog.close();
    });
    table.editRow(rows);
    EXPECT_EQ(cell("fmtid", rows), "noSuchFormat") << "closed: nothing written";
    EXPECT_NE(cell("mask", rows), "other");
}

// The default configuration without a name of its own is called by the
// program's word in the interface's language; a name the operator gave is
// shown as written, even that word.
TEST_F(optionHooksTest, TheArchiveRowEditorNamesTheDefaultConfigurationInTheInterfacesLanguage) {
    const auto formats = hosts_.formats();
    ASSERT_TRUE(formats);
    const std::string first = formats->registry().getInfoByIndex(0).id;
    const std::string nameKey = "fmtc." + first + ".default.name";
    auto& table = archive();
    const int rows = table.getRowsCount();
    kvTest::modalWatcher watcher(true);
    kvTest::forEachDefaultConfigurationName([&](const kvTest::defaultNameCase_t& c) {
        kvTest::storeName(*app_->getOptions(), nameKey, c.stored);
        QString shown = "<no editor>";
        watcher.expect([&](QWidget& w) {
            auto& dialog = editor(w);
            EXPECT_EQ(dialog.formatList()->currentData().toString().toStdString(), first);
            EXPECT_EQ(dialog.configurationList()->itemData(0).toString(), "default");
            shown = dialog.configurationList()->itemText(0);
            dialog.cancelButton()->click();
        });
        table.addRow(rows);
        EXPECT_EQ(shown, QString(c.shown));
    });
    EXPECT_EQ(table.getRowsCount(), rows);
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(optionHooksTest, ARefusedLogonSwitchIsWrittenBackAndItsReasonShown) {
    const auto logon = option(kvOptions::ownerApplication, "uac.en.try");
    ASSERT_TRUE(logon);
    ASSERT_TRUE(app_->getUserControl());
    ASSERT_FALSE(app_->getUserControl()->isEnabled());
    QStringList shown;
    kvTest::modalWatcher watcher(true);
    watcher.expect([&](QWidget& box) {
        shown = kvTest::labelTexts(box);
        box.close();
    });
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    set->setValueFromText(logon, "1");
    EXPECT_TRUE(shown.contains("User list is empty")) << shown.join("|").toStdString();
    EXPECT_FALSE(app_->getOptions()->getBool(logon->key(), true)) << "written back to the actual state";
    EXPECT_FALSE(app_->getUserControl()->isEnabled());

    set->setValueFromText(logon, "0");
    EXPECT_EQ(watcher.seen().size(), 1u) << "the state it has already: no box";
}

// The user list button opens the user list for this application, once per press.
TEST_F(optionHooksTest, TheUserListButtonOpensTheUserList) {
    const auto button = option(kvOptions::ownerApplication, "uac.button");
    ASSERT_TRUE(button);
    std::vector<kvApp::kvApplication*> opened;
    const userListEditorDialog::seam_t seam([&](kvApp::kvApplication& app) { opened.push_back(&app); });
    EXPECT_EQ(button->runChangeHook(), 0);
    EXPECT_EQ(opened, std::vector<kvApp::kvApplication*>{app_.get()});
}

TEST_F(optionHooksTest, TheLanguageIsInstalledAfterTheStoreAndRebuildsOnce) {
    const auto language = option(kvOptions::ownerApplication, "language");
    ASSERT_TRUE(language);
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    set->setValueFromText(language, "en");
    EXPECT_EQ(rebuilds, 0) << "not inside the store";
    EXPECT_TRUE(kvTest::processUntil([&] { return rebuilds > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(optionHooksTest, TheCaptionChangeRefreshesTheTitles) {
    const auto caption = option(kvOptions::ownerApplication, "gui.caption");
    ASSERT_TRUE(caption);
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    set->setValueFromText(caption, "%Software.Name%");
    EXPECT_EQ(titles, 1);

    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        EXPECT_STREQ(w.metaObject()->className(), "formatEditorWindow");
        w.close();
    });
    EXPECT_EQ(caption->runActionHook(), 1);
    EXPECT_EQ(titles, 1) << "cancelled: nothing stored";
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(optionHooksTest, ArchiveEntryEditorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    auto& table = archive();
    const int rows = table.getRowsCount();
    table.cellValueByKey("fmtid", rows); // the new row's cells, as the table makes them
    // In both languages, at its opening and minimum sizes.
    kvTest::shootInBothLanguages({"archTableFileEntryEditor", [&]() -> std::unique_ptr<QWidget> {
                                      return std::make_unique<archTableFileEntryEditor>(
                                          &table, rows, true, app_->getSession(0), hosts_.formats(), nullptr);
                                  }});
}

TEST_F(optionHooksTest, TheCloudButtonStoresTheCodeOnlyAfterOk) {
    const auto clouds = option(kvOptions::ownerMeteoSession, "surface.clouds");
    ASSERT_TRUE(clouds);
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerMeteoSession);
    set->setValueFromText(clouds, "8");
    const std::string before = set->getValueText(clouds);
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        auto& editor = static_cast<cloudinessCodeEditor&>(w);
        EXPECT_EQ(editor.code(), "8////");
        editor.list(1)->setCurrentRow(3);
        editor.cancelButton()->click();
    });
    EXPECT_EQ(clouds->runActionHook(), 1);
    EXPECT_EQ(set->getValueText(clouds), before) << "cancelled";
    watcher.expect([](QWidget& w) {
        auto& editor = static_cast<cloudinessCodeEditor&>(w);
        editor.list(1)->setCurrentRow(3);
        editor.okButton()->click();
    });
    EXPECT_EQ(clouds->runActionHook(), 1);
    EXPECT_EQ(set->getValueText(clouds), "83///");
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(optionHooksTest, TablesMadeLaterReachTheConfigurationsHook) {
    auto set = std::make_shared<kvOptions::kvOptDescriptors>(app_.get());
    auto recipients = set->newDescriptor();
    recipients->setKey("smtp-recipients").setValueType(kvOptions::dvtTable);
    EXPECT_TRUE(app_->getConfiguration()->registerTableHandler(set)) << "the hook is installed";
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        EXPECT_STREQ(w.metaObject()->className(), "emailRecipientEditor");
        w.close();
    });
    EXPECT_FALSE(recipients->callTableCallback(nullptr, 0, 0, true)) << "the recipient editor, closed";
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(optionHooksTest, TheFontSizeReloadsTheDesign) {
    const auto fontSize = option(kvOptions::ownerApplication, "gui.fontsz");
    ASSERT_TRUE(fontSize);
    auto& design = DesignConfig::instance();
    const int before = design.fontSize;
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    set->setValueFromText(fontSize, "13");
    EXPECT_EQ(design.fontSize, 13) << "read again from the options";
    set->setValueFromText(fontSize, "-1");
    EXPECT_EQ(design.fontSize, -1);
    design.fontSize = before;
}

TEST_F(optionHooksTest, TheLanguageChosenInTheOptionsPaneRebuildsTheWindowsAfterTheChange) {
    // The real rebuild: it deletes the page and the combo box whose signal
    // stored the value, which must have returned by then.
    int realRebuilds = 0;
    optionHooks::attachAll(
        *app_, *qApp,
        [this, &realRebuilds] {
            ++realRebuilds;
            controller_->rebuildInterface();
        },
        [] {}, hosts_.formatsKeeper);
    featureOptionHooks::attachAll(*app_, reports_);
    mainWindowWidget& window = *controller_->mainWindow();
    kvTest::selectPane(window, "Options");
    optionsPane& options = *window.options();
    ASSERT_TRUE(options.tree()->selectConfigPath("Graphic interface", ""));
    QComboBox* languages = nullptr;
    for (const auto& row : options.optionPage()->rows())
        if (row.descriptor && row.descriptor->shortKey() == "language")
            languages = qobject_cast<QComboBox*>(row.editor);
    ASSERT_NE(languages, nullptr);
    const int english = languages->findText("English");
    const int bySystem = languages->findText("By system");
    ASSERT_GE(english, 0);
    ASSERT_GE(bySystem, 0);
    languages->setCurrentIndex(languages->currentIndex() == english ? bySystem : english);
    EXPECT_EQ(realRebuilds, 0) << "not inside the combo box's signal";
    EXPECT_TRUE(kvTest::processUntil([&] { return realRebuilds > 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(realRebuilds, 1);
    EXPECT_NE(controller_->mainWindow(), nullptr);
}

TEST_F(optionHooksTest, AHardwareSetsTunerAndLogNameOpenTheirEditors) {
    struct setCase {
        const char* name;
        hardware::zmBaseStationHardware::deviceMaker_t devices;
        bool selector;
    };
    const setCase cases[] = {
        {"a set with a tuner", kvTest::makeTestDevices, true},
        {"a set without tuner", kvTest::makeNoDevices, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.reset();
        app_.reset();
        hardwareFactory = hardware::makeHardwareSetFactory(c.devices);
        configure([](kvOptions::kvOptionsHolder& holder) {
            windowed(holder);
            holder.setLLong("app.hardwares", 1);
            holder.setString("hw0.tunertype", kvTest::testTunerType, false);
        });
        open();
        int titles = 0;
        optionHooks::attachAll(
            *app_, *qApp, [] {}, [&titles] { ++titles; }, hosts_.formatsKeeper);
        featureOptionHooks::attachAll(*app_, reports_);
        const auto tunerUid = option(kvOptions::ownerHardware, "tuneruid");
        const auto logName = option(kvOptions::ownerHardware, "logging.fileMask");
        ASSERT_TRUE(tunerUid);
        ASSERT_TRUE(logName);
        const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerHardware);
        const std::string before = set->getValueText(tunerUid);

        kvTest::modalWatcher watcher(true);
        if (c.selector)
            watcher.expect([](QWidget& w) {
                EXPECT_STREQ(w.metaObject()->className(), "availableTunersListWindow");
                static_cast<availableTunersListWindow&>(w).cancelButton()->click();
            });
        EXPECT_EQ(tunerUid->runActionHook(), 0) << "nothing selected";
        EXPECT_EQ(set->getValueText(tunerUid), before);

        int changes = 0;
        logName->setChangeHook([&changes](kvOptions::kvOptionDescriptor&) {
            ++changes;
            return 0;
        });
        watcher.expect([](QWidget& w) {
            EXPECT_STREQ(w.metaObject()->className(), "formatEditorWindow");
            w.close();
        });
        EXPECT_EQ(logName->runActionHook(), 1);
        EXPECT_EQ(changes, 1) << "the change hook runs after a cancelled editor too";
        EXPECT_TRUE(watcher.allHandled());
    }
}

TEST_F(reportHooksTest, ANewSequenceLivesOnlyWhenItsEditorIsLeftWithClose) {
    auto& table = *controller().table();
    const int rows = table.getRowsCount();
    const int sequences = controller().sequencesCount();
    {
        kvTest::modalWatcher watcher(true);
        watcher.expect([](QWidget& w) { setEditor(w).close(); });
        table.addRow(rows);
        EXPECT_TRUE(watcher.allHandled());
    }
    EXPECT_EQ(table.getRowsCount(), rows) << "closed by the title bar: no row";
    EXPECT_EQ(controller().sequencesCount(), sequences) << "and the sequence erased again";

    const std::string uid = addSequence();
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(table.getRowsCount(), rows + 1);
    EXPECT_EQ(controller().sequencesCount(), sequences + 1);
    EXPECT_TRUE(controller().sequenceByUid(uid));
}

// A name typed into a new sequence's editor, while the table has not yet
// counted its row in: the list shows it once the editor is left with Close,
// and the options file holds it for the next start.
TEST_F(reportHooksTest, ANewSequenceNamedInItsEditorKeepsItsName) {
    auto& table = *controller().table();
    const int row = table.getRowsCount();
    const QString name = QString::fromUtf8("Утренний TEMP");
    bool typed = false;
    kvTest::modalWatcher watcher(true);
    watcher.expect([&](QWidget& w) {
        auto& dialog = setEditor(w);
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(kvTest::waitUntil([&] {
            QCoreApplication::processEvents();
            for (const auto& shown : dialog.page()->rows())
                if (shown.descriptor && shown.descriptor->shortKey() == "seq.name")
                    edit = qobject_cast<QLineEdit*>(shown.editor);
            return edit != nullptr;
        }));
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        edit->insert(name); // as typed: Cyrillic has no key events of its own
        Q_EMIT edit->editingFinished();
        typed = table.getRowsCount() == row;
        dialog.closeButton()->click();
    });
    table.addRow(row);
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_TRUE(typed) << "typed while the row was not yet counted in";
    ASSERT_EQ(table.getRowsCount(), row + 1);
    const std::string uid = table.cellValueByKey(reports::reportsController::uidColumn, row)->toString();
    const int column = columnOf(table, reports::reportsController::descriptionColumn);
    EXPECT_EQ(QString::fromStdString(table.getCellText(column, row).text), name) << "the list shows the name";
    EXPECT_EQ(QString::fromStdString(controller().sequenceDescription(uid)), name);

    ASSERT_TRUE(app_->saveConfiguration());
    kvOptions::kvOptionsHolder saved("app");
    ASSERT_TRUE(saved.loadFromFile(app_->makeConfigurationPath(false)));
    EXPECT_EQ(QString::fromStdString(saved.getString(
                  "repSequences.cv." + std::to_string(row) + "." + reports::reportsController::descriptionColumn,
                  std::string())),
              name);
}

TEST_F(reportHooksTest, StepAndTriggerRowsTakeTheRegistryTypeIdADescriptionAndAFreshUid) {
    const std::string sequence = addSequence();
    ASSERT_FALSE(sequence.empty());
    const auto set = controller().sequenceConfigs(sequence);
    ASSERT_TRUE(set);
    std::vector<std::pair<dt::trString, std::string>> stepTypes;
    for (const auto* entry : controller().stepsFactory().types())
        stepTypes.emplace_back(entry->title, entry->typeId);
    std::vector<std::pair<dt::trString, std::string>> triggerTypes;
    for (const auto* entry : controller().triggersFactory().types())
        triggerTypes.emplace_back(entry->title, entry->typeId);
    struct kind_t {
        const char* tableKey;
        const char* editorClass;
        const char* title;
        const char* typeColumn;
        const char* descriptionColumn;
        const char* uidColumn;
        const std::vector<std::pair<dt::trString, std::string>>& types;
    };
    const kind_t kinds[] = {
        {reports::reportSequence::stepsKey, "stepDescriptionEditor", "Adding new step", "elType",
         "elDescription", "elUid", stepTypes},
        {reports::reportSequence::triggersKey, "triggerDescriptionEditor", "Adding new trigger", "trgType",
         "trgDescription", "trgUid", triggerTypes},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.tableKey);
        ASSERT_EQ(kind.types.size(), 4u);
        const auto descriptor = set->findByShortKey(kind.tableKey);
        ASSERT_TRUE(descriptor);
        auto& table = dynamic_cast<kvOptions::tableDescriptorHandlerStd&>(*descriptor->tableHandler());
        const int rows = table.getRowsCount();
        auto cell = [&](const char* key) {
            const auto value = table.cellValueByKey(key, rows);
            return value ? value->toString() : std::string("?");
        };

        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& w) {
            EXPECT_STREQ(w.metaObject()->className(), kind.editorClass);
            auto* dialog = qobject_cast<objectDescriptionEditor*>(&w);
            ASSERT_NE(dialog, nullptr);
            dialog->descriptionField()->setText("Dropped");
            dialog->cancelButton()->click();
        });
        table.addRow(rows);
        EXPECT_EQ(table.getRowsCount(), rows) << "Cancel adds nothing";

        bool refused = false;
        std::string uid;
        const int64_t before = kvOptions::currentTimeMs();
        watcher.expect([&](QWidget& w) {
            auto* dialog = qobject_cast<objectDescriptionEditor*>(&w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), kind.title);
            ASSERT_EQ(static_cast<size_t>(dialog->typeList()->count()), kind.types.size());
            for (int i = 0; i < dialog->typeList()->count(); ++i) {
                EXPECT_EQ(dialog->typeList()->itemText(i), trStringToQString(kind.types[i].first));
                EXPECT_EQ(dialog->typeList()->itemData(i).toString().toStdString(), kind.types[i].second);
            }
            EXPECT_EQ(dialog->typeList()->currentIndex(), 0);
            dialog->okButton()->click();
            refused = dialog->isVisible() && !dialog->isAccepted();
            dialog->typeList()->setCurrentIndex(2);
            dialog->descriptionField()->setText("Nightly");
            uid = dialog->uid();
            dialog->okButton()->click();
        });
        table.addRow(rows);
        const int64_t after = kvOptions::currentTimeMs();
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_TRUE(refused) << "no description, no row";
        ASSERT_EQ(table.getRowsCount(), rows + 1);
        EXPECT_EQ(cell(kind.typeColumn), kind.types[2].second) << "the id, not the title";
        EXPECT_EQ(cell(kind.descriptionColumn), "Nightly");
        const std::string written = cell(kind.uidColumn);
        EXPECT_EQ(written, uid);
        EXPECT_THAT(written, ::testing::MatchesRegex("^.{5}[0-9]{13}$"));
        if (written.size() > 5) {
            const int64_t stamp = std::stoll(written.substr(5));
            EXPECT_GE(stamp, before);
            EXPECT_LE(stamp, after);
        }

        // The type id shows as its title; an id no type has as stored.
        const int typeColumn = columnOf(table, kind.typeColumn);
        EXPECT_EQ(table.getCellText(typeColumn, rows), kind.types[2].first);

        // An existing row opens the object's own options, through its uid.
        std::shared_ptr<kvOptions::kvOptDescriptors> opened;
        int edits = 0;
        const optionsDescriptorsSetEditDialog::seam_t seam(
            [&](auto, std::shared_ptr<kvOptions::kvOptDescriptors> s, int&) {
                ++edits;
                opened = s;
                return true;
            });
        EXPECT_TRUE(table.editCell(typeColumn, rows));
        EXPECT_EQ(edits, 1);
        const auto expected = std::string(kind.tableKey) == reports::reportSequence::stepsKey
                                  ? controller().stepConfigs(sequence, uid)
                                  : controller().triggerConfigs(sequence, uid);
        EXPECT_TRUE(expected);
        EXPECT_EQ(opened, expected);
        table.cellValueByKey(kind.uidColumn, rows)->fromString("");
        EXPECT_FALSE(table.editCell(typeColumn, rows)) << "an empty uid opens nothing";
        EXPECT_EQ(edits, 1);

        table.cellValueByKey(kind.typeColumn, rows)->fromString("noSuchType");
        EXPECT_EQ(table.getCellText(typeColumn, rows).text, "noSuchType");
    }
}

TEST_F(reportHooksTest, ASequenceMadeBeforeTheHooksGetsItsEditorsWhenItsTableIsFirstAsked) {
    app_->getConfiguration()->setTableHandlerHook({});
    const std::string sequence = addSequence();
    ASSERT_FALSE(sequence.empty());
    optionHooks::attachAll(
        *app_, *qApp, [this] { ++rebuilds; }, [this] { ++titles; }, hosts_.formatsKeeper);
    featureOptionHooks::attachAll(*app_, reports_);
    const auto set = controller().sequenceConfigs(sequence);
    ASSERT_TRUE(set);
    const auto descriptor = set->findByShortKey(reports::reportSequence::stepsKey);
    ASSERT_TRUE(descriptor);
    auto& table = dynamic_cast<kvOptions::tableDescriptorHandlerStd&>(*descriptor->tableHandler());
    const int rows = table.getRowsCount();
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        EXPECT_STREQ(w.metaObject()->className(), "stepDescriptionEditor");
        w.close();
    });
    table.addRow(rows);
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(table.getRowsCount(), rows);
}
