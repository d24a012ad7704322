// The station program as the user starts it (the launcher), with an
// extension library that crashes the application in its extInit beside a
// good one: the launcher starts it again, and that start leaves the crashing
// library out (its crash mark, the warning), loads the good one and brings
// back the flight under way, whose records its recovery saves hold again.
// Beside it, the other ways a library can spoil a start: a start that does not
// come back, a throwing or looping constructor, a crash in its own thread, many
// names of one crashing file; and the ways it could spoil the station's end.
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "support/childWait.h"
#include "support/crashedFlight.h"
#include "support/programLogs.h"
#include "support/stationFolderTest.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace extCrashE2e {

namespace fs = std::filesystem;

constexpr const char* kAppId = kvApp::kvApplication::defaultAppId;
constexpr size_t kRecords = 30;

class extensionCrashEndToEnd : public kvTest::stationFolderTest {
protected:
    extensionCrashEndToEnd() : stationFolderTest("kvExtCrash") {}

    void SetUp() override {
        stationFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(
            programStart::writeDemoConfiguration(kAppId, flight_.truth, (dir_ / "arch").string() + "/", 1));
    }

    // A flight past launch with kRecords records, left in the recovery files
    // as a crash leaves it (before any extension is in the folder).
    void seedFlight() {
        {
            char arg0[] = "kestrovin";
            char* argv[] = {arg0, nullptr};
            kvApp::kvApplication app(kAppId, 1, argv, "runId:seed", programStart::stationStartOptions());
            uid_ = kvTest::leaveARisingFlight(app, kRecords);
            EXPECT_FALSE(uid_.empty());
        }
        kvTest::keepOnlyTheCrashSave(dir_ / kAppId);
    }
    // A copy of a test library, writable by its owner only, as the program demands.
    void place(const std::string& which, const std::string& name) {
        fs::create_directories(dir_ / "kvExtensions");
        fs::permissions(dir_ / "kvExtensions", fs::perms::owner_all);
        const fs::path target = dir_ / "kvExtensions" / name;
        fs::copy_file(std::string(KV_TEST_EXT_DIR) + "/kv_ext_x64_" + which + ".so", target);
        fs::permissions(target, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    }
    // Whether a recovery file written after `since` holds the flight's records.
    bool savedWithTheFlight(fs::file_time_type since) const {
        return kvTest::savedWithTheFlight(dir_ / kAppId, since, uid_, kRecords);
    }
    size_t windowsUp() const { return kvTest::occurrences(programLog(), "Exec gui..."); }
    // The launcher's lines for a start it repeated because the next one leaves a library out.
    size_t repeatedStarts() const {
        return kvTest::occurrences(kvTest::fileText(dir_ / "terminal.txt"),
                                   "in a part this start leaves out; started again");
    }
    // The name the loading mark gives: the library whose start is under way.
    std::string loading() const {
        std::ifstream in(dir_ / "kvExtensions" / "kv_ext_loading.mark");
        std::string name;
        std::getline(in, name);
        return name;
    }

    std::string uid_;
};

TEST_F(extensionCrashEndToEnd, AStartThatCrashesInAnExtensionComesBackWithoutIt) {
    seedFlight();
    place("test", "kv_ext_x64_good.so");
    place("crashinit", "kv_ext_x64_crash.so");

    const auto startedAt = fs::file_time_type::clock::now();
    const pid_t launcher = startStation();
    ASSERT_GT(launcher, 0);
    const fs::path mark = dir_ / "kvExtensions" / "kv_ext_x64_crash.so.crashed";
    // The second start saves the flight it restored: it runs.
    ASSERT_TRUE(kvTest::waitUntil([&] { return savedWithTheFlight(startedAt); }, 240))
        << kvTest::fileText(dir_ / "terminal.txt");
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_FALSE(fs::exists(dir_ / "kvExtensions" / "kv_ext_loading.mark"));
    EXPECT_EQ(stationProcesses(true).size(), 1u);
    const std::string logs = programLog();
    EXPECT_NE(logs.find("The program ended while loading extension library " +
                        (dir_ / "kvExtensions" / "kv_ext_x64_crash.so").string()),
              std::string::npos);
    EXPECT_NE(logs.find("Extension library left out: ./kvExtensions/kv_ext_x64_crash.so: the program ended while "
                        "loading it; remove ./kvExtensions/kv_ext_x64_crash.so.crashed to load it again"),
              std::string::npos);
    EXPECT_NE(logs.find("Extension successfully loaded: Test extension, kv_ext_x64_good.so"), std::string::npos);

    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, 120), 0);
}

// Faults: a start that never came back (an extInit that loops, a refused
// library's destructor that loops, a constructor that loops, which its probe
// passed over and the program then ran itself) or whose constructor threw hung for good;
// a crash in a library's own thread before the window was taken for an
// ordinary end (no restart, no mark); a thread of the library that faulted
// inside printf, holding the standard output's lock, hung the program for
// good; one that closed fds 1 and 2 before it crashed left no word of the
// crash in the error log; ten names of one crashing library cost ten crashed starts. Now each start comes up without the library within a
// bound, after at most one repeated start, the library left out with its warning.
// After the window: a library thread's exit(0) restarted the station with the
// library loaded again, for ever, nothing naming it; a fault there was also
// told as a death while loading at the next start; _exit from a library, which
// nothing can name, killed every start. Now the exit is laid at the library's
// door as a fault is, each left out with its own reason, and three deaths in a
// row soon after the window that nothing named leave out every library.
TEST_F(extensionCrashEndToEnd, EveryWayALibrarySpoilsTheStartEndsWithoutIt) {
    const struct {
        const char* name;
        const char* library;
        int names;        // hard links to the one file
        bool repeated;    // the launcher starts once more
        const char* said; // in the error or program log
        // Once each of that many windows is up, the test gives the library
        // its word to end the program (kvTestEndNow).
        int ends = 0;
        // The left-out line's reason ("...: <why>; remove "); null: not checked.
        const char* why = nullptr;
        bool goodLoads = true; // the good library loads at the last start
        // The test ends each of those runs with SIGSEGV from its own process in place of its word.
        bool killed = false;
        int leftOutLines = -1; // "Extension library left out: " lines; -1: as the ends and starts say
    } rows[] = {
        {"a refused library's destructor does not come back", "loopfini", 1, true,
         "did not finish its start within 10 s; the program ends, and its next start leaves the library out"},
        {"an ELF constructor throws", "throwctor", 1, false, ": its start-up code threw an exception"},
        // Its probe is passed over at half the start's bound; the start goes on without it.
        {"an ELF constructor does not come back", "loopctor", 1, false,
         "kv_ext_x64_f0.so: its start-up code did not answer within 5 s; it is left out until "
         "./kvExtensions/kv_ext_x64_f0.so.crashed is removed"},
        {"a thread of the library crashes before the window", "crashthread", 1, true,
         "The fault lies in extension library "},
        {"a thread of the library faults holding the standard output's lock", "crashstdout", 1, true,
         "The fault lies in extension library "},
        // Fault: the error log held only the run id, the crash went through the closed fd 2.
        {"a thread of the library closes fds 1 and 2, then crashes", "crashclosedstdio", 1, true,
         "The fault lies in extension library "},
        {"ten names of one crashing library", "crashinit", 10, true,
         "The program ended while loading extension library "},
        // Fault: an exit with 0 nobody asked for ended the launcher, the good library never loaded.
        {"extInit calls exit(0)", "exitinit", 1, true, "The program ended while loading extension library "},
        {"a thread of the library calls exit(0) after the window", "exitthread", 1, false,
         "The program's last run was ended by extension library ", 1, "its code called exit and ended the program"},
        {"a thread of the library faults after the window", "crashlater", 1, false,
         "The program's last run ended by a fault in extension library ", 1, "a fault in its code ended the program"},
        {"a thread of the library calls _exit(0) after the window, three times", "quietexit", 1, false,
         "The program died again and again soon after its start and nothing named the cause: every extension "
         "library it loaded is left out: ",
         3,
         "it was loaded when the program died again and again soon after its start with nothing to name the cause",
         false},
        // Fault: every library was left out, nothing named the cause; the error logs had the fault.
        {"SIGSEGV sent by another process after the window, three times", "quietexit", 1, false,
         "SIGSEGV was sent by process ", 3, nullptr, true, true, 0},
        // Fault: the flight set aside and every library left out besides.
        {"a fault in a system library's code after the window, four times", "systemlibraryfault", 1, false,
         "The fault lies in system library ", 4, nullptr, true, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir_ / "kvExtensions");
        fs::remove_all(dir_ / "zmLogs");
        fs::remove(dir_ / "terminal.txt");
        fs::remove(dir_ / "kvTestEndNow");
        place("test", "kv_ext_x64_good.so");
        place(r.library, "kv_ext_x64_f0.so");
        for (int i = 1; i < r.names; ++i)
            fs::create_hard_link(dir_ / "kvExtensions" / "kv_ext_x64_f0.so",
                                 dir_ / "kvExtensions" / ("kv_ext_x64_f" + std::to_string(i) + ".so"));

        const pid_t launcher = startStation();
        ASSERT_GT(launcher, 0);
        for (int end = 0; end < r.ends; ++end) {
            ASSERT_TRUE(kvTest::waitUntil([&] { return windowsUp() > size_t(end); }, 240))
                << kvTest::fileText(dir_ / "terminal.txt");
            if (!r.killed) {
                std::ofstream(dir_ / "kvTestEndNow") << "now";
                continue;
            }
            const std::vector<pid_t> application = stationProcesses(true);
            ASSERT_EQ(application.size(), 1u);
            ::kill(application.front(), SIGSEGV);
        }
        ASSERT_TRUE(kvTest::waitUntil([&] { return windowsUp() > size_t(r.ends); }, 240))
            << kvTest::fileText(dir_ / "terminal.txt");
        const std::string terminal = kvTest::fileText(dir_ / "terminal.txt");
        EXPECT_EQ(repeatedStarts(), r.repeated ? 1u : 0u) << terminal;
        // How the start ended, said on the launcher's terminal.
        const std::string library = (dir_ / "kvExtensions" / "kv_ext_x64_f0.so").string();
        const std::string good = (dir_ / "kvExtensions" / "kv_ext_x64_good.so").string();
        const std::string exitSaid = "was ended by an extension library's call of exit, which its error log names "
                                     "(exit code 39)";
        if (std::string(r.library) == "exitinit")
            EXPECT_EQ(kvTest::occurrences(terminal, "kestrovin: the start before " + exitSaid), 1u) << terminal;
        if (std::string(r.library) == "exitthread") {
            EXPECT_EQ(kvTest::occurrences(terminal, "kestrovin: the application process " + exitSaid +
                                                        "; restart 1 within 10 min, in recovery mode\n"),
                      1u)
                << terminal;
            EXPECT_NE(errorLog().find("Extension library " + library +
                                      " (kv_ext_x64_f0.so) called exit, and nobody had asked the program to end; "
                                      "the program ends; the next start leaves it out until "
                                      "./kvExtensions/kv_ext_x64_f0.so.crashed is removed\n"),
                      std::string::npos)
                << errorLog();
        }
        if (std::string(r.library) == "quietexit" && !r.killed) {
            const std::string leftOut =
                "; the program died 3 times in a row within 15 min of its window and nothing named the cause, so "
                "the next start leaves out every extension library it loaded: ";
            EXPECT_EQ(kvTest::occurrences(terminal, leftOut), 1u) << terminal;
            for (const auto& [path, name] : {std::pair{good, "kv_ext_x64_good.so"}, std::pair{library, "kv_ext_x64_f0.so"}})
                EXPECT_NE(terminal.find(path + " (remove ./kvExtensions/" + name + ".crashed to load it again)"),
                          std::string::npos)
                    << terminal;
            EXPECT_TRUE(fs::exists(dir_ / "kvExtensions" / "kv_ext_x64_good.so.crashed"));
        }
        // Its frames name the library's file, not the descriptor it was loaded through.
        if (std::string(r.library) == "crashlater")
            EXPECT_NE(errorLog().find(" (kv_ext_x64_f0.so +0x"), std::string::npos) << errorLog();
        if (r.killed) {
            EXPECT_EQ(kvTest::occurrences(terminal, "kestrovin: the application process was sent SIGSEGV by another "
                                                    "process (a kill from outside, which its error log names) and "),
                      3u)
                << terminal;
            EXPECT_EQ(kvTest::occurrences(errorLog(), "SIGSEGV was sent by process " + std::to_string(::getpid()) +
                                                          ": a kill from outside, not a fault of the program\n"),
                      3u)
                << errorLog();
        }
        if (std::string(r.library) == "systemlibraryfault") {
            EXPECT_EQ(kvTest::occurrences(terminal, "; its error log places the fault in a system library's code; "
                                                    "the restored flight ended the program after its window 3 "
                                                    "times in a row, so its recovery files are set aside; "),
                      1u)
                << terminal;
            EXPECT_EQ(kvTest::occurrences(errorLog(), "The fault lies in system library "), 4u) << errorLog();
            EXPECT_EQ(kvTest::occurrences(errorLog(), "/libc.so.6\n"), 4u) << errorLog();
        }
        if (r.leftOutLines == 0) {
            EXPECT_EQ(kvTest::occurrences(terminal, "nothing named the cause"), 0u) << terminal;
            EXPECT_FALSE(fs::exists(dir_ / "kvExtensions" / "kv_ext_x64_good.so.crashed"));
            EXPECT_FALSE(fs::exists(dir_ / "kvExtensions" / "kv_ext_x64_f0.so.crashed"));
        }
        const std::string logs = programLog() + errorLog();
        EXPECT_NE(logs.find(r.said), std::string::npos);
        const size_t leftOutLines = r.leftOutLines >= 0 ? size_t(r.leftOutLines)
                                    : r.ends > 0        ? (r.goodLoads ? 1u : 2u)
                                    : r.repeated        ? size_t(r.names)
                                                        : 0u;
        EXPECT_EQ(kvTest::occurrences(logs, "Extension library left out: "), leftOutLines);
        if (r.why)
            EXPECT_EQ(kvTest::occurrences(logs, "Extension library left out: ./kvExtensions/kv_ext_x64_f0.so: " +
                                                    std::string(r.why) + "; remove "),
                      1u)
                << logs;
        // A death after the start is not told as one while loading.
        if (r.ends > 0)
            EXPECT_EQ(kvTest::occurrences(logs, "the program ended while loading it"), 0u);
        if (r.goodLoads)
            EXPECT_NE(logs.find("Extension successfully loaded: Test extension, kv_ext_x64_good.so"),
                      std::string::npos);
        else // by each start before the last
            EXPECT_EQ(kvTest::occurrences(logs, "Extension successfully loaded: Test extension, kv_ext_x64_good.so"),
                      size_t(r.ends));

        ::kill(launcher, SIGTERM);
        EXPECT_EQ(kvTest::waitChild(launcher, 120), 0);
        EXPECT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
    }
}

// Faults: a library took the station's end from it. Its own thread, still
// running when the program ended, ran on in unloaded code: every stop ended
// in a crash (exit 139), the log's last line cut; a library that set SIGTERM
// to ignored, or blocked every signal in every thread, left the station deaf
// to the system's shut-down. Now a termination request ends the station in
// order with its whole log, whatever the library did.
TEST_F(extensionCrashEndToEnd, NoLibraryHoldsOrSpoilsTheStationsEnd) {
    const struct {
        const char* name;
        const char* library;
        const char* changed; // what the log says the library changed; null: nothing
    } rows[] = {
        {"a thread of the library never ends", "threadforever", nullptr},
        {"the library sets SIGTERM to ignored", "ignoreterm", "(SIGTERM ignored); put back"},
        {"the library blocks every signal in every thread", "blocksignals",
         "(SIGHUP, SIGINT, SIGTERM blocked in the thread); put back"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir_ / "kvExtensions");
        fs::remove_all(dir_ / "zmLogs");
        fs::remove(dir_ / "terminal.txt");
        place("test", "kv_ext_x64_good.so");
        place(r.library, "kv_ext_x64_f.so");

        const pid_t launcher = startStation();
        ASSERT_GT(launcher, 0);
        ASSERT_TRUE(kvTest::waitUntil([&] { return windowsUp() > 0; }, 240))
            << kvTest::fileText(dir_ / "terminal.txt");
        ::kill(launcher, SIGTERM);
        EXPECT_EQ(kvTest::waitChild(launcher, 120), 0) << kvTest::fileText(dir_ / "terminal.txt");
        EXPECT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));

        const std::string logs = programLog();
        EXPECT_EQ(kvTest::occurrences(logs, "Termination requested by signal 15, closing"), 1u);
        // The whole log: its last line is the program's last.
        const std::string text = logs.substr(0, logs.find_last_not_of('\n') + 1);
        EXPECT_TRUE(text.ends_with("End.")) << text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(errorLog().find("The fault lies"), std::string::npos) << errorLog();
        EXPECT_EQ(kvTest::occurrences(logs, "Extension successfully loaded: Faulty, kv_ext_x64_f.so"), 1u);
        const std::string line = "Extension library " + (dir_ / "kvExtensions" / "kv_ext_x64_f.so").string() +
                                 " changed the program's termination handling in its handshake ";
        EXPECT_EQ(kvTest::occurrences(logs, line), r.changed ? 1u : 0u);
        if (r.changed)
            EXPECT_NE(logs.find(line + r.changed), std::string::npos);
        EXPECT_EQ(windowsUp(), 1u);
    }
}

// An extInit that does not come back: the start ends at its bound and the
// next one comes up without it; once the operator removes its mark the
// library is loaded again, and a termination request during that start ends
// both processes.
TEST_F(extensionCrashEndToEnd, AStartThatDoesNotComeBackIsBoundedAndEndsAtATerminationRequest) {
    place("test", "kv_ext_x64_good.so");
    place("loopinit", "kv_ext_x64_f.so");
    pid_t launcher = startStation();
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return windowsUp() > 0; }, 240)) << kvTest::fileText(dir_ / "terminal.txt");
    EXPECT_EQ(repeatedStarts(), 1u);
    const fs::path mark = dir_ / "kvExtensions" / "kv_ext_x64_f.so.crashed";
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_NE(errorLog().find("Extension library " + (dir_ / "kvExtensions" / "kv_ext_x64_f.so").string() +
                              " did not finish its start within 10 s"),
              std::string::npos);
    EXPECT_EQ(kvTest::occurrences(programLog(), "Extension library left out: ./kvExtensions/kv_ext_x64_f.so"), 1u);
    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, 120), 0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));

    fs::remove(mark);
    launcher = startStation();
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return loading() == "kv_ext_x64_f.so"; }, 120)) << "loaded again";
    // The request passed on ends the start, and the launcher with 0.
    ::kill(launcher, SIGTERM);
    EXPECT_EQ(kvTest::waitChild(launcher, 60), 0);
    EXPECT_TRUE(kvTest::waitUntil([&] { return stationProcesses().empty(); }, 60));
    EXPECT_FALSE(fs::exists(mark)) << "a termination request says nothing of the library";
    EXPECT_EQ(windowsUp(), 1u);
}

} // namespace extCrashE2e
