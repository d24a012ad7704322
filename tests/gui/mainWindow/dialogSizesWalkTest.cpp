// The dialogs the demo station (its tuner set, its session, their tasks)
// opens, walked in either language as an operator opens them: each at the
// size it opens with and at the least size the operator can give it has no
// child squeezed below its own minimum size or placed over another, no
// button past its edge or off the screen, no text cut, and is no larger than
// the screen, with long stored values too. Under a screen each is shot at
// both sizes (walk-<name>-<language>, walk-<name>-least-<language>); CTest
// walks them on a display of a station's size (1600x1000), under the run's
// locale and under C.UTF-8. And the checks themselves, over small windows
// that show what each must find.
#include "demoStationTest.h"

#include "hardware/hwTestSupport.h"
#include "appCore/userControl.h"
#include "components/appComponentsController.h"
#include "application/taskControl.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/listDelegate.h"
#include "gui/guiUtils/wrappingItemDelegate.h"
#include "gui/mainWindow/featureOptionHooks.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"
#include "gui/widgets/config/archTableFileEntryEditor.h"
#include "gui/widgets/config/guiLoginDialog.h"
#include "gui/widgets/config/objectDescriptionEditor.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/config/qOptionsTable.h"
#include "gui/widgets/config/userListEditorDialog.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "gui/widgets/textViews/logsAndDebugs/makeLogReportDialog.h"
#include "gui/widgets/textViews/telegrams/guiTelegTabsEditorDlg.h"
#include "hardware/hwSetFactory.h"
#include "mailSender/mailSender.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/tableDescriptorHandlerStd.h"
#include "programStart/reportsAppServices.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/steps/stepAddData.h"
#include "reports/steps/targetSteps.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"
#include "support/windowSizes.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every fault the checks find in the window as it stands; an option page's
// long values scroll in their fields (fieldValues false).
std::vector<std::string> faultsOf(QWidget& window, bool fieldValues) {
    std::vector<std::string> faults = kvTest::cutTexts(window);
    if (fieldValues)
        for (std::string& line : kvTest::cutFieldValues(window))
            faults.push_back(std::move(line));
    for (auto* more : {&kvTest::squeezedChildren, &kvTest::buttonsOutside, &kvTest::overlappingChildren,
                       &kvTest::fieldsScrolledOut})
        for (std::string& line : more(window))
            faults.push_back(std::move(line));
    for (std::string& line : kvTest::beyondScreen(window))
        faults.push_back(std::move(line));
    return faults;
}

// One line per entry of a closed combo box under root that the box cuts once
// chosen: each entry shown in turn, nothing stored.
std::vector<std::string> cutEntries(QWidget& root) {
    std::vector<std::string> cut;
    for (QComboBox* box : root.findChildren<QComboBox*>()) {
        if (!box->isVisible() || box->isEditable())
            continue;
        const QSignalBlocker quiet(box);
        const int chosen = box->currentIndex();
        for (int i = 0; i < box->count(); ++i) {
            box->setCurrentIndex(i);
            for (std::string& line : kvTest::cutTexts(*box->parentWidget()))
                if (line.rfind("QComboBox", 0) == 0 && std::find(cut.begin(), cut.end(), line) == cut.end())
                    cut.push_back(std::move(line));
        }
        box->setCurrentIndex(chosen);
    }
    return cut;
}

// The window at its opening size and at its least: the faults at each, named
// "name at WxH: fault".
std::vector<std::string> faultsAtBothSizes(QWidget& window, const std::string& name, const char* language,
                                           bool fieldValues, bool everyEntry) {
    std::vector<std::string> faults;
    const auto look = [&](const std::string& shot) {
        QCoreApplication::processEvents();
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(
                kvTest::checkScreenshot(window, QString::fromStdString("walk-" + shot + "-" + language)));
        }
        const std::string where =
            name + " at " + std::to_string(window.width()) + "x" + std::to_string(window.height()) + ": ";
        for (const std::string& line : faultsOf(window, fieldValues))
            faults.push_back(where + line);
        if (everyEntry)
            for (const std::string& line : cutEntries(window))
                faults.push_back(where + line);
    };
    window.show();
    look(name);
    kvTest::resizeToLeast(window);
    look(name + "-least");
    return faults;
}

// A page whose tables take its height leaves no more than its bottom margin
// and a spacing empty below its lowest widget: "where: n pixels empty below
// its tables".
std::vector<std::string> emptyBelowTables(widgetConfiguratorPage& page, const std::string& where) {
    QWidget* content = page.widget();
    if (!content || !content->layout() || content->findChildren<qOptionsTableView*>().isEmpty())
        return {};
    int lowest = 0;
    for (const QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            lowest = std::max(lowest, child->geometry().bottom() + 1);
    const int empty = content->height() - lowest;
    if (empty <= content->layout()->contentsMargins().bottom() + content->layout()->spacing())
        return {};
    return {where + ": " + std::to_string(empty) + " pixels empty below its tables, " +
            std::to_string(content->height()) + " high"};
}

// On the demo station: a tuner set and a session on it, with the tasks they run.
class dialogSizesWalk : public kvTest::demoStationTest, public ::testing::WithParamInterface<const char*> {
protected:
    mainWindowWidget& openDemo(const std::function<void(kvOptions::kvOptionsHolder&)>& more = {}) {
        window_ = &openStation(GetParam(), more);
        return *window_;
    }

    void look(QWidget& window, const std::string& name, bool fieldValues = true, bool everyEntry = false) {
        opened_ = window.size();
        for (std::string& line :
             faultsAtBothSizes(window, name, GetParam(), fieldValues && !longValues_, everyEntry))
            faults_.push_back(std::move(line));
    }

    // The modal window the call opens, looked at, then handled by answer
    // (closed when there is none).
    void lookAtModal(const std::string& name, const std::function<void()>& opens,
                     const std::function<void(QWidget&)>& answer = {}) {
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& w) {
            look(w, name);
            if (answer)
                answer(w);
            else
                w.close();
        });
        opens();
        EXPECT_TRUE(watcher.allHandled()) << name << ": no window opened";
    }

    // The later pages of an options dialog looked at in turn, each from the
    // size the dialog opened with (the first was looked at as it opened).
    void lookAtPages(QWidget& w, const std::string& name) {
        auto& editor = dynamic_cast<optionsDescriptorsSetEditDialog&>(w);
        const QSize opening = opened_;
        // The window is as wide as the page's rows: the page never scrolls sideways.
        const auto sideways = [&](const std::string& where) {
            // A row that widens once built widens the window in the layout passes that follow.
            const auto fits = [&] {
                const QWidget* content = editor.page()->widget();
                return !content || content->width() <= editor.page()->viewport()->width();
            };
            if (kvTest::processUntil(fits, 5))
                return;
            const QWidget* content = editor.page()->widget();
            const int room = editor.page()->viewport()->width();
            if (content && content->width() > room)
                faults_.push_back(where + ": the page scrolls sideways, " + std::to_string(content->width()) +
                                  " wide in " + std::to_string(room));
        };
        for (int page = 1; page < 10 && editor.tree()->hasNextPage(); ++page) {
            editor.tree()->selectNextPage();
            editor.resize(opening);
            const std::string shot = name + "-page" + std::to_string(page);
            sideways(shot + " at its opening size");
            look(editor, shot);
            sideways(shot + " at its least size");
        }
        editor.close();
    }

    // Each window of the Tools menu (the file dialog aside) at its opening and
    // least sizes, named after the prefix; a log file of an earlier run among
    // the files the debug report finds.
    void lookAtToolsWindows(const std::string& prefix) {
        std::filesystem::create_directories("zmLogs");
        std::ofstream("zmLogs/earlierRun.log", std::ios::binary)
            << "runId:140_1700000000000_5x\r\n" << std::string(300, '.');
        QMenu& tools = kvTest::openMenu(window_->toolsMenu());
        std::vector<QAction*> openers;
        for (QAction* action : tools.actions()) {
            if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
                continue;
            if (action->menu())
                for (QAction* inner : kvTest::openMenu(action->menu()).actions())
                    openers.push_back(inner);
            else
                openers.push_back(action);
        }
        EXPECT_GE(openers.size(), 5u);
        for (size_t i = 0; i < openers.size(); ++i)
            if (QAction* action = openers[i]; !action->isSeparator() && !qobject_cast<QWidgetAction*>(action)) {
                const std::string name = prefix + std::to_string(i);
                bool seen = false;
                QTimer poll;
                // The file dialog is left out: it opens wherever the last one was left, and is
                // walked over a folder of its own with the chooser's tests.
                poll.setInterval(10);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    QWidget* modal = QApplication::activeModalWidget();
                    if (!modal || !modal->isVisible() || seen)
                        return;
                    seen = true;
                    poll.stop();
                    // The debug report looked at once it lists the log file, with its information.
                    if (auto* report = qobject_cast<makeLogReportDialog*>(modal)) {
                        auto* files = report->findChild<QTreeWidget*>();
                        EXPECT_TRUE(kvTest::processUntil([&] {
                            return files->topLevelItemCount() > 0 && files->topLevelItem(0)->childCount() > 0;
                        })) << "the debug report lists no file";
                    }
                    if (!qobject_cast<QFileDialog*>(modal))
                        look(*modal, name);
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                    else
                        modal->close();
                });
                poll.start();
                action->trigger();
                poll.stop();
                QCoreApplication::processEvents();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != window_ && w->isVisible() && !qobject_cast<QMenu*>(w) && !w->windowTitle().isEmpty()) {
                        look(*w, name);
                        w->close();
                        seen = true;
                    }
                EXPECT_TRUE(seen) << action->text().toStdString() << ": no window opened";
            }
    }

    kvOptions::tableDescriptorHandlerStd& table(const std::shared_ptr<kvOptions::kvOptDescriptors>& set,
                                                const std::string& key) {
        const auto descriptor = set ? set->findByShortKey(key) : nullptr;
        EXPECT_TRUE(descriptor) << key;
        return dynamic_cast<kvOptions::tableDescriptorHandlerStd&>(*descriptor->tableHandler());
    }

    mainWindowWidget* window_ = nullptr;
    // Values longer than a field shows: they scroll in it.
    bool longValues_ = false;
    std::vector<std::string> faults_;
    // The size the window last looked at had before it was looked at.
    QSize opened_;
};

} // namespace

TEST_P(dialogSizesWalk, EveryDialogIsWholeAtItsOpeningAndLeastSizesScreenshot) {
    openDemo();
    // The windows of the Tools menu: the station's tasks listed, more than
    // the list shows at once, a long name among them ("Components status
    // watcher").
    EXPECT_GE(app_->getTaskControl()->getTasksCount(), 10u);
    lookAtToolsWindows("tools-");

    // The logon and the user editor on the administrator the list offers.
    {
        guiLoginDialog logon(*app_);
        look(logon, "guiLoginDialog");
        users::userRecord_t administrator;
        administrator.userName = userListEditorDialog::tr("Administrator").toStdString();
        administrator.enabled = true;
        userEditorDialog editor(nullptr, &administrator, *app_);
        look(editor, "userEditorDialog");
    }

    // An archive row added, then one of a text format edited.
    const auto sessionSet = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerMeteoSession);
    auto& archive = table(sessionSet, "arch");
    const int archiveRows = archive.getRowsCount();
    lookAtModal("archTableFileEntryEditor-new", [&] { archive.addRow(archiveRows); }, [](QWidget& w) {
        auto& editor = dynamic_cast<archTableFileEntryEditor&>(w);
        editor.formatList()->setCurrentIndex(editor.formatList()->findData("raw.txt"));
        editor.okButton()->click();
    });
    ASSERT_EQ(archive.getRowsCount(), archiveRows + 1);
    lookAtModal("archTableFileEntryEditor", [&] { archive.editCell(0, archiveRows); });
    // The telegram tab editor on its first row.
    {
        guiTelegTabsEditorDlg tabs(hosts_.formats(), app_->getSession(0), 0, "guitlg", nullptr);
        look(tabs, "guiTelegTabsEditorDlg");
    }

    // A report sequence added as the operator adds it, its editor walked
    // page by page as it opens: its tables of steps and triggers take the
    // room the page has.
    reports::reportsController& controller = *reports_->controller();
    kvOptions::tableDescriptorHandlerStd& sequences = *controller.table();
    const int sequenceRow = sequences.getRowsCount();
    lookAtModal(
        "sequenceOptions", [&] { sequences.addRow(sequenceRow); },
        [&](QWidget& w) {
            auto& editor = dynamic_cast<optionsDescriptorsSetEditDialog&>(w);
            editor.resize(editor.sizeHint().expandedTo(QSize(800, 600)));
            editor.tree()->selectFirstPage();
            for (int page = 0; page < 10; ++page) {
                QCoreApplication::processEvents();
                if (QGuiApplication::platformName() != "offscreen") {
                    EXPECT_TRUE(kvTest::checkScreenshot(
                        editor, QString("walk-sequenceOptions-page%1-%2").arg(page).arg(GetParam())));
                }
                for (std::string& line :
                     emptyBelowTables(*editor.page(), "sequenceOptions page " + std::to_string(page)))
                    faults_.push_back(std::move(line));
                if (!editor.tree()->hasNextPage())
                    break;
                editor.tree()->selectNextPage();
            }
            kvTest::buttonNamed(editor, optionsDescriptorsSetEditDialog::tr("Close"))->click();
        });
    ASSERT_EQ(sequences.getRowsCount(), sequenceRow + 1);
    const std::string sequence =
        sequences.cellValueByKey(reports::reportsController::uidColumn, sequenceRow)->toString();
    // A step that adds a target folder, added as the operator adds it, and its
    // options; a trigger's row editor.
    auto& steps = table(controller.sequenceConfigs(sequence), reports::reportSequence::stepsKey);
    const auto addStep = [&](const char* shot, int row, const char* type) {
        lookAtModal(shot, [&] { steps.addRow(row); }, [type](QWidget& w) {
            auto& editor = dynamic_cast<objectDescriptionEditor&>(w);
            editor.typeList()->setCurrentIndex(editor.typeList()->findData(type));
            editor.descriptionField()->setText("TEMP");
            editor.okButton()->click();
        });
    };
    addStep("stepDescriptionEditor", 0, "addTgtP");
    ASSERT_EQ(steps.getRowsCount(), 1);
    {
        // Its folder given as a station gives it: the path shows whole.
        const auto stepSet = controller.stepConfigs(
            sequence, steps.cellValueByKey(reports::reportSequence::stepUidColumn, 0)->toString());
        const auto path = stepSet ? stepSet->findByShortKey(reports::stepAddTargetPath::pathKey) : nullptr;
        ASSERT_TRUE(path);
        stepSet->setValueFromText(path, nullptr, "/home/station/kestrovin/reports/outgoing/");
    }
    lookAtModal("targetPathStepOptions", [&] { steps.editCell(0, 0); });
    // A step that adds the data in a format, its format box among its options.
    addStep("addDataStepDescriptionEditor", 1, "addData");
    ASSERT_EQ(steps.getRowsCount(), 2);
    {
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& w) {
            look(w, "addDataStepOptions", true, true);
            w.close();
        });
        steps.editCell(0, 1);
        EXPECT_TRUE(watcher.allHandled()) << "addDataStepOptions: no window opened";
    }
    // A step that sends e-mails, its recipients' table among its options.
    addStep("emailStepDescriptionEditor", 2, "addEmail");
    ASSERT_EQ(steps.getRowsCount(), 3);
    lookAtModal("emailStepOptions", [&] { steps.editCell(0, 2); }, [&](QWidget& w) { lookAtPages(w, "emailStepOptions"); });
    // Each kind of trigger added as the operator adds it, and its options:
    // the height's and the event's confirmation text as whole as the custom one's.
    auto& triggers = table(controller.sequenceConfigs(sequence), reports::reportSequence::triggersKey);
    lookAtModal("triggerDescriptionEditor", [&] { triggers.addRow(0); });
    int triggerRow = 0;
    for (const char* type : {"trgOnHeRchd", "trgOnEvt", "trgCust"}) {
        lookAtModal(std::string(type) + "DescriptionEditor", [&] { triggers.addRow(triggerRow); },
                    [type](QWidget& w) {
                        auto& editor = dynamic_cast<objectDescriptionEditor&>(w);
                        editor.typeList()->setCurrentIndex(editor.typeList()->findData(type));
                        editor.descriptionField()->setText("TEMP");
                        editor.okButton()->click();
                    });
        ASSERT_EQ(triggers.getRowsCount(), triggerRow + 1) << type;
        lookAtModal(std::string(type) + "Options", [&] { triggers.editCell(0, triggerRow); },
                    [&](QWidget& w) { lookAtPages(w, std::string(type) + "Options"); });
        ++triggerRow;
    }

    // The cloudiness code editor, opened by its option's button, each of its tabs in turn.
    const auto clouds = sessionSet ? sessionSet->findByShortKey("surface.clouds") : nullptr;
    ASSERT_TRUE(clouds);
    lookAtModal("cloudinessCodeEditor", [&] { clouds->runActionHook(); }, [&](QWidget& w) {
        const QSize opening = opened_;
        auto* tabs = w.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int tab = 1; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            w.resize(opening);
            look(w, "cloudinessCodeEditor-tab" + std::to_string(tab));
        }
        w.close();
    });
    // The file chooser as a path's button opens it, over a folder of the walk's own;
    // and as the telemetry's Open opens it, every format's pattern in its filter.
    lookAtModal("fileChooser", [&] {
        fileChooser::folder(window_, QCoreApplication::translate("widgetConfiguratorPage", "Select Directory"),
                            QString::fromStdString(dir_.string()));
    });
    lookAtModal("fileChooser-open", [&] {
        QMetaObject::invokeMethod(window_->sessionWidgets().front()->telemetryToolBar(), "openTelemetryFile");
    });

    // The option pages of the window, the archive's among them.
    kvTest::selectPane(*window_, window_->options()->title());
    int pageIndex = 0;
    for (QTreeWidgetItemIterator page(window_->options()->tree()); *page; ++page, ++pageIndex) {
        window_->options()->tree()->selectItem(*page);
        QCoreApplication::processEvents();
        const std::string where = "option page " + (*page)->text(0).toStdString();
        // Its tables' titles and cells, its templates and captions whole at the window's size.
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(kvTest::checkScreenshot(*window_, QString("walk-option%1-%2").arg(pageIndex).arg(GetParam())));
        }
        for (const std::string& line : kvTest::cutTexts(*window_->options()->page()))
            faults_.push_back(where + ": " + line);
        for (const std::string& line : kvTest::fieldsScrolledOut(*window_->options()->page()))
            faults_.push_back(where + ": " + line);
        for (const std::string& line : kvTest::outOfReach(*window_->options()->page()))
            faults_.push_back(where + ": " + line);
        for (const std::string& line : kvTest::overlappingChildren(*window_))
            faults_.push_back(where + ": " + line);
        for (std::string& line : emptyBelowTables(*window_->options()->optionPage(), where))
            faults_.push_back(std::move(line));
    }
    // At the window's least width its option tables share what room is left:
    // every cell whole, a word broken inside only where it alone cannot have
    // a column (a template, a path); a value longer than its field (the map's
    // tile addresses) shows from its start; a page wider than the pane shows
    // the bar that scrolls it, as it is first painted, every widget in reach.
    window_->resize(window_->minimumSize());
    QCoreApplication::processEvents();
    pageIndex = 0;
    for (QTreeWidgetItemIterator page(window_->options()->tree()); *page; ++page, ++pageIndex) {
        window_->options()->tree()->selectItem(*page);
        QCoreApplication::processEvents();
        const std::string where = "option page " + (*page)->text(0).toStdString() + " at the least width: ";
        const auto fields = window_->options()->page()->findChildren<QLineEdit*>();
        const bool longValue = std::any_of(fields.begin(), fields.end(), [](const QLineEdit* field) {
            return field->isVisible() && field->fontMetrics().horizontalAdvance(field->text()) > field->width();
        });
        const QWidget* content = window_->options()->optionPage()->widget();
        const bool sideways = window_->options()->optionPage()->isVisible() && content &&
                              content->width() > window_->options()->optionPage()->viewport()->width();
        for (const std::string& line : kvTest::fieldsScrolledOut(*window_->options()->page()))
            faults_.push_back(where + line);
        for (const std::string& line : kvTest::outOfReach(*window_->options()->page()))
            faults_.push_back(where + line);
        const auto tables = window_->options()->page()->findChildren<qOptionsTableView*>();
        if (tables.isEmpty() && !longValue && !sideways)
            continue;
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(
                kvTest::checkScreenshot(*window_, QString("walk-option%1-least-%2").arg(pageIndex).arg(GetParam())));
        }
        for (const qOptionsTableView* view : tables) {
            if (!view->isVisible())
                continue;
            for (const std::string& line : kvTest::cutCells(*view))
                faults_.push_back(where + line);
            for (const std::string& line : kvTest::brokenWords(*view))
                faults_.push_back(where + line);
        }
    }

    EXPECT_TRUE(faults_.empty()) << faults_.size() << " faults:\n" << kvTest::joinedLines(faults_);
}

// Beside the tuner's set, a locator set: the task list lists its tasks too
// (16), whole at its opening and least sizes.
TEST_P(dialogSizesWalk, TheToolsWindowsAreWholeBesideALocatorSetScreenshot) {
    openDemo(kvTest::addLocatorSet);
    EXPECT_GE(settledTaskCount(16), 16u);
    lookAtToolsWindows("locatorSet-tools-");
    EXPECT_TRUE(faults_.empty()) << faults_.size() << " faults:\n" << kvTest::joinedLines(faults_);
}

INSTANTIATE_TEST_SUITE_P(languages, dialogSizesWalk, ::testing::Values("en", "ru"));

namespace {

// A value of exactly that many characters: the stem repeated, then the end.
std::string ofLength(const std::string& stem, const std::string& end, size_t length) {
    std::string text;
    while (text.size() + end.size() < length)
        text += stem;
    text.resize(length - end.size());
    return text + end;
}

const std::string longFolder = ofLength("/home/station/kestrovin/reports", "/outgoing/", 150);
const std::string longTemplate =
    ofLength("%ftime.yyyy%%ftime.mm%%ftime.dd%_%ftime.hr%%ftime.min%_", ".%fmt.ext%", 150);

} // namespace

// A station whose folders and templates are 150 characters long: the
// archive's and the recovery's folders, the SMTP certificate file of its
// mail sender, an archive row's template, and report steps with such a folder
// and such templates. Every window that shows them (the main window's
// option pages, the archive row's editor, each step's options, the mail
// sender's options) is no larger than the screen at its opening and least
// sizes, and every button of it is on the screen, none on a page scrolled
// sideways: the fields give the rest of a long value to scrolling.
TEST_P(dialogSizesWalk, LongStoredValuesKeepEveryWindowOnTheScreenScreenshot) {
    longValues_ = true;
    openDemo([](kvOptions::kvOptionsHolder& h) {
        h.setString("app.recovery.store.path", longFolder, false);
        h.setString("msess0.arch.cv.0.mask", longTemplate, false);
        h.setString("appComps.cv.0.compTypeId", "comp.mailSend", false);
        h.setString("appComps.cv.0.compUid", "M1", false);
        h.setString("appComps.cv.0.compDescr", "Mail", false);
        h.setLLong("appComps.rows", 1);
        h.setString("compOpts.M1." + std::string(mail::mailSender::caFileKey), longFolder + "ca.pem", false);
    });
    const auto appSet = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    const auto archivePath = appSet ? appSet->findByShortKey("arch.path") : nullptr;
    ASSERT_TRUE(archivePath);
    appSet->setValueFromText(archivePath, nullptr, longFolder);
    const auto longValues = [](QWidget& window) {
        size_t found = 0;
        for (const QLineEdit* field : window.findChildren<QLineEdit*>())
            if (field->isVisible() && field->text().size() >= 150)
                ++found;
        return found;
    };

    // The option pages of the window at its opening size.
    kvTest::selectPane(*window_, window_->options()->title());
    size_t longShown = 0;
    int pageIndex = 0;
    for (QTreeWidgetItemIterator page(window_->options()->tree()); *page; ++page, ++pageIndex) {
        window_->options()->tree()->selectItem(*page);
        QCoreApplication::processEvents();
        const size_t shown = longValues(*window_);
        if (shown == 0)
            continue;
        longShown += shown;
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(kvTest::checkScreenshot(*window_, QString("walk-long-option%1-%2").arg(pageIndex).arg(GetParam())));
        }
        const std::string where = "option page " + (*page)->text(0).toStdString() + ": ";
        for (const std::string& line : kvTest::beyondScreen(*window_))
            faults_.push_back(where + line);
        for (const std::string& line : kvTest::fieldsScrolledOut(*window_->options()->page()))
            faults_.push_back(where + line);
        for (const std::string& line : kvTest::outOfReach(*window_->options()->page()))
            faults_.push_back(where + line);
    }
    EXPECT_GE(longShown, 2u) << "the archive's and the recovery's folders on the window's option pages";

    // The archive row's editor with its template.
    const auto sessionSet = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerMeteoSession);
    lookAtModal("long-archTableFileEntryEditor", [&] { table(sessionSet, "arch").editCell(0, 0); },
                [&](QWidget& w) {
                    EXPECT_EQ(longValues(w), 1u) << "the template";
                    w.close();
                });

    // The mail sender's options, opened from its row as the operator opens them.
    const auto components = appSet->findByShortKey(comps::componentsController::tableKey);
    ASSERT_TRUE(components && components->tableHandler());
    lookAtModal("long-mailSenderOptions", [&] { components->tableHandler()->editCell(0, 0); },
                [&](QWidget& w) { lookAtPages(w, "long-mailSenderOptions"); });

    // A report sequence with a step of each kind, the folder and the templates long.
    reports::reportsController& controller = *reports_->controller();
    kvOptions::tableDescriptorHandlerStd& sequences = *controller.table();
    const int sequenceRow = sequences.getRowsCount();
    lookAtModal("long-sequenceOptions", [&] { sequences.addRow(sequenceRow); },
                [&](QWidget& w) { kvTest::buttonNamed(w, optionsDescriptorsSetEditDialog::tr("Close"))->click(); });
    ASSERT_EQ(sequences.getRowsCount(), sequenceRow + 1);
    const std::string sequence =
        sequences.cellValueByKey(reports::reportsController::uidColumn, sequenceRow)->toString();
    auto& steps = table(controller.sequenceConfigs(sequence), reports::reportSequence::stepsKey);
    struct step_t {
        const char* type;
        const char* key;
        std::string value;
    };
    const step_t kinds[] = {{"addTgtP", reports::stepAddTargetPath::pathKey, longFolder},
                            {"addData", reports::stepAddData::fileMaskKey, longTemplate},
                            {"addEmail", reports::stepAddEmail::subjectKey, longTemplate},
                            {"cmplTgt", nullptr, {}}};
    for (int row = 0; row < 4; ++row) {
        const step_t& kind = kinds[row];
        lookAtModal(std::string("long-stepDescriptionEditor-") + kind.type, [&] { steps.addRow(row); },
                    [&](QWidget& w) {
                        auto& editor = dynamic_cast<objectDescriptionEditor&>(w);
                        editor.typeList()->setCurrentIndex(editor.typeList()->findData(kind.type));
                        // Named at length: the target-closing step offers the others by their names.
                        editor.descriptionField()->setText(QString::fromStdString(ofLength("Report to ", "", 150)));
                        editor.okButton()->click();
                    });
        ASSERT_EQ(steps.getRowsCount(), row + 1) << kind.type;
        if (kind.key) {
            const auto stepSet = controller.stepConfigs(
                sequence, steps.cellValueByKey(reports::reportSequence::stepUidColumn, row)->toString());
            const auto value = stepSet ? stepSet->findByShortKey(kind.key) : nullptr;
            ASSERT_TRUE(value) << kind.type;
            stepSet->setValueFromText(value, nullptr, kind.value);
        }
        lookAtModal(std::string("long-stepOptions-") + kind.type, [&] { steps.editCell(0, row); },
                    [&](QWidget& w) { lookAtPages(w, std::string("long-stepOptions-") + kind.type); });
    }

    EXPECT_TRUE(faults_.empty()) << faults_.size() << " faults:\n" << kvTest::joinedLines(faults_);
}

// The telemetry table of the window in either language, at the size the
// window opens with on a 1600x1000 screen, at its least and at widths up to
// 1600: every column title whole in its header section, however many lines
// it wraps into.
namespace {
class telemetryHeaderWalk : public kvTest::mainWindowTest, public ::testing::WithParamInterface<const char*> {};
} // namespace

TEST_P(telemetryHeaderWalk, TheTelemetryTableHeaderIsWholeAtEveryWidthScreenshot) {
    const std::string language = GetParam();
    auto& window = openIn(GetParam(), windowed);
    window.show();
    auto& session = *window.sessionWidgets().front();
    window.setActiveSession(session.getSession());
    kvTest::selectPane(window, QCoreApplication::translate("telemetryPane", "Telemetry"));
    session.mainTabs()->setCurrentWidget(session.telemetryTable()->parentWidget());
    QTableView& table = *session.telemetryTable();
    ASSERT_TRUE(kvTest::processUntil([&] { return table.isVisible() && table.columnWidth(0) > 0; }));
    const QSize opening = window.size();
    std::vector<QSize> sizes = {opening, window.minimumSize()};
    for (int w = 1000; w <= 1600; w += 20)
        sizes.push_back(QSize(w, 800));
    for (size_t i = 0; i < sizes.size(); ++i) {
        window.resize(sizes[i]);
        QCoreApplication::processEvents();
        const std::string name = i == 0   ? "walk-telemetry-" + language
                                 : i == 1 ? "walk-telemetry-least-" + language
                                          : "walk-telemetry-" + std::to_string(sizes[i].width()) + "-" + language;
        if (QGuiApplication::platformName() != "offscreen" && (i < 2 || sizes[i].width() == 1500)) {
            // Wider than the display, the window is shot by its table.
            EXPECT_TRUE(kvTest::checkScreenshot(i < 2 ? static_cast<QWidget&>(window) : table,
                                                QString::fromStdString(name)));
        }
        auto cut = kvTest::cutTexts(table);
        for (std::string& line : kvTest::overlappingChildren(window))
            cut.push_back(std::move(line));
        EXPECT_TRUE(cut.empty()) << name << " at " << window.width() << "x" << window.height() << ":\n"
                                 << kvTest::joinedLines(cut);
    }
}

INSTANTIATE_TEST_SUITE_P(languages, telemetryHeaderWalk, ::testing::Values("en", "ru"));

namespace {

// Lays a cell's text out in half its width, more lines than its size hint
// (the whole width's) made room for.
class halfWidthPaint : public wrappingItemDelegate {
public:
    using wrappingItemDelegate::wrappingItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem half = option;
        half.rect.setWidth(option.rect.width() / 2);
        wrappingItemDelegate::paint(painter, half, index);
    }
};

} // namespace

// Each check finds the fault it is for in a small window that has it, and
// nothing in the same window made whole.
TEST(windowChecks, EachFindsItsFaultAndNothingInAWholeWindow) {
    const QString longText = QString::fromUtf8("Необработанные данные в текстовом формате");
    struct case_t {
        const char* name;
        std::function<std::vector<std::string>(QWidget&)> check;
        // Builds the window, with the fault or without.
        std::function<void(QWidget&, bool)> build;
    };
    const case_t cases[] = {
        {"a closed combo box's entry", &kvTest::cutTexts,
         [&](QWidget& w, bool faulty) {
             auto* box = new QComboBox(&w);
             box->addItem(longText);
             box->resize(faulty ? QSize(120, box->sizeHint().height()) : box->sizeHint());
         }},
        {"a tree's second column", &kvTest::cutTexts,
         [](QWidget& w, bool faulty) {
             auto* tree = new QTreeWidget(&w);
             tree->setColumnCount(2);
             tree->header()->setStretchLastSection(false);
             tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"file.txt", "16.12.2026 17:10"}));
             tree->resize(400, 200);
             tree->resizeColumnToContents(0);
             tree->resizeColumnToContents(1);
             if (faulty)
                 tree->setColumnWidth(1, 40);
         }},
        {"a date written in the view's locale", &kvTest::cutTexts,
         [](QWidget& w, bool faulty) {
             auto* tree = new QTreeWidget(&w);
             tree->setColumnCount(2);
             tree->header()->setStretchLastSection(false);
             auto* item = new QTreeWidgetItem(QStringList{"run"});
             item->setData(1, Qt::DisplayRole, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)));
             tree->addTopLevelItem(item);
             tree->resize(400, 200);
             tree->resizeColumnToContents(1);
             if (faulty)
                 tree->setColumnWidth(1, 40);
         }},
        {"a title in the program's list", &kvTest::cutTexts,
         [&](QWidget& w, bool faulty) {
             auto* list = new QListWidget(&w);
             list->setItemDelegate(new ListDelegate(list));
             list->addItem(longText);
             list->resize(faulty ? 150 : 600, 120);
         }},
        {"a field's value", &kvTest::cutFieldValues,
         [&](QWidget& w, bool faulty) {
             auto* field = new QLineEdit(longText, &w);
             field->resize(faulty ? 120 : 600, field->sizeHint().height());
         }},
        {"a long value shown scrolled to its end", &kvTest::fieldsScrolledOut,
         [&](QWidget& w, bool faulty) {
             // The focus on the button, first in the window: the field is only read.
             (new QPushButton("OK", &w))->setGeometry(0, 40, 60, 30);
             auto* field = new QLineEdit(longText, &w);
             field->resize(120, field->sizeHint().height());
             field->setCursorPosition(faulty ? longText.size() : 0);
         }},
        {"a dialog whose least size is below its layout's", &kvTest::squeezedChildren,
         [](QWidget& w, bool faulty) {
             auto* form = new QFormLayout(&w);
             for (const char* caption : {"User", "Password", "Operator"})
                 form->addRow(caption, new QLineEdit(&w));
             form->addRow(new QPushButton("OK", &w));
             if (faulty)
                 w.setMinimumSize(200, 40);
         }},
        {"a button past the window's edge", &kvTest::buttonsOutside,
         [](QWidget& w, bool faulty) {
             w.setFixedSize(200, 60);
             auto* button = new QPushButton(&w);
             button->setGeometry(faulty ? 170 : 10, 10, 60, 30);
         }},
        // The check reads what the delegate painted: rows fitted to the size
        // hint, its lines laid out narrower at paint time run past them.
        {"a delegate whose paint lays out more lines than its size hint", &kvTest::cutTexts,
         [&](QWidget& w, bool faulty) {
             auto* table = new QTableWidget(1, 1, &w);
             table->setItemDelegate(faulty ? new halfWidthPaint(table) : new wrappingItemDelegate(table));
             table->setWordWrap(true);
             table->setItem(0, 0, new QTableWidgetItem(longText + " " + longText));
             table->setGeometry(0, 0, 340, 400);
             table->setColumnWidth(0, 300);
             table->resizeRowToContents(0);
         }},
        {"a word broken though a column beside it is wider",
         [](QWidget& w) {
             std::vector<std::string> found;
             for (const QTableView* view : w.findChildren<QTableView*>())
                 for (std::string& line : kvTest::brokenWords(*view))
                     found.push_back(std::move(line));
             return found;
         },
         [](QWidget& w, bool faulty) {
             auto* table = new QTableWidget(1, 2, &w);
             table->setItemDelegate(new wrappingItemDelegate(table));
             table->setWordWrap(true);
             table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
             table->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8("Данные метеозондирования")));
             table->setItem(0, 1, new QTableWidgetItem("%ftime.yyyy%%ftime.mm%%ftime.dd%_%ftime.hr%%ftime.min%.%fmt.ext%"));
             table->setColumnWidth(0, faulty ? 60 : 200);
             table->setColumnWidth(1, faulty ? 340 : 200);
             table->setGeometry(0, 0, 440, 200);
         }},
        {"widgets one layout places over each other", &kvTest::overlappingChildren,
         [](QWidget& w, bool faulty) {
             auto* grid = new QGridLayout(&w);
             grid->addWidget(new QListWidget(&w), 0, 0);
             grid->addWidget(new QTreeWidget(&w), faulty ? 0 : 1, 0);
         }},
        {"a window wider than its screen", &kvTest::beyondScreen,
         [](QWidget& w, bool faulty) {
             auto* layout = new QVBoxLayout(&w);
             auto* field = new QLineEdit(&w);
             const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
             field->setMinimumWidth(faulty ? screen.width() + 10 : 200);
             layout->addWidget(field);
         }},
        {"a page wider than its view with no bar to scroll it", &kvTest::outOfReach,
         [](QWidget& w, bool faulty) {
             auto* layout = new QVBoxLayout(&w);
             auto* area = new QScrollArea(&w);
             area->setHorizontalScrollBarPolicy(faulty ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
             auto* page = new QWidget();
             page->setFixedSize(1000, 100);
             auto* field = new QLineEdit("https://a.tile.openstreetmap.org/${z}/${x}/${y}.png", page);
             field->setGeometry(10, 10, 980, 30);
             area->setWidget(page);
             area->setFixedSize(260, 160);
             layout->addWidget(area);
         }},
        {"a group box past the edge of the widget that holds it", &kvTest::outOfReach,
         [](QWidget& w, bool faulty) {
             w.setFixedSize(300, 200);
             auto* pane = new QWidget(&w);
             pane->setGeometry(0, 0, 300, 200);
             (new QGroupBox("Tile servers", pane))->setGeometry(10, 10, faulty ? 400 : 280, 100);
         }},
        {"a button on a page scrolled sideways", &kvTest::beyondScreen,
         [](QWidget& w, bool faulty) {
             auto* layout = new QVBoxLayout(&w);
             auto* area = new QScrollArea(&w);
             auto* page = new QWidget();
             page->setFixedSize(faulty ? 1000 : 200, 100);
             (new QPushButton("Select path...", page))->setGeometry(faulty ? 900 : 10, 10, 90, 30);
             area->setWidget(page);
             area->setFixedSize(260, 160);
             layout->addWidget(area);
         }},
    };
    for (const case_t& c : cases)
        for (const bool faulty : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (faulty ? " cut" : " whole"));
            QDialog window;
            c.build(window, faulty);
            window.show();
            kvTest::resizeToLeast(window);
            const auto found = c.check(window);
            EXPECT_EQ(found.empty(), !faulty) << kvTest::joinedLines(found);
        }
}

namespace {

// A station with a receiver: its hardware set's options hold the log file
// name template.
class hardwareLogWalk : public kvTest::mainWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::shared_ptr<reports::reportsKeeper> reports_ = std::make_shared<reports::reportsKeeper>();
};

} // namespace

// The hardware log's file name template shows whole in its field on the
// window's option page, and its editor (the field's "Edit..." button) is
// whole at its opening and least sizes.
TEST_P(hardwareLogWalk, TheLogTemplateIsWholeScreenshot) {
    keepStationHosts(false);
    hardwareFactory = hardware::makeHardwareSetFactory(kvTest::makeTestDevices);
    mainWindowWidget& window = openIn(GetParam(), [](kvOptions::kvOptionsHolder& holder) {
        holder.setBool("gui.windowed.defaultWindow", true, false);
        holder.setLLong("app.hardwares", 1);
        holder.setString("hw0.tunertype", kvTest::testTunerType, false);
    });
    window.setGeometry(0, 0, 1600, 1000);
    window.show();
    optionHooks::attachAll(*app_, *qApp, [] {}, [] {}, hosts_.formatsKeeper);
    featureOptionHooks::attachAll(*app_, reports_);
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerHardware);
    const auto logName = set ? set->findByShortKey("logging.fileMask") : nullptr;
    ASSERT_TRUE(logName);
    const QString value = QString::fromStdString(set->getValueText(logName));
    ASSERT_FALSE(value.isEmpty());

    std::vector<std::string> faults;
    kvTest::selectPane(window, window.options()->title());
    bool found = false;
    QLineEdit* field = nullptr;
    for (QTreeWidgetItemIterator page(window.options()->tree()); *page && !found; ++page) {
        window.options()->tree()->selectItem(*page);
        QCoreApplication::processEvents();
        for (QLineEdit* edit : window.options()->page()->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->text() == value)
                field = edit;
        found = field != nullptr;
        if (!found)
            continue;
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(kvTest::checkScreenshot(window, QString("walk-hardwareLog-%1").arg(GetParam())));
        }
        for (std::string& line : kvTest::cutFieldValues(*window.options()->page()))
            if (line.find(value.toStdString()) != std::string::npos)
                faults.push_back("option page: " + line);
        for (std::string& line : kvTest::cutTexts(*window.options()->page()))
            faults.push_back("option page: " + line);
        for (std::string& line : kvTest::overlappingChildren(window))
            faults.push_back("main window: " + line);
    }
    ASSERT_TRUE(found) << "no option page shows " << value.toStdString();

    // Its editor, opened by the button beside the field as the operator opens it.
    QPushButton* edit = nullptr;
    const QRect fieldRow(field->mapTo(window.options()->page(), QPoint(0, 0)), field->size());
    for (QPushButton* button : window.options()->page()->findChildren<QPushButton*>()) {
        const QRect place(button->mapTo(window.options()->page(), QPoint(0, 0)), button->size());
        if (button->isVisible() && place.top() < fieldRow.bottom() && place.bottom() > fieldRow.top())
            edit = button;
    }
    ASSERT_NE(edit, nullptr) << "no button beside the template";
    kvTest::modalWatcher watcher(true);
    watcher.expect([&](QWidget& w) {
        // The hardware's own editor, which offers its fields (the set's index among them).
        EXPECT_STREQ(w.metaObject()->className(), "formatEditorWindow");
        for (std::string& line : faultsAtBothSizes(w, "hardwareLogTemplateEditor", GetParam(), true, false))
            faults.push_back(std::move(line));
        w.close();
    });
    edit->click();
    EXPECT_TRUE(watcher.allHandled()) << "the template's editor did not open";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << kvTest::joinedLines(faults);
}

INSTANTIATE_TEST_SUITE_P(languages, hardwareLogWalk, ::testing::Values("en", "ru"));
