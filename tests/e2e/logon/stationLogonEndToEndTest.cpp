// The program as the user starts it (the launcher), with user logon on, fed
// by the tuner board's stand-in: its sessions take the sonde's records while
// the logon dialog waits, and a crash meanwhile restarts it with recovery,
// whose start resumes the flight and takes records again before anybody
// logs on.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "appCore/userControl.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "options/kvOptionsHolder.h"
#include "platform/networkInterfaces.h"
#include "programStart/demoConfiguration.h"
#include "support/childWait.h"
#include "support/commandOutput.h"
#include "support/flatGeoid.h"
#include "support/osvcBoardPeer.h"
#include "support/programProcess.h"
#include "support/recoveryFileRecords.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"
#include "support/zipEntries.h"
#include "utilities/telemetryRecord.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = KV_TEST_BIN_DIR "/kestrovin";
constexpr const char* kAppId = kvApp::kvApplication::defaultAppId;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class stationLogonEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before this test";
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        for (pid_t pid : kvTest::processesIn(dir_))
            ::kill(pid, SIGKILL);
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

    // The demo station on the board's tuner, a recovery file every second,
    // and user logon on with one administrator.
    void writeConfiguration(const fs::path& truth) {
        ASSERT_TRUE(
            programStart::writeDemoConfiguration(kAppId, truth.string(), (dir_ / "arch").string() + "/", 1));
        kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", 45.0);
        kvOptions::kvOptionsHolder options("app");
        ASSERT_TRUE(kvApp::loadConfiguration(&options, kAppId));
        options.setString("hw0.tuneruid", std::string("any"), false);
        options.setString("hw0.tunersearchsubnet", std::string("127.255.255.255"), false);
        options.setLLong("app.recovery.store.interval", 1, false);
        users::userControl users(options, 1000);
        users::userRecord_t boss;
        boss.enabled = true;
        boss.flags = users::userRecord_t::flagAdministrator | users::userRecord_t::flagInLogonList;
        ASSERT_TRUE(users.setUserCredentials(boss, "boss", "s3cret"));
        dt::trString error;
        ASSERT_TRUE(users.setUsers({boss}, &error)) << error.text;
        ASSERT_EQ(users.setEnabled(true).text, "OK");
        ASSERT_TRUE(kvApp::saveConfiguration(&options, kAppId));
    }

    // The most records a recovery file written after `after` holds.
    size_t recordsSavedAfter(fs::file_time_type after) const {
        size_t most = 0;
        for (int index : {1, 2}) {
            const fs::path file = dir_ / kAppId / (appRecoveryCtl::kRecoveryFileBase + std::to_string(index));
            std::error_code ec;
            if (fs::last_write_time(file, ec) > after && !ec)
                most = std::max(most, kvTest::recordsInRecoveryFile(file));
        }
        return most;
    }

    // How often the runs' logs hold the text.
    size_t logged(const std::string& text) const {
        size_t count = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_ / "zmLogs", ec)) {
            const std::string name = entry.path().filename();
            if (name.find(".stdout.") != std::string::npos || name.find(".error.") != std::string::npos)
                continue;
            const std::string log = readFile(entry.path());
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++count;
        }
        return count;
    }

    std::vector<pid_t> applications(bool recoveryStart) const {
        return kvTest::processesIn(dir_, recoveryStart ? std::vector<std::string>{"--run-app", "--recovery"}
                                                       : std::vector<std::string>{"--run-app"});
    }

    kvTest::tempDir tmp_{"kvStationLogon"};
    fs::path dir_ = fs::canonical(tmp_.path());
    fs::path previous_;
};

// Fault: the launcher took the main window for the sign that a start had
// worked. With logon on the program waits behind its logon dialog with the
// sessions running; a crash then ended the station without a restart (a
// recovery start: restarted without recovery), and the flight was lost.
TEST_F(stationLogonEndToEnd, ACrashBeforeTheLogonRestartsWithRecoveryWhichTakesRecordsBeforeAnyLogon) {
    if (platform::nonLoopbackInterfaceUp())
        GTEST_SKIP() << "an interface other than loopback is up: the tuner's search broadcasts";
    const fs::path raw = dir_ / "flight.raw";
    const fs::path truth = dir_ / "flight.csv";
    // Ten minutes of the compact flight's signal at its own pace: longer than both starts take.
    const auto made =
        kvTest::runCommand(std::string(KV_TEST_BIN_DIR) + "/sondesim --compact --duration 600 --raw " +
                           raw.string() + " --truth " + truth.string());
    ASSERT_EQ(made.status, 0) << made.output;
    writeConfiguration(truth);
    if (HasFatalFailure())
        return;

    kvTest::osvcBoardPeer board;
    ASSERT_TRUE(board.start(bsOstraEth::boardPort));
    const pid_t launcher = kvTest::startProgram({kProgram}, dir_, dir_ / "terminal.txt");
    ASSERT_GT(launcher, 0);
    int launcherStatus = -1;
    const auto launcherEnded = [&] {
        int status = 0;
        if (launcherStatus < 0 && ::waitpid(launcher, &status, WNOHANG) == launcher)
            launcherStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return launcherStatus >= 0;
    };

    // The tuner's handshake, then the sonde's signal.
    std::string handshake;
    ASSERT_TRUE(board.waitLine([](const std::string& l) { return l.rfind("rx 3 ", 0) == 0; }, handshake, 180))
        << readFile(dir_ / "terminal.txt");
    ASSERT_TRUE(board.command("stream " + raw.string() + " 960 1"));

    // Records reach the recovery files while nobody has logged on.
    const fs::file_time_type before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    ASSERT_TRUE(kvTest::waitUntil([&] { return recordsSavedAfter(before) > 0 || launcherEnded(); }, 180));
    ASSERT_FALSE(launcherEnded()) << "exit " << launcherStatus << ": " << readFile(dir_ / "terminal.txt");
    const auto first = applications(false);
    ASSERT_EQ(first.size(), 1u);

    // A crash on the main thread, behind the dialog: the fault's own save, then exit 35.
    const size_t atCrash = recordsSavedAfter(before);
    ASSERT_GT(atCrash, 0u);
    ::kill(first.front(), SIGSEGV);
    ASSERT_TRUE(kvTest::waitUntil([&] { return applications(true).size() == 1 || launcherEnded(); }, 120));
    ASSERT_EQ(applications(true).size(), 1u)
        << "no recovery start; launcher exit " << launcherStatus << ": " << readFile(dir_ / "terminal.txt");
    EXPECT_EQ(logged("Check logging..."), 1u) << "the first start did not reach its logon";
    const fs::file_time_type restarted = fs::file_time_type::clock::now();

    // The recovery start resumes the flight and takes new records, still behind its dialog.
    size_t resumed = 0;
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            resumed = recordsSavedAfter(restarted);
            return resumed > 0 || launcherEnded();
        },
        180));
    EXPECT_GE(resumed, atCrash) << "the flight was not restored";
    ASSERT_TRUE(
        kvTest::waitUntil([&] { return recordsSavedAfter(restarted) > resumed || launcherEnded(); }, 180));
    EXPECT_GT(recordsSavedAfter(restarted), resumed);
    const auto recovery = applications(true);
    ASSERT_EQ(recovery.size(), 1u);

    // Ended in order from behind the dialog: neither start ever built a window.
    ::kill(recovery.front(), SIGTERM);
    ASSERT_TRUE(kvTest::waitUntil(launcherEnded, 120));
    EXPECT_EQ(launcherStatus, 0);
    EXPECT_EQ(logged("Check logging..."), 2u);
    EXPECT_EQ(logged("Creating gui..."), 0u);
    // The session came back from the crash's save before it went on.
    EXPECT_EQ(logged(" restored from "), 1u);
}

} // namespace
