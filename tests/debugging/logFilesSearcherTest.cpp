#include "debugging/logFilesSearcher.h"

#include "application/notifications.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "support/runningHost.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// content placed at offset in a file of size bytes, padded with '.'.
void writeFile(const fs::path& path, uint64_t size, uint64_t offset, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::string data(size, '.');
    data.replace(offset, content.size(), content);
    data.resize(size, '.');
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

TEST(LogFilesSearcherScan, RunIdForms) {
    struct scanCase {
        const char* name;
        std::string block;
        bool found;
        std::string runId;
    };
    const std::string pad(70, '.');
    const scanCase cases[] = {
        {"program form", "runId:12_34_56x" + pad, true, "12_34_56"},
        {"empty run id", "runId:x" + pad, false, ""},
        {"two numbers only", "runId:12_34x" + pad, false, ""},
        {"path characters", "runId:../../etc/passwdx" + pad, false, ""},
        {"foreign then program form", "runId:a/bx runId:1_2_3x" + pad, true, "1_2_3"},
        {"no terminator in reach, next marker", "runId:" + std::string(57, '1') + "runId:4_5_6x" + pad, true,
         "4_5_6"},
        {"longest id", "runId:" + std::string(52, '1') + "_2_3x" + pad, true, std::string(52, '1') + "_2_3"},
        {"marker in the last 64 bytes", pad + "runId:1_2_3x", false, ""},
    };
    for (const auto& c : cases) {
        std::string runId;
        EXPECT_EQ(logFilesSearcher::findRunIdInBlock(c.block.data(), c.block.size(), runId), c.found)
            << c.name;
        if (c.found) {
            EXPECT_EQ(runId, c.runId) << c.name;
        }
    }
}

TEST(LogFilesSearcherScan, KindFromExtension) {
    const std::pair<const char*, logFileKind_t> cases[] = {
        {"zmLogs/logFile_2024.06.14_10-15-00.log", lfkTextLog},
        {"zmLogs/logFile_x.stdout.log", lfkTextLog},
        {"zmLogs/logFile_x.error.log", lfkTextLog},
        {"hw/set1/DEV.HWBL", lfkHardwareLog},
        {"arch/s.zoro", lfkNativeData},
        {"arch/s.ZMSL", lfkOther},
        {"arch.log/noext", lfkOther},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(logFilesSearcher::kindOfPath(path), kind) << path;
}

// A tree of logs, hardware logs and archive files searched by a running
// searcher. The hardware set logs into the text log folder as well, so that
// folder is listed twice.
class LogFilesSearcherTree : public ::testing::Test {
protected:
    LogFilesSearcherTree() : tasks(host), centre(tasks) {}
    ~LogFilesSearcherTree() override {
        searcher.reset();
        tasks.waitFullStop();
    }

    void makeSearcher() {
        const std::string logs = (root / "zmLogs").string() + "/";
        const std::string hw = (root / "hw").string() + "/";
        const std::string arch = (root / "arch").string() + "/";
        searcher = std::make_unique<logFilesSearcher>(
            logSearchHost_t{tasks, centre, "", logs,
                            [hw, logs] {
                                return std::vector<std::string>{hw, logs, ""};
                            },
                            [arch] { return arch; },
                            [](const std::string& runId, archivedRun_t& out) {
                                if (runId != "7_8_9")
                                    return false;
                                out = {true, 150, 30512, 1718360100};
                                return true;
                            }});
    }

    // Runs one pass and collects the groups by run id.
    std::map<std::string, logRunGroup_t> search() {
        const uint64_t before = searcher->completedPasses();
        searcher->start();
        EXPECT_TRUE(kvTest::waitUntil([&] { return searcher->completedPasses() > before; }));
        std::map<std::string, logRunGroup_t> result;
        logRunGroup_t group;
        int32_t lastSeen = 0;
        for (int guard = 0; guard < 1000 && searcher->nextChangedGroup(group, lastSeen); ++guard)
            result[group.runId] = group;
        return result;
    }

    const kvTest::tempDir tmp{"kvLogSearch"};
    const fs::path root = tmp.path();
    kvTest::runningHost host;
    kvApp::taskControl tasks;
    notifications::notifications centre;
    std::unique_ptr<logFilesSearcher> searcher;
};

TEST_F(LogFilesSearcherTree, GroupsFilesByRunId) {
    const fs::path logs = root / "zmLogs";
    writeFile(logs / "logFile_a.log", 300, 0, "runId:12_34_56x\r\n");
    writeFile(logs / "logFile_a.error.log", 120, 0, "runId:12_34_56x\r\n");
    writeFile(logs / "short.log", 64, 0, "runId:1_2_3x");
    writeFile(logs / "tail.log", 200, 150, "runId:3_3_3x");
    writeFile(logs / "empty.log", 200, 0, "runId:x");
    writeFile(logs / "evil.log", 200, 0, "runId:../../evilx");
    writeFile(logs / "other.ZMSL", 100, 0, "runId:9_9_9x");
    // A marker within the last 64 bytes of the first block is found in the second.
    writeFile(root / "hw" / "dev.HWBL", 8000, 4096 - 40, "runId:4_5_6x");
    // Beyond 256 KiB but within the last block read, and beyond the last block.
    writeFile(logs / "big.log", 300 * 1024, 262144 + 100, "runId:5_5_5x");
    writeFile(logs / "bigger.log", 300 * 1024, 262080 + 4032, "runId:6_6_6x");
    writeFile(root / "arch" / "s1.zoro", 500, 10, "runId:7_8_9x");
    writeFile(logs / "sub" / "deep" / "nested.log", 100, 0, "runId:12_34_56x");
    // A folder link back up the tree must not be followed.
    fs::create_directory_symlink(logs, logs / "sub" / "loop");
    makeSearcher();

    const auto groups = search();
    std::vector<std::string> ids;
    for (const auto& [id, g] : groups)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"12_34_56", "4_5_6", "5_5_5", "7_8_9", "9_9_9"}));

    const auto& run = groups.at("12_34_56");
    ASSERT_EQ(run.files.size(), 3u); // each held once although its folder was listed twice
    for (const auto& f : run.files) {
        EXPECT_EQ(f.kind, lfkTextLog) << f.path;
        EXPECT_EQ(f.path.find("loop"), std::string::npos) << f.path;
        EXPECT_EQ(f.size, fs::file_size(f.path)) << f.path;
    }
    EXPECT_EQ(groups.at("4_5_6").files.at(0).kind, lfkHardwareLog);
    EXPECT_EQ(groups.at("9_9_9").files.at(0).kind, lfkOther);
    EXPECT_EQ(groups.at("5_5_5").files.at(0).size, 300u * 1024u);

    const auto& archived = groups.at("7_8_9");
    EXPECT_EQ(archived.files.at(0).kind, lfkNativeData);
    EXPECT_EQ(archived.note, "Loaded from arch");
    EXPECT_EQ(archived.fromHeight, 150);
    EXPECT_EQ(archived.toHeight, 30512);
    EXPECT_EQ(archived.launchTime, 1718360100);
    EXPECT_EQ(groups.at("12_34_56").note, "");

    // The group of a found file, by path and by run id; nothing for other paths.
    logRunGroup_t found;
    ASSERT_TRUE(searcher->findGroup(found, (logs / "logFile_a.log").string()));
    EXPECT_EQ(found.runId, "12_34_56");
    ASSERT_TRUE(searcher->findGroup(found, "4_5_6"));
    EXPECT_EQ(found.files.at(0).path, (root / "hw" / "dev.HWBL").string());
    EXPECT_FALSE(searcher->findGroup(found, (logs / "short.log").string()));
}

TEST_F(LogFilesSearcherTree, RunsOfTheSameSecondAreTwoRuns) {
    // The second run of the same second got the name with "_2" added.
    const std::string prefix = (root / "zmLogs" / "logFile_2024.06.14_10-15-00").string();
    const std::string first = kvLog::claimLogFileBase(prefix);
    const std::string second = kvLog::claimLogFileBase(prefix);
    ASSERT_NE(first, second);
    for (const char* suffix : {".log", ".stdout.log", ".error.log"}) {
        writeFile(first + suffix, 200, 0, "runId:1_2_3x\r\n");
        writeFile(second + suffix, 200, 0, "runId:1_2_4x\r\n");
    }
    makeSearcher();
    const auto groups = search();
    ASSERT_EQ(groups.size(), 2u);
    for (const auto& [runId, base] : {std::pair{"1_2_3", first}, std::pair{"1_2_4", second}}) {
        SCOPED_TRACE(runId);
        const auto& files = groups.at(runId).files;
        ASSERT_EQ(files.size(), 3u);
        for (const auto& f : files) {
            EXPECT_EQ(f.kind, lfkTextLog) << f.path;
            EXPECT_EQ(f.path.rfind(base + ".", 0), 0u) << f.path;
        }
    }
}

TEST_F(LogFilesSearcherTree, ChangedGroupsComeInOrderOfTheirLastChange) {
    writeFile(root / "zmLogs" / "a.log", 100, 0, "runId:1_1_1x");
    writeFile(root / "zmLogs" / "b.log", 100, 0, "runId:2_2_2x");
    makeSearcher();
    const auto groups = search();
    ASSERT_EQ(groups.size(), 2u);

    // Listed twice (hardware folder and log folder), each group changed twice:
    // change numbers 1..4, both groups handed out once each, in order.
    int32_t lastSeen = 0;
    logRunGroup_t first, second, none;
    ASSERT_TRUE(searcher->nextChangedGroup(first, lastSeen));
    ASSERT_TRUE(searcher->nextChangedGroup(second, lastSeen));
    EXPECT_LT(first.changeNo, second.changeNo);
    EXPECT_NE(first.runId, second.runId);
    EXPECT_EQ(lastSeen, 4);
    EXPECT_EQ(first.files.size(), 1u);
    EXPECT_FALSE(searcher->nextChangedGroup(none, lastSeen));

    // A new search builds the results again from change number 1.
    const auto again = search();
    EXPECT_EQ(again.size(), 2u);
}

TEST_F(LogFilesSearcherTree, MissingFoldersFindNothing) {
    makeSearcher(); // none of the folders exists
    EXPECT_TRUE(search().empty());
}

} // namespace
