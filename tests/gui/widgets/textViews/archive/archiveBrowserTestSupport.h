#pragma once
// The archive browser as the operator meets it: the main window of a real
// application with formats, archive and one session, over an archive folder
// of the test's own that the real archiver fills with synthetic soundings.
#include "archive/archiveHost.h"
#include "archive/archiver.h"
#include "formats/formatsHost.h"
#include "gui/mainWindow/mainWindowTestSupport.h"
#include "gui/widgets/textViews/archive/qArchiveFileInfoWidget.h"
#include "gui/widgets/textViews/archive/qArchiveTableWidget.h"
#include "gui/widgets/textViews/archive/qArchiveTreeWidget.h"
#include "gui/widgets/textViews/archive/qArchiveViewWidget.h"
#include "dataContainers/telemetryDataClass.h"
#include "support/soundingFlight.h"
#include "utilities/timeUtils.h"

#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace archiveBrowserTest {

// A sounding of the archive: when it flew and what it says of itself.
struct flight_t {
    const char* file; // under the archive folder
    double date;      // 00:00 UTC of the flight's day
    double launchOfDay;
    const char* synIndex;
};

// Two flights in May 2024 and one in March 2021.
inline const flight_t may10{"may10.zoro", soundingTest::flightDate, 6 * 3600.0 + 30 * 60.0, "27612"};
inline const flight_t may20{"2024/may20.zoro", soundingTest::flightDate + 10 * 86400.0, 5 * 3600.0, "27613"};
inline const flight_t march2021{"2021/march.zoro", kvUtils::dateToTime(2021, 3, 5),
                                11 * 3600.0 + 4 * 60.0 + 9, "26063"};

class archiveBrowser : public kvTest::mainWindowTest {
protected:
    void SetUp() override {
        mainWindowTest::SetUp();
        keepStationHosts(true);
        std::filesystem::create_directories(archiveDir());
        configure([this](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setString("app.arch.path", archiveDir().string(), false);
            h.setBool("fmtc.zoro.default.configured", true, false);
            h.setBool("fmtc.zoro.default.exportable", true, false);
        });
    }

    std::filesystem::path archiveDir() const { return dir_ / "arch"; }
    std::string archived(const char* file) const { return (archiveDir() / file).string(); }
    archive::archiveController& controller() { return hosts_.archive()->controller(); }

    // A short sounding (to 500 hPa) with the attributes the panel shows.
    static std::shared_ptr<meteoSession::telemetryDataClass> sounding(const flight_t& flight) {
        soundingTest::flight_t f;
        f.date = flight.date;
        f.launchOfDay = flight.launchOfDay;
        f.synIndex = flight.synIndex;
        f.topPressure = 500;
        auto table = soundingTest::makeSounding(f);
        auto attributes = table->options();
        attributes->setString("station.descript", "Test station", false);
        attributes->setString("operator.id", "op7", false);
        attributes->setLLong("fly.end.fcc", kvBaseTypes::fccBalloonBreak);
        attributes->setString("fly.end.fct", "burst seen", false);
        return table;
    }

    // Writes the table into the archive folder as a finished flight is archived.
    void archiveTable(const std::string& file,
                      const std::shared_ptr<meteoSession::telemetryDataClass>& table) {
        archive::archivingContext_t context;
        context.session = app_->getSession(0);
        context.data = table;
        context.app = app_.get();
        context.rememberNames = false;
        context.exports.push_back({"zoro", "default", "", archived(file.c_str()), ""});
        ASSERT_TRUE(hosts_.archive()->getArchiver().startArchivating(
            0, std::move(context), meteoSession::noLockHeld));
    }
    void archiveFlight(const flight_t& flight) { archiveTable(flight.file, sounding(flight)); }
    // A file of the archive that is no data file.
    void writeDamaged(const char* file) {
        std::ofstream(archiveDir() / file, std::ios::binary) << "not a data file";
    }

    // Waits until no entry of the archive waits for a load (a month or year
    // filter lists only loaded entries).
    bool settled() {
        return kvTest::processUntil([&] {
            for (int i = 0; i < controller().getEntriesCount(); ++i)
                if (const auto status = controller().getEntryByIndex(i).loadStatus;
                    status == archive::pending || status == archive::loading)
                    return false;
            return true;
        });
    }
    // Rescans and waits until the archive lists count entries, all loaded or failed.
    bool rescanned(int count) {
        controller().requestRescan();
        return kvTest::processUntil([&] { return controller().getEntriesCount() == count; }) && settled();
    }

    // The main window with the three flights and a damaged file in its archive.
    mainWindowWidget& openWithFlights() {
        mainWindowWidget& window = open();
        for (const flight_t* flight : {&may10, &may20, &march2021})
            archiveFlight(*flight);
        writeDamaged("broken.zoro");
        EXPECT_TRUE(rescanned(4));
        return window;
    }

    // The Archive page, chosen by its button.
    QArchiveViewWidget& showArchive(mainWindowWidget& window) {
        kvTest::selectPane(window, "Archive");
        return *window.archiveBrowser();
    }

    // The file names of the table's rows, top down.
    static std::vector<std::string> rowFiles(const QArchiveTableWidget& table) {
        std::vector<std::string> files;
        for (int row = 0; row < table.rowCount(); ++row)
            files.push_back(
                table.item(row, 0)->data(QArchiveTableWidget::fileNameRole).toString().toStdString());
        return files;
    }
    static QString cell(const QArchiveTableWidget& table, int row, int column) {
        const QTableWidgetItem* item = table.item(row, column);
        return item ? item->text() : QString();
    }

    // The lines of the panel's details, "section/line".
    static QStringList detailLines(const QArchiveFileInfoWidget& panel) {
        QStringList lines;
        if (QTreeWidget* tree = panel.detailsTree())
            for (int s = 0; s < tree->topLevelItemCount(); ++s)
                for (int l = 0; l < tree->topLevelItem(s)->childCount(); ++l)
                    lines << tree->topLevelItem(s)->text(0) + "/" + tree->topLevelItem(s)->child(l)->text(0);
        return lines;
    }

    // A click on an item of the tree, as the operator clicks it.
    static void clickItem(QTreeWidget& tree, QTreeWidgetItem* item) {
        ASSERT_TRUE(item);
        if (item->parent())
            tree.expandItem(item->parent());
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    static QTreeWidgetItem* topItem(QTreeWidget& tree, const QString& text) {
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (tree.topLevelItem(i)->text(0) == text)
                return tree.topLevelItem(i);
        return nullptr;
    }
};

} // namespace archiveBrowserTest
