#pragma once
// Keeps the program's logs and the hardware logs within their age and size
// limits: one cleaning pass walks a list of folders, one cleaner at a time,
// the program's log folder first. The program's folder is bounded as a whole;
// a pass runs at the start and whenever the run's log goes on in a new file,
// so that a run of months stays within the bound.
#include "application/logCleaner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    // What the program's log folder holds as a whole unless the option says otherwise.
    static constexpr int64_t defaultProgramLogsMb = 1024;
    static constexpr int64_t maxProgramLogsMb = int64_t{1} << 24;

    // The task control must outlive the component. programLogFiles are the
    // current run's log files, kept by every pass (with the file the logger
    // writes now).
    logsCleanerAppComp(kvApp::taskControl& tasks, hardwareLogsSource_t hardwareLogs,
                       std::vector<std::string> programLogFiles, std::string programLogFolder = "./zmLogs/",
                       uint64_t programLogsBytes = uint64_t{defaultProgramLogsMb} << 20);
    // Stops every cleaner and waits for them.
    virtual ~logsCleanerAppComp();
    logsCleanerAppComp(const logsCleanerAppComp&) = delete;
    logsCleanerAppComp& operator=(const logsCleanerAppComp&) = delete;

    // Runnable slots: a pass starts when the application runs.
    void run() { reloadPaths(); }
    void prepare() {}

    // Discards the pass under way (waiting for its cleaner) and starts a new one.
    void reloadPaths();
    // A new pass soon, from a thread of the component's: never waits, takes
    // no lock but its own leaf one (the logger may call it with its file held).
    void requestPass();

    // The folders of a pass in list order; the pass cleans them from the back.
    // The program's folder keeps the hardware sets' age limit and its own size.
    static std::vector<cleanPath_t> buildPaths(const std::vector<hardwareLog_t>& hardwareLogs,
                                               const std::string& programLogFolder,
                                               uint64_t programLogsBytes = uint64_t{defaultProgramLogsMb} << 20);

private:
    // Mutex held.
    void cleanNextPath();
    void onCleaned(uint64_t generation, task::logCleaner::cleanResult_t result);
    void serveRequests();

    kvApp::taskControl& tasks_;
    const hardwareLogsSource_t hardwareLogs_;
    const std::vector<std::string> programLogFiles_;
    const std::string programLogFolder_;
    const uint64_t programLogsBytes_;

    std::mutex requestMutex_; // a leaf: guards the two below
    std::condition_variable requested_;
    bool passRequested_ = false;
    bool requestsEnd_ = false;

    std::mutex mutex_; // guards everything below
    std::vector<std::unique_ptr<task::logCleaner>> cleaners_;
    std::vector<cleanPath_t> paths_;
    task::logCleaner::isCurrentFile_t keep_;
    // Bumped whenever a pass is discarded, so a late completion of an old
    // pass starts nothing.
    uint64_t generation_ = 0;
    bool closing_ = false;
    std::thread requests_; // last: started once everything above is set
};
