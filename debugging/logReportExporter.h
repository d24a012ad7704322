#pragma once
// Packs a chosen list of files into the log report, a zip file that an
// operator hands on for diagnosis: files of a found run go into one folder per
// run, the problem description becomes "problem.txt" and a six-line header of
// product, platform, version, build, user and time the archive comment. Each
// report runs on its own detached worker under its own task and notification.
#include "debugging/logFilesSearcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class logReportExporter {
public:
    // The run group of a file path, if it belongs to one.
    using groupLookup_t = std::function<bool(const std::string& path, logRunGroup_t& out)>;

    logReportExporter(std::vector<std::string> files, std::string target, const logSearchHost_t& host,
                      uint8_t flags, std::string userText, groupLookup_t findGroup);
    ~logReportExporter();
    logReportExporter(const logReportExporter&) = delete;
    logReportExporter& operator=(const logReportExporter&) = delete;

    // Launches the detached worker once; the worker takes self, so the
    // exporter lives exactly as long as its worker.
    void start();

    // Set by the creator before start.
    std::shared_ptr<logReportExporter> self;

    // "<run id>[    <launch time>][ (<height> km)]/".
    static std::string runFolderName(const logRunGroup_t& group);
    // The six-line archive comment, lines joined by CR LF.
    static std::string headerComment();
    // A configuration file of the application: its copy in a report has every secret blanked.
    bool isConfigurationFile(const std::string& path) const;
    // The options file at path, loaded and saved again with every secret
    // option blanked. False when it cannot be loaded as an options file.
    static bool blankedOptionsCopy(const std::string& path, std::string& out);

    // Progress text (in the exporter's translation context) and its "%1" argument.
    using progress_t = std::function<void(const std::string& text, const std::string& arg)>;
    // Builds the archive and writes it to the target; true when written whole.
    bool writeReport(const progress_t& progress);

private:
    void worker();

    kvApp::taskControl& tasks_;
    notifications::notifications& notifications_;
    const std::string configFilePath_;
    const std::vector<std::string> files_;
    const std::string target_;
    const uint8_t flags_;
    const std::string userText_;
    const groupLookup_t findGroup_;
    std::atomic<bool> started_{false};
};
