// A session's flight across the ends of the program: a termination request
// in flight, a restore followed by a second crash, and records that run back
// in time after a restore or a replay seeked back.
#include "appCore/recoverySaver.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "logControl/dsiRegistry.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoverable.h"
#include "dataContainers/telemetryDataClass.h"
#include "sessionTestSupport.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using kvTest::forceState;
using kvTest::makeRecord;
using meteoSession::MeteoSessionController;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
namespace fs = std::filesystem;

namespace {

// The block of one recoverable object as a recovery file holds it, read
// through a probe application of its own.
std::vector<uint8_t> blockInFile(const std::string& file, const std::string& object, int32_t key) {
    recoveryOwner probeOwner;
    appRecoveryCtl::registerApplication(&probeOwner,
                                        {"probe", fs::path(file).parent_path().string(), nullptr, nullptr});
    std::vector<uint8_t> found;
    {
        recoverable probe(object, &probeOwner);
        probe.saveRecoveryData(key, nullptr, 0, -1);
        probe.setRestoreHandler([&](int32_t k, std::istream& in, uint64_t size) {
            if (k == key) {
                found.resize(size);
                in.read(reinterpret_cast<char*>(found.data()), static_cast<std::streamsize>(size));
            }
            return true;
        });
        appRecoveryCtl::loadRecoveryInfoFromFiles({file}, &probeOwner);
    }
    appRecoveryCtl::unregisterApplication(&probeOwner);
    return found;
}

class sessionRecoveryTest : public kvTest::appFolderTest {
protected:
    void TearDown() override {
        if (app_)
            if (auto session = app_->getSession(0))
                forceState(*session, "done");
        kvTest::appFolderTest::TearDown();
        // A termination request leaves these set for the rest of the process.
        appRecoveryCtl::setKeepRecoveryFiles(false);
        appRecoveryCtl::setShutdownNote(false);
        appRecoveryCtl::enableDataStoring(true);
    }

    // Records at these times, each with a position.
    static void feed(MeteoSessionController& session, const std::vector<double>& times) {
        for (double t : times) {
            record_t r = makeRecord(t, true);
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            session.collectDecodedData(r, &attributes);
        }
    }

    // An application whose session flies with records at 100..104 s, saved
    // as a recovery file at `file`, then ended as by a crash (files kept).
    // beforeSave, when given, changes the flight just before the save.
    void flyAndCrash(const fs::path& file,
                     const std::function<void(MeteoSessionController&)>& beforeSave = {}) {
        auto& app = makeApp();
        app.run();
        auto session = app.getSession(0);
        forceState(*session, "flyup");
        feed(*session, {100, 101, 102, 103, 104});
        ASSERT_EQ(session->getTelemetryData()->recordCount(), 5u);
        if (beforeSave)
            beforeSave(*session);
        // As the saver does before each file.
        session->getTelemetryData()->saveRecoveryBlocks(meteoSession::noLockHeld);
        app.saveOptionsRecoveryData();
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryFile(file.string(), 1, &app));
        forceState(*session, "done");
        app_.reset();
    }

    // The next start with the file as its newest recovery file.
    kvApp::kvApplication& restartFrom(const fs::path& file) {
        auto& app = makeApp();
        const fs::path target = app.makeRecoveryFilePath(0);
        fs::create_directories(target.parent_path());
        fs::copy_file(file, target, fs::copy_options::overwrite_existing);
        app.run();
        return app;
    }
};

// Fault: after a restore the state controller's block stayed the one from
// before the restore, so the files written next brought the flight back in
// "Preparing". The records must come back with the state.
TEST_F(sessionRecoveryTest, SecondCrashComesBackInTheRestoredState) {
    const fs::path first = dir_ / "first.rf";
    flyAndCrash(first);
    auto& app = restartFrom(first);
    EXPECT_EQ(app.getStartStatus(), kvApp::kvApplication::recovered);
    auto session = app.getSession(0);
    EXPECT_EQ(session->getStateController()->currentStateId(), "flyup");
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 5u);

    // What a crash now would leave: the state the restore brought back.
    const std::vector<uint8_t> restored = session->getStateController()->recoveryBlock();
    const fs::path second = dir_ / "second.rf";
    EXPECT_TRUE(kvTest::waitUntil(
        [&] {
            return appRecoveryCtl::saveRecoveryFile(second.string(), 1, &app) &&
                   blockInFile(second.string(), "msess0.st", 0) == restored;
        },
        30));
    forceState(*session, "done");
    app_.reset();

    auto& again = restartFrom(second);
    EXPECT_EQ(again.getSession(0)->getStateController()->currentStateId(), "flyup");
    EXPECT_EQ(again.getSession(0)->getTelemetryData()->recordCount(), 5u);
}

// Fault: a newer file whose records failed wiped the flight, the older file
// was not tried, and the next save overwrote it. Now the older file restores
// and stays on disk until a newer file is written beside it.
TEST_F(sessionRecoveryTest, OlderFileRestoresWhereTheNewerOnesRecordsFailAndIsKept) {
    const fs::path older = dir_ / "older.rf";
    flyAndCrash(older);
    const fs::path newer = dir_ / "newer.rf";
    {
        // Records no writer makes: not a whole record.
        recoveryOwner writer;
        appRecoveryCtl::registerApplication(&writer, {"writer", dir_.string(), nullptr, nullptr});
        {
            recoverable table("msess0.tm", &writer);
            ASSERT_TRUE(table.saveRecoveryData(meteoSession::telemetryDataClass::keyRecords, "12345", 5, 1));
            ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(newer.string(), 1, &writer));
        }
        appRecoveryCtl::unregisterApplication(&writer);
    }
    auto& app = makeApp();
    const std::vector<fs::path> files{app.makeRecoveryFilePath(0), app.makeRecoveryFilePath(1)};
    fs::create_directories(files[0].parent_path());
    fs::copy_file(older, files[0]);
    fs::copy_file(newer, files[1]);
    fs::last_write_time(files[0], fs::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string olderBytes = [&] {
        std::ifstream in(files[0], std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    app.run();
    EXPECT_EQ(app.getStartStatus(), kvApp::kvApplication::recovered);
    auto session = app.getSession(0);
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 5u);
    EXPECT_EQ(session->getStateController()->currentStateId(), "flyup");
    EXPECT_EQ(appRecoveryCtl::restoredRecoveryFile(), files[0].string());

    // The first save goes beside the file that restored.
    auto* saver = app.getRecoverySaver();
    ASSERT_NE(saver, nullptr);
    ASSERT_TRUE(kvTest::waitUntil([&] { return saver->filesWritten() >= 1; }, 60));
    EXPECT_EQ(saver->nextFileIndex(), 0) << "the first file written was the second one";
    std::ifstream in(files[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), olderBytes);
}

// Fault: after a restore, and after a replay seeked back, records older than
// the flight's last were appended and folded the profile back.
TEST_F(sessionRecoveryTest, RecordsRunningBackAreCountedAndNotStored) {
    const fs::path first = dir_ / "first.rf";
    flyAndCrash(first);
    auto& app = restartFrom(first);
    auto session = app.getSession(0);
    auto table = session->getTelemetryData();
    ASSERT_EQ(table->recordCount(), 5u);
    ASSERT_EQ(session->getStateController()->currentStateId(), "flyup");

    // The sonde's stream picked up again from the ground, the last stored time once more.
    feed(*session, {40, 41, 104});
    EXPECT_EQ(session->recordsRanBack(), 3u);
    EXPECT_EQ(table->recordCount(), 5u);
    feed(*session, {105});
    EXPECT_EQ(table->recordCount(), 6u);

    // A replay seeked back delivers the sonde's records of that moment again.
    feed(*session, {106, 107});
    feed(*session, {60, 61, 62, 107});
    EXPECT_EQ(session->recordsRanBack(), 7u);
    EXPECT_EQ(table->recordCount(), 8u);
    feed(*session, {108});
    EXPECT_EQ(table->recordCount(), 9u);

    // Their times rise through the table.
    record_t previous{};
    for (int32_t i = 0; i < static_cast<int32_t>(table->recordCount()); ++i) {
        record_t r{};
        ASSERT_TRUE(table->getRecord(r, i, meteoSession::noLockHeld));
        if (i > 0) {
            EXPECT_GT(r.referenceTime, previous.referenceTime) << "record " << i;
        }
        previous = r;
    }
}

// The sondes' clocks give the time of day: midnight in flight is no run back,
// while a record from before midnight after it still is.
TEST_F(sessionRecoveryTest, MidnightOnTheSondesClockIsNoRunBack) {
    auto& app = makeApp();
    app.run();
    auto session = app.getSession(0);
    forceState(*session, "flyup");
    feed(*session, {86398, 86399, 0, 1, 2});
    EXPECT_EQ(session->recordsRanBack(), 0u);
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 5u);
    feed(*session, {86399, 2, 3});
    EXPECT_EQ(session->recordsRanBack(), 2u);
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 6u);
}

// Before launch and after the flight the records' times are not checked: a
// sonde checked on the ground may be switched off and on again.
TEST_F(sessionRecoveryTest, OnlyAFlightRefusesRecordsRunningBack) {
    auto& app = makeApp();
    app.run();
    auto session = app.getSession(0);
    feed(*session, {10, 5});
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 2u);
    EXPECT_EQ(session->recordsRanBack(), 0u);
}

// A termination request keeps the recovery files only while a flight is under
// way; the next start then says it restored the flight after a shutdown.
TEST_F(sessionRecoveryTest, TerminationRequestKeepsOnlyAFlightUnderWay) {
    struct stopCase {
        const char* state;
        bool kept;
    };
    for (const stopCase c : {stopCase{"prep", false}, stopCase{"done", false}, stopCase{"flyup", true}}) {
        SCOPED_TRACE(c.state);
        {
            auto& app = makeApp();
            app.run();
            auto session = app.getSession(0);
            if (std::string(c.state) != "prep")
                forceState(*session, "flyup");
            feed(*session, {100, 101, 102});
            session->getTelemetryData()->saveRecoveryBlocks(meteoSession::noLockHeld);
            if (std::string(c.state) == "done")
                forceState(*session, "done");
            EXPECT_EQ(app.keepFlightAtTermination(), c.kept);
            const std::vector<fs::path> files{app.makeRecoveryFilePath(0), app.makeRecoveryFilePath(1)};
            app_.reset();
            EXPECT_EQ(fs::exists(files[0]) || fs::exists(files[1]), c.kept);
        }
        // The next start is another process.
        appRecoveryCtl::setKeepRecoveryFiles(false);
        appRecoveryCtl::setShutdownNote(false);
        appRecoveryCtl::enableDataStoring(true);
        auto& next = makeApp();
        next.run();
        if (c.kept) {
            EXPECT_EQ(next.getStartStatus(), kvApp::kvApplication::recoveredAfterShutdown);
            EXPECT_EQ(next.getSession(0)->getStateController()->currentStateId(), "flyup");
            EXPECT_EQ(next.getSession(0)->getTelemetryData()->recordCount(), 3u);
        } else {
            EXPECT_EQ(next.getStartStatus(), kvApp::kvApplication::started);
        }
        forceState(*next.getSession(0), "done");
        app_.reset();
    }
}

// Fault: the session's worker copied the whole flight for recovery after every record, so a
// long flight cost its length at every record. Now the saver has the flight copied right before
// it writes its file, which then holds every record fed before it, and the worker renews the copy
// a critical fault writes out at most once per save interval.
TEST_F(sessionRecoveryTest, AFlightIsCopiedOncePerRecoveryFileNotPerRecord) {
    auto& app = makeApp();
    // The worker's second copy and the saver's own first file would come after an hour.
    app.getOptions()->setLLong("app.recovery.store.interval", 3600, false);
    app.run();
    auto session = app.getSession(0);
    auto table = session->getTelemetryData();
    forceState(*session, "flyup");
    feed(*session, {100, 101, 102});
    ASSERT_TRUE(kvTest::waitUntil([&] { return table->recoveryImageCopies() >= 1; }, 60));
    const uint64_t byWorker = table->recoveryImageCopies();
    auto* saver = app.getRecoverySaver();
    ASSERT_NE(saver, nullptr);
    constexpr size_t perFile = 100;
    for (size_t file = 1; file <= 3; ++file) {
        SCOPED_TRACE(file);
        std::vector<double> times;
        for (size_t i = 0; i < perFile; ++i)
            times.push_back(103.0 + static_cast<double>((file - 1) * perFile + i));
        feed(*session, times);
        const fs::path written = app.makeRecoveryFilePath(saver->nextFileIndex());
        ASSERT_TRUE(saver->saveNow());
        EXPECT_EQ(
            blockInFile(written.string(), "msess0.tm", meteoSession::telemetryDataClass::keyRecords).size(),
            (3 + file * perFile) * sizeof(record_t));
    }
    EXPECT_EQ(table->recoveryImageCopies(), byWorker + 3);
}

// Passes the session's delayed-task worker has begun (the loop count it keeps for the crash report).
uint64_t workerPasses(kvApp::kvApplication& app) {
    kvApp::taskControl& tasks = *app.getTaskControl();
    for (size_t i = 0; i < tasks.getTasksCount(); ++i)
        if (auto task = tasks.getTask(i))
            if (task->getName().text == "Delayed tasks worker" && task->getDebugRegisters())
                return task->getDebugRegisters()->values[2].load();
    return 0;
}

// Fault: the session's worker handed the flight over (a comparison of all of it with the copy)
// once per save interval whatever the saver, which hands it over before every file, had just
// done: the flight was looked over twice an interval. The worker now renews the copy only when
// nobody has for longer than the interval and the saver's allowance of two seconds, as happens
// when no files are written. Each row: the test's clock moves on, a file is written or not (it
// takes the record of the row before), a record comes and the worker makes a whole pass; then
// the copies made so far.
TEST_F(sessionRecoveryTest, TheWorkerRenewsTheRecoveryCopyOnlyWhenNobodyHasForLonger) {
    auto& app = makeApp();
    // Files only when the test asks; a copy is renewed after 1 + 2 s.
    app.getOptions()->setBool("app.recovery.use", false, false);
    app.getOptions()->setLLong("app.recovery.store.interval", 1, false);
    auto session = app.getSession(0);
    auto table = session->getTelemetryData();
    auto seconds = std::make_shared<std::atomic<int64_t>>(1000);
    table->setRecoveryClock(
        [seconds] { return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds->load())); });
    auto* saver = app.getRecoverySaver();
    ASSERT_NE(saver, nullptr);
    // A flight under way, written to a file before the worker ever ran.
    forceState(*session, "flyup");
    feed(*session, {100, 101, 102});
    ASSERT_TRUE(saver->saveNow());
    EXPECT_EQ(table->recoveryImageCopies(), 1u);

    // Passes come quickly without records too; they decide as the record's pass would.
    session->setWorkerIdlePeriod(std::chrono::milliseconds(20));
    double next = 103;
    const auto recordAndPass = [&] {
        const uint64_t passes = workerPasses(app);
        feed(*session, {next++});
        return kvTest::waitUntil([&] { return workerPasses(app) >= passes + 2; }, 60);
    };
    app.run();
    ASSERT_TRUE(kvTest::waitUntil([&] { return workerPasses(app) >= 2; }, 60));
    EXPECT_EQ(table->recoveryImageCopies(), 1u) << "the worker's first pass right after the file";

    struct step_t {
        const char* what;
        int64_t advance; // seconds on the test's clock
        bool file;
        uint64_t copies;
    };
    const step_t steps[] = {
        {"1 s on, the file's copy still fresh", 1, false, 1},
        {"a file 10 s on", 10, true, 2},
        {"3 s after the file, within the allowance", 3, false, 2},
        {"1 s later: nobody for longer, the worker", 1, false, 3},
        {"at once again: the worker's copy is fresh", 0, false, 3},
        {"a file 1 s on", 1, true, 4},
        {"4 s after the file", 4, false, 5},
    };
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.what);
        seconds->fetch_add(step.advance);
        if (step.file) {
            ASSERT_TRUE(saver->saveNow());
        }
        ASSERT_TRUE(recordAndPass());
        EXPECT_EQ(table->recoveryImageCopies(), step.copies);
    }
}

// Fault: restores said too little. A newer file passed over for an entry that
// failed its check left no log line, a restore after a crash none at all, the
// notification of a restore went away after 5 s, and a records block that
// passed its check brought back values no sounding has (a data file's records
// are refused for them). Each row: the older file restores the flight, and the
// log says why the newer one was passed over.
TEST_F(sessionRecoveryTest, EveryRestoreAndEveryFilePassedOverIsLogged) {
    const fs::path older = dir_ / "older.rf";
    flyAndCrash(older);
    const fs::path damagedEntry = dir_ / "damagedEntry.rf";
    {
        // One byte changed in the middle of the file, where the records' entry lies.
        std::ifstream in(older, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
        std::ofstream(damagedEntry, std::ios::binary) << bytes;
    }
    const fs::path absurdValue = dir_ / "absurdValue.rf";
    flyAndCrash(absurdValue, [](MeteoSessionController& session) {
        // As memory gone bad in flight: the sixth record's temperature.
        record_t r = makeRecord(105, true);
        r.humiTemp.temperatureNoRadCorr = 1e214;
        session.getTelemetryData()->appendRecord(r, meteoSession::noLockHeld);
    });

    const struct {
        const char* name;
        fs::path newer; // empty: none
        std::string passedOver;
    } cases[] = {
        {"a crash", {}, {}},
        {"a newer file whose entry fails its check", damagedEntry, " passed over: its entry "},
        {"a newer file with a temperature of 1e214", absurdValue,
         "refused: record 6 of 6 is damaged: temperature 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kvTest::traceLog log(kvTest::traceLog::allGroups());
        auto& app = makeApp();
        const std::vector<fs::path> files{app.makeRecoveryFilePath(0), app.makeRecoveryFilePath(1)};
        fs::create_directories(files[0].parent_path());
        fs::copy_file(older, files[0], fs::copy_options::overwrite_existing);
        fs::last_write_time(files[0], fs::file_time_type::clock::now() - std::chrono::hours(1));
        fs::remove(files[1]);
        if (!c.newer.empty())
            fs::copy_file(c.newer, files[1]);
        app.run();
        EXPECT_EQ(app.getStartStatus(), kvApp::kvApplication::recovered);
        auto session = app.getSession(0);
        EXPECT_EQ(session->getTelemetryData()->recordCount(), 5u);
        EXPECT_TRUE(log.has("Restored after a crash from " + files[0].string()));
        EXPECT_TRUE(
            log.has("Session msess0 restored from " + files[0].string() + ": 5 records, state flyup"));
        if (!c.passedOver.empty()) {
            EXPECT_TRUE(log.has(c.passedOver));
            bool named = false;
            for (const std::string& m : log.messages())
                named = named || (m.find(c.passedOver) != std::string::npos &&
                                  m.find(c.newer == damagedEntry ? files[1].string() : session->getUid()) !=
                                      std::string::npos);
            EXPECT_TRUE(named) << "the line names the file or the session";
        }

        // The notification of the restore stays until the operator closes it.
        auto* centre = app.getNotifications();
        ASSERT_NE(centre, nullptr);
        size_t restoreNotes = 0;
        for (size_t i = 0; i < centre->count(); ++i)
            if (const auto element = centre->getElement(i).lock();
                element && element->getText().text.find("recovered after crash") != std::string::npos) {
                ++restoreNotes;
                EXPECT_EQ(element->getDeadline(), 0u);
            }
        EXPECT_EQ(restoreNotes, 1u);
        forceState(*session, "done");
        app_.reset();
    }
}

} // namespace
