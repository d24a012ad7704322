/*
 * Runs the log cleaner on real files in a temporary folder and checks which of them survive. Each
 * test ages its files by setting their write time, starts a cleaner over taskControl and compares
 * the reported result with what is left on disk. The age limit, the size limit and the keep
 * callback are tried separately, then the ways a walk ends early: a shut-down, the destructor, or
 * no task at all. The cleaner works while the test waits, so results pass through a promise or
 * atomics.
 */
#include "application/logCleaner.h"

#include "support/runningHost.h"

#include "application/taskControl.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using task::logCleaner;

namespace {

using runningHost = kvTest::runningHost;

constexpr int64_t day = 24 * 3600;

class logCleanerTest : public ::testing::Test {
protected:
    std::string dir() const { return root_.string() + "/"; }

    // A file of the size, last written ageSeconds ago.
    std::string makeFile(const std::string& relative, size_t size, int64_t ageSeconds) {
        // The parent folders are made first because ofstream creates files but no folders.
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        // The temporary stream is flushed and closed at the end of this statement. Were it still
        // open, its late write would replace the write time set on the next line.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return p.string();
    }
    bool exists(const std::string& relative) const { return fs::exists(root_ / relative); }

    // Runs one cleaner to its end; the result its callback reported.
    logCleaner::cleanResult_t run(double days, uint64_t maxSize, logCleaner::isCurrentFile_t keep = {},
                                  const std::string& ext = ".log", const std::string& folder = {}) {
        std::promise<logCleaner::cleanResult_t> done;
        auto result = done.get_future();
        {
            // The result is awaited while the cleaner is still alive, because destroying it stops
            // the walk and would report stopped. After 30 seconds the wait records a failure and
            // the cleaner is destroyed before the result is read.
            logCleaner cleaner(
                tasks_, folder.empty() ? dir() : folder, ext, days, maxSize,
                [&](logCleaner::cleanResult_t r) { done.set_value(r); }, std::move(keep));
            EXPECT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        }
        return result.get();
    }

    kvTest::tempDir tmp_{"kvLogCleaner"};
    fs::path root_ = tmp_.path();
    // host_ is declared before tasks_, which is built from it, so it is also destroyed after it.
    runningHost host_;
    kvApp::taskControl tasks_{host_, 2000};
};

TEST_F(logCleanerTest, AgeRuleRemovesOldFilesOfTheExtensionAtAnyDepth) {
    makeFile("old.log", 10, 10 * day);
    makeFile("fresh.log", 10, 1 * day);
    makeFile("sub/deep/old.log", 10, 40 * day);
    makeFile("sub/fresh.log", 10, 60);
    for (const char* other : {"old.txt", "noext", "dot.", "sub/old.hwbl"})
        makeFile(other, 10, 40 * day);

    // With a limit of 5 days the files of 10 and 40 days go, those of one day and one minute stay.
    // The size limit of 1 GiB is far above the few bytes here, so age alone decides.
    EXPECT_EQ(run(5.0, 1u << 30), logCleaner::cleaned);

    EXPECT_FALSE(exists("old.log"));
    EXPECT_FALSE(exists("sub/deep/old.log"));
    EXPECT_TRUE(exists("fresh.log"));
    EXPECT_TRUE(exists("sub/fresh.log"));
    for (const char* other : {"old.txt", "noext", "dot.", "sub/old.hwbl"})
        EXPECT_TRUE(exists(other)) << other;
}

TEST_F(logCleanerTest, SizeRuleKeepsTheNewestFilesThatFit) {
    struct sizeCase {
        uint64_t limit;
        std::vector<bool> kept; // oldest, middle, newest
    };
    // Sizes add up from the newest file: 20, then 50, then 110. A file goes once the total with it
    // reaches the limit, so a limit of 50 already removes the middle file and a limit of 0 removes
    // even the newest.
    const sizeCase cases[] = {
        {100, {false, true, true}}, // 20 + 30 fit, 60 more reaches 110
        {50, {false, false, true}}, // 20 + 30 reaches the limit exactly
        {1000, {true, true, true}},
        {0, {false, false, false}},
    };
    // The files are made anew in each round, as the round before may have removed them. The age
    // limit of 365 days leaves the choice to size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        makeFile("a.log", 60, 3 * day);
        makeFile("sub/b.log", 30, 2 * day);
        makeFile("c.log", 20, 1 * day);
        EXPECT_EQ(run(365.0, c.limit), logCleaner::cleaned);
        EXPECT_EQ(exists("a.log"), c.kept[0]);
        EXPECT_EQ(exists("sub/b.log"), c.kept[1]);
        EXPECT_EQ(exists("c.log"), c.kept[2]);
    }
}

TEST_F(logCleanerTest, FilesOfTheCurrentRunStayWhateverTheLimits) {
    makeFile("run.log", 100, 50 * day);
    makeFile("sub/hw.log", 100, 50 * day);
    makeFile("other.log", 100, 50 * day);
    // Another spelling of the same files still matches.
    auto keep = logCleaner::keepFiles({dir() + "./run.log", dir() + "sub/../sub/hw.log", ""});

    // Zero days and zero bytes would remove all three files, so the two survivors owe it to the
    // keep list. The empty entry in that list must not match other.log.
    EXPECT_EQ(run(0.0, 0, keep), logCleaner::cleaned);

    EXPECT_TRUE(exists("run.log"));
    EXPECT_TRUE(exists("sub/hw.log"));
    EXPECT_FALSE(exists("other.log"));
}

TEST_F(logCleanerTest, ShutDownDuringTheWalkRemovesNothing) {
    for (int i = 0; i < 5; ++i)
        makeFile("f" + std::to_string(i) + ".log", 10, 50 * day);
    std::atomic<int> seen{0};
    // The first file seen begins the shut-down.
    auto keep = [&](const std::string&) {
        // The callback answers false, so the file is not protected by it; only the stop saves the
        // files. A count of 1 shows that the walk ends before asking about a second file.
        if (seen++ == 0)
            tasks_.requestStopAll(false, true, nullptr);
        return false;
    };

    EXPECT_EQ(run(0.0, 0, keep), logCleaner::stopped);

    EXPECT_EQ(seen.load(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(exists("f" + std::to_string(i) + ".log"));
}

TEST_F(logCleanerTest, DestroyingDuringTheWalkStopsAndReportsStopped) {
    for (int i = 0; i < 5; ++i)
        makeFile("f" + std::to_string(i) + ".log", 10, 50 * day);
    // A raw pointer of its own is needed because unique_ptr::reset clears its pointer before it
    // runs the destructor, while the callback must still reach the object. It is null until
    // make_unique has returned, and the walk may enter the callback before that.
    std::atomic<logCleaner*> self{nullptr};
    std::atomic<bool> entered{false};
    std::atomic<int> seen{0};
    auto keep = [&](const std::string&) {
        ++seen;
        entered = true;
        // Holds the walk until the destructor has asked it to stop.
        kvTest::waitUntil(
            [&] {
                logCleaner* c = self.load();
                return c && c->stopRequested();
            },
            5);
        return false;
    };
    std::atomic<int> result{-1};
    auto cleaner = std::make_unique<logCleaner>(
        tasks_, dir(), ".log", 0.0, 0, [&](logCleaner::cleanResult_t r) { result = r; }, keep);
    self = cleaner.get();
    // Makes sure the destructor meets a walk in progress and not one that has yet to begin.
    kvTest::waitUntil([&] { return entered.load(); }, 5);
    cleaner.reset();

    // Read straight after reset() without waiting, so the destructor must not return before the
    // result has been reported.
    EXPECT_EQ(result.load(), logCleaner::stopped);
    EXPECT_EQ(seen.load(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(exists("f" + std::to_string(i) + ".log"));
}

TEST_F(logCleanerTest, NoTaskOnceShutDownHasBegun) {
    makeFile("old.log", 10, 50 * day);
    EXPECT_TRUE(tasks_.waitFullStop()); // no tasks: marks the shut-down at once
    // The callback is still called when no task can be had; otherwise run() would sit out its 30
    // seconds.
    EXPECT_EQ(run(0.0, 0), logCleaner::noTask);
    EXPECT_TRUE(exists("old.log"));
}

TEST_F(logCleanerTest, MissingFolderEndsCleanly) {
    // A folder that does not exist counts as cleaned, not as an error.
    EXPECT_EQ(run(0.0, 0, {}, ".log", dir() + "missing/"), logCleaner::cleaned);
}

} // namespace
