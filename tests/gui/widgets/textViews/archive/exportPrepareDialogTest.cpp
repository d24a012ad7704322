// The preparation dialog of the monthly formats (CLIMAT TEMP, isobar journal)
// over soundings the real archiver wrote: the file list's texts, the ticks the
// operator clears and the options that remember them, the include box, and
// the export menus that offer the two formats again.
#include "archiveBrowserTestSupport.h"

#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "gui/widgets/guiWidgets/telemetry/exportPrepareDialog.h"
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "support/dialogButtons.h"
#include "support/fileDialogs.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using archiveBrowserTest::archiveBrowser;
using archiveBrowserTest::flight_t;

// A May sounding whose launch time of day is unknown (00:00:00).
const flight_t may25{"may25.zoro", soundingTest::flightDate + 15 * 86400.0, 0.0, "27614"};

class exportPrepare : public archiveBrowser {
protected:
    void SetUp() override {
        archiveBrowser::SetUp();
        // The browser's options again (the file is written anew), with both formats exportable.
        configure([this](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setString("app.arch.path", archiveDir().string(), false);
            h.setBool("fmtc.zoro.default.configured", true, false);
            h.setBool("fmtc.zoro.default.exportable", true, false);
            for (const char* format : {"cliTmp", "isoJrn"}) {
                h.setBool(std::string("fmtc.") + format + ".default.configured", true, false);
                h.setBool(std::string("fmtc.") + format + ".default.exportable", true, false);
            }
        });
    }

    // The main window with may10, may20 and may25 archived.
    void openWithMay() {
        open();
        for (const flight_t* flight : {&archiveBrowserTest::may10, &archiveBrowserTest::may20, &may25})
            archiveFlight(*flight);
        ASSERT_TRUE(rescanned(3));
    }
    // The session's own flight, launched 2024-05-12 17:45 (an hour the archive lacks).
    void loadOwnFlight() {
        const flight_t own{"../own.zoro", soundingTest::flightDate + 2 * 86400.0, 17 * 3600.0 + 45 * 60.0,
                           "27612"};
        archiveFlight(own);
        ASSERT_TRUE(
            app_->getFormatServices()->loadDataFile(app_->getSession(0), (dir_ / "own.zoro").string()));
        ASSERT_GT(app_->getSession(0)->getTelemetryData()->flyBeginTime(), 0);
    }
    bool excluded(const std::string& file) {
        return app_->getOptions()->getBool("exclude_from_prep" + archived(file.c_str()), false);
    }
    static QAction* entry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // The dialog's item of a file, by its file name role.
    static QListWidgetItem* itemOf(QWidget& dialog, const std::string& file) {
        auto* list = dialog.findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->data(exportPrepareDialog::fileNameRole).toString().toStdString() == file)
                return list->item(i);
        return nullptr;
    }
};

TEST_F(exportPrepare, ItemTextsFlagsAndTicks) {
    openWithMay();
    auto format = hosts_.formats()->registry().makeFormat("cliTmp");
    ASSERT_TRUE(format);
    auto context =
        std::make_shared<formats::fmtIOContext_t>(nullptr, nullptr, 0, format.get(), app_->formatIO(), "default");
    auto& items = context->getPrepareContext().items;
    items = {{true, archived(archiveBrowserTest::may10.file)},
             {false, archived(may25.file)},
             {true, "elsewhere/unknown.zoro"}};
    exportPrepareDialog dialog(*app_, hosts_.archive(), context, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Export preparation");
    EXPECT_EQ(dialog.includeBox(), nullptr) << "no flight in the context";
    ASSERT_EQ(dialog.fileList()->count(), 3);
    // To 500 hPa from sea level: 5 575 m, the first 5 m step at or above the ICAO
    // height of 500 hPa (5 574 m), reached 1 115 s after launch at 5 m/s; the
    // start height 0 gives one number.
    const struct {
        int row;
        const char* text;
        Qt::CheckState check;
    } cases[] = {
        // Dates and times with two-digit fields, as the archive table prints them.
        {0, "10.05.2024 06.30.00  5.6km, (0h18m35s)", Qt::Checked},
        {1, "25.05.2024  5.6km, (0h18m35s)", Qt::Unchecked},
        {2, "elsewhere/unknown.zoro", Qt::Checked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QListWidgetItem* item = dialog.fileList()->item(c.row);
        EXPECT_EQ(item->text(), c.text);
        EXPECT_EQ(item->checkState(), c.check);
        EXPECT_EQ(item->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        EXPECT_EQ(item->data(exportPrepareDialog::fileNameRole).toString().toStdString(),
                  items[size_t(c.row)].name);
    }
}

TEST_F(exportPrepare, ExportWithTheBoxClearedDropsTheFlightTickedKeepsIt) {
    openWithMay();
    loadOwnFlight();
    auto format = hosts_.formats()->registry().makeFormat("cliTmp");
    const auto own = app_->getSession(0)->getTelemetryData();
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        for (const int ioMode : {1, 0}) {
            auto context = std::make_shared<formats::fmtIOContext_t>(nullptr, own, ioMode, format.get(),
                                                                     app_->formatIO(), "default");
            exportPrepareDialog dialog(*app_, hosts_.archive(), context, nullptr);
            ASSERT_NE(dialog.includeBox(), nullptr);
            EXPECT_EQ(dialog.includeBox()->text(),
                      ioMode ? "Include current fly data" : "Include selected data");
            EXPECT_TRUE(dialog.includeBox()->isChecked());
            dialog.includeBox()->setChecked(ticked);
            kvTest::buttonNamed(dialog, "Export")->click();
            EXPECT_TRUE(dialog.accepted()) << "an empty list exports all the same";
            EXPECT_EQ(context->getTelemetryData() == own, ticked);
        }
    }
}

TEST_F(exportPrepare, MenusOfferTheMonthlyFormatsAgain) {
    openWithMay();
    QWidget parent;
    for (const bool archivedData : {false, true}) {
        SCOPED_TRACE(archivedData);
        QMenu menu;
        std::shared_ptr<meteoSession::telemetryDataClass> data;
        if (archivedData)
            data = controller().getEntryByFileName(archived(archiveBrowserTest::may10.file)).data;
        QTelemetryToolBar::buildExportMenu(hosts_, app_->getSession(0), data, &menu, &parent);
        EXPECT_NE(entry(menu, "Climat-temp"), nullptr);
        EXPECT_NE(entry(menu, "Isobars journal"), nullptr);
    }
}

// Through the tool bar's menu: Cancel forgets the ticks, Save keeps them and
// writes nothing, Export writes; a file ticked again loses its exclusion.
TEST_F(exportPrepare, SaveCancelAndExportFromTheMenu) {
    openWithMay();
    loadOwnFlight();
    QWidget parent;
    QMenu menu;
    QTelemetryToolBar::buildExportMenu(hosts_, app_->getSession(0), {}, &menu, &parent);
    QAction* climat = entry(menu, "Climat-temp");
    ASSERT_NE(climat, nullptr);
    const std::string may20 = archived(archiveBrowserTest::may20.file);
    const std::filesystem::path target = dir_ / "month.climat";

    // Runs the export; handle answers the preparation dialog.
    const auto runExport = [&](const std::function<void(QWidget&)>& handle, bool fileDialog) {
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& dialog) {
            EXPECT_EQ(dialog.findChild<QListWidget*>()->count(), 3) << "the three May soundings";
            ASSERT_NE(dialog.findChild<QCheckBox*>(), nullptr);
            EXPECT_EQ(dialog.findChild<QCheckBox*>()->text(), "Include current fly data");
            handle(dialog);
        });
        if (fileDialog)
            watcher.expect([&](QWidget& dialog) {
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                ASSERT_NE(files, nullptr) << dialog.metaObject()->className();
                kvTest::chooseAndAcceptLater(*files, QString::fromStdString(target.string()));
            });
        climat->trigger();
        EXPECT_TRUE(kvTest::processUntil([&] { return watcher.allHandled(); }));
    };

    runExport(
        [&](QWidget& dialog) {
            EXPECT_EQ(itemOf(dialog, may20)->checkState(), Qt::Checked);
            itemOf(dialog, may20)->setCheckState(Qt::Unchecked);
            kvTest::buttonNamed(dialog, "Cancel")->click();
        },
        false);
    EXPECT_FALSE(excluded(archiveBrowserTest::may20.file));

    runExport(
        [&](QWidget& dialog) {
            EXPECT_EQ(itemOf(dialog, may20)->checkState(), Qt::Checked) << "Cancel forgot the tick";
            itemOf(dialog, may20)->setCheckState(Qt::Unchecked);
            kvTest::buttonNamed(dialog, "Save")->click();
        },
        false);
    EXPECT_TRUE(excluded(archiveBrowserTest::may20.file));
    EXPECT_FALSE(std::filesystem::exists(target));

    // An interactive export only asks the data cache for the month's tables
    // and says to try again while they load: they are loaded first.
    std::vector<std::string> month;
    for (const flight_t* flight : {&archiveBrowserTest::may10, &archiveBrowserTest::may20, &may25})
        month.push_back(archived(flight->file));
    app_->getDataCache()->requestFiles(month, cache::element_t::kindDerivedTable, formats::tableClimat,
                                       false);

    runExport(
        [&](QWidget& dialog) {
            EXPECT_EQ(itemOf(dialog, may20)->checkState(), Qt::Unchecked) << "Save kept the tick";
            itemOf(dialog, may20)->setCheckState(Qt::Checked);
            kvTest::buttonNamed(dialog, "Export")->click();
        },
        true);
    EXPECT_FALSE(excluded(archiveBrowserTest::may20.file));
    EXPECT_TRUE(kvTest::processUntil([&] { return std::filesystem::exists(target); }));
}

TEST_F(exportPrepare, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    openWithMay();
    loadOwnFlight();
    auto format = hosts_.formats()->registry().makeFormat("isoJrn");
    auto context = std::make_shared<formats::fmtIOContext_t>(nullptr, app_->getSession(0)->getTelemetryData(),
                                                             1, format.get(), app_->formatIO(), "default");
    context->getPrepareContext().items = {{true, archived(archiveBrowserTest::may10.file)},
                                          {false, archived(may25.file)}};
    for (const auto& language : kvTest::bothLanguages) {
        kvTest::russianTranslation translation(language.russian);
        SCOPED_TRACE(language.name);
        exportPrepareDialog dialog(*app_, hosts_.archive(), context, nullptr);
        kvTest::shootWindow(dialog, "exportPrepareDialog", language.name);
    }
}

} // namespace
