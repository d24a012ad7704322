// The archive controller over a folder tree of its own: what the walk lists,
// partial and full loads, the limit of full entries, rescans, the waits of
// the data cache, and the end of a wait at shut-down.
#include "archive/archiveController.h"

#include "application/cacheController.h"
#include "application/taskControl.h"
#include "archive/archiveTestSupport.h"
#include "formats/formatsHost.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using archive::archEntry_t;
using formatsTest::telemetryDataClass;

namespace {

class archiveList : public archiveTest::archiveFolder {
protected:
    // The tree: data files at every depth and letter case, decoys, a linked
    // file, a link back up, a folder named like a data file, a broken file.
    void makeTree() {
        makeArchiveApp(false);
        configure("zoro");
        auto table = [](const std::string& uid, double launch) {
            auto t = formatsTest::makeTable(12, uid);
            t->options()->setDouble("vozu.flytb", launch, false);
            t->options()->setString("app.runId", "runId:" + uid + "_x", false);
            return t;
        };
        writeDataFile(archiveDir / "a.zoro", table("A", 3600));
        writeDataFile(archiveDir / "2024" / "05" / "b.ZORO", table("B", 7200));
        writeDataFile(archiveDir / "x" / "y" / "z" / "c.ZoRo", table("C", 10800));
        writeDataFile(archiveDir / "folder.zoro" / "e.zoro", table("E", 14400));
        formatsTest::writeFile(archiveDir / "broken.zoro", "not a data file");
        formatsTest::writeFile(archiveDir / "notes.txt", "decoy");
        formatsTest::writeFile(archiveDir / "d.zoro.bak", formatsTest::readFile(archiveDir / "a.zoro"));
        formatsTest::writeFile(archiveDir / "zoro", "decoy");
        fs::create_symlink(archiveDir / "a.zoro", archiveDir / "link.zoro");
        fs::create_directory_symlink("..", archiveDir / "x" / "loop");
    }
    std::string path(const std::string& relative) { return (archiveDir / relative).string(); }

    // Runs the application and waits until every listed file was read once.
    void runAndWaitLoaded(size_t expected) {
        app_->run();
        ASSERT_TRUE(kvTest::waitUntil([&] {
            if (controller().getEntriesCount() != static_cast<int>(expected))
                return false;
            for (int i = 0; i < controller().getEntriesCount(); ++i) {
                const auto status = controller().getEntryByIndex(i).loadStatus;
                if (status == archive::pending || status == archive::loading)
                    return false;
            }
            return true;
        }));
    }
};

} // namespace

TEST_F(archiveList, WalkListsDataFilesOnlyAndLoadsThemPartially) {
    makeTree();
    runAndWaitLoaded(6);
    std::set<std::string> names;
    for (int i = 0; i < controller().getEntriesCount(); ++i)
        names.insert(controller().getEntryByIndex(i).fileName);
    EXPECT_EQ(names, (std::set<std::string>{path("a.zoro"), path("2024/05/b.ZORO"), path("x/y/z/c.ZoRo"),
                                            path("folder.zoro/e.zoro"), path("link.zoro"), path("broken.zoro")}));

    const archEntry_t a = controller().getEntryByFileName(path("a.zoro"));
    EXPECT_EQ(a.loadStatus, archive::partial);
    ASSERT_TRUE(a.data);
    EXPECT_EQ(a.data->recordCount(), 0u);
    EXPECT_EQ(a.data->options()->getString("fly.uid", std::string()), "A");
    EXPECT_DOUBLE_EQ(a.flyBeginTime, formatsTest::flightDate + 3600);
    EXPECT_EQ(a.flyBeginParts.year, 2024);
    EXPECT_EQ(a.flyBeginParts.month, 5);
    EXPECT_EQ(a.flyBeginParts.day, 10);
    EXPECT_EQ(a.flyBeginParts.hour, 1);
    EXPECT_FALSE(a.fullData);

    const archEntry_t broken = controller().getEntryByFileName(path("broken.zoro"));
    EXPECT_EQ(broken.loadStatus, archive::failed);
    EXPECT_FALSE(broken.data);
    EXPECT_EQ(broken.flyBeginTime, 0);
    EXPECT_TRUE(log->contains("Place load result for file: " + path("broken.zoro") + ": ERROR!!"));

    // Lookups.
    EXPECT_TRUE(controller().getEntryByIndex(-1).fileName.empty());
    EXPECT_TRUE(controller().getEntryByIndex(6).fileName.empty());
    EXPECT_TRUE(controller().getEntryByFileName(path("notes.txt")).fileName.empty());
    EXPECT_EQ(controller().getEntryByRunId("C_").fileName, path("x/y/z/c.ZoRo"));
    EXPECT_TRUE(controller().getEntryByRunId("nobody").fileName.empty());
    const auto sorted = controller().getSortedEntries();
    ASSERT_EQ(sorted.size(), 6u);
    EXPECT_EQ(sorted.front().fileName, path("folder.zoro/e.zoro"));
    EXPECT_EQ(sorted.back().fileName, path("broken.zoro"));
    std::vector<archEntry_t> may;
    controller().selectEntries(may, [](const archEntry_t& e) { return e.flyBeginTime >= formatsTest::flightDate + 7200; });
    EXPECT_EQ(may.size(), 3u);

    uint32_t seen = 0;
    EXPECT_TRUE(controller().checkChanged(seen));
    EXPECT_EQ(seen, 6u);
    EXPECT_FALSE(controller().checkChanged(seen));
}

TEST_F(archiveList, FullLoadsAndWaits) {
    makeTree();
    runAndWaitLoaded(6);
    archEntry_t out;
    // Not listed: 2 at once.
    EXPECT_EQ(controller().syncWaitLoadResult(path("absent.zoro"), out), archive::failed);
    // Listed and read partially: its status at once.
    EXPECT_EQ(controller().syncWaitLoadResult(path("a.zoro"), out), archive::partial);

    const archEntry_t asked = controller().getFullEntry(path("a.zoro"));
    EXPECT_EQ(asked.fileName, path("a.zoro"));
    EXPECT_TRUE(asked.fullData);
    ASSERT_EQ(controller().syncWaitLoadResult(path("a.zoro"), out), archive::full);
    ASSERT_TRUE(out.data);
    EXPECT_EQ(out.data->recordCount(), 12u);
    EXPECT_EQ(out.data->specPointsTemp()->size(), 2u);
    EXPECT_EQ(out.data->dataLocksCount(meteoSession::noLockHeld), 1u);
    EXPECT_EQ(out.fullLoadOrder, 1);
    EXPECT_GT(out.fullLoadTimeMs, 0u);
    // Already full: the table at once.
    EXPECT_EQ(controller().getFullEntry(path("a.zoro")).data, out.data);

    // A file that does not read.
    controller().getFullEntry(path("broken.zoro"));
    EXPECT_EQ(controller().syncWaitLoadResult(path("broken.zoro"), out), archive::failed);

    // A file whose third record holds a temperature no sonde reports: refused,
    // and the log names the file and the record.
    const auto hot = formatsTest::makeTable(5, "G");
    hot->telemetry().records()[2].humiTempFilt.temperature = 1e214;
    hot->telemetry().records()[2].humiTempFilt.temperatureValid = true;
    writeDataFile(dir_ / "elsewhere" / "g.zoro", hot);
    const std::string damaged = (dir_ / "elsewhere" / "g.zoro").string();
    controller().getFullEntry(damaged);
    EXPECT_EQ(controller().syncWaitLoadResult(damaged, out), archive::failed);
    EXPECT_TRUE(kvTest::waitUntil([&] {
        return log->contains("Archive file refused: " + damaged + ": Telemetry record 3 of 5 is damaged: temperature 1e+214");
    }));

    // A file outside the folder is loaded, then dropped by the next rescan.
    writeDataFile(dir_ / "elsewhere" / "f.zoro", formatsTest::makeTable(5, "F"));
    const std::string outside = (dir_ / "elsewhere" / "f.zoro").string();
    controller().getFullEntry(outside);
    ASSERT_EQ(controller().syncWaitLoadResult(outside, out), archive::full);
    EXPECT_EQ(out.data->recordCount(), 5u);
    controller().requestRescan();
    EXPECT_TRUE(kvTest::waitUntil([&] { return controller().getEntryByFileName(outside).fileName.empty(); }));
}

TEST_F(archiveList, DeletedFileLeavesAtTheNextRescan) {
    makeTree();
    runAndWaitLoaded(6);
    fs::remove(archiveDir / "x" / "y" / "z" / "c.ZoRo");
    uint32_t seen = 0;
    controller().checkChanged(seen);
    controller().requestRescan();
    ASSERT_TRUE(kvTest::waitUntil([&] { return controller().getEntriesCount() == 5; }));
    EXPECT_TRUE(controller().getEntryByFileName(path("x/y/z/c.ZoRo")).fileName.empty());
    // Only removed, nothing loaded: the counter stays.
    EXPECT_FALSE(controller().checkChanged(seen));

    // A new file shows up and is read.
    writeDataFile(archiveDir / "g.zoro", formatsTest::makeTable(3, "G"));
    controller().requestRescan();
    ASSERT_TRUE(kvTest::waitUntil(
        [&] { return controller().getEntryByFileName(path("g.zoro")).loadStatus == archive::partial; }));
    EXPECT_TRUE(controller().checkChanged(seen));
}

TEST_F(archiveList, TheOldestOfMoreThan32FullLoadsFallsBackToItsAttributes) {
    makeArchiveApp(false);
    configure("zoro");
    const int files = archive::archiveController::maxFullEntries + 1;
    for (int i = 0; i < files; ++i)
        writeDataFile(archiveDir / ("f" + std::to_string(100 + i) + ".zoro"), formatsTest::makeTable(6, "U" + std::to_string(i)));
    app_->run();
    ASSERT_TRUE(kvTest::waitUntil([&] { return controller().getEntriesCount() == files; }));

    std::vector<std::shared_ptr<telemetryDataClass>> tables;
    for (int i = 0; i < files; ++i) {
        const std::string name = (archiveDir / ("f" + std::to_string(100 + i) + ".zoro")).string();
        controller().getFullEntry(name);
        archEntry_t out;
        ASSERT_EQ(controller().syncWaitLoadResult(name, out), archive::full) << name;
        tables.push_back(out.data);
    }
    const std::string oldest = (archiveDir / "f100.zoro").string();
    ASSERT_TRUE(kvTest::waitUntil([&] { return controller().getEntryByFileName(oldest).loadStatus == archive::partial; }));
    EXPECT_TRUE(kvTest::waitUntil([&] { return log->contains("Archive full data unloaded for file " + oldest); }));
    const archEntry_t unloaded = controller().getEntryByFileName(oldest);
    EXPECT_TRUE(unloaded.fullData);
    EXPECT_EQ(unloaded.fullLoadOrder, 0);
    ASSERT_TRUE(unloaded.data);
    EXPECT_EQ(unloaded.data->recordCount(), 0u);
    EXPECT_EQ(unloaded.data->options()->getString("fly.uid", std::string()), "U0");
    // Whoever got the full table keeps it whole.
    EXPECT_EQ(tables[0]->recordCount(), 6u);
    EXPECT_NE(unloaded.data, tables[0]);
    int fullCount = 0;
    for (int i = 0; i < controller().getEntriesCount(); ++i)
        fullCount += controller().getEntryByIndex(i).loadStatus == archive::full;
    EXPECT_EQ(fullCount, archive::archiveController::maxFullEntries);

    // Asked again, it is read in full again.
    controller().getFullEntry(oldest);
    archEntry_t again;
    ASSERT_EQ(controller().syncWaitLoadResult(oldest, again), archive::full);
    EXPECT_EQ(again.data->recordCount(), 6u);
}

TEST_F(archiveList, ShutDownEndsAWait) {
    makeArchiveApp(false);
    configure("zoro");
    writeDataFile(archiveDir / "a.zoro", formatsTest::makeTable(3));
    // Not running: no loader can take the request.
    controller().getFullEntry(path("a.zoro"));
    auto waiter = std::async(std::launch::async, [&] {
        archEntry_t out;
        return controller().syncWaitLoadResult(path("a.zoro"), out);
    });
    EXPECT_TRUE(app_->getTaskControl()->waitFullStop());
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), archive::failed);
}

// A result placed after the waiter's last look and before its wait ends the
// wait: with a period of an hour, only the kept signal brings the next look.
TEST_F(archiveList, ResultPlacedBeforeTheWaitIsNotLost) {
    makeArchiveApp(false);
    configure("zoro");
    writeDataFile(archiveDir / "a.zoro", formatsTest::makeTable(12, "A"));
    // Not running yet: the request stays pending until the hook lets the loaders run.
    controller().getFullEntry(path("a.zoro"));
    std::promise<void> atWait;
    std::promise<void> placed;
    std::shared_future<void> placedSeen = placed.get_future().share();
    std::atomic<int> waits{0};
    controller().setResultWait(std::chrono::hours(1), [&] {
        if (waits.fetch_add(1) == 0) {
            atWait.set_value();
            placedSeen.wait_for(std::chrono::seconds(60));
        }
    });
    auto waiter = std::async(std::launch::async, [&] {
        archEntry_t out;
        return controller().syncWaitLoadResult(path("a.zoro"), out);
    });
    EXPECT_EQ(atWait.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    app_->run();
    EXPECT_TRUE(kvTest::waitUntil(
        [&] { return controller().getEntryByFileName(path("a.zoro")).loadStatus == archive::full; }));
    placed.set_value();
    const bool woken = waiter.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!woken)
        controller().requestRescan(); // a signal after the wait began: the waiter ends
    EXPECT_TRUE(woken) << "the result waited for the period";
    EXPECT_EQ(waiter.get(), archive::full);
    EXPECT_EQ(waits.load(), 1);
}

TEST_F(archiveList, ArchivePathAndMissingFolders) {
    makeArchiveApp(false);
    configure("zoro");
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"some/where", "some/where/"}, {"some/where/", "some/where/"}, {"a\\b", "a/b/"}, {"", ""}};
    for (const auto& c : cases) {
        controller().setArchivePath(c.given);
        EXPECT_EQ(controller().getArchivePath(), c.stored) << c.given;
    }
    // The folder option's action hands a new folder over and the list follows it.
    controller().setArchivePath(archiveDir.string());
    app_->run();
    writeDataFile(dir_ / "later" / "h.zoro", formatsTest::makeTable(3));
    host().setArchivePath((dir_ / "later").string());
    EXPECT_TRUE(kvTest::waitUntil([&] { return controller().getEntriesCount() == 1; }));
    // An empty path and a missing folder list nothing.
    for (const std::string& folder : {std::string(), (dir_ / "missing").string()}) {
        host().setArchivePath((dir_ / "later").string());
        ASSERT_TRUE(kvTest::waitUntil([&] { return controller().getEntriesCount() == 1; }));
        host().setArchivePath(folder);
        EXPECT_TRUE(kvTest::waitUntil([&] { return controller().getEntriesCount() == 0; })) << folder;
    }
}

TEST_F(archiveList, DataCacheLoadsArchivedTelemetry) {
    makeTree();
    runAndWaitLoaded(6);
    cache::controller& cache = *app_->getDataCache();
    auto telemetry = cache.requestElement(path("2024/05/b.ZORO"), cache::element_t::kindTelemetry, 0, false);
    ASSERT_EQ(telemetry->getState(), cache::element_t::stateLoaded);
    const auto table = std::static_pointer_cast<telemetryDataClass>(telemetry->getData());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->recordCount(), 12u);

    // The callback kind takes the telemetry the first element loaded.
    size_t seenRecords = 0;
    auto processed = cache.requestElement(
        path("2024/05/b.ZORO"), cache::element_t::kindTelemetryCallback, 4350, false,
        [&](cache::elementPtr&, std::shared_ptr<telemetryDataClass>& t) {
            seenRecords = t->recordCount();
            return true;
        });
    EXPECT_EQ(processed->getState(), cache::element_t::stateLoaded);
    EXPECT_EQ(seenRecords, 12u);

    // Not archived or not readable: failed, whatever the kind.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int32_t>>{
             {path("absent.zoro"), cache::element_t::kindTelemetry},
             {path("broken.zoro"), cache::element_t::kindTelemetry},
             {path("absent.zoro"), cache::element_t::kindDerivedTable},
             {path("broken.zoro"), cache::element_t::kindDerivedTable}}) {
        auto element = cache.requestElement(name, kind, formats::tableClimat, false);
        EXPECT_EQ(element->getState(), cache::element_t::stateFailed) << name;
        EXPECT_FALSE(formats::derivedTableOf(*element)) << name;
    }
}

TEST_F(archiveList, DataCacheDerivesTheStationTableOfAnArchivedFlight) {
    makeArchiveApp(false);
    configure("zoro");
    soundingTest::flight_t flight;
    flight.topPressure = 400;
    writeDataFile(archiveDir / "s.zoro", soundingTest::makeSounding(flight));
    runAndWaitLoaded(1);
    cache::controller& cache = *app_->getDataCache();
    auto element = cache.requestElement(path("s.zoro"), cache::element_t::kindDerivedTable, formats::tableClimat, false);
    ASSERT_EQ(element->getState(), cache::element_t::stateLoaded);
    const auto table = formats::derivedTableOf(*element);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->request().kind, formats::tableClimat);
    EXPECT_EQ(table->request().pressureDecimals, 3);
    EXPECT_TRUE(table->request().excludeStartPoint);
    EXPECT_FALSE(table->request().stopAt100hPa);
    std::vector<double> isobars;
    for (const auto& level : table->levels)
        if (level.flags & formats::flagIsobar)
            isobars.push_back(level.pressure);
    EXPECT_EQ(isobars, (std::vector<double>{1000, 925, 850, 700, 500, 400}));
    // The same request again is the same element; another table type is another.
    EXPECT_EQ(cache.requestElement(path("s.zoro"), cache::element_t::kindDerivedTable, formats::tableClimat, true),
              element);
    auto fm35 = cache.requestElement(path("s.zoro"), cache::element_t::kindDerivedTable, formats::tableFM35, false);
    ASSERT_TRUE(formats::derivedTableOf(*fm35));
    EXPECT_EQ(formats::derivedTableOf(*fm35)->request().kind, formats::tableFM35);
    EXPECT_TRUE(formats::derivedTableOf(*fm35)->lowerMaxWinds);
}
