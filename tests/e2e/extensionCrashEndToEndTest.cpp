// The station program as the user starts it (the launcher), with an
// extension library that crashes the application in its extInit beside a
// good one: the launcher starts it again, and that start leaves the crashing
// library out (its crash mark, the warning), loads the good one and brings
// back the flight under way, whose records its recovery saves hold again.
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoverable.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "support/childWait.h"
#include "support/e2eFlight.h"
#include "support/flatGeoid.h"
#include "support/programProcess.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace extCrashE2e {

namespace fs = std::filesystem;

constexpr const char* kProgram = KV_TEST_BIN_DIR "/kestrovin";
constexpr const char* kAppId = kvApp::kvApplication::defaultAppId;
constexpr size_t kRecords = 30;

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's own log files (not its captured terminal output), joined.
std::string programLogs(const fs::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder / "zmLogs", ec)) {
        const std::string name = entry.path().filename();
        if (name.find(".stdout.") == std::string::npos && name.find(".error.") == std::string::npos)
            all += textOf(entry.path());
    }
    return all;
}

// How many records of the session a recovery file holds, read as a start restores it.
size_t recordsIn(const std::string& file, const std::string& uid) {
    recoveryOwner probeOwner;
    appRecoveryCtl::registerApplication(&probeOwner,
                                        {"probe", fs::path(file).parent_path().string(), nullptr, nullptr});
    size_t records = 0;
    {
        recoverable table(uid + ".tm", &probeOwner);
        table.saveRecoveryData(meteoSession::telemetryDataClass::keyRecords, nullptr, 0, -1);
        table.setRestoreHandler([&](int32_t key, std::istream&, uint64_t size) {
            if (key == meteoSession::telemetryDataClass::keyRecords)
                records = size / sizeof(kvBaseTypes::zmTelemetryRecordStruct);
            return true;
        });
        appRecoveryCtl::loadRecoveryInfoFromFiles({file}, &probeOwner);
    }
    appRecoveryCtl::unregisterApplication(&probeOwner);
    return records;
}

class extensionCrashEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
        ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
        ASSERT_TRUE(fs::exists(kProgram)) << "build kestrovin before test_e2e";
        previous_ = fs::current_path();
        fs::current_path(dir_);
        ASSERT_TRUE(programStart::writeDemoConfiguration(kAppId, flight.truth, (dir_ / "arch").string() + "/", 1));
        kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", 45.0);
    }
    void TearDown() override {
        for (pid_t pid : kvTest::processesIn(dir_))
            ::kill(pid, SIGKILL);
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

    // A flight past launch with kRecords records, left in the recovery files
    // as a crash leaves it (before any extension is in the folder).
    void seedFlight() {
        char arg0[] = "kestrovin";
        char* argv[] = {arg0, nullptr};
        kvApp::kvApplication app(kAppId, 1, argv, "runId:seed", programStart::stationStartOptions());
        app.getOptions()->setLLong("app.recovery.store.interval", 1, false);
        app.run();
        auto session = app.getSession(0);
        auto states = session->getStateController();
        uid_ = session->getUid();
        states->doSwitchToState("flyup", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
        states->runPendingActions(meteoSession::noLockHeld);
        kvBaseTypes::Wgs84Coord_t station{};
        session->getStationPosition(nullptr, &station);
        for (size_t i = 0; i < kRecords; ++i) {
            kvBaseTypes::zmTelemetryRecordStruct r;
            r.clear();
            r.referenceTime = 36000.0 + static_cast<double>(i);
            r.referenceTimeValid = true;
            kvBaseTypes::Wgs84Coord_t at{station.lat, station.lon, station.alt + 5.0 * static_cast<double>(i)};
            at.toEcef(r.coord.ecef);
            r.coord.ecefValid = true;
            r.humiTemp.temperatureNoRadCorr = 15.0 - 0.03 * static_cast<double>(i);
            r.humiTemp.temperatureNoRadCorrValid = true;
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            session->collectDecodedData(r, &attributes);
        }
        session->getTelemetryData()->saveRecoveryBlocks(meteoSession::noLockHeld);
        app.saveOptionsRecoveryData();
        EXPECT_TRUE(appRecoveryCtl::saveRecoveryFile(app.makeRecoveryFilePath(0), 1, &app));
        appRecoveryCtl::setKeepRecoveryFiles(true);
        appRecoveryCtl::enableDataStoring(false);
        states->doSwitchToState("done", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
        states->runPendingActions(meteoSession::noLockHeld);
    }
    void restoreStoring() {
        appRecoveryCtl::setKeepRecoveryFiles(false);
        appRecoveryCtl::enableDataStoring(true);
        fs::remove(dir_ / kAppId / (appRecoveryCtl::kRecoveryFileBase + std::string("2")));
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
            if (fs::last_write_time(file, ec) > since && !ec && recordsIn(file.string(), uid_) == kRecords)
                return true;
        }
        return false;
    }

    kvTest::tempDir tmp_{"kvExtCrash"};
    fs::path dir_ = fs::canonical(tmp_.path());
    fs::path previous_;
    std::string uid_;
};

TEST_F(extensionCrashEndToEnd, AStartThatCrashesInAnExtensionComesBackWithoutIt) {
    seedFlight();
    restoreStoring();
    place("test", "kv_ext_x64_good.so");
    place("crashinit", "kv_ext_x64_crash.so");

    const auto startedAt = fs::file_time_type::clock::now();
    const pid_t launcher = kvTest::startProgram({kProgram}, dir_, dir_ / "terminal.txt");
    ASSERT_GT(launcher, 0);
    const fs::path mark = dir_ / "kvExtensions" / "kv_ext_x64_crash.so.crashed";
    // The second start saves the flight it restored: it runs.
    ASSERT_TRUE(kvTest::waitUntil([&] { return savedWithTheFlight(startedAt); }, 240))
        << textOf(dir_ / "terminal.txt");
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_FALSE(fs::exists(dir_ / "kvExtensions" / "kv_ext_loading.mark"));
    EXPECT_EQ(kvTest::processesIn(dir_, {"--run-app"}).size(), 1u);
    const std::string logs = programLogs(dir_);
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
