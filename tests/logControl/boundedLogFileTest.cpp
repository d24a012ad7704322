// A log file fed as a pipe feeds it (reads that cut lines anywhere) stops
// taking lines at its limit with whole lines only, and counts every line it
// drops, the count written once a minute by the file's clock (the test's).
#include "logControl/boundedLogFile.h"
#include "platform/fileSystem.h"
#include "support/programLogs.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

TEST(boundedLogFile, ReadsThatCutLinesKeepWholeLinesWithinTheLimitAndCountTheRestOnceAMinute) {
    const struct {
        const char* name;
        size_t lineLength; // with its end
        size_t readSize;   // how the bytes come
    } rows[] = {
        {"one line a write", 100, 100},
        {"reads of a pipe, cutting lines", 100, 4096},
        {"short lines", 2, 512},
        {"lines longer than a read", 5000, 4096},
    };
    constexpr uint64_t limit = 256 * 1024;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t lines = (size_t{1} << 20) / row.lineLength;
        kvTest::tempDir folder("kvBoundedLog");
        const std::string path = (folder.path() / "run.log").string();
        auto now = std::chrono::steady_clock::time_point{} + 1000h;
        kvLog::boundedLogFile file(
            platform::openLogFile(path, true), limit, [](const std::string& text) { return "# " + text + "\n"; },
            [&now] { return now; });
        const std::string line = "L" + std::string(row.lineLength - 2, 'x') + "\n";
        std::string all;
        for (size_t i = 0; i < lines; ++i)
            all += line;
        for (size_t at = 0; at < all.size(); at += row.readSize)
            file.write(std::string_view(all).substr(at, row.readSize));

        // The notes of the file, each a line of its own starting "# ".
        const auto counted = [&] {
            std::vector<std::string> counts;
            const std::string text = kvTest::fileText(path);
            for (size_t at = text.find("\n# "); at != std::string::npos; at = text.find("\n# ", at + 1)) {
                const std::string note = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
                if (note.find(" lines dropped since the last count, ") != std::string::npos)
                    counts.push_back(note);
            }
            return counts;
        };
        std::string text = kvTest::fileText(path);
        EXPECT_LE(text.size(), limit);
        size_t kept = 0;
        size_t cut = 0;
        for (const std::string& l : linesOf(text)) {
            if (l.rfind("# ", 0) == 0)
                continue;
            cut += l.size() + 1 != row.lineLength ? 1 : 0;
            ++kept;
        }
        EXPECT_EQ(cut, 0u) << "whole lines only";
        // Lines fill the file up to its reserve for the counts (1/16 of it here).
        EXPECT_EQ(kept, (limit - limit / 16) / row.lineLength);
        EXPECT_EQ(kvTest::occurrences(text, "# Log file limit of 262144 bytes reached: lines from here on are dropped, "
                                            "and their count is written once a minute\n"),
                  1u);
        EXPECT_TRUE(counted().empty()) << "no count before its minute";

        now += 59s;
        file.tick();
        EXPECT_TRUE(counted().empty()) << "no count before its minute";
        now += 1s;
        file.tick();
        const std::string first = std::to_string(lines - kept);
        EXPECT_EQ(counted(), std::vector<std::string>{"# Log file limit of 262144 bytes: " + first +
                                                      " lines dropped since the last count, " + first +
                                                      " since the limit was reached"});
        // Quiet minutes write nothing; lines dropped after them are counted at
        // once, the ones after those a minute later.
        now += 120s;
        file.tick();
        EXPECT_EQ(counted().size(), 1u);
        std::string ten;
        for (int i = 0; i < 10; ++i)
            ten += line;
        file.write(ten);
        ASSERT_EQ(counted().size(), 2u);
        EXPECT_EQ(counted()[1], "# Log file limit of 262144 bytes: 10 lines dropped since the last count, " +
                                    std::to_string(lines - kept + 10) + " since the limit was reached");
        for (int i = 0; i < 5; ++i)
            file.write(line);
        now += 59s;
        file.tick();
        EXPECT_EQ(counted().size(), 2u);
        now += 1s;
        file.tick();
        ASSERT_EQ(counted().size(), 3u);
        EXPECT_EQ(counted()[2], "# Log file limit of 262144 bytes: 5 lines dropped since the last count, " +
                                    std::to_string(lines - kept + 15) + " since the limit was reached");
        file.finish();
        EXPECT_EQ(counted().size(), 3u) << "nothing left to count";
        EXPECT_EQ(file.droppedLines(), lines - kept + 15);
        EXPECT_LE(kvTest::fileText(path).size(), limit);
    }
}

// The end of a run inside a dropped line counts it; the counts stop at the
// limit rather than pass it.
TEST(boundedLogFile, CountsNeverPassTheLimit) {
    kvTest::tempDir folder("kvBoundedLog");
    const std::string path = (folder.path() / "run.log").string();
    auto now = std::chrono::steady_clock::time_point{} + 1000h;
    constexpr uint64_t limit = 4096; // a reserve of 256 bytes: two counts
    kvLog::boundedLogFile file(
        platform::openLogFile(path, true), limit, [](const std::string& text) { return text + "\n"; },
        [&now] { return now; });
    const std::string line(99, 'x');
    for (int minute = 0; minute < 10; ++minute) {
        for (int i = 0; i < 100; ++i)
            file.write(line + "\n");
        now += 60s;
        file.tick();
        EXPECT_LE(kvTest::fileText(path).size(), limit);
    }
    file.write("no end");
    file.finish();
    const std::string text = kvTest::fileText(path);
    EXPECT_LE(text.size(), limit);
    EXPECT_EQ(kvTest::occurrences(text, " lines dropped since the last count, "), 1u);
    EXPECT_EQ(file.droppedLines(), 1000u - (limit - limit / 16) / 100 + 1);
}

// Fault: a flood without a line end was counted as "1 lines".
TEST(boundedLogFile, AFloodWithoutALineEndIsCountedAsOneLine) {
    kvTest::tempDir folder("kvBoundedLog");
    const std::string path = (folder.path() / "run.log").string();
    constexpr uint64_t limit = 4096;
    kvLog::boundedLogFile file(platform::openLogFile(path, true), limit,
                               [](const std::string& text) { return text + "\n"; });
    file.write(std::string(100000, 'x'));
    file.finish();
    EXPECT_EQ(kvTest::occurrences(kvTest::fileText(path),
                                  "Log file limit of 4096 bytes: 1 line dropped since the last count, 1 since the "
                                  "limit was reached\n"),
              1u);
}

} // namespace
