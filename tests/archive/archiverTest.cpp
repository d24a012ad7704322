// The archiver writing a session's flight as its archive formats table says:
// the files and folders made, the result line and notification, remembered
// file names, runs that never overlap, a session with nothing to archive, and
// the unfinished files of a stopped run removed by the next.
#include "archive/archiver.h"

#include "archive/archiveTestSupport.h"
#include "formats/formatsFactory.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryColumns.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsLinkedCollection.h"
#include "platform/platformInfo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using formatsTest::telemetryDataClass;

namespace {

// A format whose first write waits until the test opens the gate, counting
// the writers inside at once.
struct gate_t {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    int inside = 0;
    int mostInside = 0;
};

class gatedFormat : public formats::formatBase {
public:
    gatedFormat(const formats::fmtBasicInfo_t* info, gate_t* gate) : info_(info), gate_(gate) {}
    bool saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t&) override {
        std::unique_lock lock(gate_->mutex);
        ++gate_->entered;
        gate_->mostInside = std::max(gate_->mostInside, ++gate_->inside);
        gate_->changed.notify_all();
        gate_->changed.wait(lock, [&] { return gate_->open; });
        --gate_->inside;
        out << "gated";
        return true;
    }
    const formats::fmtBasicInfo_t& getBasicInfo() const override { return *info_; }

private:
    const formats::fmtBasicInfo_t* info_;
    gate_t* gate_;
};

struct row_t {
    const char* format;
    const char* configuration;
    const char* mask;
};

class archiving : public archiveTest::archiveFolder {
protected:
    // Registers "test.gated" ("gtd"), whose saves wait at the gate.
    bool registerGatedFormat(gate_t& gate) {
        auto info = std::make_shared<formats::fmtBasicInfo_t>();
        info->id = "test.gated";
        info->extension = "gtd";
        info->canSave = true;
        info->textFormat = 0;
        const formats::fmtBasicInfo_t* raw = info.get();
        info->factory = [raw, &gate] { return std::make_unique<gatedFormat>(raw, &gate); };
        return registry().registerFormat(info);
    }

    void SetUp() override {
        archiveFolder::SetUp();
        makeArchiveApp(true);
        session = app_->getSession(0);
        ASSERT_TRUE(session);
    }
    void TearDown() override {
        session.reset();
        archiveFolder::TearDown();
    }

    void setRows(const std::vector<row_t>& rows) {
        auto options = session->getOptions();
        options->setLLong("arch.rows", static_cast<int64_t>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = "arch.cv." + std::to_string(i) + ".";
            options->setString(row + "fmtid", rows[i].format, false);
            options->setString(row + "fmtcfg", rows[i].configuration, false);
            options->setString(row + "mask", rows[i].mask, false);
        }
    }

    // The session flies: its table holds a flight launched at 06:30 on 2024-05-10.
    void fly(const std::string& flyUid = "F-1") {
        kvTest::forceState(*session, "flyup");
        const auto table = session->getTelemetryData();
        const auto source = formatsTest::makeTable(12, flyUid);
        {
            const auto lock = table->lockWrite();
            for (size_t i = 0; i < source->recordCount(); ++i)
                table->appendRecord(source->telemetry().records()[i], &lock);
            table->startIndex(1, &lock);
            table->setEndIndex(10, &lock);
        }
        markByHand();
        auto attributes = table->options();
        ASSERT_TRUE(attributes);
        attributes->setDouble("raw.flyoutDate", formatsTest::flightDate, false);
        attributes->setDouble("vozu.flytb", formatsTest::launchSeconds, false);
        if (flyUid.empty())
            attributes->remove("fly.uid");
        else
            attributes->setString("fly.uid", flyUid, false);
    }

    void markByHand() {
        const auto table = session->getTelemetryData();
        const auto lock = table->lockWrite();
        table->specPointsTemp()->setPoint(3, meteoSession::spManual);
        table->specPointsTemp()->setPoint(6, meteoSession::spManual);
    }

    archive::archiver& theArchiver() { return host().getArchiver(); }
    std::string arch(const std::string& relative) { return (archiveDir / relative).string(); }
    bool archivate(int32_t mode) { return theArchiver().archivate(session, mode, meteoSession::noLockHeld); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
};

} // namespace

TEST_F(archiving, RowsWithAnUnknownFormatInTheMiddle) {
    configure("zoro");
    setRows({{"zoro", "default", "%ftime.yyyy%/%ftime.mm%/%ftime.dd%_%ftime.hr%%ftime.min%.%fmt.ext%"},
             {"fm-35", "default", "x.%fmt.ext%"},
             {"raw.txt", "default", "text\\%ftime.dd%.%fmt.ext%"}});
    fly();
    EXPECT_FALSE(archivate(0));
    EXPECT_TRUE(fs::is_regular_file(arch("2024/05/10_0630.zoro")));
    EXPECT_TRUE(fs::is_regular_file(arch("text/10.txt")));
    EXPECT_FALSE(fs::exists(arch("x.")));
    EXPECT_TRUE(log->contains("End archiving, result: Fail: 2/3"));
    const auto shown = notificationsTitled("Archiving");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->getText().text, "Completed: %1");
    EXPECT_EQ(shown[0]->getTextArg(), "2/3");
    EXPECT_TRUE(shown[0]->isSticky());

    // The archive lists the new data file.
    app_->run();
    EXPECT_TRUE(kvTest::waitUntil(
        [&] { return controller().getEntryByFileName(arch("2024/05/10_0630.zoro")).loadStatus == archive::partial; }));
}

TEST_F(archiving, SubFoldersAndAFolderThatCannotBeMade) {
    configure("zoro");
    formatsTest::writeFile(archiveDir / "blocked", "a file where a folder should be");
    setRows({{"raw.txt", "default", "blocked/%fmt.ext%.txt"}, {"zoro", "default", "deep\\er\\%fmt.ext%"}});
    fly();
    EXPECT_FALSE(archivate(0));
    EXPECT_TRUE(fs::is_regular_file(arch("deep/er/zoro")));
    EXPECT_TRUE(log->contains("End archiving, result: Fail: 1/2"));
}

TEST_F(archiving, UnconfiguredNativeFormatWritesNothing) {
    // A fresh installation: "default" of the native format was never accepted.
    setRows({{"zoro", "default", "flight.%fmt.ext%"}, {"raw.txt", "default", "flight.%fmt.ext%"}});
    fly();
    EXPECT_FALSE(archivate(0));
    EXPECT_FALSE(fs::exists(arch("flight.zoro")));
    EXPECT_TRUE(fs::exists(arch("flight.txt")));
    EXPECT_TRUE(log->contains("End archiving, result: Fail: 1/2"));
}

// A run stopped by a kill leaves its unfinished file (the target's name, the
// saving thread's id, ".part"); the next run of the flight removes those of
// its own targets, and no other flight's, nor one a thread of this process
// may be writing.
TEST_F(archiving, TheNextRunRemovesTheUnfinishedFilesOfAStoppedRun) {
    configure("zoro");
    setRows({{"zoro", "default", "flight.%fmt.ext%"}, {"raw.txt", "default", "flight.%fmt.ext%"}});
    fly();
    // A thread id no thread of this process has: that of a process that has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string ended = std::to_string(child);
    // Another thread of this process, which may be saving the same target.
    std::promise<uint64_t> saverId;
    std::promise<void> release;
    std::thread saver([&] {
        saverId.set_value(platform::currentThreadId());
        release.get_future().wait();
    });
    const std::string live = std::to_string(saverId.get_future().get());
    const struct {
        std::string name;
        bool stays;
    } leftovers[] = {
        {"flight.zoro." + ended + ".part", false},
        {"flight.txt." + ended + ".part", false},
        {"other.zoro." + ended + ".part", true},
        {"flight.zoro." + live + ".part", true},
    };
    for (const auto& l : leftovers)
        formatsTest::writeFile(archiveDir / l.name, "unfinished");
    EXPECT_TRUE(archivate(0));
    EXPECT_TRUE(fs::is_regular_file(arch("flight.zoro")));
    EXPECT_TRUE(fs::is_regular_file(arch("flight.txt")));
    for (const auto& l : leftovers)
        EXPECT_EQ(fs::exists(arch(l.name)), l.stays) << l.name;
    release.set_value();
    saver.join();
}

TEST_F(archiving, ChangedNamesAreQuestionedAndOldFilesDeleted) {
    configure("zoro");
    setRows({{"zoro", "default", "%ftime.hr%%ftime.min%.%fmt.ext%"}});
    fly();
    ASSERT_TRUE(archivate(0));
    ASSERT_TRUE(fs::exists(arch("0630.zoro")));
    // The same names again: the files are replaced, nothing is asked.
    ASSERT_TRUE(archivate(0));
    EXPECT_TRUE(notificationsTitled("Filenames changed").empty());

    // The launch time moved: another name.
    session->getTelemetryData()->options()->setDouble("vozu.flytb", 7 * 3600.0, false);
    ASSERT_TRUE(archivate(0));
    ASSERT_TRUE(fs::exists(arch("0700.zoro")));
    const auto asked = notificationsTitled("Filenames changed");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->getTextArg(), "1");
    EXPECT_EQ(asked[0]->getText().text,
              "Last time the fly was archived with different filenames (%1 files). Delete the old versions?");
    const auto actions = asked[0]->getActions();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 2u);
    EXPECT_EQ((*actions)[0].caption.text, "Delete");
    EXPECT_EQ((*actions)[1].caption.text, "Ignore");
    notifications::runAction((*actions)[0], *asked[0]);
    EXPECT_FALSE(fs::exists(arch("0630.zoro")));
    EXPECT_TRUE(fs::exists(arch("0700.zoro")));
}

TEST_F(archiving, FlightsWithoutIdAreNotQuestioned) {
    configure("zoro");
    setRows({{"zoro", "default", "%ftime.hr%%ftime.min%.%fmt.ext%"}});
    fly("");
    ASSERT_TRUE(archivate(0));
    session->getTelemetryData()->options()->setDouble("vozu.flytb", 7 * 3600.0, false);
    ASSERT_TRUE(archivate(0));
    EXPECT_TRUE(fs::exists(arch("0630.zoro")));
    EXPECT_TRUE(fs::exists(arch("0700.zoro")));
    EXPECT_TRUE(notificationsTitled("Filenames changed").empty());
}

TEST_F(archiving, SynchronousAndQueuedRunsDoNotOverlap) {
    gate_t gate;
    ASSERT_TRUE(registerGatedFormat(gate));
    setRows({{"test.gated", "default", "run.%fmt.ext%"}});
    fly();
    app_->run();

    ASSERT_TRUE(archivate(1));
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.entered == 1; }));
    }
    auto synchronous = std::async(std::launch::async, [&] { return archivate(0); });
    // The synchronous run waits for the queued one that is writing.
    ASSERT_TRUE(kvTest::waitUntil([&] { return theArchiver().runsWaiting() == 1; }));
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_EQ(gate.entered, 1);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_EQ(synchronous.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(synchronous.get());
    std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.entered, 2);
    EXPECT_EQ(gate.mostInside, 1);
}

TEST_F(archiving, FinishedFlightIsArchivedFromItsSnapshot) {
    configure("zoro");
    setRows({{"zoro", "default", "%ftime.dd%.%ftime.mm%.%ftime.yyyy%_%ftime.hr%_%ftime.min%_%ftime.sec%.%fmt.ext%"}});
    app_->run();
    fly();
    // The session goes over the flight from its new start on its own thread, which drops the
    // points: they are marked again once it has, as an operator would, and nothing changes
    // the flight after the end.
    const auto table = session->getTelemetryData();
    ASSERT_TRUE(kvTest::waitUntil(
        [&] { return !(table->stateFlags() & meteoSession::telemetryDataClass::stateStartIndexChanged); }));
    markByHand();
    kvTest::forceState(*session, "done");
    const std::string file = arch("10.05.2024_06_30_00.zoro");
    ASSERT_TRUE(kvTest::waitUntil([&] { return log->contains("End archiving, result: OK: 1/1"); }));
    ASSERT_TRUE(fs::exists(file));
    // Read in full, it is the session's flight with its special points.
    controller().getFullEntry(file);
    archive::archEntry_t entry;
    ASSERT_EQ(controller().syncWaitLoadResult(file, entry), archive::full);
    ASSERT_EQ(entry.data->recordCount(), table->recordCount());
    EXPECT_EQ(entry.data->specPointsTemp()->size(), table->specPointsTemp()->size());
    EXPECT_GT(entry.data->specPointsTemp()->size(), 0u);
    // Every described value; what no column describes stays with the session.
    for (size_t i = 0; i < table->recordCount(); ++i)
        for (const auto& column : table->telemetry().allDescriptors())
            EXPECT_EQ(meteoSession::columnText(static_cast<int>(i), column, entry.data->telemetry()),
                      meteoSession::columnText(static_cast<int>(i), column, table->telemetry()))
                << "record " << i << " " << column.code;
    EXPECT_EQ(entry.data->options()->getString("fly.uid", std::string()), "F-1");
}

TEST_F(archiving, NothingToArchiveIsSaid) {
    // No rows in the archive formats list: the finished flight is not archived, and the operator is told.
    app_->run();
    fly();
    kvTest::forceState(*session, "done");
    const auto warned = notificationsTitled("Archiving");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0]->getText().text, "flight not archived: %1");
    EXPECT_FALSE(warned[0]->getTextArg().empty());
    EXPECT_TRUE(log->contains("flight not archived: "));
    EXPECT_TRUE(fs::is_empty(archiveDir));

    // A session that has not flown since its preparation: nothing at all.
    kvTest::forceState(*session, "prep");
    setRows({{"raw.txt", "default", "x.txt"}});
    EXPECT_FALSE(archivate(0));
    EXPECT_FALSE(archivate(1));
    EXPECT_EQ(notificationsTitled("Archiving").size(), 1u);
    EXPECT_TRUE(fs::is_empty(archiveDir));
}

// Fault: nothing knew a finished flight's archive was still running, so the
// recovery files went before it and a stop meanwhile lost the flight. Now the
// flight counts as unfinished (a termination request keeps its files, the end of
// the program leaves them) until every row has been written or has failed.
TEST_F(archiving, AFinishedFlightStaysUnfinishedUntilItsArchiveHasRun) {
    gate_t gate;
    ASSERT_TRUE(registerGatedFormat(gate));
    app_->run();
    const auto states = session->getStateController();

    // Nothing to archive is no archive to wait for.
    fly();
    kvTest::forceState(*session, "done");
    ASSERT_TRUE(log->contains("flight not archived: "));
    EXPECT_FALSE(states->flightArchivePending());
    EXPECT_FALSE(app_->flightInProgress());

    kvTest::forceState(*session, "prep");
    setRows({{"test.gated", "default", "run.%fmt.ext%"}, {"test.none", "default", "x.%fmt.ext%"}});
    fly();
    EXPECT_FALSE(states->flightArchivePending());
    kvTest::forceState(*session, "done");
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.entered == 1; }));
    }
    EXPECT_TRUE(states->flightArchivePending());
    EXPECT_TRUE(app_->flightArchivePending());
    EXPECT_TRUE(app_->flightInProgress()) << "a termination request now keeps the flight";
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    // One row written, one without its format: the archive has run.
    ASSERT_TRUE(kvTest::waitUntil([&] { return log->contains("End archiving, result: Fail: 1/2"); }));
    ASSERT_TRUE(kvTest::waitUntil([&] { return !states->flightArchivePending(); }));
    EXPECT_FALSE(app_->flightInProgress());
}
