#include "debugging/logReportExporter.h"

#include "application/notifications.h"
#include "application/taskControl.h"
#include "options/kvOptionsHolder.h"
#include "support/runningHost.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"
#include "support/zipEntries.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Output and exit status of a shell command.
int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using kvTest::readZip;
using kvTest::zipEntry;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

TEST(LogReportExporterNames, RunFolderName) {
    struct folderCase {
        double launchTime;
        double toHeight;
        std::string expected;
    };
    // 1718360100 is 14.06.2024 10:15:00 in the breakdown the program formats.
    const folderCase cases[] = {
        {1718360100, 30512, "12_34_56     14.06.2024 10-15-00 (30.5 km)/"},
        {0, 30512, "12_34_56     (30.5 km)/"},
        {1718360100, 0, "12_34_56     14.06.2024 10-15-00/"},
        {0, 0, "12_34_56/"},
        {0, 1, "12_34_56/"},
        {-1, -1, "12_34_56/"},
    };
    for (const auto& c : cases) {
        logRunGroup_t group;
        group.runId = "12_34_56";
        group.launchTime = c.launchTime;
        group.toHeight = c.toHeight;
        EXPECT_EQ(logReportExporter::runFolderName(group), c.expected) << c.launchTime << " " << c.toHeight;
    }
}

TEST(LogReportExporterNames, HeaderCommentHasSixAlignedLines) {
    const auto lines = splitLines(logReportExporter::headerComment());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Kestrovin");
    const char* labels[] = {"Platform: ", " Version: ", "   Build: ", "    User: ", "    Time: "};
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(lines[i].rfind(labels[i - 1], 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].find(':'), 8u) << lines[i];
    }
    EXPECT_EQ(lines[5].size(), std::string("    Time: 2024.06.14_10-15-00").size());
}

class LogReportExporterTest : public ::testing::Test {
protected:
    LogReportExporterTest() : tasks(host), centre(tasks) {
        writeText(root / "zmLogs" / "logFile_a.log", "runId:12_34_56x\r\nfirst run log\n");
        writeText(root / "zmLogs" / "logFile_a.error.log", "errors\n");
        writeText(root / "notes.txt", "not of any run\n");
        writeText(root / "other" / "notes.txt", "same name, other folder\n");
        // The configuration file with secrets of the default and of the user records.
        kvOptions::kvOptionsHolder config("cfg");
        config.setString("net.proxy.pwd", "proxySecret", false);
        config.setString("uac.ur0.ph", "hashSecret", false);
        config.setString("app.station.name", "North field", false);
        config.setLLong("app.port", 4001);
        fs::create_directories(root / "zmAppDefault");
        EXPECT_TRUE(config.saveToFile((root / "zmAppDefault" / "options.cfg").string()));

        run.runId = "12_34_56";
        run.launchTime = 1718360100;
        run.toHeight = 30512;
        run.files = {{lfkTextLog, (root / "zmLogs" / "logFile_a.log").string(), 0},
                     {lfkTextLog, (root / "zmLogs" / "logFile_a.error.log").string(), 0}};
    }
    ~LogReportExporterTest() override { tasks.waitFullStop(); }

    logSearchHost_t hostFor() {
        return logSearchHost_t{tasks, centre, (root / "zmAppDefault" / "options.cfg").string(), "", {},
                               {},    {}};
    }

    std::shared_ptr<logReportExporter> exporter(const std::vector<std::string>& files, const fs::path& target,
                                                uint8_t flags, const std::string& text) {
        return std::make_shared<logReportExporter>(files, target.string(), hostFor(), flags, text,
                                                   [this](const std::string& path, logRunGroup_t& out) {
                                                       for (const auto& f : run.files)
                                                           if (f.path == path) {
                                                               out = run;
                                                               return true;
                                                           }
                                                       return false;
                                                   });
    }

    std::vector<std::string> reportFiles() {
        return {(root / "zmLogs" / "logFile_a.log").string(),
                (root / "notes.txt").string(),
                (root / "zmAppDefault" / "options.cfg").string(),
                (root / "other" / "notes.txt").string(),
                (root / "missing.log").string(),
                (root / "zmLogs" / "logFile_a.error.log").string()};
    }

    const kvTest::tempDir tmp{"kvLogReport"};
    const fs::path root = tmp.path();
    kvTest::runningHost host;
    kvApp::taskControl tasks;
    notifications::notifications centre;
    logRunGroup_t run;
};

TEST_F(LogReportExporterTest, ReportHoldsRunFoldersProblemLastAndNoSecret) {
    const fs::path target = root / "report.zip";
    ASSERT_TRUE(exporter(reportFiles(), target, 2, "Lost telemetry at 12 km")->writeReport({}));

    std::vector<zipEntry> entries;
    std::string comment;
    ASSERT_TRUE(readZip(target, entries, comment));
    const std::string folder = "12_34_56     14.06.2024 10-15-00 (30.5 km)/";
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{folder + "logFile_a.log", "notes.txt", "options.cfg", "notes (2).txt",
                                        "missing.log", folder + "logFile_a.error.log", "problem.txt"}));
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].data, "runId:12_34_56x\r\nfirst run log\n");
    EXPECT_EQ(entries[3].data, "same name, other folder\n");
    EXPECT_EQ(entries[4].data, "");
    EXPECT_EQ(entries[6].data, "Lost telemetry at 12 km");
    const auto lines = splitLines(comment);
    const auto expected = splitLines(logReportExporter::headerComment());
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i], expected[i]);
    EXPECT_EQ(lines[5].rfind("    Time: ", 0), 0u);

    // The configuration copy is a loadable options file with the secrets blanked.
    const std::string& cfg = entries[2].data;
    EXPECT_EQ(cfg.find("proxySecret"), std::string::npos);
    EXPECT_EQ(cfg.find("hashSecret"), std::string::npos);
    kvOptions::kvOptionsHolder copy("copy");
    std::istringstream in(cfg);
    ASSERT_TRUE(copy.loadFromStream(in));
    EXPECT_EQ(copy.getString("net.proxy.pwd", std::string("absent")), "");
    EXPECT_EQ(copy.getString("uac.ur0.ph", std::string("absent")), "");
    EXPECT_EQ(copy.getString("app.station.name", std::string()), "North field");
    EXPECT_EQ(copy.getLLong("app.port", int64_t{0}), 4001);

    // The archive passes the standard tools' checks.
    std::string out;
    EXPECT_EQ(runCommand("unzip -t '" + target.string() + "'", out), 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    EXPECT_EQ(runCommand("zipinfo -z '" + target.string() + "'", out), 0) << out;
    EXPECT_NE(out.find("Kestrovin"), std::string::npos) << out;
    EXPECT_EQ(out.find("proxySecret"), std::string::npos);
}

TEST_F(LogReportExporterTest, CompressionFollowsFlags) {
    const std::pair<uint8_t, int32_t> cases[] = {
        {0, ZIP_CM_STORE}, {1, ZIP_CM_DEFLATE}, {2, ZIP_CM_DEFLATE}, {7, ZIP_CM_DEFLATE}};
    const std::string longText(20000, 'a');
    writeText(root / "long.txt", longText);
    for (const auto& [flags, method] : cases) {
        const fs::path target = root / ("flags" + std::to_string(flags) + ".zip");
        ASSERT_TRUE(exporter({(root / "long.txt").string()}, target, flags, "")->writeReport({}));
        std::vector<zipEntry> entries;
        std::string comment;
        ASSERT_TRUE(readZip(target, entries, comment));
        ASSERT_EQ(entries.size(), 1u) << "no problem.txt without a description";
        EXPECT_EQ(entries[0].method, method) << int(flags);
        EXPECT_EQ(entries[0].data, longText);
        std::string out;
        EXPECT_EQ(runCommand("zipinfo '" + target.string() + "'", out), 0) << out;
        EXPECT_NE(out.find(flags == 0 ? " stor " : (flags == 1 ? " defF " : " defX ")), std::string::npos)
            << out;
    }
}

TEST_F(LogReportExporterTest, FailuresWriteNothing) {
    EXPECT_FALSE(exporter(reportFiles(), root / "no" / "such" / "report.zip", 2, "")->writeReport({}));
    EXPECT_FALSE(fs::exists(root / "no"));
    EXPECT_FALSE(exporter({}, root / "empty.zip", 2, "")->writeReport({}));
    EXPECT_FALSE(fs::exists(root / "empty.zip"));
}

// The worker reports in a notification and the exporter ends with its worker.
TEST_F(LogReportExporterTest, WorkerNotifiesAndEnds) {
    struct workerCase {
        fs::path target;
        const char* text;
    };
    const workerCase cases[] = {{root / "ok.zip", "Successfully writen: %1"},
                                {root / "absent" / "bad.zip", "Failure, file not written: %1"}};
    for (const auto& c : cases) {
        auto e = exporter(reportFiles(), c.target, 1, "text");
        std::weak_ptr<logReportExporter> alive = e;
        e->self = e;
        e->start();
        e.reset();
        ASSERT_TRUE(kvTest::waitUntil([&] { return alive.expired(); }));
        std::shared_ptr<notifications::notificationElement> note;
        for (size_t i = 0; i < centre.count() && !note; ++i) {
            auto el = centre.getElement(i).lock();
            if (el && el->getText().text == c.text)
                note = el;
        }
        ASSERT_TRUE(note) << c.text;
        EXPECT_EQ(note->getTextArg(), c.target.filename().string());
        EXPECT_EQ(note->getTitle().text, "Report data");
        EXPECT_TRUE(note->isSticky());
        centre.remove(note);
    }
    EXPECT_TRUE(fs::exists(root / "ok.zip"));
}

} // namespace
