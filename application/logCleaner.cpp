#include "application/logCleaner.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "utilities/pathUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

KV_LOG_GROUP("lgClnr", "Log cleaner", 4);

namespace task {

namespace fs = std::filesystem;

logCleaner::logCleaner(kvApp::taskControl& tasks, std::string path, std::string extension, double days,
                       uint64_t maxTotalSize, logCleanerEventCb_t callback, isCurrentFile_t isCurrentFile)
    : tasks_(tasks), path_(std::move(path)), extension_(std::move(extension)), days_(days),
      maxTotalSize_(maxTotalSize), callback_(std::move(callback)), isCurrentFile_(std::move(isCurrentFile)) {
    KVLOGO_I << "Created log cleaner: "
             << "  ext=" << extension_ << "  path=" << path_ << "  days=" << days_
             << "  maxsz=" << maxTotalSize_;
    worker_ = std::thread([this] {
        const cleanResult_t result = work();
        if (callback_)
            callback_(result);
    });
}

logCleaner::~logCleaner() {
    stop_.store(true, std::memory_order_release);
    if (worker_.joinable())
        worker_.join();
}

logCleaner::isCurrentFile_t logCleaner::keepFiles(std::vector<std::string> paths) {
    std::erase_if(paths, [](const std::string& p) { return p.empty(); });
    if (paths.empty())
        return {};
    return [paths = std::move(paths)](const std::string& path) {
        for (const auto& keep : paths) {
            std::error_code ec;
            if (keep == path || fs::equivalent(fs::path(keep), fs::path(path), ec))
                return true;
        }
        return false;
    };
}

bool logCleaner::shouldStop() const {
    // Shut-down must not wait for a long walk.
    return stop_.load(std::memory_order_acquire) || tasks_.isShuttingDown();
}

logCleaner::cleanResult_t logCleaner::work() {
    auto taskHolder = tasks_.createTask(KV_TR("task::logCleaner", "Log cleaner task"));
    if (!taskHolder)
        return noTask;
    if (!taskHolder->waitRun())
        return stopped;

    KVLOGO_V << "Enumerating files for clearing on path " << path_;
    std::vector<logFileEntry_t> files;
    auto fileFound = [&](const std::string& file) {
        std::error_code ec;
        const auto written = fs::last_write_time(fs::path(file), ec);
        uint64_t size = 0;
        if (!ec)
            size = fs::file_size(fs::path(file), ec);
        if (ec) {
            KVLOGO_V << "Can not get file stat: " << file;
        } else {
            const auto sys = std::chrono::file_clock::to_sys(written);
            logFileEntry_t entry;
            entry.path = file;
            entry.modified = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
            entry.size = size;
            entry.current = isCurrentFile_ && isCurrentFile_(file);
            KVLOGO_V << "Found file: " << file << "   date: " << entry.modified << "   size: " << entry.size;
            files.push_back(std::move(entry));
        }
        return !shouldStop();
    };
    try {
        kvUtils::walkDirectory(path_, fileFound, -1, extension_);
    } catch (const std::exception& e) {
        // A folder that cannot be listed: clean with what was found so far.
        KVLOGO_W << "Can not list " << path_ << ": " << e.what();
    }
    if (shouldStop())
        return stopped;

    KVLOGO_V << "Total files found: " << files.size() << " on path " << path_;
    if (files.size() > 1) {
        KVLOGO_V << "Sorting files...";
        // Newest first, so that the size limit keeps the newest logs.
        std::sort(files.begin(), files.end(),
                  [](const logFileEntry_t& a, const logFileEntry_t& b) { return a.modified > b.modified; });
    }

    // A limit before 1970 (huge day counts) removes nothing by age.
    const double limitSeconds = kvUtils::timeNowRaw() - days_ * 24.0 * 3600.0;
    const int64_t dateLimit = limitSeconds > 0.0 ? static_cast<int64_t>(limitSeconds) : 0;

    uint64_t totalSize = 0;
    for (const auto& entry : files) {
        totalSize += entry.size;
        const bool tooOld = dateLimit > 0 && entry.modified < dateLimit;
        if (entry.current || !(totalSize >= maxTotalSize_ || tooOld))
            continue;
        KVLOGO_I << "Removing file " << entry.path << "  sizeLimit: " << maxTotalSize_
                 << "  totalSize: " << totalSize << "  fileDate: " << entry.modified
                 << "  date limit: " << dateLimit;
        std::error_code ec;
        if (!fs::remove(fs::path(entry.path), ec))
            KVLOGO_D << "Can not remove " << entry.path << ": " << ec.message();
    }
    return cleaned;
}

} // namespace task
