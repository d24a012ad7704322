// The station's shut-down when a worker is stuck in code that cannot be
// stopped: the program under its launcher, as the user starts it (a stand-in
// with the station's application object, kvtest_stuckShutdownHost), with a
// flight under way and its event thread blocked for good, or a test run of
// the script editor held in one call.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "options/kvOptionsHolder.h"
#include "programStart/demoConfiguration.h"
#include "support/childWait.h"
#include "support/e2eFlight.h"
#include "support/flatGeoid.h"
#include "support/programLogs.h"
#include "support/programProcess.h"
#include "support/recoveryFileRecords.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace stuckShutdownE2e {

constexpr const char* kHost = KV_TEST_BIN_DIR "/kvtest_stuckShutdownHost";
constexpr const char* kAppId = kvApp::kvApplication::defaultAppId;
constexpr size_t kFlightRecords = 40; // what the stand-in feeds
// The shut-down's limit for the workers in the stand-in.
constexpr const char* kLimitMs = "2000";

using kvTest::fileText;
using kvTest::occurrences;

class stuckShutdownEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { previous_ = fs::current_path(); }
    void TearDown() override {
        for (const auto& folder : folders_)
            for (int pid : kvTest::processesIn(folder))
                ::kill(pid, SIGKILL);
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

    // A station folder: the demo configuration with one session, heights
    // without geoid undulation; with a script, a scripted format whose
    // export it is (lua_sfmt_cmp.U2).
    void prepare(const fs::path& folder, const std::string& exportScript = {}) {
        folders_.push_back(folder);
        fs::current_path(folder);
        const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
        ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
        if (exportScript.empty()) {
            ASSERT_TRUE(programStart::writeDemoConfiguration(kAppId, flight.truth,
                                                             (folder / "arch").string() + "/", 1));
        } else {
            std::map<std::string, double> model;
            ASSERT_TRUE(programStart::readModelStation(flight.truth, model));
            kvOptions::kvOptionsHolder o("app");
            programStart::storeDemoConfiguration(o, model, (folder / "arch").string() + "/", 1);
            o.setString("appComps.cv.0.compTypeId", "comp.lua.fmt", false);
            o.setString("appComps.cv.0.compUid", "U2", false);
            o.setString("appComps.cv.0.compDescr", "U2", false);
            o.setLLong("appComps.rows", 1);
            o.setString("compOpts.U2.script.export", exportScript, false);
            o.setString("compOpts.U2.fmt.ext", "txt", false);
            ASSERT_TRUE(kvApp::saveConfiguration(&o, kAppId));
        }
        kvTest::writeFlatGeoid(folder / "zmSysData" / "egm2.5.dat", 45.0);
        fs::current_path(previous_);
    }

    fs::path previous_;
    std::vector<fs::path> folders_;
    // Removed after TearDown has ended what runs in them.
    std::vector<std::unique_ptr<kvTest::tempDir>> tmps_;
};

// Fault: after "Shutdown waiting gave up" the program waited for ever joining
// the stuck worker, and a SIGTERM never ended it. Now, once the configuration
// and the recovery files are saved (the flight kept), it ends with an exit
// code of its own, which after the asked-for end the launcher takes for a
// finished run (0, no restart); the log names the stuck task. Fault: a test
// run of the script editor held in one call, told to stop and its restart
// declined ("No"), held the editor's close on the GUI thread for good: the
// window froze and a termination request was never served. Now the editor
// goes at once, leaving the run in its thread, and the termination request
// ends the program within the shut-down's bound, the run named among the
// stuck tasks.
TEST_F(stuckShutdownEndToEnd, AStuckWorkerEndsTheShutDownWithTheFlightKept) {
    const struct {
        const char* name;
        bool terminate; // a termination request to the launcher; else the end comes as from the window
        bool editor;    // the stuck worker is the script editor's test run; else the event thread
    } cases[] = {
        {"termination request to the launcher", true, false},
        {"end from the window", false, false},
        {"script editor's test run stuck, Stop, No, closed; then a termination request", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmps_.push_back(std::make_unique<kvTest::tempDir>("kvStuckShutdown"));
        const fs::path folder = fs::canonical(tmps_.back()->path());
        // The export marks its call, then stays in it for good (the preloaded call).
        prepare(folder, c.editor ? "io.open('callStarted', 'w'):close() os.getenv('KV_TEST_STUCK_CALL') "
                                   "result.stream:writeStr('call') return true"
                                 : "");
        if (HasFatalFailure())
            return;
        const fs::path configuration = folder / kvApp::makeConfigurationPath(kAppId, false);
        ASSERT_TRUE(fs::exists(configuration)) << configuration;

        std::vector<std::string> args{kHost, "--limit", kLimitMs};
        if (!c.terminate)
            args.emplace_back("--close");
        std::vector<std::string> env;
        if (c.editor) {
            args.emplace_back("--editor");
            env.emplace_back("LD_PRELOAD=" KV_STUCK_CALL_LIBRARY);
        }
        const pid_t launcher = kvTest::startProgram(args, folder, folder / "terminal.txt", env);
        ASSERT_GT(launcher, 0);
        // The editor row: written once the editor holding the stuck run is destroyed, before
        // the mend never (its close waited on the GUI thread for the run).
        ASSERT_TRUE(kvTest::waitUntil(
            [&] { return fs::exists(folder / "stuck") && !fileText(folder / "stuck").empty(); }, 180))
            << fileText(folder / "terminal.txt") << fileText(folder / "zmLogs" / "host.log");
        const auto stuckAt = fs::last_write_time(folder / "stuck");
        if (c.editor)
            std::cout << "the script editor closed " << fileText(folder / "stuck") << " ms after its close\n";
        if (c.terminate)
            ::kill(launcher, SIGTERM);

        // Before the mend the process never ended: the wait gives up and kills it (-1).
        EXPECT_EQ(kvTest::waitChild(launcher, 180,
                                    [&] {
                                        for (int pid : kvTest::processesIn(folder))
                                            ::kill(pid, SIGKILL);
                                    }),
                  0)
            << fileText(folder / "terminal.txt");
        EXPECT_TRUE(kvTest::waitUntil([&] { return kvTest::processesIn(folder).empty(); }, 60));

        const std::string log = fileText(folder / "zmLogs" / "host.log");
        EXPECT_EQ(occurrences(log, "Host started"), 1u) << "not restarted";
        EXPECT_EQ(occurrences(log, "Shutdown waiting gave up"), 1u) << log;
        const std::string stuckTask =
            c.editor ? "Script editor test run" : "Application events async executor";
        EXPECT_EQ(occurrences(log, "Stuck task: \"" + stuckTask + "\""), 1u) << log;
        EXPECT_EQ(occurrences(log, "Shut-down ends with exit code 37"), 1u) << log;
        EXPECT_EQ(occurrences(log, "Host ended"), 0u) << "the stuck worker's objects were not taken down";
        if (c.editor) // for the record: what the program says of the run it could not end
            for (const char* what :
                 {"Restart declined: ", "Script editor closed in ", "Shutdown waiting gave up",
                  "Workers still running", "Stuck task: ", "Shut-down ends with exit code"}) {
                const size_t at = log.find(what);
                if (at == std::string::npos)
                    continue;
                const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
                std::cout << log.substr(begin, log.find('\n', at) - begin) << "\n";
            }

        // The flight is in the recovery files for the next start, and the configuration was saved.
        size_t kept = 0;
        for (const char* index : {"1", "2"})
            kept = std::max(kept,
                            kvTest::recordsInRecoveryFile(
                                folder / kAppId / (appRecoveryCtl::kRecoveryFileBase + std::string(index))));
        EXPECT_EQ(kept, kFlightRecords);
        EXPECT_GE(fs::last_write_time(configuration), stuckAt);
    }
}

} // namespace stuckShutdownE2e
