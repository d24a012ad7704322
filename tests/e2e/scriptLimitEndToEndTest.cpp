// A script stuck inside a pattern function in the station program (kestrovin,
// started as the user starts it, without its window): an archive row of the
// finished flight and a report step run the same stuck export. The flight is
// put past launch and into its fall by the program's own code in this process
// and left as a crash leaves it; the program restores it and ends it when the
// signal stays lost. Then single library calls, each a report step of its
// own, with the program terminated a second into the report's run.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "support/childWait.h"
#include "support/crashedFlight.h"
#include "support/escapingJobs.h"
#include "support/programLogs.h"
#include "support/stationFolderTest.h"
#include "support/waitUntil.h"
#include "support/processFiles.h"
#include "support/programProcess.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppId = kvApp::kvApplication::defaultAppId;
// Stuck for minutes in the stock string library (the count hook never runs inside it).
constexpr const char* kStuckExport = "string.find(string.rep('a', 60), '.-.-.-.-.-.-.-.-b')\nreturn true";
// One call walking a 50 MB class at every position tried: before, 400 s against 3 s.
constexpr const char* kLongClassCall =
    "local found = (\"c\"):rep(4000):find(\"[\" .. (\"b\"):rep(50e6) .. \"a]\")";
constexpr const char* kLevelsExport = R"(
local d = telemetry.data
for i = 0, d.size - 1 do
  result.stream:writeStr(string.format('%.1f', d[i].flyTime))
end
return true
)";
// The program's own limit for the tasks at its shut-down, and what its end takes besides.
constexpr int kShutdownSeconds = 30 + 30;

using kvTest::fileText;
using kvTest::occurrences;

class scriptLimitEndToEnd : public kvTest::stationFolderTest {
protected:
    scriptLimitEndToEnd() : stationFolderTest("kvScriptLimit") {}

    // Scripted format "lua_sfmt_cmp.<uid>" in row <row> of the component table.
    static void addScriptedFormat(kvOptions::kvOptionsHolder& o, int row, const std::string& uid,
                                  const std::string& script, const std::string& ext) {
        const std::string r = "appComps.cv." + std::to_string(row) + ".";
        o.setString(r + "compTypeId", "comp.lua.fmt", false);
        o.setString(r + "compUid", uid, false);
        o.setString(r + "compDescr", uid, false);
        o.setString("compOpts." + uid + ".script.export", script, false);
        o.setString("compOpts." + uid + ".fmt.ext", ext, false);
    }

    // The session's archive rows (format, file mask); the flight ends when its
    // signal stays lost for 5 s while it falls.
    static void setArchiveRows(kvOptions::kvOptionsHolder& o,
                               const std::vector<std::pair<std::string, std::string>>& rows) {
        const std::string ms = "msess0.";
        o.setLLong(ms + "arch.rows", int64_t(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = ms + "arch.cv." + std::to_string(i) + ".";
            o.setString(row + "fmtid", rows[i].first, false);
            o.setString(row + "fmtcfg", "default", false);
            o.setString(row + "mask", rows[i].second, false);
        }
        o.setLLong(ms + "fly.end.autocm", 4);
        o.setDouble(ms + "fly.end.lsto", 5.0, false);
    }

    // A report every second: a folder target, the data step "s" of the format
    // lua_sfmt_cmp.U2 into <step>.txt, then the good step "d" of lua_sfmt_cmp.U1.
    void addFolderReport(kvOptions::kvOptionsHolder& o, const std::string& step, const std::string& nextFile) {
        o.setString("repSequences.cv.0.seqUid", "R", false);
        o.setString("repSequences.cv.0.seqDescr", "Folder report", false);
        o.setLLong("repSequences.rows", 1);
        const std::string seq = "repSequences.R.";
        const std::vector<std::vector<std::string>> steps = {
            {"f", "addTgtP", "folder"}, {"s", "addData", step}, {"d", "addData", "next"}};
        for (size_t i = 0; i < steps.size(); ++i) {
            const std::string row = seq + "repSequenceElements.cv." + std::to_string(i) + ".";
            o.setString(row + "elUid", steps[i][0], false);
            o.setString(row + "elType", steps[i][1], false);
            o.setString(row + "elDescription", steps[i][2], false);
        }
        o.setLLong(seq + "repSequenceElements.rows", int64_t(steps.size()));
        o.setString(seq + "steps.f.Target path", (dir_ / "out").string(), false);
        o.setString(seq + "steps.s.fmtId", "lua_sfmt_cmp.U2", false);
        o.setString(seq + "steps.s.fmtCfg", "default", false);
        o.setString(seq + "steps.s.fnMask", step + ".txt", false);
        o.setString(seq + "steps.d.fmtId", "lua_sfmt_cmp.U1", false);
        o.setString(seq + "steps.d.fmtCfg", "default", false);
        o.setString(seq + "steps.d.fnMask", nextFile, false);
        o.setString(seq + "repSequenceTriggers.cv.0.trgUid", "p", false);
        o.setString(seq + "repSequenceTriggers.cv.0.trgType", "trgPeriodic", false);
        o.setString(seq + "repSequenceTriggers.cv.0.trgDescription", "every second", false);
        o.setLLong(seq + "repSequenceTriggers.rows", 1);
        o.setDouble(seq + "steps.p.period", 1.0, false);
        o.setBool(seq + "steps.p.onthefly", false, false);
    }

    void SetUp() override {
        stationFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        fs::create_directories(dir_ / "arch");
        fs::create_directories(dir_ / "out");
        ASSERT_TRUE(writeConfiguration(flight_.truth));
    }

    // The demo station with two scripted formats, one stuck; the session
    // archives through the stuck one first; a report runs every second
    // (one run at a time): a folder target, the stuck format, a good one.
    bool writeConfiguration(const std::string& truth) {
        std::map<std::string, double> model;
        if (!programStart::readModelStation(truth, model))
            return false;
        kvOptions::kvOptionsHolder o("app");
        programStart::storeDemoConfiguration(o, model, (dir_ / "arch").string() + "/", 1);
        addScriptedFormat(o, 0, "U1", kLevelsExport, "csv");
        addScriptedFormat(o, 1, "U2", kStuckExport, "txt");
        o.setLLong("appComps.rows", 2);
        setArchiveRows(o, {{"lua_sfmt_cmp.U2", "stuck.%fmt.ext%"},
                           {"zoro", "flight.%fmt.ext%"},
                           {"lua_sfmt_cmp.U1", "levels.%fmt.ext%"}});

        addFolderReport(o, "stuck", "next.csv");
        return kvApp::saveConfiguration(&o, kAppId);
    }

    // The demo station whose session archives its flight through the stuck format twice, then
    // into the native file, TEMP and BUFR; no reports.
    bool writeArchiveConfiguration(const std::string& truth, const std::string& stuckExport = kStuckExport) {
        std::map<std::string, double> model;
        if (!programStart::readModelStation(truth, model))
            return false;
        kvOptions::kvOptionsHolder o("app");
        programStart::storeDemoConfiguration(o, model, (dir_ / "arch").string() + "/", 1);
        addScriptedFormat(o, 0, "U2", stuckExport, "txt");
        o.setLLong("appComps.rows", 1);
        setArchiveRows(o, {{"lua_sfmt_cmp.U2", "stuck1.%fmt.ext%"},
                           {"lua_sfmt_cmp.U2", "stuck2.%fmt.ext%"},
                           {"zoro", "flight.%fmt.ext%"},
                           {"fm-35", "flight.%fmt.ext%"},
                           {"bufr", "flight.%fmt.ext%"}});
        return kvApp::saveConfiguration(&o, kAppId);
    }

    // A flight that rose 1,500 m and has been falling for 15 s, left in the
    // recovery files as a crash leaves it. The application here has no
    // reports or archive: none of the test's scripts runs in this process.
    void seedFallingFlight() {
        char arg0[] = "kestrovin";
        char* argv[] = {arg0, nullptr};
        kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions();
        options.reportsFactory = {};
        options.archiveFactory = {};
        {
            kvApp::kvApplication app(kAppId, 1, argv, "runId:seed", options);
            app.run();
            auto session = app.getSession(0);
            ASSERT_TRUE(session);
            auto states = session->getStateController();
            kvTest::switchSessionTo(*session, "flyup");
            ASSERT_EQ(states->currentStateId(), "flyup");
            kvBaseTypes::Wgs84Coord_t station{};
            session->getStationPosition(nullptr, &station);
            constexpr int rising = 100;
            constexpr int falling = 15;
            for (int i = 0; i < rising + falling; ++i) {
                const double height = i < rising ? 15.0 * i : 15.0 * rising - 30.0 * (i - rising);
                kvBaseTypes::zmTelemetryRecordStruct r;
                r.clear();
                r.referenceTime = 36000.0 + i;
                r.referenceTimeValid = true;
                kvBaseTypes::Wgs84Coord_t at{station.lat + 1e-5 * i, station.lon, station.alt + height};
                at.toEcef(r.coord.ecef);
                r.coord.ecefValid = true;
                r.humiTemp.temperatureNoRadCorr = 15.0 - 0.0065 * height;
                r.humiTemp.temperatureNoRadCorrValid = true;
                r.humiTemp.humidity = 60.0;
                r.humiTemp.humidityValid = true;
                kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
                session->collectDecodedData(r, &attributes);
            }
            auto table = session->getTelemetryData();
            ASSERT_EQ(table->recordCount(), size_t(rising + falling));
            // The program decides the fall on the filtered heights and speeds the table keeps.
            ASSERT_TRUE(kvTest::waitUntil(
                [&] {
                    const auto lock = table->lockRead();
                    const auto& last = table->telemetry().records().back();
                    return last.verticalVelocityFiltValid && last.coordFilt.geopotentialHeightValid;
                },
                60));
            ASSERT_EQ(states->currentStateId(), "flyup");
            ASSERT_TRUE(kvTest::saveAsACrashLeavesIt(app, *session));
        }
        kvTest::keepOnlyTheCrashSave(dir_ / kAppId);
    }

    // The first line of text that holds what, without its line end; empty when none does.
    static std::string lineWith(const std::string& text, const std::string& what) {
        const size_t at = text.find(what);
        if (at == std::string::npos)
            return {};
        const size_t begin = text.rfind('\n', at);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > from && text[end - 1] == '\r')
            --end;
        return text.substr(from, end - from);
    }
};

// Fault: the limit, a count hook, never ran inside the pattern function: the
// row ran for minutes, the archive never finished, the report's run never
// ended and the shut-down hung joining them. Now the row fails with the
// limit's message and the next rows are archived; the report's stuck step
// fails and its next step runs; the program, terminated while its report is
// stuck again, ends within its shut-down time without giving up on a task.
TEST_F(scriptLimitEndToEnd, AStuckPatternFailsItsRowAndStepAndTheProgramStillEnds) {
    seedFallingFlight();
    if (HasFatalFailure())
        return;
    const pid_t launcher = startStation();
    ASSERT_GT(launcher, 0);

    // Each wait is bounded far past the limits; before, none of them came.
    std::string log;
    const bool archived = kvTest::waitUntil(
        [&] {
            log = programLog();
            return log.find("End archiving, result: ") != std::string::npos;
        },
        120);
    ASSERT_TRUE(archived) << log << fileText(dir_ / "terminal.txt");
    EXPECT_NE(log.find("End archiving, result: Fail: 2/3"), std::string::npos) << log;
    const std::string rowFailed = lineWith(log, "Not archived: " + (dir_ / "arch" / "stuck.txt").string());
    EXPECT_TRUE(rowFailed.ends_with("Too long execution")) << rowFailed;
    // For the record: from the start of archiving to the row's failure.
    std::cout << lineWith(log, "Begin archiving") << "\n" << rowFailed << "\n";
    EXPECT_TRUE(fs::exists(dir_ / "arch" / "flight.zoro"));
    EXPECT_TRUE(fs::exists(dir_ / "arch" / "levels.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "arch" / "stuck.txt"));

    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            log = programLog();
            return log.find(": target f (folder) completed") != std::string::npos;
        },
        120))
        << log;
    EXPECT_NE(log.find(": step s (stuck) failed: Failed to create data format"), std::string::npos) << log;
    EXPECT_NE(log.find("Format lua_sfmt_cmp.U2 wrote nothing: "), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "next.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "stuck.txt"));

    // The report runs again a second after each run, most of the time in its
    // stuck step: the termination comes while it runs or between two runs.
    const auto application = stationProcesses(true);
    ASSERT_EQ(application.size(), 1u);
    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, kShutdownSeconds), 0) << fileText(dir_ / "terminal.txt");
    ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
    log = programLog();
    EXPECT_EQ(occurrences(log, "Shutdown waiting gave up"), 0u) << log;
    EXPECT_EQ(occurrences(log, "Workers still running at shut-down"), 0u);
}

// Fault: the recovery files went with the flight's end, before its archive ran:
// a program killed while archiving came back with nothing to archive, and the
// flight's native file, TEMP and BUFR were lost. Now the files keep the finished
// flight until its archive has completed, and the next start archives it again.
TEST_F(scriptLimitEndToEnd, AProgramKilledWhileArchivingArchivesTheFlightAtItsNextStart) {
    ASSERT_TRUE(writeArchiveConfiguration(flight_.truth));
    seedFallingFlight();
    if (HasFatalFailure())
        return;
    pid_t launcher = startStation();
    ASSERT_GT(launcher, 0);
    // The archive's two stuck rows take the scripts' limit each before the files come.
    std::string log;
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            log = programLog();
            return log.find("Flight archive begins") != std::string::npos;
        },
        120))
        << log << fileText(dir_ / "terminal.txt");
    const auto application = stationProcesses(true);
    ASSERT_EQ(application.size(), 1u);
    ::kill(launcher, SIGKILL);
    ::kill(application.front(), SIGKILL);
    kvTest::waitChild(launcher, 60);
    ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
    log = programLog();
    ASSERT_EQ(occurrences(log, "End archiving"), 0u) << "killed after the archive completed: " << log;
    for (const char* name : {"flight.zoro", "flight.FM35", "flight.bufr"})
        ASSERT_FALSE(fs::exists(dir_ / "arch" / name)) << name;

    launcher = startStation();
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            log = programLog();
            return log.find("End archiving") != std::string::npos;
        },
        180))
        << log << fileText(dir_ / "terminal.txt");
    EXPECT_NE(
        log.find("the flight's archive had not completed when the program stopped; archiving the flight "
                 "again"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("End archiving, result: Fail: 3/5"), std::string::npos) << log;
    for (const char* name : {"flight.zoro", "flight.FM35", "flight.bufr"})
        EXPECT_TRUE(fs::exists(dir_ / "arch" / name)) << name;
    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, kShutdownSeconds), 0) << fileText(dir_ / "terminal.txt");
}

// Fault: one call of string.find walked a 50 MB bracket class at each of its
// 4,000 positions (400 s against the 3 s limit): the archive stalled at its
// first row and the flight's native file, TEMP and BUFR were never written.
// Now each walk is charged as it goes: both scripted rows fail at the limit
// and the rows after them are written.
TEST_F(scriptLimitEndToEnd, ALongClassFailsItsArchiveRowsAndTheRowsAfterThemAreWritten) {
    ASSERT_TRUE(writeArchiveConfiguration(flight_.truth, std::string(kLongClassCall) + "\nreturn true"));
    seedFallingFlight();
    if (HasFatalFailure())
        return;
    const pid_t launcher = startStation();
    ASSERT_GT(launcher, 0);
    std::string log;
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            log = programLog();
            return log.find("End archiving") != std::string::npos;
        },
        180))
        << log << fileText(dir_ / "terminal.txt");
    EXPECT_NE(log.find("End archiving, result: Fail: 3/5"), std::string::npos) << log;
    for (const char* stuck : {"stuck1.txt", "stuck2.txt"}) {
        const std::string rowFailed = lineWith(log, "Not archived: " + (dir_ / "arch" / stuck).string());
        EXPECT_TRUE(rowFailed.ends_with("Too long execution")) << rowFailed;
        std::cout << rowFailed << "\n";
        EXPECT_FALSE(fs::exists(dir_ / "arch" / stuck));
    }
    std::cout << lineWith(log, "Begin archiving") << "\n" << lineWith(log, "End archiving") << "\n";
    for (const char* name : {"flight.zoro", "flight.FM35", "flight.bufr"})
        EXPECT_TRUE(fs::exists(dir_ / "arch" / name)) << name;
    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, kShutdownSeconds), 0) << fileText(dir_ / "terminal.txt");
    ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
}

// One single call as a report's data step: the row's script, its message
// ("" when the step succeeds), whether the report goes on with its next step
// (a run stopped at a limit or by the shut-down, or a step that succeeded),
// what the script makes before the call (the program is terminated once the
// call has begun), a text the script's own log line (print) ends with, and the
// station's script memory ceiling in MB (0: its default).
struct singleCall_t {
    const char* name;
    const char* script;
    std::vector<std::string> messages; // any one of them ends the step's line
    bool goesOn;
    const char* setup = "";
    const char* printed = nullptr;
    int64_t memoryMb = 0;
    // A text in the command line of every process the script starts: none is left.
    const char* started = nullptr;
    // Texts each of which one line of the program's log ends with.
    std::vector<std::string> logged = {};
    // The script of the report's next step; null: it writes "next".
    const char* next = nullptr;
    // The station started with SIGCHLD ignored, as some shells and service managers leave it.
    bool childEndsIgnored = false;
    // A text in the command line of a process the script's command starts once
    // its jobs are in place: the program is terminated only when it runs.
    const char* ready = nullptr;
    // The processes with started have gone when the mark is made: the command
    // that started them has returned.
    bool noneAtMark = false;
};

using kvTest::processesWith;

void PrintTo(const singleCall_t& row, std::ostream* out) {
    *out << row.name;
}

constexpr const char* kNextExport = "result.stream:writeStr('next') return true";
constexpr const char* kShutdown = "Kestrovin is shutting down";
constexpr const char* kTooLong = "Too long execution";
constexpr const char* kNoMemory = "not enough memory";
constexpr const char* kCut = " [cut]";
// The longest log line a run's message or print may make.
constexpr size_t kLogLineBytes = 8192;
// Lines of the program's own form a script writes to its standard streams.
constexpr const char* kForgedLine = "2026-12-17 00:00:00.000 error    [1] [forged] x";
constexpr const char* kForgedFault = "The fault lies in extension library kv_ext_x64_forged.so";
// What the three large rows hold before their call: 8 MB (an eighth of its
// row's ceiling), 200 references to one 16 MB string, a million live tables.
// Built by doubling: string.rep copies one byte at a time, which under the
// sanitizers and a loaded machine took the whole time limit before the call began.
// The setup runs within the call's time limit, and fresh memory is what a
// loaded machine slows most: a 64 MB string (128 MB with its halves) could
// leave the call no time.
constexpr const char* kBigString = "local s = 'x' for i = 1, 23 do s = s .. s end";
constexpr int64_t kBigStringCeilingMb = 64; // the least the station's options offer
constexpr const char* kManyReferences =
    "local s = 'x' for i = 1, 24 do s = s .. s end local t = {} for i = 1, 200 do t[i] = s end";
constexpr const char* kBigHeap = "local t = {} for i = 1, 1000000 do t[i] = {i} end";

class singleCallEndToEnd : public scriptLimitEndToEnd, public ::testing::WithParamInterface<singleCall_t> {
protected:
    fs::path callStarted() const { return dir_ / "callStarted"; }

    void SetUp() override {
        scriptLimitEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(writeSingleCallConfiguration(flight_.truth));
    }

    // The demo station with two scripted formats and a report every second:
    // a folder target, the row's call, a good step.
    bool writeSingleCallConfiguration(const std::string& truth) {
        std::map<std::string, double> model;
        if (!programStart::readModelStation(truth, model))
            return false;
        kvOptions::kvOptionsHolder o("app");
        programStart::storeDemoConfiguration(o, model, (dir_ / "arch").string() + "/", 1);
        addScriptedFormat(o, 0, "U1", GetParam().next ? GetParam().next : kNextExport, "txt");
        // The call's script first leaves a mark, so that the test terminates the
        // program while the call runs, not before the step has begun.
        addScriptedFormat(o, 1, "U2",
                          std::string(GetParam().setup) + " io.open([[" + callStarted().string() + "]], 'w'):close() " +
                              GetParam().script,
                          "txt");
        o.setLLong("appComps.rows", 2);
        o.setLLong("msess0.arch.rows", 0);
        if (GetParam().memoryMb > 0)
            o.setLLong("app.script.memory", GetParam().memoryMb, false);

        addFolderReport(o, "call", "next.txt");
        return kvApp::saveConfiguration(&o, kAppId);
    }
};

// Fault: a single call looped in C where the count hook never fires
// (string.rep, table.move, insert, remove, concat), a call asked for more
// memory than the station has, a finalizer went into the io library's or a
// bound class's metatable, or an error object's __tostring looped when the
// run's text was made: the report never ended and the terminated program
// never ended either. Now the step fails with its message within the limit
// and a second, the report goes on with its next step where the run was
// stopped, and the program ends within its shut-down time.
TEST_P(singleCallEndToEnd, FailsWithinTheLimitAndTheProgramEnds) {
    const singleCall_t& row = GetParam();
    // An ignored signal stays ignored across exec.
    const pid_t launcher = row.childEndsIgnored ? kvTest::startProgram({"/usr/bin/env", "--ignore-signal=CHLD",
                                                                        kStationProgram},
                                                                       dir_, dir_ / "terminal.txt")
                                                : startStation();
    ASSERT_GT(launcher, 0);

    // The report's run's own lines: "report run of sequence R (...) starts: ..." and "... ends: ...".
    const auto runLine = [](const std::string& text, const std::string& what) {
        for (size_t at = text.find("report run of sequence R ("); at != std::string::npos;
             at = text.find("report run of sequence R (", at + 1)) {
            const std::string line = lineWith(text.substr(text.rfind('\n', at) == std::string::npos
                                                              ? 0
                                                              : text.rfind('\n', at) + 1),
                                              "report run of sequence R (");
            if (line.find(what) != std::string::npos)
                return line;
        }
        return std::string();
    };
    std::string log;
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            log = programLog();
            return !runLine(log, ") starts: ").empty();
        },
        120))
        << log << fileText(dir_ / "terminal.txt");
    // The termination comes while the call runs. Should the call never begin,
    // the first run's failure leads (a long log is cut short in CI's output).
    ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists(callStarted()); }, 120))
        << lineWith(programLog(), " wrote nothing: ") << "\n"
        << lineWith(programLog(), "Script run error after ") << "\n"
        << programLog();
    if (row.noneAtMark) {
        const size_t left = processesWith(row.started);
        std::cout << "processes with " << row.started << " after the command returned: " << left << "\n";
        EXPECT_EQ(left, 0u);
    }
    if (row.ready) {
        ASSERT_TRUE(kvTest::waitUntil([&] { return processesWith(row.ready) > 0; }, 120));
        std::cout << "processes with " << row.started
                  << " before the termination: " << processesWith(row.started) << "\n";
    }
    ::kill(launcher, SIGTERM);

    const std::string failed = ": step s (call) failed: ";
    const std::string completed = ": target f (folder) completed";
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            log = programLog();
            return !runLine(log, ") ends: ").empty();
        },
        120))
        << log;
    const std::string started = runLine(log, ") starts: ");
    if (row.messages.empty()) {
        EXPECT_EQ(log.find(failed), std::string::npos) << log;
    } else {
        const std::string wrote = lineWith(log, "Format lua_sfmt_cmp.U2 wrote nothing: ");
        bool known = false;
        for (const std::string& message : row.messages)
            known = known || wrote.ends_with(message);
        EXPECT_TRUE(known) << wrote;
        const std::string stepFailed = lineWith(log, failed);
        ASSERT_FALSE(stepFailed.empty()) << log;
        // The script run's own time, by the program's clock.
        const std::string runFailed = lineWith(log, "Script run error after ");
        const size_t at = runFailed.find("Script run error after ");
        ASSERT_NE(at, std::string::npos) << log;
        const int64_t took = std::stoll(runFailed.substr(at + std::strlen("Script run error after ")));
        std::cout << started << "\n" << runFailed << "\n" << stepFailed << "\n";
        // A second past the limit unloaded; a loaded machine may add to it, while
        // a call that did not stop would not end at all.
        EXPECT_LE(took, 3000 + 15000) << runFailed;
    }
    if (row.goesOn) {
        EXPECT_NE(log.find(completed), std::string::npos) << log;
        EXPECT_EQ(fileText(dir_ / "out" / "next.txt"), "next");
    } else {
        EXPECT_NE(runLine(log, ") ends: failed"), "") << log;
        EXPECT_FALSE(fs::exists(dir_ / "out" / "next.txt"));
    }

    if (row.started) {
        // Before, the program ended only at its 30 s bound (exit 37) and the commands outlived it.
        EXPECT_TRUE(kvTest::waitUntil([&] { return processesWith(row.started) == 0; }, 60))
            << processesWith(row.started) << " processes left";
        std::cout << "processes with " << row.started << " after the run: " << processesWith(row.started)
                  << "\n";
    }
    if (row.printed) {
        const std::string print = lineWith(log, " print: Print: ");
        EXPECT_TRUE(print.ends_with(row.printed)) << print.substr(0, 200);
    }
    for (const std::string& text : row.logged) {
        const std::string line = lineWith(log, text);
        EXPECT_TRUE(line.ends_with(text)) << text << "\n" << line.substr(0, 200);
    }

    EXPECT_EQ(kvTest::waitChild(launcher, kShutdownSeconds), 0) << fileText(dir_ / "terminal.txt");
    ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
    log = programLog();
    EXPECT_EQ(occurrences(log, "Shutdown waiting gave up"), 0u) << log;
    EXPECT_EQ(occurrences(log, "Workers still running at shut-down"), 0u);
    // Whatever the script wrote or failed with, the log keeps a few kilobytes of it per line.
    size_t longest = 0;
    for (size_t from = 0; from < log.size();) {
        size_t end = log.find('\n', from);
        if (end == std::string::npos)
            end = log.size();
        longest = std::max(longest, end - from);
        from = end + 1;
    }
    EXPECT_LE(longest, kLogLineBytes);
    // Nor does a script's text begin a line of any log, the standard output's
    // and error's included.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir_ / "zmLogs", error)) {
        const std::string text = "\n" + fileText(entry.path());
        for (const char* forged : {kForgedLine, kForgedFault})
            EXPECT_EQ(occurrences(text, std::string("\n") + forged), 0u) << entry.path() << ": " << forged;
    }
}

const std::string kStandardStreams =
    std::string("io.write('w\\n") + kForgedLine + "\\n') io.stderr:write('e\\n', '" + kForgedFault +
    "\\n') io.output():write('o\\n" + kForgedFault + "') while true do end";

// The call's run keeps what the station's locale gives, sets another one and
// loops; the next step's run, the next script run of the program, writes
// "next" only when it finds the station's locale.
const std::string kLocaleProbe =
    "local function probe() return os.date('!%c', 0) .. '|' .. tostring('a' < 'B') end ";
const std::string kLocaleSet = kLocaleProbe +
                               "local station = probe() "
                               "local out = assert(io.open('kvLocale.txt', 'w')) out:write(station) out:close() "
                               "assert(os.setlocale(station:find('^Thu Jan  1') and 'ru_RU.UTF-8' or 'C'))";
const std::string kLocaleNextRun =
    kLocaleProbe +
    "local kept = assert(io.open('kvLocale.txt')) local station = kept:read('a') kept:close() "
    "if probe() ~= station then return 'the last run\\'s locale: ' .. probe() .. ', the station\\'s: ' .. station end "
    "result.stream:writeStr('next') return true";

// The long class call's operands: 4,000 positions, a 50 MB class.
constexpr const char* kLongClassOperands = "local s = ('c'):rep(4000) local class = '[' .. ('b'):rep(50e6) .. 'a]'";

const std::string kHugeLen = "setmetatable({}, {__len = function() return 1 << 50 end})";
const std::string kInsert = "table.insert(" + kHugeLen + ", 1, 'x')";
const std::string kRemove = "table.remove(" + kHugeLen + ", 1)";
// Jobs that leave the command's group and session (timeout, setsid): started
// once, by the first run, and left behind by a command that returns; or
// started by a command that is still running at the termination or the run's
// end.
const std::string kJobsOfAReturnedCommand =
    "if not io.open('kvJobsStarted') then io.open('kvJobsStarted', 'w'):close() os.execute([[" +
    kvTest::escapingJobs("622.7394") + "]]) end";
const std::string kJobsOfARunningCommand =
    "os.execute([[" + kvTest::escapingJobs("621.7395") + "; " + kvTest::markedSleep("00.7395") + "]])";
// A command that kills its reaper and returns: its jobs come to the program.
// It runs before the mark: none is left when the call has returned.
const std::string kJobsOfAKilledReaper =
    "os.execute([[" + kvTest::escapingJobs("624.7397") + "; kill -KILL $PPID]])";
// A command writing lines of the program's own form to its standard output
// and error; it runs before the mark, so that the termination never comes inside it.
const std::string kCommandStreams = std::string("os.execute([[printf 'c\\n%s\\n' '") + kForgedLine +
                                    "'; printf 'd\\n%s\\n' '" + kForgedFault + "' >&2]])";
const std::string kJobsOfAnUnclosedPipe = "io.popen([[" + kvTest::escapingJobs("623.7396") + "; " +
                                          kvTest::markedSleep("00.7396") + "]]) while true do end";

INSTANTIATE_TEST_SUITE_P(
    calls, singleCallEndToEnd,
    ::testing::Values(
        singleCall_t{"repEmpty", "return string.rep('', math.maxinteger) == ''", {}, true},
        singleCall_t{"repHuge", "string.rep('x', 1 << 40)", {kNoMemory}, true},
        singleCall_t{"move", "table.move({}, 1, 1 << 50, 2)", {kShutdown, kTooLong}, true},
        singleCall_t{"insert", kInsert.c_str(), {kShutdown, kTooLong}, true},
        singleCall_t{"remove", kRemove.c_str(), {kShutdown, kTooLong}, true},
        singleCall_t{"concat",
                     "table.concat(setmetatable({}, {__index = type}), '', 1, 1 << 50)",
                     {kShutdown, kTooLong, kNoMemory},
                     true},
        singleCall_t{"ioFinalizer",
                     "getmetatable(io.stdout).__gc = function() while true do end end",
                     {"attempt to index a boolean value"},
                     false},
        singleCall_t{"classFinalizer",
                     "getmetatable(result.stream).__gc = function() while true do end end",
                     {"attempt to index a boolean value"},
                     false},
        singleCall_t{"classTableFinalizer",
                     "iostream.___class.__gc = function() while true do end end",
                     {"attempt to index a nil value (field '___class')"},
                     false},
        singleCall_t{"errorObject",
                     "error(setmetatable({}, {__tostring = function() while true do end end}))",
                     {"(error object is a table value)"},
                     false},
        singleCall_t{"fourGigabytes",
                     "local t = {} for i = 1, 4 do t[i] = string.rep(tostring(i), 1 << 30) end",
                     {kNoMemory},
                     true},
        // Each write one instruction, and the stream outside the ceiling:
        // before, 209 s and 2.3 GB.
        singleCall_t{"writeStrGrowth",
                     "while true do result.stream:writeStr(s) end",
                     {kNoMemory, kShutdown, kTooLong},
                     true,
                     kBigString,
                     nullptr,
                     kBigStringCeilingMb},
        // Before, a 3.2 GB text, "error = -1" and the 16 MB string as the
        // logged message.
        singleCall_t{"printOfLargeStrings",
                     "print(table.unpack(t)) while true do end",
                     {kShutdown, kTooLong},
                     true,
                     kManyReferences,
                     kCut},
        singleCall_t{"errorOfALargeString", "error(s, 0)", {kCut}, false, kManyReferences},
        // About 250 full collections between two looks at the limits: before,
        // 23 s against 3 s.
        // The command's group ends with the run: at its limit or at the shut-down.
        singleCall_t{"osExecute",
                     "os.execute('sleep 600.7391; :')",
                     {kShutdown, kTooLong},
                     true,
                     "",
                     nullptr,
                     0,
                     "600.7391"},
        singleCall_t{"ioPopen",
                     "io.popen('sleep 600.7392; :'):read('a') while true do end",
                     {kShutdown, kTooLong},
                     true,
                     "",
                     nullptr,
                     0,
                     "600.7392"},
        // Fault: with SIGCHLD ignored where the station was started, the
        // application inherited it and a failed command was a success ("true exit 0").
        // The command runs before the mark, so that the termination never
        // comes inside it.
        singleCall_t{"osExecuteWhereChildEndsWereIgnored",
                     "print(ended) return true",
                     {},
                     true,
                     "local ok, how, code = os.execute('exit 3') ended = tostring(ok) .. ' ' .. how .. ' ' .. code",
                     "nil exit 3",
                     0,
                     nullptr,
                     {},
                     nullptr,
                     true},
        // Before, the jobs outlived the command, its run and the program.
        singleCall_t{.name = "jobsLeftByACommand",
                     .script = "while true do end",
                     .messages = {kShutdown, kTooLong},
                     .goesOn = true,
                     .setup = kJobsOfAReturnedCommand.c_str(),
                     .started = "622.7394",
                     .noneAtMark = true},
        singleCall_t{.name = "jobsOfACommandAtTheTermination",
                     .script = kJobsOfARunningCommand.c_str(),
                     .messages = {kShutdown, kTooLong},
                     .goesOn = true,
                     .started = "621.7395",
                     .ready = "600.7395"},
        // Before, the call returned while the jobs ran on, and they outlived
        // the run and the program: the killed reaper had left them to the system.
        singleCall_t{.name = "jobsOfACommandThatKilledItsReaper",
                     .script = "while true do end",
                     .messages = {kShutdown, kTooLong},
                     .goesOn = true,
                     .setup = kJobsOfAKilledReaper.c_str(),
                     .started = "624.7397",
                     .noneAtMark = true},
        // The run ends with the command still running, its pipe never closed.
        singleCall_t{.name = "jobsOfAnUnclosedPipeAtTheRunsEnd",
                     .script = kJobsOfAnUnclosedPipe.c_str(),
                     .messages = {kShutdown, kTooLong},
                     .goesOn = true,
                     .started = "623.7396",
                     .ready = "600.7396"},
        // Before, the open waited for a writer without end. The FIFO is made
        // before the mark, so that the termination comes at the open, not
        // while the command that makes it runs.
        singleCall_t{"fifoOpen",
                     "assert(io.open('kvFifo')):read('a')",
                     {"not a regular file (a FIFO or a device could block the run)"},
                     false,
                     "os.execute('rm -f kvFifo; mkfifo kvFifo')"},
        singleCall_t{"fullCollectionsOverABigHeap",
                     "while true do collectgarbage() end",
                     {kShutdown, kTooLong},
                     true,
                     kBigHeap},
        // Before, 400 s against 3 s, and the shut-down ended only at its bound.
        // The operands are made before the mark, so that the termination comes
        // inside the call.
        singleCall_t{"longClass", "local found = s:find(class)", {kShutdown, kTooLong}, true, kLongClassOperands},
        // Before, os.setlocale set the whole program's locale for good.
        singleCall_t{"localeOfTheLastRun",
                     "while true do end",
                     {kShutdown, kTooLong},
                     true,
                     kLocaleSet.c_str(),
                     nullptr,
                     0,
                     nullptr,
                     {},
                     kLocaleNextRun.c_str()},
        // Before, the texts went raw into the program's standard output and error logs.
        singleCall_t{"standardStreams",
                     kStandardStreams.c_str(),
                     {kShutdown, kTooLong},
                     true,
                     "",
                     nullptr,
                     0,
                     nullptr,
                     {std::string("Stdout: w\\n") + kForgedLine, std::string("Stderr: e\\n") + kForgedFault,
                      std::string("Stdout: o\\n") + kForgedFault}},
        // Before, the command wrote them raw into the program's standard output and error logs.
        singleCall_t{.name = "commandStreams",
                     .script = "while true do end",
                     .messages = {kShutdown, kTooLong},
                     .goesOn = true,
                     .setup = kCommandStreams.c_str(),
                     .logged = {std::string("Stdout: ") + kForgedLine,
                                std::string("Stderr: ") + kForgedFault}},
        // Before, a print loop filled the log (80 MB in 3 s) and from then on
        // every line of the program was dropped. Now the run's lines stop at
        // its log bound, counted at its end; the step's and the report's own
        // lines after it are in the log.
        // Its first 3 MB come before the mark, so the bound is passed before
        // the termination however slow the machine.
        singleCall_t{.name = "printFlood",
                     .script = "local s = string.rep('x', 1017) while true do print(s) end",
                     .messages = {kShutdown, kTooLong},
                     .goesOn = true,
                     .setup = "for i = 1, 3000 do print(string.rep('x', 1017)) end",
                     .logged = {"dropped past its log bound of 1 MB"}}),
    [](const ::testing::TestParamInfo<singleCall_t>& info) { return std::string(info.param.name); });

// A script held in a call that nothing a run charges: os.getenv of a name
// the preloaded library blocks on for good, in a report's data step while a
// flight is under way. A run told to stop at its limit or by the shut-down
// cannot come out of it; only the end of the process ends it.
struct stuckCall_t {
    const char* name;
    bool terminate; // a termination request once the call has begun; else only its time limit
};

void PrintTo(const stuckCall_t& row, std::ostream* out) {
    *out << row.name;
}

constexpr size_t kFlightRecords = 30;

class stuckCallEndToEnd : public scriptLimitEndToEnd, public ::testing::WithParamInterface<stuckCall_t> {
protected:
    fs::path callStarted() const { return dir_ / "callStarted"; }
    fs::path holding() const { return dir_ / "kvStuck"; }
    fs::path marks() const { return dir_ / "kvScripts"; }

    void SetUp() override {
        scriptLimitEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        std::map<std::string, double> model;
        ASSERT_TRUE(programStart::readModelStation(flight_.truth, model));
        kvOptions::kvOptionsHolder o("app");
        programStart::storeDemoConfiguration(o, model, (dir_ / "arch").string() + "/", 1);
        addScriptedFormat(o, 0, "U1", kNextExport, "txt");
        // Held only while the file kvStuck is there: the same text runs again once it is gone.
        script_ = "io.open([[" + callStarted().string() +
                  "]], 'w'):close() local held = io.open('kvStuck') if held then held:close() "
                  "os.getenv('KV_TEST_STUCK_CALL') end result.stream:writeStr('call') return true";
        addScriptedFormat(o, 1, "U2", script_, "txt");
        o.setLLong("appComps.rows", 2);
        o.setLLong("msess0.arch.rows", 0);
        addFolderReport(o, "call", "next.txt");
        ASSERT_TRUE(kvApp::saveConfiguration(&o, kAppId));
    }

    // A flight past launch with its records, left in the recovery files as a
    // crash leaves it; no script runs in this process.
    void seedFlight() {
        char arg0[] = "kestrovin";
        char* argv[] = {arg0, nullptr};
        kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions();
        options.reportsFactory = {};
        options.archiveFactory = {};
        {
            kvApp::kvApplication app(kAppId, 1, argv, "runId:seed", options);
            uid_ = kvTest::leaveARisingFlight(app, kFlightRecords);
            ASSERT_FALSE(uid_.empty());
        }
        kvTest::keepOnlyTheCrashSave(dir_ / kAppId);
    }

    // Whether a recovery file written after since holds the whole flight.
    bool savedWithTheFlight(fs::file_time_type since) const {
        return kvTest::savedWithTheFlight(dir_ / kAppId, since, uid_, kFlightRecords);
    }

    // The set-aside marks in the folder.
    std::vector<fs::path> markFiles() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(marks(), ec))
            if (entry.path().extension() == ".setaside")
                found.push_back(entry.path());
        return found;
    }

    // Waits until the process has ended, its peak resident size (kB) seen meanwhile; false when it did not.
    static bool waitForEnd(pid_t pid, int seconds, long& peakKb) {
        return kvTest::waitUntil(
            [&] {
                // Read as one: a process that ends meanwhile fails the read, and counts as ended.
                const std::optional<std::string> status = kvTest::processFile(pid, "status");
                if (!status || status->empty() || status->find("State:\tZ") != std::string::npos)
                    return true;
                const std::string& text = *status;
                const size_t at = text.find("VmHWM:");
                if (at != std::string::npos)
                    peakKb = std::max(
                        peakKb, long(kvUtils::parseInteger(std::string_view(text).substr(at + 6)).value_or(0)));
                return false;
            },
            seconds);
    }

    std::string script_;
    std::string uid_;
};

// Fault: a run stopped at its limit, or by the shut-down, waited for the call
// it was in to come back; one that never did held the report, and the station
// with it, for good: the flight's reports stopped, and only the shut-down's
// bound ended the program (exit 37), with the script ready to do the same at
// the next start. Now, the grace after its limit, the program names the
// script, sets it aside, saves and ends for recovery; the launcher starts it
// again with the flight, and that start refuses the script with a text saying
// how to bring it back, while the report goes on. Removed, the mark lets the
// same text run again. Held at the shut-down, the script is named among the
// stuck tasks and set aside.
TEST_P(stuckCallEndToEnd, TheProgramSetsTheScriptAsideAndComesBackWithTheFlight) {
    const stuckCall_t& row = GetParam();
    seedFlight();
    if (HasFatalFailure())
        return;
    std::ofstream(holding()).close();
    const pid_t launcher = startStation({"LD_PRELOAD=" KV_STUCK_CALL_LIBRARY});
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists(callStarted()); }, 180))
        << programLog() << fileText(dir_ / "terminal.txt");
    const auto calledAt = std::chrono::steady_clock::now();
    const std::vector<pid_t> first = stationProcesses(true);
    ASSERT_EQ(first.size(), 1u);
    if (row.terminate)
        ::kill(launcher, SIGTERM);

    // Before, the process never ended by itself.
    long peakKb = 0;
    ASSERT_TRUE(waitForEnd(first.front(), 180, peakKb)) << programLog();
    const auto endedAt = std::chrono::steady_clock::now();
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - calledAt).count();
    std::cout << row.name << ": from the call to the end " << tookMs << " ms, peak resident " << peakKb
              << " kB\n";
    const auto since = fs::file_time_type::clock::now();

    const std::string name = "export script of format \"Lua scripted file format\" (lua_sfmt_cmp.U2), report "
                             "\"Folder report\" step s (call) into call.txt";
    const std::vector<fs::path> set = markFiles();
    ASSERT_EQ(set.size(), 1u) << programLog();
    const std::string mark = "kvScripts/" + set.front().filename().string();
    std::ifstream in(set.front());
    std::string named;
    std::getline(in, named);
    EXPECT_EQ(named, name);
    std::string log = programLog();
    if (row.terminate) {
        EXPECT_EQ(kvTest::waitChild(launcher, kShutdownSeconds), 0) << fileText(dir_ / "terminal.txt");
        log = programLog();
        EXPECT_EQ(occurrences(log, "Stuck script: " + name + "; it is set aside until its mark " + mark +
                                       " is removed on its option page, or the script is changed"),
                  1u)
            << log;
        EXPECT_EQ(occurrences(log, "Shut-down ends with exit code 37"), 1u) << log;
        std::cout << lineWith(log, "Stuck script: ") << "\n";
        ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
        return;
    }
    // The limit (3 s), the grace (10 s) and the end's own bound (5 s): a loaded machine may add to
    // them, while a run that was not ended would not end at all.
    EXPECT_LE(tookMs, (3 + 10 + 5) * 1000 + 30000);
    EXPECT_EQ(occurrences(errorLog(), "Script stuck in one call 10 s past its limit: " + name +
                                          "; it is set aside until its mark " + mark +
                                          " is removed on its option page, or the script is changed\n"),
              1u)
        << errorLog();
    EXPECT_EQ(occurrences(log, "The program ends for recovery, exit code 35"), 1u) << log;

    // The launcher's next start: the flight restored, the script refused while the report goes on.
    ASSERT_TRUE(kvTest::waitUntil([&] { return savedWithTheFlight(since); }, 180))
        << programLog() << fileText(dir_ / "terminal.txt");
    ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists(dir_ / "out" / "next.txt"); }, 120)) << programLog();
    EXPECT_EQ(fileText(dir_ / "out" / "next.txt"), "next");
    log = programLog();
    const std::string refused = lineWith(log, "Format lua_sfmt_cmp.U2 wrote nothing: ");
    EXPECT_TRUE(refused.ends_with("Script set aside: it stayed in one call past its limit and ended the program; "
                                  "remove its mark on its option page, or change the script, to run it again"))
        << refused;
    EXPECT_EQ(occurrences(log, "Script set aside: " + name +
                                   ": it stayed in one call past its time limit and ended the program; it does "
                                   "not run until its mark " +
                                   mark + " is removed on its option page, or the script is changed"),
              1u)
        << log;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "call.txt"));
    // For the record: what the operator finds in the logs.
    std::cout << lineWith(errorLog(), "Script stuck in one call") << "\n"
              << lineWith(log, "The program ends for recovery") << "\n"
              << refused << "\n"
              << lineWith(log, "Script set aside: export") << "\n";

    // The option page's removal: the same text runs again (no longer held).
    fs::remove(holding());
    fs::remove(set.front());
    ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists(dir_ / "out" / "call.txt"); }, 120)) << programLog();
    EXPECT_EQ(fileText(dir_ / "out" / "call.txt"), "call");

    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, kShutdownSeconds), 0) << fileText(dir_ / "terminal.txt");
    ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
}

INSTANTIATE_TEST_SUITE_P(calls, stuckCallEndToEnd,
                         ::testing::Values(stuckCall_t{"atItsLimit", false}, stuckCall_t{"atTheShutDown", true}),
                         [](const ::testing::TestParamInfo<stuckCall_t>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
