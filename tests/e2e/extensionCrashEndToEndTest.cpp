// The station program as the user starts it (the launcher), with an
// extension library that crashes the application in its extInit beside a
// good one: the launcher starts it again, and that start leaves the crashing
// library out (its crash mark, the warning), loads the good one and brings
// back the flight under way, whose records its recovery saves hold again.
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "support/childWait.h"
#include "support/crashedFlight.h"
#include "support/stationFolderTest.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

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
            app.getOptions()->setLLong("app.recovery.store.interval", 1, false);
            app.run();
            auto session = app.getSession(0);
            uid_ = session->getUid();
            kvTest::switchSessionTo(*session, "flyup");
            kvTest::feedRisingFlight(*session, kRecords);
            EXPECT_TRUE(kvTest::saveAsACrashLeavesIt(app, *session));
            kvTest::switchSessionTo(*session, "done");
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
        for (int index : {1, 2}) {
            const fs::path file = dir_ / kAppId / (appRecoveryCtl::kRecoveryFileBase + std::to_string(index));
            std::error_code ec;
            if (fs::last_write_time(file, ec) > since && !ec &&
                kvTest::flightInRecoveryFile(file.string(), uid_).records == kRecords)
                return true;
        }
        return false;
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

} // namespace extCrashE2e
