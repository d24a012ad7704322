// Fault: raw writes to descriptors 1 and 2 (a library's code, a child, a
// script's streams) grew the run's ".stdout.log" and ".error.log" without
// bound. Now they reach the files through the program, which stops them at
// their share of each file (80 % of its limit) and counts the lines it drops;
// the fault path's note, written to the error file's own descriptor, still
// gets in, within the limit.
#include "support/childWait.h"
#include "support/programLogs.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(standardStreamLogs, RawFloodsOfBothStreamsStopAtTheLimitAndAreCounted) {
    kvTest::tempDir folder("kvStreamFlood");
    constexpr uint64_t limit = uint64_t{1} << 20;
    constexpr uint64_t megabytes = 200;
    std::vector<std::string> args{std::string(KV_TEST_BIN_DIR) + "/kvtest_streamFlood", folder.string(),
                                  std::to_string(limit), std::to_string(megabytes)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_EQ(kvTest::waitChild(pid, 240), 0);

    // 200 MB in whole blocks of 656 lines of 100 bytes (65 600 bytes): 3196
    // blocks, and the first line.
    constexpr uint64_t written = 3196 * 656 + 1;
    for (const char* suffix : {".stdout.log", ".error.log"}) {
        SCOPED_TRACE(suffix);
        const std::string text = kvTest::fileText(folder.path() / "zmLogs" / (std::string("logFile_flood") + suffix));
        const std::string note = "Top-Level Exception Occured!";
        const bool errors = std::string(suffix) == ".error.log";
        EXPECT_LE(text.size(), limit);
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "first line");
        uint64_t kept = 0;
        std::vector<std::string> reached;
        std::vector<std::string> counts;
        for (const std::string& line : lines) {
            if (line == "first line" || line.rfind("flood line ", 0) == 0) {
                EXPECT_EQ(line.size(), line == "first line" ? 10u : 99u) << "a whole line";
                ++kept;
            } else if (line.find("Log file share for lines from scripts, commands and libraries (80 % of 1 MB) "
                                 "reached: their lines from here on are dropped") != std::string::npos) {
                reached.push_back(line);
            } else if (line.find(" lines dropped since the last count, ") != std::string::npos) {
                counts.push_back(line);
            }
        }
        EXPECT_EQ(reached.size(), 1u);
        // One minute passed on the files' clock, then the run ended: one count,
        // of every line not kept.
        const std::string dropped = std::to_string(written - kept);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_TRUE(counts[0].ends_with(" Log file share for lines from scripts, commands and libraries (80 % of 1 MB): " +
                                        dropped + " lines dropped since the last count, " + dropped +
                                        " since the share was reached"))
            << counts[0];
        EXPECT_EQ(kvTest::occurrences(text, note), errors ? 1u : 0u);
    }
}

} // namespace
