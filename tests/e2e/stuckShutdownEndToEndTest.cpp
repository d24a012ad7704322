// The station's shut-down when a worker is stuck in code that cannot be
// stopped: the program under its launcher, as the user starts it (a stand-in
// with the station's application object, kvtest_stuckShutdownHost), with a
// flight under way and its event thread blocked for good.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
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

    // A station folder: the demo configuration with one session, heights without geoid undulation.
    void prepare(const fs::path& folder) {
        folders_.push_back(folder);
        fs::current_path(folder);
        const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
        ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
        ASSERT_TRUE(
            programStart::writeDemoConfiguration(kAppId, flight.truth, (folder / "arch").string() + "/", 1));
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
// finished run (0, no restart); the log names the stuck task.
TEST_F(stuckShutdownEndToEnd, AStuckWorkerEndsTheShutDownWithTheFlightKept) {
    const struct {
        const char* name;
        bool terminate; // a termination request to the launcher; else the end comes as from the window
    } cases[] = {
        {"termination request to the launcher", true},
        {"end from the window", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmps_.push_back(std::make_unique<kvTest::tempDir>("kvStuckShutdown"));
        const fs::path folder = fs::canonical(tmps_.back()->path());
        prepare(folder);
        if (HasFatalFailure())
            return;
        const fs::path configuration = folder / kvApp::makeConfigurationPath(kAppId, false);
        ASSERT_TRUE(fs::exists(configuration)) << configuration;

        std::vector<std::string> args{kHost, "--limit", kLimitMs};
        if (!c.terminate)
            args.emplace_back("--close");
        const pid_t launcher = kvTest::startProgram(args, folder, folder / "terminal.txt");
        ASSERT_GT(launcher, 0);
        ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists(folder / "stuck"); }, 180))
            << fileText(folder / "terminal.txt") << fileText(folder / "zmLogs" / "host.log");
        const auto stuckAt = fs::last_write_time(folder / "stuck");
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
        EXPECT_EQ(occurrences(log, "Stuck task: \"Application events async executor\""), 1u) << log;
        EXPECT_EQ(occurrences(log, "Shut-down ends with exit code 37"), 1u) << log;
        EXPECT_EQ(occurrences(log, "Host ended"), 0u) << "the stuck worker's objects were not taken down";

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
