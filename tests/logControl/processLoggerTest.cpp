#include "logControl/processLogger.h"
#include "support/inheritedDescriptors.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Processes started within one second get the same time stamp; each must get log files of its own.
TEST(claimLogFileBase, StartsWithinOneSecondGetNamesOfTheirOwn) {
    const fs::path root = fs::temp_directory_path() / ("kvLogClaim_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string prefix = (root / "zmLogs" / "logFile_2024.06.14_10-15-00").string();

    std::vector<std::string> bases;
    for (int i = 0; i < 3; ++i)
        bases.push_back(kvLog::claimLogFileBase(prefix));
    EXPECT_EQ(bases, (std::vector<std::string>{prefix, prefix + "_2", prefix + "_3"}));
    for (const auto& base : bases)
        EXPECT_TRUE(fs::is_regular_file(base + ".log")) << "claimed by its file: " << base;

    // The names still sort in the order of the starts, the next second after them.
    std::vector<std::string> names{bases[2] + ".log", prefix + ".stdout.log", bases[1] + ".error.log",
                                   (root / "zmLogs" / "logFile_2024.06.14_10-15-01.log").string(),
                                   prefix + ".log"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         prefix + ".log", prefix + ".stdout.log", bases[1] + ".error.log", bases[2] + ".log",
                         (root / "zmLogs" / "logFile_2024.06.14_10-15-01.log").string()}));

    // A folder that cannot be written leaves the plain name.
    const std::string blocked = (root / "file" / "logFile_x").string();
    fs::create_directories(root);
    std::FILE* f = std::fopen((root / "file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(kvLog::claimLogFileBase(blocked), blocked);
    fs::remove_all(root);
}

// Fault: the log file was opened without close-on-exec, so every program the
// station or a library started held the run's log (a command that left its
// group kept it across a restart). Now no child gets it.
TEST(processLogger, AChildHoldsNoneOfTheLogFile) {
    kvTest::tempDir folder("kvLogInherit");
    const std::string path = (folder.path() / "zmLogs" / "logFile_x.log").string();
    ASSERT_TRUE(kvLog::initProcessLogger(path));
    const std::vector<std::string> held = kvTest::descriptorsAPlainChildInherits();
    kvLog::shutdownProcessLogger();
    for (const std::string& entry : held)
        EXPECT_EQ(entry.find(path), std::string::npos) << entry;
    EXPECT_EQ(std::count(held.begin(), held.end(), "no child"), 0) << "the child ran";
}

} // namespace
