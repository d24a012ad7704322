// The debug report over a real application with its archive: a sounding the
// archiver wrote with the run id of an earlier program run is found in the
// archive folder, listed under that run with its top height and launch time.
#include "archiveBrowserTestSupport.h"

#include "debugging/logFilesSearcher.h"
#include "gui/widgets/textViews/logsAndDebugs/makeLogReportDialog.h"
#include "support/waitUntil.h"
#include "utilities/pathUtils.h"

#include <QApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <set>

namespace {

using archiveBrowserTest::archiveBrowser;

constexpr const char* earlierRun = "7_1700000000000_1";

class archivedRunInLogReport : public archiveBrowser {
protected:
    // A sounding of the earlier run launched 2024-05-10 06:30 UTC from a
    // station at sea level (the launch record at 0 m) up to 23.9 hPa: the
    // archiver takes its top height from the final record, the first 5 m step
    // at or above the ICAO height of 23.9 hPa, 25 321 m.
    void archiveEarlierRun() {
        soundingTest::flight_t f;
        f.topPressure = 23.9;
        auto table = soundingTest::makeSounding(f);
        table->options()->setString("app.runId", std::string("runId:") + earlierRun + "x", false);
        archiveTable(archiveBrowserTest::may10.file, table);
        ASSERT_TRUE(rescanned(1));
    }
};

TEST_F(archivedRunInLogReport, SearcherListsTheArchivedSoundingUnderItsRun) {
    open();
    archiveEarlierRun();
    logFilesSearcher& searcher = *app_->getLogFilesSearcher();
    searcher.start();
    logRunGroup_t found;
    EXPECT_TRUE(kvTest::processUntil([&] {
        logRunGroup_t group;
        for (int32_t seen = 0; searcher.nextChangedGroup(group, seen);)
            if (group.runId == earlierRun)
                found = group;
        return !found.files.empty();
    }));
    ASSERT_EQ(found.files.size(), 1u);
    EXPECT_EQ(kvUtils::fileNameOfPath(found.files[0].path), "may10.zoro");
    EXPECT_EQ(found.files[0].kind, lfkNativeData);
    EXPECT_EQ(found.note, "Loaded from arch");
    EXPECT_NEAR(found.fromHeight, 0.0, 1e-6);
    EXPECT_GE(found.toHeight, 25321.0);
    EXPECT_LT(found.toHeight, 25326.0);
    // 2024-05-10 00:00 UTC plus the launch at 06:30.
    EXPECT_DOUBLE_EQ(found.launchTime, 1715299200.0 + 6 * 3600 + 30 * 60);
}

TEST_F(archivedRunInLogReport, DialogShowsTheSoundingsHeightAndLaunch) {
    open();
    archiveEarlierRun();
    makeLogReportDialog dialog(*app_, nullptr);
    dialog.show();
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_TRUE(tree);
    QStringList texts;
    EXPECT_TRUE(kvTest::processUntil([&] {
        texts.clear();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                for (int c = 0; c < tree->columnCount(); ++c)
                    texts << tree->topLevelItem(i)->child(j)->text(c);
        return texts.contains("Telemetry data, 25.3km, 10-05-2024 06:30:00");
    })) << texts.join(" | ").toStdString();
}

// Without the archive's sounding the native file of a run is plain data.
TEST_F(archivedRunInLogReport, NoArchiveEntryNoNote) {
    open();
    archive::archiveHost& host = *hosts_.archive();
    archivedRun_t run;
    EXPECT_FALSE(host.findArchivedRun(earlierRun, run));
    EXPECT_FALSE(host.findArchivedRun("", run));
    EXPECT_EQ(host.archiveFolder(), archiveDir().string() + "/");
}

} // namespace
