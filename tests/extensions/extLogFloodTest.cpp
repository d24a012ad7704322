// Fault: a library thread calling the log callback in a loop grew the run's
// log by 13 MB/s with no end; the log cleaner leaves the current file alone,
// so one library filled the disk in hours. Now the library's lines stop at
// their share of the log and a line counts the ones it dropped, once a minute
// by the log's clock (the test's own here). Fault: once a flood or a long run
// had filled the log, every line of the program itself was dropped until the
// next start. Now the program's own lines still find room after a flood, and
// a file full of them goes on in the next file of the run.
#include "extensions/loadedExtension.h"
#include "extensionsTestSupport.h"
#include "logControl/processLogger.h"
#include "support/programLogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

KV_LOG_GROUP("tLogFld", "Log flood test", 4);

namespace {

using logWrite_t = int (*)(zmsdk::sdkHandle_t, uint8_t, const char*, int, const char*, const char*);

class extLogFlood : public kvTest::extensionsTest {
protected:
    // The log callback a library gets, as it gets it: through its root object's "global".
    logWrite_t libraryLogWrite() {
        ext::extManager& manager = make();
        place("kvExtensions/kv_ext_x64_a.so");
        manager.foundExtLibFile("./kvExtensions/kv_ext_x64_a.so");
        manager.probeLibraries();
        for (const auto& record : manager.records())
            if (record.extension && record.extension->isValid()) {
                const zmsdk::sdkHandle_t global = ext::hostGetObj(record.extension->rootHandle(), "global");
                return reinterpret_cast<logWrite_t>(ext::hostGetMethod(global, "logWrite"));
            }
        return nullptr;
    }
    // The log's lines that count dropped ones.
    std::vector<std::string> counts() const {
        std::vector<std::string> found;
        const std::string text = kvTest::fileText(logPath_);
        for (size_t at = text.find(" lines dropped since the last count, "); at != std::string::npos;
             at = text.find(" lines dropped since the last count, ", at + 1)) {
            const size_t start = text.rfind('\n', at) + 1;
            found.push_back(text.substr(start, text.find('\n', at) - start));
        }
        return found;
    }
    // The flood's lines the log holds.
    uint64_t kept() const { return kvTest::occurrences(kvTest::fileText(logPath_), "]: flood "); }

    std::atomic<int64_t> minutes_{0};
    const std::string logPath_ = (folder_.path() / "zmLogs" / "logFile_flood.log").string();
};

TEST_F(extLogFlood, ALibraryFloodingTheLogStopsAtItsLimitAndItsDroppedLinesAreCounted) {
    const logWrite_t logWrite = libraryLogWrite();
    ASSERT_NE(logWrite, nullptr);
    const zmsdk::sdkHandle_t global = [&] {
        for (const auto& record : manager_->records())
            if (record.extension && record.extension->isValid())
                return ext::hostGetObj(record.extension->rootHandle(), "global");
        return zmsdk::sdkHandle_t{};
    }();
    constexpr uint64_t limit = uint64_t{1} << 20;
    ASSERT_TRUE(kvLog::initProcessLogger(logPath_, kvLog::verbose, limit, [this] {
        return std::chrono::steady_clock::time_point{} + std::chrono::hours(1000) +
               std::chrono::minutes(minutes_.load());
    }));

    // 200 MB of texts from a thread of the library's, in this minute.
    const std::string text = "flood " + std::string(9994, 'x');
    constexpr uint64_t floodLines = 20 * 1000;
    std::thread library([&] {
        for (uint64_t i = 0; i < floodLines; ++i)
            logWrite(global, 4, "flood.cpp", 1, "flood", text.c_str());
    });
    library.join();
    kvLog::flush();
    // The library's lines take at most 80 % of the file: 838,860 bytes.
    EXPECT_LE(kvTest::fileText(logPath_).size(), limit * 4 / 5 + 4096);
    EXPECT_EQ(kvTest::occurrences(kvTest::fileText(logPath_),
                                  "Log file share for lines from scripts, commands and libraries (80 % of 1 MB) "
                                  "reached: their lines from here on are dropped, and their count is written once a "
                                  "minute"),
              1u);
    EXPECT_TRUE(counts().empty()) << "the count waits for its minute";
    // The program's own line after the flood is in the file.
    KVLOG_E << "the program's own error after the flood";
    kvLog::flush();
    EXPECT_EQ(kvTest::occurrences(kvTest::fileText(logPath_), "the program's own error after the flood\n"), 1u);

    // The minute is up: the next record (dropped itself) brings the count.
    minutes_ += 1;
    logWrite(global, 4, "flood.cpp", 1, "flood", text.c_str());
    const uint64_t dropped = floodLines + 1 - kept();
    ASSERT_EQ(counts().size(), 1u);
    EXPECT_TRUE(counts()[0].ends_with("Log file share for lines from scripts, commands and libraries (80 % of 1 MB): " +
                                      std::to_string(dropped) + " lines dropped since the last count, " +
                                      std::to_string(dropped) + " since the share was reached"))
        << counts()[0];
    EXPECT_EQ(kvLog::logFileDroppedLines(), dropped);

    // Once a minute, not more often: lines dropped within the minute wait
    // for it, and the end of the run writes what is left.
    for (int i = 0; i < 5; ++i)
        logWrite(global, 4, "flood.cpp", 1, "flood", text.c_str());
    kvLog::flush();
    EXPECT_EQ(counts().size(), 1u);
    kvLog::shutdownProcessLogger();
    ASSERT_EQ(counts().size(), 2u);
    EXPECT_TRUE(counts()[1].ends_with("Log file share for lines from scripts, commands and libraries (80 % of 1 MB): "
                                      "5 lines dropped since the last count, " +
                                      std::to_string(dropped + 5) + " since the share was reached"))
        << counts()[1];
    EXPECT_LE(kvTest::fileText(logPath_).size(), limit);
    manager_.reset();
}

// A file limit of 1 MB reached by the program's own lines: the run goes on in
// a second file, which names the run and the file it continues first.
TEST_F(extLogFlood, OrdinaryLinesPastTheLimitGoOnInTheNextFileOfTheRun) {
    constexpr uint64_t limit = uint64_t{1} << 20;
    ASSERT_TRUE(kvLog::initProcessLogger(logPath_, kvLog::verbose, limit));
    kvLog::setLogRunId("runId:1_2_3x");
    // About 1.6 MB: more than one file, less than two.
    const std::string text(1000, 'o');
    constexpr size_t lines = 1500;
    for (size_t i = 0; i < lines; ++i)
        KVLOG_I << "ordinary " << i << " " << text;
    kvLog::shutdownProcessLogger();

    const std::string first = kvTest::fileText(logPath_);
    const std::string second = kvTest::fileText(folder_.path() / "zmLogs" / "logFile_flood.2.log");
    EXPECT_LE(first.size(), limit);
    EXPECT_LE(second.size(), limit);
    ASSERT_FALSE(second.empty());
    const std::string last = first.substr(first.rfind('\n', first.size() - 2) + 1);
    EXPECT_TRUE(last.ends_with("Log file limit of 1 MB reached: the log goes on in logFile_flood.2.log\n")) << last;
    const std::string head = second.substr(0, second.find('\n'));
    EXPECT_TRUE(head.ends_with("runId:1_2_3x continues logFile_flood.log")) << head;
    // Every line in one file or the other, none dropped, no third file.
    EXPECT_EQ(kvTest::occurrences(first + second, "] ordinary "), lines);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "zmLogs" / "logFile_flood.3.log"));
    kvLog::setLogRunId({});
    manager_.reset();
}

} // namespace
