// The station program stopped in every way while a flight is under way: a
// termination request to the application process or to the launcher, and a
// crash (kill -9) twice in a row. Each next start must bring the flight back
// with all its records and its state. The flight is put past launch by the
// program's own code in this process and left as a crash leaves it; the
// program itself (kestrovin, as the user starts it) takes it from there.
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "support/childWait.h"
#include "support/crashedFlight.h"
#include "support/flatGeoid.h"
#include "support/flightTruth.h"
#include "support/folderActivity.h"
#include "support/programLogs.h"
#include "support/programProcess.h"
#include "support/recoveryFileRecords.h"
#include "support/stationFolderTest.h"
#include "support/waitUntil.h"
#include "support/zipEntries.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kStationAppId = kvApp::kvApplication::defaultAppId;
constexpr size_t kFlightRecords = 40;
// The replays stopped in flight. A replay waits at a full decoder buffer, so no packet is lost;
// the pace must still leave the program's periodic save (every second here) a save between each
// stopping point and the next, which a replay as fast as the decoder can run past: at this pace at
// most 100 records pass between two saves, and the nearest stopping points are 125 apart.
constexpr double kStopReplaySpeed = 100.0;

using kvTest::fileText;
using kvTest::flightKept_t;

class stationStopEndToEnd : public kvTest::stationFolderTest {
protected:
    stationStopEndToEnd() : stationFolderTest("kvStationStop") {}

    void SetUp() override {
        stationFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(programStart::writeDemoConfiguration(kStationAppId, flight_.truth,
                                                         (dir_ / "arch").string() + "/", 1));
    }

    // A flight past launch with kFlightRecords records, left in the recovery
    // files as a crash leaves it. Returns what a start must bring back.
    flightKept_t seedFlight() {
        flightKept_t expected;
        {
            char arg0[] = "kestrovin";
            char* argv[] = {arg0, nullptr};
            kvApp::kvApplication app(kStationAppId, 1, argv, "runId:seed",
                                     programStart::stationStartOptions());
            // Saved with the configuration: the program writes a recovery file every second.
            app.getOptions()->setLLong("app.recovery.store.interval", 1, false);
            app.run();
            auto session = app.getSession(0);
            auto states = session->getStateController();
            uid_ = session->getUid();
            kvTest::switchSessionTo(*session, "flyup");
            EXPECT_EQ(states->currentStateId(), "flyup");
            kvTest::feedRisingFlight(*session, kFlightRecords);
            EXPECT_EQ(session->getTelemetryData()->recordCount(), kFlightRecords);
            expected = {session->getTelemetryData()->recordCount(), states->recoveryBlock()};
            EXPECT_TRUE(kvTest::saveAsACrashLeavesIt(app, *session));
            kvTest::switchSessionTo(*session, "done");
        }
        kvTest::keepOnlyTheCrashSave(dir_ / kStationAppId);
        return expected;
    }

    // The flight as the next start restores it, completed by the operator: the
    // records it restored and whether its native file reached the archive.
    std::pair<size_t, bool> completeRestoredFlight() {
        char arg0[] = "kestrovin";
        char* argv[] = {arg0, nullptr};
        kvApp::kvApplication app(kStationAppId, 1, argv, "runId:complete",
                                 programStart::stationStartOptions());
        app.run();
        auto session = app.getSession(0);
        auto states = session->getStateController();
        const size_t restored = session->getTelemetryData()->recordCount();
        EXPECT_EQ(states->currentStateId(), "flyup");
        states->doSwitchToState("done", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
        states->runPendingActions(meteoSession::noLockHeld);
        const bool archived = kvTest::waitUntil(
            [&] {
                std::error_code ec;
                for (const auto& entry : fs::directory_iterator(dir_ / "arch", ec))
                    if (entry.path().extension() == ".zoro")
                        return true;
                return false;
            },
            60);
        return {restored, archived};
    }

    // The program as the user starts it (the launcher); its terminal output goes to a file.
    pid_t startStation(const std::vector<std::string>& extraEnv = {}) {
        startedAt_ = fs::file_time_type::clock::now();
        return stationFolderTest::startStation(extraEnv);
    }

    // The station started on a flight seeded as a crash leaves it: the
    // launcher, once its first start saved the flight it restored; -1 when it
    // could not be started or did not save that flight.
    pid_t startOnASeededFlight(flightKept_t& expected, const std::vector<std::string>& extraEnv = {}) {
        expected = seedFlight();
        EXPECT_EQ(expected.records, kFlightRecords);
        const pid_t launcher = startStation(extraEnv);
        if (launcher <= 0)
            return -1;
        const flightKept_t saved = waitForItsFirstSave(expected);
        EXPECT_EQ(saved, expected) << fileText(dir_ / "terminal.txt");
        return saved == expected ? launcher : -1;
    }

    // A termination request to the launcher: both processes end, the launcher with 0.
    bool terminateStation(pid_t launcher) {
        ::kill(launcher, SIGTERM);
        EXPECT_EQ(waitStation(launcher, 120), 0);
        return kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60);
    }

    // Brought back once more, the flight completes and is archived; its end
    // removes the recovery files for the next row.
    void completeAndArchive() {
        fs::remove_all(dir_ / "arch");
        fs::create_directories(dir_ / "arch");
        const auto [restored, archived] = completeRestoredFlight();
        EXPECT_EQ(restored, kFlightRecords);
        EXPECT_TRUE(archived);
    }

    // The launcher's exit status (128 + signal when one ended it); -1 when it had to be killed.
    static int waitStation(pid_t pid, int limitSeconds) { return kvTest::waitChild(pid, limitSeconds); }

    // Waits until the running program wrote a recovery file after its start
    // that holds the flight; what the newest such file holds.
    flightKept_t waitForItsFirstSave(const flightKept_t& expected) {
        flightKept_t seen;
        kvTest::waitUntil(
            [&] {
                for (int index : {1, 2}) {
                    const fs::path file =
                        dir_ / kStationAppId / (appRecoveryCtl::kRecoveryFileBase + std::to_string(index));
                    std::error_code ec;
                    if (fs::last_write_time(file, ec) <= startedAt_ || ec)
                        continue;
                    seen = kvTest::flightInRecoveryFile(file.string(), uid_);
                    if (seen == expected)
                        return true;
                }
                return false;
            },
            120);
        return seen;
    }

    // How often the runs' logs hold the text.
    size_t logged(const std::string& text) const { return kvTest::occurrences(programLog(), text); }

    // How many crash notes the runs wrote to their error output (zmLogs/*.error.log).
    size_t crashNotes() const { return kvTest::occurrences(errorLog(), "Top-Level Exception Occured!"); }

    // How many starts said they restored a flight after a shutdown.
    size_t shutdownRestores() const { return logged("Flight restored after a shutdown"); }
    // How many starts had their window up: from then on a crash is restarted.
    size_t windowsUp() const { return logged("Exec gui..."); }

    std::string uid_;
    fs::file_time_type startedAt_;
};

// The model flight's packets as decoded records, fed to a session.
class truthFeed {
public:
    explicit truthFeed(const kvTest::flightTruth_t& truth) {
        for (const auto& [ms, p] : truth.bySondeTime) {
            kvBaseTypes::zmTelemetryRecordStruct r;
            r.clear();
            r.referenceTime = static_cast<double>(ms) / 1000.0;
            r.referenceTimeValid = true;
            r.coord.ecef.x = p.x;
            r.coord.ecef.y = p.y;
            r.coord.ecef.z = p.z;
            r.coord.ecefValid = true;
            r.humiTemp.temperatureNoRadCorr = p.temperature;
            r.humiTemp.temperatureNoRadCorrValid = true;
            r.humiTemp.humidity = 50.0;
            r.humiTemp.humidityValid = true;
            r.pressureMeasured = p.pressure;
            r.pressureMeasuredValid = true;
            records_.push_back(r);
        }
        // The launch: the first packet 2 hPa below the ground's pressure.
        while (launch_ < records_.size() &&
               records_[launch_].pressureMeasured > records_.front().pressureMeasured - 2.0)
            ++launch_;
    }
    size_t size() const { return records_.size(); }
    size_t launch() const { return launch_; }
    void feed(meteoSession::MeteoSessionController& session, size_t from, size_t to) const {
        for (size_t i = from; i < to && i < records_.size(); ++i) {
            kvBaseTypes::zmTelemetryRecordStruct r = records_[i];
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            session.collectDecodedData(r, &attributes);
        }
    }

private:
    std::vector<kvBaseTypes::zmTelemetryRecordStruct> records_;
    size_t launch_ = 0;
};

// Fault: after a restore the stream came again from an earlier packet, and
// those records were appended behind the flight's last: another TEMP.
TEST_F(stationStopEndToEnd, RecordsRunningBackAfterARestoreLeaveTheTempAsACleanRun) {
    const truthFeed packets(kvTest::readFlightTruth(kvTest::sharedE2eFlight().truth));
    ASSERT_GT(packets.size(), 2000u);
    const size_t restoreAt = packets.size() / 2;
    ASSERT_LT(packets.launch() + 300, restoreAt);
    const size_t resumeAt = restoreAt - 300;
    char arg0[] = "kestrovin";
    char* argv[] = {arg0, nullptr};

    const auto switchTo = kvTest::switchSessionTo;
    // Completes the flight, waits for its TEMP in the archive and gives its text.
    const auto completeAndReadTemp = [&](meteoSession::MeteoSessionController& session) {
        if (session.getStateController()->currentStateId() != "done")
            switchTo(session, "done");
        std::string temp;
        EXPECT_TRUE(kvTest::waitUntil(
            [&] {
                std::error_code ec;
                for (const auto& entry : fs::directory_iterator(dir_ / "arch", ec))
                    if (entry.path().extension() == ".FM35")
                        temp = fileText(entry.path());
                return !temp.empty();
            },
            120));
        return temp;
    };

    std::string clean;
    {
        kvApp::kvApplication app(kStationAppId, 1, argv, "runId:clean", programStart::stationStartOptions());
        app.run();
        auto session = app.getSession(0);
        switchTo(*session, "ready");
        packets.feed(*session, 0, packets.launch());
        switchTo(*session, "flyup");
        packets.feed(*session, packets.launch(), packets.size());
        EXPECT_EQ(session->recordsRanBack(), 0u);
        clean = completeAndReadTemp(*session);
    }
    ASSERT_FALSE(clean.empty());
    fs::remove_all(dir_ / "arch");
    fs::create_directories(dir_ / "arch");

    {
        kvApp::kvApplication app(kStationAppId, 1, argv, "runId:first", programStart::stationStartOptions());
        app.run();
        auto session = app.getSession(0);
        switchTo(*session, "ready");
        packets.feed(*session, 0, packets.launch());
        switchTo(*session, "flyup");
        packets.feed(*session, packets.launch(), restoreAt);
        ASSERT_TRUE(kvTest::saveAsACrashLeavesIt(app, *session));
        switchTo(*session, "prep");
    }
    kvTest::keepOnlyTheCrashSave(dir_ / kStationAppId);

    std::string restored;
    {
        kvApp::kvApplication app(kStationAppId, 1, argv, "runId:restored",
                                 programStart::stationStartOptions());
        app.run();
        auto session = app.getSession(0);
        ASSERT_EQ(session->getStateController()->currentStateId(), "flyup");
        ASSERT_EQ(session->getTelemetryData()->recordCount(), restoreAt);
        // The stream picks up again some minutes before where the restore left it.
        packets.feed(*session, resumeAt, packets.size());
        EXPECT_EQ(session->recordsRanBack(), restoreAt - resumeAt);
        restored = completeAndReadTemp(*session);
    }
    EXPECT_EQ(restored, clean);
}

// Fault: a start point moved late had the session's worker recalculate the
// whole flight, which dropped the special points until the next record came.
// After the flight none comes, and a TEMP archived meanwhile had no
// significant levels (seen when the worker lagged behind a fast feed).
TEST_F(stationStopEndToEnd, ALateStartPointChangeKeepsTheSpecialPoints) {
    const truthFeed packets(kvTest::readFlightTruth(kvTest::sharedE2eFlight().truth));
    char arg0[] = "kestrovin";
    char* argv[] = {arg0, nullptr};
    kvApp::kvApplication app(kStationAppId, 1, argv, "runId:late", programStart::stationStartOptions());
    app.run();
    auto session = app.getSession(0);
    auto states = session->getStateController();
    const auto switchTo = [&](const std::string& id) {
        states->doSwitchToState(id, meteoSession::sessionStates::stateSrcOperator, true, nullptr);
        states->runPendingActions(meteoSession::noLockHeld);
    };
    switchTo("ready");
    packets.feed(*session, 0, packets.launch());
    switchTo("flyup");
    packets.feed(*session, packets.launch(), packets.size());
    switchTo("done");

    auto table = session->getTelemetryData();
    const auto temperaturePoints = [&] {
        auto lock = table->lockRead();
        const auto* points = table->findExtendedData("spTemp");
        return points ? points->size() : size_t{0};
    };
    const auto recalculationPending = [&] {
        return (table->stateFlags() & meteoSession::telemetryDataClass::stateStartIndexChanged) != 0;
    };
    // The worker takes the request under the table's lock; the points are
    // waited for. Without the mend they do not come back.
    ASSERT_TRUE(kvTest::waitUntil([&] { return !recalculationPending() && temperaturePoints() > 2; }, 60))
        << "points: " << temperaturePoints();
    const size_t atDone = temperaturePoints();

    // The change drops the points and asks the worker to recalculate; the
    // worker may take the request at once, so under the table's lock only
    // the dropped points are certain. Nothing but the worker's recalculation
    // brings them back.
    {
        const auto lock = table->lockWrite();
        table->startIndex(table->beginIndex() + 1, &lock);
        const auto* points = table->findExtendedData("spTemp");
        ASSERT_EQ(points ? points->size() : size_t{0}, 0u);
    }
    session->wakeDelayedTasks();
    EXPECT_TRUE(kvTest::waitUntil([&] { return !recalculationPending() && temperaturePoints() > 2; }, 60))
        << "points at done " << atDone << ", now " << temperaturePoints();
}

// A termination request to the application process or to the launcher ends
// both, the flight kept for the next start. A crash of the application
// process (kill -9, as the out-of-memory killer ends it) no longer ends the
// station: the launcher restarts it with recovery, twice in a row.
TEST_F(stationStopEndToEnd, EveryWayOfStoppingBringsTheFlightBack) {
    enum class stop_t { terminateApplication, terminateLauncher, killTwice };
    struct stopCase {
        const char* name;
        stop_t stop;
        bool saysShutdown;
    };
    const stopCase cases[] = {
        {"SIGTERM to the application", stop_t::terminateApplication, true},
        {"SIGTERM to the launcher", stop_t::terminateLauncher, true},
        {"kill -9 twice", stop_t::killTwice, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first start restores the flight left as by a crash.
        const size_t windowsBefore = windowsUp();
        flightKept_t expected;
        pid_t launcher = startOnASeededFlight(expected);
        ASSERT_GT(launcher, 0);
        const size_t shutdownsBefore = shutdownRestores();

        if (c.stop == stop_t::killTwice) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                // A crash before the window is a failed start, which is not repeated.
                ASSERT_TRUE(kvTest::waitUntil([&] { return windowsUp() > windowsBefore + round; }, 120));
                const auto application = stationProcesses(true);
                ASSERT_EQ(application.size(), 1u);
                startedAt_ = fs::file_time_type::clock::now();
                ::kill(application.front(), SIGKILL);
                // The launcher's restart, in recovery mode, brings back the same records and state.
                ASSERT_TRUE(kvTest::waitUntil(
                    [&] {
                        const auto now = stationProcesses(true);
                        return now.size() == 1 && now.front() != application.front();
                    },
                    120))
                    << fileText(dir_ / "terminal.txt");
                EXPECT_EQ(kvTest::processesIn(dir_, {"--run-app", "--recovery"}).size(), 1u);
                EXPECT_EQ(waitForItsFirstSave(expected), expected);
                EXPECT_EQ(logged("Started again by the launcher: the application process was killed by "
                                 "SIGKILL; restart " +
                                 kvUtils::integerText(round + 1) + " within 10 min"),
                          1u);
            }
            EXPECT_EQ(shutdownRestores(), shutdownsBefore);
        } else {
            const auto application = stationProcesses(true);
            ASSERT_EQ(application.size(), 1u);
            ::kill(c.stop == stop_t::terminateApplication ? application.front() : launcher, SIGTERM);
            EXPECT_EQ(waitStation(launcher, 120), 0);
            ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));

            // The next start: the same records, the same state.
            launcher = startStation();
            ASSERT_GT(launcher, 0);
            EXPECT_EQ(waitForItsFirstSave(expected), expected);
            EXPECT_EQ(shutdownRestores(), shutdownsBefore + (c.saysShutdown ? 1 : 0));
        }
        // A termination request to the launcher ends both, the flight kept.
        ASSERT_TRUE(terminateStation(launcher));
        completeAndArchive();
    }
}

// Faults: a recovery start killed before its window (as by the out-of-memory
// killer) made the launcher start without recovery, which set the flight
// aside; so did the fourth death within ten minutes although each restore had
// reached its window. Now only a fault of a recovery start before its window
// sets the flight aside, and a flight set aside comes back with --restore-kept.
// And a restored flight that faulted the program after its window was
// restored at every restart for ever: now the third fault in a row of its
// restores sets it aside.
TEST_F(stationStopEndToEnd, OnlyARestoreThatFailedSetsTheFlightAside) {
    enum class end_t {
        killedBeforeTheWindow,
        crashedBeforeTheWindow,
        faultedInTheRestore,
        killedAfterThreeGoodRestores,
        faultedAfterThreeRestores
    };
    const struct {
        const char* name;
        end_t end;
        const char* nextMode; // the argument the next start carries
        bool restored;        // the next start brings the flight back
    } cases[] = {
        {"killed before the window", end_t::killedBeforeTheWindow, "--recovery", true},
        {"crashed before the window", end_t::crashedBeforeTheWindow, "--skip-recovery", false},
        {"faulted in the restore while the registry is held", end_t::faultedInTheRestore, "--skip-recovery",
         false},
        {"killed after three good restores", end_t::killedAfterThreeGoodRestores, "--recovery", true},
        {"faulted after three restores", end_t::faultedAfterThreeRestores, "--skip-faulted-recovery", false},
    };
    const auto application = [this](pid_t other, const std::vector<std::string>& words) {
        pid_t found = -1;
        // Watched before the first scan: a start the scan misses wakes the
        // wait when it opens its logs or options, before its window.
        kvTest::folderActivity activity({dir_, dir_ / "zmLogs", dir_ / kStationAppId});
        kvTest::waitUntil(
            [&] {
                for (pid_t pid : kvTest::processesIn(dir_, words))
                    if (pid != other)
                        found = pid;
                return found > 0;
            },
            120, [&] { activity.wait(std::chrono::milliseconds(100)); });
        return found;
    };
    const auto keptFiles = [this] {
        std::vector<fs::path> kept;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_ / kStationAppId, ec))
            if (entry.path().filename().string().starts_with("appRecovery.rf1.kept."))
                kept.push_back(entry.path());
        return kept;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t windowsBefore = windowsUp();
        const size_t terminalBefore = fileText(dir_ / "terminal.txt").size();
        const size_t crashNotesBefore = crashNotes();
        flightKept_t expected;
        // The fault in the restore comes from within: the recovery start
        // aborts while it reads the flight's blocks under the registry.
        const bool faultsItself = c.end == end_t::faultedInTheRestore;
        // The other faults: the process aborts by itself when the test says
        // so. A SIGABRT the test sent would be a kill from outside.
        const fs::path abortMarks = dir_ / "abortMarks";
        fs::create_directories(abortMarks);
        const auto abortItself = [&](pid_t pid) {
            std::ofstream(abortMarks / ("abort." + std::to_string(pid))).close();
        };
        pid_t launcher = startOnASeededFlight(
            expected, faultsItself ? std::vector<std::string>{"LD_PRELOAD=" KV_RESTORE_FAULT_LIBRARY}
                                   : std::vector<std::string>{"LD_PRELOAD=" KV_ABORT_ON_MARK_LIBRARY,
                                                              "KV_TEST_ABORT_MARKS=" + abortMarks.string()});
        ASSERT_GT(launcher, 0);

        // Deaths after the window: the first start's, and the three restores' in the last row.
        const bool afterRestores =
            c.end == end_t::killedAfterThreeGoodRestores || c.end == end_t::faultedAfterThreeRestores;
        const int deaths = afterRestores ? 4 : 1;
        pid_t last = -1;
        for (int death = 0; death < deaths; ++death) {
            SCOPED_TRACE(death);
            ASSERT_TRUE(kvTest::waitUntil([&] { return windowsUp() > windowsBefore + death; }, 120));
            last = application(last, {"--run-app"});
            ASSERT_GT(last, 0);
            if (c.end == end_t::faultedAfterThreeRestores)
                abortItself(last);
            else
                ASSERT_EQ(::kill(last, SIGKILL), 0);
        }
        if (!afterRestores) {
            // The recovery start, caught before its window comes up.
            last = application(last, {"--run-app", "--recovery"});
            ASSERT_GT(last, 0);
            if (c.end == end_t::killedBeforeTheWindow)
                ::kill(last, SIGKILL);
            else if (!faultsItself)
                abortItself(last);
            ASSERT_TRUE(kvTest::waitUntil(
                [&] {
                    const auto running = kvTest::processesIn(dir_, {"--run-app"});
                    return std::find(running.begin(), running.end(), last) == running.end();
                },
                60));
            EXPECT_EQ(windowsUp(), windowsBefore + deaths) << "the recovery start was caught before its window";
        }
        startedAt_ = fs::file_time_type::clock::now();
        const pid_t next = application(last, {"--run-app"});
        ASSERT_GT(next, 0);
        EXPECT_EQ(kvTest::processesIn(dir_, {"--run-app", c.nextMode}), std::vector<pid_t>{next})
            << fileText(dir_ / "terminal.txt");
        if (c.restored) {
            EXPECT_EQ(waitForItsFirstSave(expected), expected);
            EXPECT_TRUE(keptFiles().empty());
        } else {
            ASSERT_TRUE(kvTest::waitUntil([&] { return !keptFiles().empty(); }, 120));
            // Named where the operator looks: the log says where each was set aside.
            for (const auto& file : keptFiles())
                EXPECT_TRUE(kvTest::waitUntil([&] { return logged(file.filename().string()) > 0; }, 60))
                    << file;
        }
        if (faultsItself) {
            // The crash note of the restore's fault, and the launcher's word for what it did.
            EXPECT_EQ(crashNotes(), crashNotesBefore + 1);
            const std::string terminal = fileText(dir_ / "terminal.txt").substr(terminalBefore);
            // The registry held, the handler could not save the separate files.
            EXPECT_NE(terminal.find("the recovery start ended after a fault whose recovery data could not all be "
                                    "saved (exit code 34) before its window came up; started without recovery"),
                      std::string::npos)
                << terminal;
        }
        ASSERT_TRUE(terminateStation(launcher));

        if (!c.restored) {
            // Set aside, not lost: the operator brings it back.
            const auto kept = keptFiles();
            ASSERT_EQ(kept.size(), 1u);
            const std::string time =
                kept.front().filename().string().substr(std::string("appRecovery.rf1.kept.").size());
            startedAt_ = fs::file_time_type::clock::now();
            launcher = kvTest::startProgram({kStationProgram, "--restore-kept", time}, dir_, dir_ / "terminal.txt");
            ASSERT_GT(launcher, 0);
            EXPECT_EQ(waitForItsFirstSave(expected), expected) << fileText(dir_ / "terminal.txt");
            EXPECT_TRUE(keptFiles().empty());
            ASSERT_TRUE(terminateStation(launcher));
        }
        completeAndArchive();
    }
}

// What the replay tool archived in its folder, by extension.
std::map<std::string, std::string> archivedMessages(const fs::path& folder) {
    std::map<std::string, std::string> byExtension;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder / "arch", ec))
        if (entry.is_regular_file())
            byExtension[entry.path().extension().string()] = fileText(entry.path());
    return byExtension;
}

// The raw text's records without the columns of the station's clock, the
// decoder's input load and the count of records added in the process, which
// differ from run to run, and without the temperature and humidity gradients
// the special-point walk writes as it passes: after a restore its first walk
// passes again over the records since the last point and takes their
// gradients towards the next record rather than the one before (they differ
// in the sixth decimal; the points do not).
std::string recordsOfRawText(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> header;
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string v; std::getline(in, v, '\t');)
            f.push_back(v);
        if (header.empty() && !f.empty() && f.front() == "-eX")
            header = f;
        for (size_t i = 0; i < f.size(); ++i)
            if (f.size() != header.size() ||
                (header[i] != "lsts" && header[i] != "!fifo" && header[i] != "$acnt" &&
                 header[i] != "$spgt" && header[i] != "$spgh"))
                kept += (f.size() == header.size() ? header[i] + "=" : std::string()) + f[i] + "\t";
        kept += "\n";
    }
    return kept;
}

// Where two texts first differ: the line number and both lines; empty when they are equal.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream la(a), lb(b);
    std::string x, y;
    for (size_t n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(la, x));
        const bool moreB = static_cast<bool>(std::getline(lb, y));
        if (!moreA && !moreB)
            return {};
        if (moreA != moreB || x != y)
            return "line " + std::to_string(n) + ":\n  " + (moreA ? x : "(none)") + "\n  " +
                   (moreB ? y : "(none)");
    }
}

// The native file's lists of special points and inversions: its chunks, each
// from its mark "MSDF", by the name at byte 16 of the chunk.
std::map<std::string, std::string> pointChunks(const std::string& zoro) {
    std::map<std::string, std::string> chunks;
    for (size_t at = zoro.find("MSDF"); at != std::string::npos;) {
        const size_t next = zoro.find("MSDF", at + 4);
        const std::string chunk = zoro.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (chunk.size() > 28) {
            const std::string name = chunk.substr(16, chunk.find('\0', 16) - 16);
            if (name == "spTemp" || name == "spHumi" || name == "spSpd" || name == "spDir" ||
                name == "ogInverss")
                chunks[name] = chunk;
        }
        at = next;
    }
    return chunks;
}

// Fault: the searches for the maximum wind and the tropopause keep where they
// stand beside their lists of points; a restore brought the lists back but
// started the searches afresh, and the restored flight archived other wind
// levels than the same flight without a stop. Fault: a point's type changed in
// place (the maximum wind) did not reach the recovery file, and a flight stopped
// while the wind fell after its maximum archived a TEMP without it. Now the replay tool, stopped in
// flight as a crash or a system shutdown stops it (each row one stop of the
// same flight, restarted in its folder), archives at its end the same TEMP and
// BUFR, byte for byte, the same records and special points. Each restart also
// plays at the asked speed from the start, not at the recording's pace up to
// the restored point.
TEST_F(stationStopEndToEnd, AReplayStoppedInFlightAndResumedArchivesTheSameMessages) {
    const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
    const std::string replayTool = KV_TEST_BIN_DIR "/kvreplay";
    ASSERT_TRUE(fs::exists(replayTool)) << "build kvreplay before test_e2e";
    const auto replayIn = [&](const fs::path& folder, const fs::path& output) {
        fs::create_directories(folder);
        // Heights without geoid undulation, as the flight was made.
        kvTest::writeFlatGeoid(folder / "zmSysData" / "egm2.5.dat", 45.0);
        return kvTest::startProgram({replayTool, "--folder", folder.string(), "--hwbl", flight.hwbl,
                                     "--truth", flight.truth, "--speed",
                                     kvUtils::integerText(int(kStopReplaySpeed)), "--save-interval", "1",
                                     "--timeout", "600"},
                                    folder, output);
    };

    const fs::path cleanFolder = dir_ / "clean";
    const pid_t clean = replayIn(cleanFolder, dir_ / "clean.txt");
    ASSERT_GT(clean, 0);
    ASSERT_EQ(waitStation(clean, 900), 0) << fileText(dir_ / "clean.txt");
    const auto expected = archivedMessages(cleanFolder);
    for (const char* extension : {".FM35", ".bufr", ".zoro", ".txt"})
        ASSERT_TRUE(expected.count(extension)) << extension << "\n" << fileText(dir_ / "clean.txt");

    // The compact flight climbs 8 m/s from about record 60: its jet (the
    // maximum wind, 45 m/s) at 11 km about record 1,400, its tropopause there
    // too, confirmed 2 km higher (record 1,670). The maximum-wind region closes
    // where the wind falls below 30 m/s, at 13.4 km (record 1,720); the wind goes
    // on falling to about 8 m/s at 16.5 km (record 2,100). Stops over the whole
    // profile: the calm low wind, the rise to the jet, the jet, and three while
    // the wind falls after its maximum, above the tropopause.
    const struct {
        const char* name;
        int signal;
        size_t stopAt; // records the program's recovery file holds at the stop
    } stops[] = {
        {"SIGTERM in the early ascent", SIGTERM, 400},
        {"kill -9 while the wind rises to the jet", SIGKILL, 1000},
        {"kill -9 in the maximum-wind region", SIGKILL, 1300},
        {"SIGTERM as the wind falls after the maximum, after the tropopause", SIGTERM, 1800},
        {"kill -9 as the wind falls further", SIGKILL, 1925},
        {"SIGTERM as the wind falls to its low", SIGTERM, 2050},
    };
    const fs::path folder = dir_ / "stopped";
    const auto keptRecords = [&] {
        size_t kept = 0;
        for (int index : {1, 2})
            kept = std::max(kept, kvTest::recordsInRecoveryFile(
                                      folder / "kvreplay" /
                                      (appRecoveryCtl::kRecoveryFileBase + kvUtils::integerText(index))));
        return kept;
    };
    fs::path output = dir_ / "start0.txt";
    pid_t replay = replayIn(folder, output);
    ASSERT_GT(replay, 0);
    for (size_t row = 0; row < std::size(stops); ++row) {
        const auto& c = stops[row];
        SCOPED_TRACE(c.name);
        // The program's own periodic save reached the stopping point.
        ASSERT_TRUE(kvTest::waitUntil([&] { return keptRecords() >= c.stopAt; }, 600)) << fileText(output);
        ::kill(replay, c.signal);
        EXPECT_EQ(waitStation(replay, 120), 128 + c.signal);
        const size_t kept = keptRecords();
        ASSERT_GE(kept, c.stopAt);
        ASSERT_TRUE(archivedMessages(folder).empty());

        output = dir_ / ("start" + kvUtils::integerText(int64_t(row + 1)) + ".txt");
        replay = replayIn(folder, output);
        ASSERT_GT(replay, 0);
        // The restart found the flight under way and sped up at once: the
        // records up to the restored point (one a second of the recording) pass
        // at the asked speed.
        const std::regex spedUp(R"(state flyup\nspeed [0-9.]+ from ([0-9.]+) s of the recording\n)");
        std::smatch m;
        std::string said;
        ASSERT_TRUE(kvTest::waitUntil(
            [&] {
                said = fileText(output);
                return std::regex_search(said, m, spedUp);
            },
            120))
            << said;
        EXPECT_LT(kvUtils::parseDouble(m[1].str()).value_or(1e9), double(kept) / 4) << said;
    }
    ASSERT_EQ(waitStation(replay, 900), 0) << fileText(output);

    const auto restored = archivedMessages(folder);
    for (const char* extension : {".FM35", ".bufr", ".zoro", ".txt"})
        ASSERT_TRUE(restored.count(extension)) << extension << "\n" << fileText(output);
    EXPECT_EQ(restored.at(".FM35"), expected.at(".FM35"));
    EXPECT_TRUE(restored.at(".bufr") == expected.at(".bufr"))
        << "BUFR of " << restored.at(".bufr").size() << " bytes, without a stop "
        << expected.at(".bufr").size();
    EXPECT_EQ(firstDifference(recordsOfRawText(restored.at(".txt")), recordsOfRawText(expected.at(".txt"))),
              "")
        << "the records differ";
    const auto points = pointChunks(restored.at(".zoro"));
    EXPECT_GE(points.size(), 4u) << "the four lists of special points";
    EXPECT_TRUE(points == pointChunks(expected.at(".zoro"))) << "the special points differ";
}


// Fault: the replay tool resumed on a flight its recovery files hold as done
// printed a negative CPU time (and recording time) for a flight it never saw
// end. Here the station cannot make its archive folder (a file stands there),
// so the done flight stays unarchived and the tool waits for its files; it
// is killed once a recovery file begun after the end holds the flight.
TEST_F(stationStopEndToEnd, AReplayResumedOnAFlightRestoredAsDoneCountsNoNegativeTime) {
    const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
    const std::string replayTool = KV_TEST_BIN_DIR "/kvreplay";
    ASSERT_TRUE(fs::exists(replayTool)) << "build kvreplay before test_e2e";
    const fs::path folder = dir_ / "done";
    fs::create_directories(folder);
    kvTest::writeFlatGeoid(folder / "zmSysData" / "egm2.5.dat", 45.0);
    std::ofstream(folder / "arch") << "a file where the archive folder should be";
    const auto replayIn = [&](const fs::path& output) {
        return kvTest::startProgram({replayTool, "--folder", folder.string(), "--hwbl", flight.hwbl, "--truth",
                                     flight.truth, "--speed", kvUtils::integerText(int(kStopReplaySpeed)),
                                     "--save-interval", "1", "--timeout", "600"},
                                    folder, output);
    };
    const fs::path first = dir_ / "first.txt";
    const pid_t replay = replayIn(first);
    ASSERT_GT(replay, 0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return fileText(first).find("state done at ") != std::string::npos; },
                                  600))
        << fileText(first);
    const auto doneSeen = fs::file_time_type::clock::now();
    // The first file finished after that may have been begun before the end;
    // the files are written one at a time, so the second was begun after it.
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            for (int index : {1, 2}) {
                std::error_code ec;
                const auto written = fs::last_write_time(
                    folder / "kvreplay" / (appRecoveryCtl::kRecoveryFileBase + kvUtils::integerText(index)), ec);
                if (ec || written <= doneSeen)
                    return false;
            }
            return true;
        },
        60));
    ::kill(replay, SIGKILL);
    EXPECT_EQ(waitStation(replay, 120), 128 + SIGKILL);

    const fs::path second = dir_ / "second.txt";
    const pid_t resumed = replayIn(second);
    ASSERT_GT(resumed, 0);
    ASSERT_EQ(waitStation(resumed, 300), 0) << fileText(second);
    const std::string said = fileText(second);
    EXPECT_EQ(said.rfind("state done\n", 0), 0u) << said;
    const std::regex times(R"(CPU (-?[0-9.]+) s from the speed-up to the end, (-?[0-9.]+) s of the recording)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(said, m, times)) << said;
    EXPECT_GE(kvUtils::parseDouble(m[1].str()).value_or(-1), 0.0) << said;
    EXPECT_GE(kvUtils::parseDouble(m[2].str()).value_or(-1), 0.0) << said;
}

} // namespace
