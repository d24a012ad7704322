// The archive browser on the main window's Archive page over an archive that
// the real archiver wrote: the record table, the time filter tree, the
// information panel, loading a record back, export, rescans, column widths,
// an empty archive and damaged entries.
#include "archiveBrowserTestSupport.h"

#include "decoders/decodersRegistry.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "support/russianTranslation.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

using archiveBrowserTest::archiveBrowser;
using archiveBrowserTest::march2021;
using archiveBrowserTest::may10;
using archiveBrowserTest::may20;

// Clicks the table row, as the operator does.
void clickRow(QArchiveTableWidget& table, int row, bool twice = false) {
    const QPoint at = table.visualItemRect(table.item(row, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
}

size_t recordCount(const meteoSession::telemetryDataClass& table) {
    const auto lock = table.lockRead();
    return table.recordCount();
}

// Answers the browser's error box, keeping its text.
kvTest::modalWatcher::handler_t answerError(QString* text) {
    return [text](QWidget& dialog) {
        *text = kvTest::labelTexts(dialog).join('\n');
        if (QPushButton* ok = kvTest::buttonNamed(dialog, "Ok"))
            ok->click();
        else
            dialog.close();
    };
}

// Lets the browser's timer tick count times (bounded); gives the ticks seen.
int waitTicks(QArchiveViewWidget& browser, int count) {
    QTimer* timer = nullptr;
    for (QTimer* t : browser.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == QArchiveViewWidget::tickMs)
            timer = t;
    if (!timer)
        return 0;
    int ticks = 0;
    const auto connection = QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    kvTest::processUntil([&] { return ticks >= count; }, 10);
    QObject::disconnect(connection);
    return ticks;
}

} // namespace

TEST_F(archiveBrowser, EmptyArchiveOffersAllRecordsAndNothingElse) {
    auto& window = open();
    ASSERT_TRUE(rescanned(0));
    QArchiveViewWidget& browser = showArchive(window);

    QArchiveTreeWidget& tree = *browser.tree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "All records");
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
    EXPECT_EQ(browser.table()->rowCount(), 0);
    EXPECT_TRUE(browser.selectedFile().empty());
    EXPECT_EQ(browser.infoPanel()->detailsTree(), nullptr) << "nothing is built before a record is chosen";
    EXPECT_TRUE(browser.timer()->isActive());

    // Export shows no menu, and opening nothing says so.
    browser.exportButton()->click();
    EXPECT_TRUE(!browser.exportMenu() || !browser.exportMenu()->isVisible());
    kvTest::modalWatcher watcher(true);
    QString error;
    watcher.expect(answerError(&error));
    browser.openButton()->click();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_TRUE(error.contains("Can not open file!")) << error.toStdString();
}

TEST_F(archiveBrowser, TableListsEveryEntryNewestFirstAndAnnouncesTheFirst) {
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    const QArchiveTableWidget& table = *browser.table();

    EXPECT_EQ(rowFiles(table), (std::vector<std::string>{archived(may20.file), archived(may10.file),
                                                         archived(march2021.file), archived("broken.zoro")}));
    for (int row = 0; row < table.rowCount(); ++row)
        EXPECT_EQ(cell(table, row, 0), QString::number(row + 1));
    EXPECT_EQ(cell(table, 0, 1), "20.05.2024 05.00.00");
    EXPECT_EQ(cell(table, 1, 1), "10.05.2024 06.30.00");
    EXPECT_EQ(cell(table, 2, 1), "05.03.2021 11.04.09");
    EXPECT_EQ(cell(table, 3, 1), "Loading error");
    EXPECT_EQ(cell(table, 3, 2), QString::fromStdString(archived("broken.zoro"))) << "which file is broken";
    // Each flight climbs from the ground to 5575 m in 1115 s; the archiver computed no distance.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(cell(table, row, 2), "5.6km, (00h18m35s), Balloon break (burst seen)");

    // The first row is current and the information panel follows it.
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(browser.selectedFile(), archived(may20.file));
    EXPECT_EQ(browser.infoPanel()->fileName(), archived(may20.file));

    // A refresh with a file selected announces nothing and keeps the rows.
    clickRow(*browser.table(), 2);
    ASSERT_EQ(browser.selectedFile(), archived(march2021.file));
    browser.refreshAll();
    EXPECT_EQ(browser.selectedFile(), archived(march2021.file));
    EXPECT_EQ(table.rowCount(), 4);
}

TEST_F(archiveBrowser, SummaryOfTheFlightAttributes) {
    struct summaryCase {
        const char* name;
        double fromHeight, toHeight, flyTime, distance; // below 0: absent
        int cause;
        const char* causeText;
        const char* expected;
    };
    const summaryCase cases[] = {
        {"everything", 200, 31500, 6309.7, 120400, 1, "burst seen",
         "0.2km-31.5km, (01h45m09s), [120.4km], Balloon break (burst seen)"},
        {"no start height", -1, 31500, 59, -1, 13, "", "31.5km, (00h00m59s), Interrupted by operator"},
        {"ground start", 0, 870, -1, 0, 30, "", "0.9km, Other reason"},
        {"nothing known", -1, -1, -1, -1, 0, "", "Unknown"},
        {"unknown cause", -1, 0, 0, 12.3, 99, "see log", "[0.0km], Unknown (see log)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_shared<meteoSession::telemetryDataClass>(true, true);
        auto attributes = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
        const std::pair<const char*, double> values[] = {{"vozu.fromhe", c.fromHeight},
                                                         {"vozu.tohe", c.toHeight},
                                                         {"vozu.flyt", c.flyTime},
                                                         {"vozu.dist", c.distance}};
        for (const auto& [key, value] : values)
            if (value >= 0)
                attributes->setDouble(key, value, false);
        attributes->setLLong("fly.end.fcc", c.cause);
        attributes->setString("fly.end.fct", c.causeText, false);
        table->setOptions(attributes, meteoSession::noLockHeld);
        EXPECT_EQ(QArchiveTableWidget::summaryText(*table), c.expected);
    }
}

TEST_F(archiveBrowser, TreeGroupsByYearAndMonthAndFiltersTheTable) {
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    QArchiveTreeWidget& tree = *browser.tree();
    const QArchiveTableWidget& table = *browser.table();

    // "All records", then the years in the order the archive lists them; the damaged file has none.
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "All records");
    QTreeWidgetItem* y2024 = topItem(tree, "2024");
    QTreeWidgetItem* y2021 = topItem(tree, "2021");
    ASSERT_TRUE(y2024 && y2021);
    ASSERT_EQ(y2024->childCount(), 1);
    EXPECT_EQ(y2024->child(0)->text(0), "May");
    ASSERT_EQ(y2021->childCount(), 1);
    EXPECT_EQ(y2021->child(0)->text(0), "March");

    struct filterCase {
        QTreeWidgetItem* item;
        std::vector<std::string> rows;
    };
    const filterCase cases[] = {
        {y2024->child(0), {archived(may20.file), archived(may10.file)}},
        {y2021, {archived(march2021.file)}},
        {y2024, {archived(may20.file), archived(may10.file)}},
        {tree.topLevelItem(0),
         {archived(may20.file), archived(may10.file), archived(march2021.file), archived("broken.zoro")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->text(0).toStdString());
        ASSERT_TRUE(settled());
        clickItem(tree, c.item);
        EXPECT_EQ(rowFiles(table), c.rows);
        for (int row = 0; row < table.rowCount(); ++row)
            EXPECT_EQ(cell(table, row, 0), QString::number(row + 1)) << "numbered from 1 again";
        EXPECT_EQ(table.currentRow(), 0);
        EXPECT_EQ(browser.selectedFile(), c.rows.front());
        EXPECT_EQ(browser.infoPanel()->fileName(), c.rows.front());
    }

    EXPECT_EQ(QArchiveTreeWidget::monthName(12), "December");
    EXPECT_EQ(QArchiveTreeWidget::monthName(0), "");
    EXPECT_EQ(QArchiveTreeWidget::monthName(13), "");
}

TEST_F(archiveBrowser, InformationPanelShowsTheChosenRecordAndItsChart) {
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    QArchiveFileInfoWidget& panel = *browser.infoPanel();

    clickRow(*browser.table(), 1);
    ASSERT_EQ(panel.fileName(), archived(may10.file));
    // The panel asked for the full data; the chart comes with it.
    ASSERT_TRUE(kvTest::processUntil([&] { return panel.chart() != nullptr; }));
    EXPECT_TRUE(panel.isComplete());
    QStringList lines = detailLines(panel);
    for (const char* line :
         {"Station/Description: Test station", "Station/Index: 27612", "Pre-fly data/Wind: 3.000000",
          "Pre-fly data/Pressure: 1013.250000", "Pre-fly data/Cloudiness: 71564", "Fly/Fly time: 1115.000000",
          "Additional/Operator: op7"})
        EXPECT_TRUE(lines.contains(line)) << line << " in " << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.removeDuplicates(), 0) << "repeated builds add no line twice";
    QStringList sections;
    for (int i = 0; i < panel.detailsTree()->topLevelItemCount(); ++i)
        sections << panel.detailsTree()->topLevelItem(i)->text(0);
    EXPECT_EQ(sections, (QStringList{"Station", "Pre-fly data", "Fly", "Additional"}));
    EXPECT_EQ(panel.detailsTree()->headerItem()->text(0), "Detailed information");

    // Temperature in colour 0 and humidity in colour 1, both against height.
    const simpleDrawingWidget& chart = *panel.chart();
    ASSERT_EQ(chart.sourceCount(), 2u);
    EXPECT_EQ(chart.sourceAt(0).xColumn.code, "tmpf");
    EXPECT_EQ(chart.sourceAt(1).xColumn.code, "humf");
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(chart.sourceAt(i).yColumn.code, "hphef");
        EXPECT_EQ(chart.sourceAt(i).colorIndex(), i);
        EXPECT_DOUBLE_EQ(chart.sourceAt(i).lineWidth(), 2.2);
    }

    // In a pane narrower than its lines every line still fits its column whole, the pane
    // scrolling sideways, so no value is cut short with "...".
    QTreeWidget& tree = *panel.detailsTree();
    tree.setFixedWidth(120);
    QCoreApplication::processEvents();
    for (int s = 0; s < tree.topLevelItemCount(); ++s)
        for (int l = 0; l < tree.topLevelItem(s)->childCount(); ++l) {
            QTreeWidgetItem* item = tree.topLevelItem(s)->child(l);
            // The item view's text margin, each side.
            const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
            EXPECT_GE(tree.visualItemRect(item).width(),
                      tree.fontMetrics().horizontalAdvance(item->text(0)) + 2 * margin)
                << item->text(0).toStdString();
        }
    EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
    tree.setMinimumWidth(0);
    tree.setMaximumWidth(QWIDGETSIZE_MAX);

    // Another record: the lines and the chart of the first go before the new build.
    clickRow(*browser.table(), 2);
    ASSERT_EQ(panel.fileName(), archived(march2021.file));
    EXPECT_FALSE(detailLines(panel).contains("Station/Index: 27612"));
    ASSERT_TRUE(kvTest::processUntil([&] { return panel.chart() != nullptr; }));
    EXPECT_TRUE(detailLines(panel).contains("Station/Index: 26063"));
    EXPECT_EQ(panel.findChildren<simpleDrawingWidget*>().size(), 1);
}

TEST_F(archiveBrowser, DamagedAndUndatedEntriesAreListedButShowNothing) {
    auto& window = openWithFlights();
    // A flight that never got a date or launch time loads, but cannot be placed in time.
    archiveFlight({"undated.zoro", 0, 0, "27615"});
    ASSERT_TRUE(rescanned(5));
    QArchiveViewWidget& browser = showArchive(window);
    QArchiveFileInfoWidget& panel = *browser.infoPanel();

    const auto files = rowFiles(*browser.table());
    ASSERT_EQ(files.size(), 5u);
    const auto rowOf = [&](const std::string& file) {
        return static_cast<int>(std::find(files.begin(), files.end(), file) - files.begin());
    };
    const int undated = rowOf(archived("undated.zoro"));
    const int broken = rowOf(archived("broken.zoro"));
    ASSERT_GE(undated, 3) << "both without a time, after the dated flights";
    ASSERT_GE(broken, 3);
    EXPECT_EQ(cell(*browser.table(), undated, 1), "Wrong data");
    EXPECT_EQ(cell(*browser.table(), undated, 2), "");
    EXPECT_EQ(browser.tree()->topLevelItemCount(), 3) << "neither has a year";

    // The first row's record, chosen on showing, has finished loading: nothing else moves the archive.
    ASSERT_TRUE(kvTest::processUntil([&] { return panel.isComplete(); }));
    uint32_t changes = 0;
    controller().checkChanged(changes);
    clickRow(*browser.table(), broken);
    ASSERT_EQ(panel.fileName(), archived("broken.zoro"));
    // Its full load fails too: once, after which the panel tells why and asks no more.
    ASSERT_TRUE(kvTest::processUntil([&] { return controller().checkChanged(changes); }));
    const archive::archEntry_t failedEntry = controller().getEntryByFileName(archived("broken.zoro"));
    ASSERT_EQ(failedEntry.loadStatus, archive::failed);
    const uint32_t afterFailure = changes;
    EXPECT_EQ(waitTicks(browser, 10), 10) << "2 s of the browser's ticks";
    EXPECT_FALSE(controller().checkChanged(changes)) << "read again " << changes - afterFailure << " times";
    EXPECT_TRUE(panel.isComplete());
    EXPECT_EQ(panel.chart(), nullptr);
    ASSERT_FALSE(failedEntry.loadError.isEmpty()) << "the reader says why";
    EXPECT_EQ(detailLines(panel),
              QStringList("Loading error/" + QString::fromStdString(failedEntry.loadError.text)));
    EXPECT_EQ(cell(*browser.table(), broken, 1), "Loading error");
    EXPECT_EQ(cell(*browser.table(), broken, 2), QString::fromStdString(archived("broken.zoro")));

    // "Refresh" asks once more: one more failed load, then quiet again.
    browser.refreshButton()->click();
    EXPECT_FALSE(panel.isComplete());
    ASSERT_TRUE(kvTest::processUntil([&] { return controller().checkChanged(changes); }));
    EXPECT_EQ(changes, afterFailure + 1);
    EXPECT_EQ(waitTicks(browser, 10), 10);
    EXPECT_FALSE(controller().checkChanged(changes));
    EXPECT_TRUE(panel.isComplete());
    EXPECT_EQ(detailLines(panel).size(), 1);

    // Nor can it be opened or exported.
    kvTest::modalWatcher watcher(true);
    QString error;
    watcher.expect(answerError(&error));
    browser.openButton()->click();
    EXPECT_TRUE(error.contains("Can not open file!"));
    browser.exportButton()->click();
    EXPECT_FALSE(browser.exportMenu()->isVisible());
}

TEST_F(archiveBrowser, OpenFileLoadsTheRecordIntoTheSessionAndShowsTelemetry) {
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    auto session = app_->getSession(0);
    ASSERT_TRUE(session);
    const auto pane = [&](const QString& title) {
        for (const auto& p : window.panes())
            if (p.title == title)
                return p;
        return mainWindowWidget::pane_t{};
    };

    // Not while the session's state forbids loading; enabled again within a tick when it allows.
    kvTest::forceState(*session, "flyup");
    ASSERT_TRUE(kvTest::processUntil([&] { return !browser.openButton()->isEnabled(); }));
    kvTest::modalWatcher watcher(true);
    QString error;
    watcher.expect(answerError(&error));
    clickRow(*browser.table(), 1, true); // a double click opens even so, and fails
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_TRUE(error.contains("Can not open file!"));
    EXPECT_TRUE(pane("Archive").button->isChecked());
    EXPECT_EQ(recordCount(*session->getTelemetryData()), 0u);

    kvTest::forceState(*session, "prep");
    ASSERT_TRUE(kvTest::processUntil([&] { return browser.openButton()->isEnabled(); }));
    ASSERT_EQ(browser.selectedFile(), archived(may10.file));
    browser.openButton()->click();
    EXPECT_GT(recordCount(*session->getTelemetryData()), 100u);
    EXPECT_TRUE(pane("Telemetry").button->isChecked());
    EXPECT_TRUE(pane("Telemetry").pane->isVisible());
    EXPECT_FALSE(pane("Archive").button->isChecked());
    EXPECT_FALSE(browser.isVisible());
    // Hidden, the page stops polling at its next tick.
    ASSERT_TRUE(kvTest::processUntil([&] { return !browser.timer()->isActive(); }));
}

TEST_F(archiveBrowser, ExportMenuOnceTheFullDataIsThere) {
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    ASSERT_TRUE(kvTest::processUntil(
        [&] { return controller().getEntryByFileName(archived(may20.file)).loadStatus == archive::full; }));
    browser.exportButton()->click();
    ASSERT_TRUE(browser.exportMenu());
    EXPECT_TRUE(browser.exportMenu()->isVisible());
    EXPECT_FALSE(browser.exportMenu()->actions().isEmpty());
    browser.exportMenu()->hide();
}

TEST_F(archiveBrowser, RefreshListsANewFileAtTheBottom) {
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    const archiveBrowserTest::flight_t newest{"2025/new.zoro", kvUtils::dateToTime(2025, 1, 2), 3600.0,
                                              "27614"};
    archiveFlight(newest);
    browser.refreshButton()->click();
    ASSERT_TRUE(kvTest::processUntil([&] { return browser.table()->rowCount() == 5; }));
    ASSERT_TRUE(kvTest::processUntil([&] { return cell(*browser.table(), 4, 1) == "02.01.2025 01.00.00"; }));
    EXPECT_EQ(rowFiles(*browser.table()).back(), archived(newest.file));
    ASSERT_TRUE(kvTest::processUntil([&] { return topItem(*browser.tree(), "2025") != nullptr; }));
}

TEST_F(archiveBrowser, ColumnWidthsAreStoredAndRestored) {
    auto& window = open();
    QArchiveViewWidget& browser = showArchive(window);
    // Nothing stored yet: a date fits its column.
    EXPECT_GE(browser.table()->columnWidth(1),
              browser.table()->fontMetrics().horizontalAdvance("20.05.2024 05.00.00"));
    QHeaderView* header = browser.table()->horizontalHeader();
    header->resizeSection(0, 57);
    header->resizeSection(1, 143);
    const auto options = app_->getOptions();
    EXPECT_EQ(options->getLLong("awt.cw.0", int64_t{0}), 57);
    EXPECT_EQ(options->getLLong("awt.cw.1", int64_t{0}), 143);

    QArchiveTableWidget restored(*app_, &controller(), nullptr);
    EXPECT_EQ(restored.columnWidth(0), 57);
    EXPECT_EQ(restored.columnWidth(1), 143);
    EXPECT_EQ(restored.horizontalHeaderItem(2)->text(), "Description");
}

// The columns the operator never sized fit their cells' texts in either
// language; a cell narrower than its text (the summary beside the others, a
// column the operator made narrow) shows the whole text as its tool tip.
TEST_F(archiveBrowser, CellsShowTheirWholeTextsInWidthOrToolTip) {
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        if (!controller_) {
            openWithFlights();
        } else {
            controller_.reset();
            app_.reset();
            open();
            ASSERT_TRUE(rescanned(4));
        }
        QArchiveViewWidget& browser = *controller_->mainWindow()->archiveBrowser();
        kvTest::selectPane(*controller_->mainWindow(), QCoreApplication::translate("archivePane", "Archive"));
        const QArchiveTableWidget& table = *browser.table();
        ASSERT_EQ(table.rowCount(), 4);
        // The delegate's room for a text: the cell less a margin on either side.
        const int margins =
            2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int column : {0, 1}) {
                const QString text = cell(table, row, column);
                EXPECT_GE(table.visualRect(table.model()->index(row, column)).width(),
                          table.fontMetrics().horizontalAdvance(text) + margins)
                    << text.toStdString();
            }
            for (int column : {1, 2}) {
                EXPECT_FALSE(cell(table, row, column).isEmpty());
                EXPECT_EQ(table.model()->index(row, column).data(Qt::ToolTipRole).toString(),
                          cell(table, row, column));
            }
        }
        if (!language.russian) {
            EXPECT_EQ(table.item(0, 2)->toolTip(), "5.6km, (00h18m35s), Balloon break (burst seen)");
        }
    }

    // A width the operator gave is kept, however narrow for its texts.
    app_->getOptions()->setLLong("awt.cw.1", 40);
    QArchiveTableWidget narrow(*app_, &controller(), nullptr);
    narrow.refresh();
    ASSERT_EQ(narrow.rowCount(), 4);
    EXPECT_EQ(narrow.columnWidth(1), 40);
    ASSERT_GT(narrow.fontMetrics().horizontalAdvance(cell(narrow, 0, 1)), 40);
    EXPECT_EQ(narrow.item(0, 1)->toolTip(), "20.05.2024 05.00.00");
}

// The record's sonde is named as the decoder list names its type, in either
// language, never by the type's code.
TEST_F(archiveBrowser, TheSondeIsNamedAsTheDecoderListNamesIt) {
    const struct {
        bool russian;
        const char* line;
    } cases[] = {{false, "Additional/Meteosonde: Quilm-S7"}, {true, "Дополнительно/Радиозонд: Quilm-S7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        kvTest::russianTranslation translation(c.russian);
        controller_.reset();
        app_.reset();
        decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
        mainWindowWidget& window = open();
        if (!std::filesystem::exists(archived(may10.file))) {
            auto table = sounding(may10);
            table->options()->setString("decoder", "decTypeS7", false);
            archiveTable(may10.file, table);
        }
        ASSERT_TRUE(rescanned(1));
        kvTest::selectPane(window, QCoreApplication::translate("archivePane", "Archive"));
        QArchiveViewWidget& browser = *window.archiveBrowser();
        clickRow(*browser.table(), 0);
        QArchiveFileInfoWidget& panel = *browser.infoPanel();
        ASSERT_EQ(panel.fileName(), archived(may10.file));
        ASSERT_TRUE(kvTest::processUntil([&] { return panel.isComplete(); }));
        const QStringList lines = detailLines(panel);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << lines.join(" | ").toStdString();
        EXPECT_FALSE(lines.join(" | ").contains("decType")) << lines.join(" | ").toStdString();
    }
}
