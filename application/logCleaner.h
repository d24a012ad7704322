#pragma once
// Removes old files of one extension from one folder tree, once, on a worker
// thread of its own, so that log folders do not grow without bound. Files
// older than the age limit go; of the rest, the newest are kept while their
// sizes fit within the size limit and the older ones go. The files the
// program is writing now are never removed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class taskControl;
}

namespace task {

class logCleaner {
public:
    enum cleanResult_t : int32_t {
        cleaned = 0, // the folder was walked and the removal pass ran to its end
        noTask = 1,  // the task control refused a task (shut-down had begun); nothing done
        stopped = 2, // stopped or shut down before the walk ended; nothing removed
    };
    // Called once per run, on the worker thread.
    using logCleanerEventCb_t = std::function<void(cleanResult_t)>;
    // True for a file of the current run, which must stay whatever its age or
    // size. Called on the worker thread with the path as the walk gives it.
    using isCurrentFile_t = std::function<bool(const std::string& path)>;

    // Starts the worker. The task control must outlive the cleaner. A worker
    // still waiting for the application to run keeps the destructor waiting
    // until the application runs or shut-down begins.
    logCleaner(kvApp::taskControl& tasks, std::string path, std::string extension, double days,
               uint64_t maxTotalSize, logCleanerEventCb_t callback, isCurrentFile_t isCurrentFile = {});
    // Stops the walk at the next file and waits for the worker; a removal pass
    // that has begun runs to its end.
    ~logCleaner();
    logCleaner(const logCleaner&) = delete;
    logCleaner& operator=(const logCleaner&) = delete;

    // A predicate matching any of the files (the same file under another
    // spelling of its path included).
    static isCurrentFile_t keepFiles(std::vector<std::string> paths);

    bool stopRequested() const { return stop_.load(std::memory_order_acquire); }

private:
    struct logFileEntry_t {
        std::string path;
        int64_t modified = 0; // seconds since 1970 UTC
        uint64_t size = 0;
        bool current = false;
    };

    cleanResult_t work();
    bool shouldStop() const;

    kvApp::taskControl& tasks_;
    const std::string path_;
    const std::string extension_;
    const double days_;
    const uint64_t maxTotalSize_;
    logCleanerEventCb_t callback_;
    isCurrentFile_t isCurrentFile_;
    std::atomic<bool> stop_{false};
    std::thread worker_; // last: started once everything above is set
};

} // namespace task
