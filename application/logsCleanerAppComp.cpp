#include "application/logsCleanerAppComp.h"

#include "logControl/processLogger.h"
#include "utilities/pathUtils.h"

#include <algorithm>

KV_LOG_GROUP("lgClnrC", "Logs cleaner component", 4);

logsCleanerAppComp::logsCleanerAppComp(kvApp::taskControl& tasks, hardwareLogsSource_t hardwareLogs,
                                       std::vector<std::string> programLogFiles, std::string programLogFolder,
                                       uint64_t programLogsBytes)
    : tasks_(tasks), hardwareLogs_(std::move(hardwareLogs)), programLogFiles_(std::move(programLogFiles)),
      programLogFolder_(std::move(programLogFolder)), programLogsBytes_(programLogsBytes),
      requests_([this] { serveRequests(); }) {}

logsCleanerAppComp::~logsCleanerAppComp() {
    {
        std::lock_guard lock(requestMutex_);
        requestsEnd_ = true;
    }
    requested_.notify_all();
    requests_.join();
    std::vector<std::unique_ptr<task::logCleaner>> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        ++generation_;
        old.swap(cleaners_);
        paths_.clear();
    }
    // Joined outside the mutex: a finishing cleaner's completion takes it.
    old.clear();
}

void logsCleanerAppComp::requestPass() {
    {
        std::lock_guard lock(requestMutex_);
        passRequested_ = true;
    }
    requested_.notify_all();
}

void logsCleanerAppComp::serveRequests() {
    std::unique_lock lock(requestMutex_);
    for (;;) {
        requested_.wait(lock, [this] { return passRequested_ || requestsEnd_; });
        if (requestsEnd_)
            return;
        passRequested_ = false;
        lock.unlock();
        reloadPaths();
        lock.lock();
    }
}

std::vector<logsCleanerAppComp::cleanPath_t>
logsCleanerAppComp::buildPaths(const std::vector<hardwareLog_t>& hardwareLogs,
                               const std::string& programLogFolder, uint64_t programLogsBytes) {
    std::vector<cleanPath_t> paths;
    auto add = [&](cleanPath_t entry) {
        const bool known = std::any_of(paths.begin(), paths.end(), [&](const cleanPath_t& p) {
            return p.path == entry.path && p.extension == entry.extension;
        });
        if (!known)
            paths.push_back(std::move(entry));
    };

    std::optional<double> appDays;
    for (const auto& hw : hardwareLogs) {
        cleanPath_t entry;
        entry.path = hw.logFolder.empty() ? kvUtils::directoryOfPath(hw.currentFile)
                                          : kvUtils::withTrailingBackslash(hw.logFolder);
        entry.extension = ".hwbl";
        entry.days = hw.days.value_or(defaultDays);
        entry.maxSize = static_cast<uint64_t>(std::max(hw.sizeMb.value_or(defaultSizeMb), minSizeMb)) << 20;
        if (!appDays || *appDays < 1.0)
            appDays = entry.days;
        add(std::move(entry));
    }
    // Without hardware sets the program's logs get the hardware sets' default
    // age, not a limit of zero that would remove every log.
    add({programLogFolder, ".log", programLogsBytes, appDays.value_or(defaultDays)});
    return paths;
}

void logsCleanerAppComp::reloadPaths() {
    std::vector<std::unique_ptr<task::logCleaner>> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_)
            return;
        ++generation_;
        old.swap(cleaners_);
        paths_.clear();
    }
    // Joined outside the mutex: a finishing cleaner's completion takes it.
    // Waiting here also keeps the new pass from running beside the old one.
    old.clear();

    const std::vector<hardwareLog_t> hardware =
        hardwareLogs_ ? hardwareLogs_() : std::vector<hardwareLog_t>{};
    std::vector<cleanPath_t> paths = buildPaths(hardware, programLogFolder_, programLogsBytes_);
    std::vector<std::string> keep = programLogFiles_;
    if (std::string current = kvLog::currentLogFile(); !current.empty())
        keep.push_back(std::move(current));
    for (const auto& hw : hardware)
        keep.push_back(hw.currentFile);

    std::lock_guard<std::mutex> lock(mutex_);
    // A concurrent reloadPaths may have started a fresh pass meanwhile.
    if (closing_ || !cleaners_.empty())
        return;
    ++generation_;
    paths_ = std::move(paths);
    keep_ = task::logCleaner::keepFiles(std::move(keep));
    KVLOGO_D << "Cleaning " << paths_.size() << " log folders";
    cleanNextPath();
}

void logsCleanerAppComp::cleanNextPath() {
    if (paths_.empty())
        return;
    const cleanPath_t entry = paths_.back();
    paths_.pop_back();
    const uint64_t generation = generation_;
    cleaners_.push_back(std::make_unique<task::logCleaner>(
        tasks_, entry.path, entry.extension, entry.days, entry.maxSize,
        [this, generation](task::logCleaner::cleanResult_t result) { onCleaned(generation, result); },
        keep_));
}

void logsCleanerAppComp::onCleaned(uint64_t generation, task::logCleaner::cleanResult_t result) {
    if (result != task::logCleaner::cleaned)
        return; // the pass ends; the rest waits for the next reloadPaths
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || generation != generation_)
        return;
    cleanNextPath();
}
