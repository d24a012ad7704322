#pragma once
// A test of the station program (kestrovin, started as the user starts it) in
// a folder of its own: the shared model flight and the built program must be
// there; the folder is the working folder while the test runs, with heights
// without geoid undulation, as the flight was made; whatever still runs in it
// at the end is killed. A test writes its configuration in its own SetUp,
// after this one.
#include "support/e2eFlight.h"
#include "support/flatGeoid.h"
#include "support/programLogs.h"
#include "support/programProcess.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvTest {

class stationFolderTest : public ::testing::Test {
protected:
    static constexpr const char* kStationProgram = KV_TEST_BIN_DIR "/kestrovin";

    explicit stationFolderTest(const std::string& folderPrefix) : tmp_(folderPrefix) {}

    void SetUp() override {
        flight_ = sharedE2eFlight();
        ASSERT_TRUE(flight_.present()) << flight_.hwbl << " is written by CTest's setup test e2eFlight";
        ASSERT_TRUE(std::filesystem::exists(kStationProgram)) << "build kestrovin before test_e2e";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", 45.0);
    }
    void TearDown() override {
        for (pid_t pid : stationProcesses())
            ::kill(pid, SIGKILL);
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

    // The program as the user starts it (the launcher), with the environment's
    // extra entries; its terminal output goes to terminal.txt.
    pid_t startStation(const std::vector<std::string>& extraEnv = {}) const {
        return startProgram({kStationProgram}, dir_, dir_ / "terminal.txt", extraEnv);
    }

    // Processes working in the folder but this one: the launcher and the application process.
    std::vector<pid_t> stationProcesses(bool applicationOnly = false) const {
        return processesIn(dir_, applicationOnly ? std::vector<std::string>{"--run-app"}
                                                 : std::vector<std::string>{});
    }

    // The program's log lines so far (its log files, not its terminal copies).
    std::string programLog() const { return programLogs(dir_); }
    // Its error logs (the application processes' standard error), joined.
    std::string errorLog() const { return errorLogs(dir_); }

    e2eFlight_t flight_;
    tempDir tmp_;
    std::filesystem::path dir_ = std::filesystem::canonical(tmp_.path());
    std::filesystem::path previous_;
};

} // namespace kvTest
