#pragma once
// Keeps the program's logs and the hardware logs within their age and size
// limits: one cleaning pass walks a list of folders, one cleaner at a time,
// the program's log folder first.
#include "application/logCleaner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvApp {
class taskControl;
}

class logsCleanerAppComp {
public:
    // What one hardware set tells the cleaner of its hardware log.
    struct hardwareLog_t {
        std::string logFolder;         // empty: the folder of currentFile
        std::string currentFile;       // the file its log writer writes now; never removed
        std::optional<double> days;    // "logging.autoremove.days"; none: the set has no options
        std::optional<int64_t> sizeMb; // "logging.autoremove.sz"; none: the set has no options
    };
    // The hardware sets in index order (sets gone are left out).
    using hardwareLogsSource_t = std::function<std::vector<hardwareLog_t>()>;

    struct cleanPath_t {
        std::string path; // ends with a separator
        std::string extension;
        uint64_t maxSize = 0; // bytes
        double days = 0.0;
    };

    static constexpr double defaultDays = 30.0;
    static constexpr int64_t defaultSizeMb = 8192;
    static constexpr int64_t minSizeMb = 100;

    // The task control must outlive the component. programLogFiles are the
    // current run's log files, kept by every pass.
    logsCleanerAppComp(kvApp::taskControl& tasks, hardwareLogsSource_t hardwareLogs,
                       std::vector<std::string> programLogFiles, std::string programLogFolder = "./zmLogs/");
    // Stops every cleaner and waits for them.
    virtual ~logsCleanerAppComp();
    logsCleanerAppComp(const logsCleanerAppComp&) = delete;
    logsCleanerAppComp& operator=(const logsCleanerAppComp&) = delete;

    // Runnable slots: a pass starts when the application runs.
    void run() { reloadPaths(); }
    void prepare() {}

    // Discards the pass under way (waiting for its cleaner) and starts a new one.
    void reloadPaths();

    // The folders of a pass in list order; the pass cleans them from the back.
    static std::vector<cleanPath_t> buildPaths(const std::vector<hardwareLog_t>& hardwareLogs,
                                               const std::string& programLogFolder);

private:
    // Mutex held.
    void cleanNextPath();
    void onCleaned(uint64_t generation, task::logCleaner::cleanResult_t result);

    kvApp::taskControl& tasks_;
    const hardwareLogsSource_t hardwareLogs_;
    const std::vector<std::string> programLogFiles_;
    const std::string programLogFolder_;

    std::mutex mutex_; // guards everything below
    std::vector<std::unique_ptr<task::logCleaner>> cleaners_;
    std::vector<cleanPath_t> paths_;
    task::logCleaner::isCurrentFile_t keep_;
    // Bumped whenever a pass is discarded, so a late completion of an old
    // pass starts nothing.
    uint64_t generation_ = 0;
    bool closing_ = false;
};
