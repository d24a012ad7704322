/*
 * Checks the component that cleans the program's log folder and the folders of the hardware logs.
 * The first test takes buildPaths alone and compares the list of folders, extensions and limits it
 * derives from the hardware sets. The others give the component real files and a taskControl,
 * start a pass with run(), requestPass() or reloadPaths(), and poll the disk until the old files
 * are gone. They also cover a log that continues in a new file, a shut-down before the pass, and
 * reloads that overlap running cleaners.
 */
#include "application/logsCleanerAppComp.h"

#include "support/runningHost.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

KV_LOG_GROUP("tLgClnr", "Logs cleaner component test", 4);

namespace fs = std::filesystem;
using hwLog = logsCleanerAppComp::hardwareLog_t;

namespace {

using runningHost = kvTest::runningHost;

constexpr int64_t daySeconds = 24 * 3600;
// The 64-bit type matters: 8192 * mb is 2^33 and would not fit in 32 bits.
constexpr uint64_t mb = 1u << 20;

TEST(logsCleanerAppCompPaths, ListIsBuiltFromTheHardwareSets) {
    struct pathsCase {
        const char* name;
        std::vector<hwLog> hardware;
        std::vector<logsCleanerAppComp::cleanPath_t> expected;
    };
    // A hardware set gives its folder, its current file, the age limit in days and the size in MB.
    // An empty folder is taken from the file's path, so "hw0/cur.hwbl" yields "hw0/". In the
    // shared case "hw" and "hw/a.hwbl" name the same folder, so the second set's 20 days and 500
    // MB are dropped. In the last case 0.5 is below a day, so the program's folder takes the 7.0
    // of the second set and not the 9.0 of the third.
    const pathsCase cases[] = {
        // The program's folder has a total of its own (1 GB unless the option says otherwise).
        {"no hardware: the hardware defaults", {}, {{"./zmLogs/", ".log", 1024 * mb, 30.0}}},
        {"sets without options",
         {{"", "hw0/cur.hwbl", std::nullopt, std::nullopt}},
         {{"hw0/", ".hwbl", 8192 * mb, 30.0}, {"./zmLogs/", ".log", 1024 * mb, 30.0}}},
        {"a shared folder keeps the first set's limits; sizes below 100 MB count as 100",
         {{"", "hw/a.hwbl", 10.0, 50}, {"hw", "hw/b.hwbl", 20.0, 500}},
         {{"hw/", ".hwbl", 100 * mb, 10.0}, {"./zmLogs/", ".log", 1024 * mb, 10.0}}},
        {"the first age limit of at least a day fixes the program's",
         {{"", "a/x.hwbl", 0.5, 200}, {"", "b/x.hwbl", 7.0, 300}, {"", "c/x.hwbl", 9.0, 400}},
         {{"a/", ".hwbl", 200 * mb, 0.5},
          {"b/", ".hwbl", 300 * mb, 7.0},
          {"c/", ".hwbl", 400 * mb, 9.0},
          {"./zmLogs/", ".log", 1024 * mb, 7.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paths = logsCleanerAppComp::buildPaths(c.hardware, "./zmLogs/");
        // Must be an ASSERT: the loop runs over paths and indexes expected with the same i, so a
        // longer result would read past its end.
        ASSERT_EQ(paths.size(), c.expected.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(paths[i].path, c.expected[i].path) << i;
            EXPECT_EQ(paths[i].extension, c.expected[i].extension) << i;
            EXPECT_EQ(paths[i].maxSize, c.expected[i].maxSize) << i;
            EXPECT_EQ(paths[i].days, c.expected[i].days) << i;
        }
    }
}

class logsCleanerAppCompTest : public ::testing::Test {
protected:
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    std::string makeFile(const std::string& relative, int64_t ageSeconds) {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << "log";
        // Set after the temporary stream has closed, since its write would otherwise renew the
        // time.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return p.string();
    }
    bool exists(const std::string& relative) const { return fs::exists(root_ / relative); }
    // Bounded: true once none of the files is left.
    bool waitGone(const std::vector<std::string>& relatives) const {
        return kvTest::waitUntil(
            [&] {
                return std::none_of(relatives.begin(), relatives.end(),
                                    [&](const auto& r) { return exists(r); });
            },
            15);
    }

    kvTest::tempDir tmp_{"kvLogsComp"};
    fs::path root_ = tmp_.path();
    runningHost host_;
    kvApp::taskControl tasks_{host_, 2000};
};

TEST_F(logsCleanerAppCompTest, PassChainsOverEveryFolderAndKeepsCurrentFiles) {
    makeFile("prog/old.log", 50 * daySeconds);
    const std::string progCurrent = makeFile("prog/current.log", 50 * daySeconds);
    makeFile("hw1/old.hwbl", 50 * daySeconds);
    makeFile("hw2/sub/old.hwbl", 50 * daySeconds);
    makeFile("hw2/fresh.hwbl", 1 * daySeconds);
    const std::string hw1Current = makeFile("hw1/cur.hwbl", 50 * daySeconds);
    const std::string hw2Current = makeFile("hw2/cur.hwbl", 50 * daySeconds);
    // Both sets allow 10 days, which removes the files of 50 days and leaves the one of a day. The
    // program's folder takes over the same 10 days. The current files are as old as the removed
    // ones, so only their being current keeps them.
    std::vector<hwLog> hardware = {{"", hw1Current, 10.0, 200}, {"", hw2Current, 10.0, 200}};

    logsCleanerAppComp comp(
        tasks_, [&] { return hardware; }, {progCurrent}, path("prog") + "/");
    comp.prepare();
    comp.run();

    // The pass goes on in tasks after run() returns, hence the bounded wait. The kept files are
    // looked at once the old ones have gone.
    EXPECT_TRUE(waitGone({"prog/old.log", "hw1/old.hwbl", "hw2/sub/old.hwbl"}));
    for (const char* kept : {"prog/current.log", "hw1/cur.hwbl", "hw2/cur.hwbl", "hw2/fresh.hwbl"})
        EXPECT_TRUE(exists(kept)) << kept;
}

// Fault: the program's log folder was cleaned once, at the start, and only
// by the hardware sets' size; a run of months grows it without bound once its
// log goes on in new files. Now a run's log that goes on in a new file brings
// a pass that keeps the folder within its own total.
TEST_F(logsCleanerAppCompTest, ALogThatGoesOnInANewFileBringsAPassWithinTheFoldersTotal) {
    // One hour old, so the age limit does not touch it and its removal can only come from the
    // folder's total.
    const std::string old = path("prog/logFile_old.log");
    fs::create_directories(root_ / "prog");
    std::ofstream(old, std::ios::binary) << std::string(mb, 'o');
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string current = path("prog/logFile_run.log");
    // The folder's total: this run's two files (1 MB and about 0.6 MB) fit,
    // the older run's file beside them does not.
    constexpr uint64_t total = 2 * mb;
    // An empty function for the hardware sets is allowed and leaves the program's folder as the
    // only one. The last argument replaces its default total of 1 GB.
    logsCleanerAppComp comp(tasks_, {}, {current}, path("prog") + "/", total);
    kvLog::setLogFileContinuedHandler([&comp] { comp.requestPass(); });
    // Declared after comp and therefore destroyed before it. The handler holds a reference to
    // comp, so it has to be taken out first, also when the ASSERT below leaves the test early.
    struct handlerReset_t {
        ~handlerReset_t() { kvLog::setLogFileContinuedHandler({}); }
    } handlerReset;
    ASSERT_TRUE(kvLog::initProcessLogger(current, kvLog::verbose, mb));
    const std::string text(1000, 'r');
    // 1600 lines of a little over 1000 characters make about 1.6 MB. With a file limit of 1 MB the
    // log continues once, in logFile_run.2.log, and that calls the handler. Counted from the
    // newest, 0.6 and 1 MB stay below the total of 2 MB; the old file would bring it to 2.6 MB and
    // goes.
    for (int i = 0; i < 1600; ++i)
        KVLOG_I << "run line " << i << " " << text;
    kvLog::shutdownProcessLogger();
    EXPECT_TRUE(waitGone({"prog/logFile_old.log"}));
    EXPECT_TRUE(exists("prog/logFile_run.log"));
    EXPECT_TRUE(exists("prog/logFile_run.2.log"));
}

TEST_F(logsCleanerAppCompTest, WithoutHardwareOnlyOldProgramLogsGo) {
    makeFile("prog/old.log", 40 * daySeconds);
    makeFile("prog/recent.log", 2 * daySeconds);

    logsCleanerAppComp comp(tasks_, {}, {}, path("prog") + "/");
    // No hardware set gives an age limit, so the default of 30 days applies: 40 days is too old, 2
    // days is not. prepare() is not called here, and run() does without it.
    comp.run();

    EXPECT_TRUE(waitGone({"prog/old.log"}));
    EXPECT_TRUE(exists("prog/recent.log"));
}

TEST_F(logsCleanerAppCompTest, ShutDownEndsThePass) {
    makeFile("prog/old.log", 50 * daySeconds);
    makeFile("hw/old.hwbl", 50 * daySeconds);
    // The shut-down is marked before the component exists, so the cleaners it starts get no task.
    // Both files are far beyond their limits and would go in a normal pass.
    EXPECT_TRUE(tasks_.waitFullStop());
    {
        logsCleanerAppComp comp(
            tasks_,
            [&] {
                return std::vector<hwLog>{{"", path("hw/cur.hwbl"), 1.0, 100}};
            },
            {}, path("prog") + "/");
        // The component is destroyed at the end of this block, before the files are checked, so
        // the checks do not run beside it.
        comp.run();
    }
    EXPECT_TRUE(exists("prog/old.log"));
    EXPECT_TRUE(exists("hw/old.hwbl"));
}

TEST_F(logsCleanerAppCompTest, ReloadWhileCleanersFinishNeitherDeadlocksNorLosesThePass) {
    std::vector<hwLog> hardware;
    // These sets name their folder and leave the current file empty, the reverse of the sets
    // above.
    for (int i = 0; i < 4; ++i)
        hardware.push_back({path("hw" + std::to_string(i)), "", 10.0, 200});
    auto makeOld = [&] {
        std::vector<std::string> old = {"prog/old.log"};
        for (int i = 0; i < 4; ++i)
            old.push_back("hw" + std::to_string(i) + "/old.hwbl");
        for (const auto& o : old)
            makeFile(o, 50 * daySeconds);
        return old;
    };
    auto old = makeOld();
    std::atomic<bool> finished{false};
    // The component lives in a thread of its own, so a deadlock in a reload holds only that thread
    // and the main one can still notice it and end the process.
    std::thread reloader([&] {
        logsCleanerAppComp comp(
            tasks_, [&] { return hardware; }, {}, path("prog") + "/");
        for (int i = 0; i < 40; ++i) {
            comp.reloadPaths();
            // The pause runs through 0, 200, 400, 600 and 800 microseconds, so that the reloads
            // meet the cleaners at different points of their work.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 5)));
        }
        EXPECT_TRUE(waitGone(old));
        // The files are put back after the first passes have removed them. Only a new pass from
        // the reload below can remove them again, which shows that the component still works after
        // the 40 reloads.
        makeOld();
        comp.reloadPaths();
        EXPECT_TRUE(waitGone(old));
        finished = true;
    });
    if (!kvTest::waitUntil([&] { return finished.load(); }, 30)) {
        std::fprintf(stderr, "log cleaner component deadlocked\n");
        std::abort(); // the reloader thread cannot be joined
    }
    reloader.join();
}

} // namespace
