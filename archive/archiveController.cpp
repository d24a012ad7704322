#include "archive/archiveController.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsFactory.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "options/msClock.h"
#include "utilities/pathUtils.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>

KV_LOG_GROUP("arcctl", "Archive loader", 6);

namespace archive {

namespace {

namespace fs = std::filesystem;
using meteoSession::telemetryDataClass;

// What an unloaded entry keeps: a table of its own with a copy of the file's
// attributes. The table that held the records may still be in use by those
// who got it, so it is left as it is.
std::shared_ptr<telemetryDataClass> attributesOnly(const std::shared_ptr<telemetryDataClass>& table) {
    auto kept = std::make_shared<telemetryDataClass>(false, false);
    if (const auto holder = table ? table->options() : nullptr)
        kept->setOptions(kvOptions::kvOptionsHolder::makeCopy(holder), meteoSession::noLockHeld);
    return kept;
}

bool isDataFileName(const std::string& path) {
    const size_t separator = path.find_last_of('/');
    const size_t point = path.find_last_of('.');
    if (point == std::string::npos || (separator != std::string::npos && point < separator))
        return false;
    return kvUtils::toUpperCopy(std::string_view(path).substr(point)) == ".ZORO";
}

} // namespace

archiveController::archiveController(kvApp::kvApplication& application,
                                     const formats::formatsFactory* registry, const std::string& folder)
    : application_(application), registry_(registry) {
    setArchivePath(folder);
    rescanRequested_.store(true);
    worker_ = std::thread([this] { threadWorkerProc(); });
}

archiveController::~archiveController() {
    stopRequested_.store(true);
    wakeWaiters();
    if (worker_.joinable())
        worker_.join();
    // A loader marks itself finished under the loaders mutex on its way out, so
    // the threads are joined outside it.
    std::list<loaderSlot_t> loaders;
    {
        std::lock_guard guard(loadersMutex_);
        loaders.swap(loaders_);
    }
    for (auto& slot : loaders)
        if (slot.thread.joinable())
            slot.thread.join();
}

// ---- folder and lookups --------------------------------------------------------------------

void archiveController::setArchivePath(const std::string& folder) {
    std::lock_guard guard(pathMutex_);
    archivePath_ = kvUtils::withTrailingBackslash(folder);
}

std::string archiveController::getArchivePath() const {
    std::lock_guard guard(pathMutex_);
    return archivePath_;
}

void archiveController::requestRescan() {
    rescanRequested_.store(true);
    wakeWaiters();
}

bool archiveController::checkChanged(uint32_t& lastSeen) const {
    const auto counter = static_cast<uint32_t>(changeCounter_.load());
    if (counter == lastSeen)
        return false;
    lastSeen = counter;
    return true;
}

int64_t archiveController::findLocked(const std::string& fileName) const {
    const auto it = index_.find(fileName);
    return it == index_.end() ? -1 : static_cast<int64_t>(it->second);
}

int archiveController::getEntriesCount() const {
    std::lock_guard guard(entriesMutex_);
    return static_cast<int>(entries_.size());
}

archEntry_t archiveController::getEntryByIndex(int index) const {
    std::lock_guard guard(entriesMutex_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return {};
    return entries_[static_cast<size_t>(index)];
}

archEntry_t archiveController::getEntryByFileName(const std::string& fileName) const {
    std::lock_guard guard(entriesMutex_);
    const int64_t at = findLocked(fileName);
    return at < 0 ? archEntry_t() : entries_[static_cast<size_t>(at)];
}

archEntry_t archiveController::getEntryByRunId(const std::string& runId) const {
    std::lock_guard guard(entriesMutex_);
    for (const auto& entry : entries_) {
        const auto attributes = entry.data ? entry.data->options() : nullptr;
        const std::string text =
            attributes ? attributes->getString("app.runId", std::string()) : std::string();
        if (!text.empty() && text.find(runId) != std::string::npos)
            return entry;
    }
    return {};
}

void archiveController::selectEntries(std::vector<archEntry_t>& out,
                                      const std::function<bool(const archEntry_t&)>& predicate) const {
    out.clear();
    std::lock_guard guard(entriesMutex_);
    for (const auto& entry : entries_)
        if (predicate(entry))
            out.push_back(entry);
}

std::vector<archEntry_t> archiveController::getSortedEntries() const {
    std::vector<archEntry_t> sorted;
    {
        std::lock_guard guard(entriesMutex_);
        sorted = entries_;
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const archEntry_t& a, const archEntry_t& b) { return a.flyBeginTime > b.flyBeginTime; });
    return sorted;
}

// ---- loads ---------------------------------------------------------------------------------

archEntry_t archiveController::getFullEntry(const std::string& fileName) {
    std::lock_guard guard(entriesMutex_);
    int64_t at = findLocked(fileName);
    if (at < 0) {
        markOrAddEntry(fileName, scanGeneration_.load());
        at = findLocked(fileName);
    }
    archEntry_t& entry = entries_[static_cast<size_t>(at)];
    if (entry.loadStatus == loading && entry.fullData)
        return {};
    if (entry.loadStatus == full && entry.fullData)
        return entry;
    entry.fullData = true;
    entry.loadStatus = pending;
    pendingFrom_ = std::min(pendingFrom_, static_cast<size_t>(at));
    startLoaders();
    return entry;
}

void archiveController::setResultWait(std::chrono::milliseconds period, std::function<void()> beforeWait) {
    std::lock_guard lock(signalMutex_);
    resultWaitPeriod_ = period;
    beforeResultWait_ = std::move(beforeWait);
}

int32_t archiveController::syncWaitLoadResult(const std::string& fileName, archEntry_t& out) {
    for (;;) {
        uint64_t seen = 0;
        std::function<void()> beforeWait;
        {
            std::lock_guard lock(signalMutex_);
            seen = signalCount_;
            beforeWait = beforeResultWait_;
        }
        {
            std::lock_guard guard(entriesMutex_);
            const int64_t at = findLocked(fileName);
            if (at < 0)
                return failed;
            const archEntry_t& entry = entries_[static_cast<size_t>(at)];
            if (entry.loadStatus == failed || entry.loadStatus == partial || entry.loadStatus == full) {
                out = entry;
                return entry.loadStatus;
            }
        }
        // Nothing will load it any more.
        if (stopping())
            return failed;
        if (beforeWait)
            beforeWait();
        // A result placed since the count was taken ends the wait at once; only the
        // application's shut-down is not signalled, and the period looks for it.
        std::unique_lock lock(signalMutex_);
        signal_.wait_for(lock, resultWaitPeriod_,
                         [&] { return signalCount_ != seen || stopRequested_.load(); });
    }
}

void archiveController::placeLoadResult(const std::string& fileName,
                                        std::shared_ptr<telemetryDataClass> table, bool isFull,
                                        dt::trString error) {
    {
        std::lock_guard guard(entriesMutex_);
        const int64_t at = findLocked(fileName);
        if (at >= 0 && entries_[static_cast<size_t>(at)].loadStatus == loading &&
            entries_[static_cast<size_t>(at)].fullData == isFull) {
            archEntry_t& entry = entries_[static_cast<size_t>(at)];
            if (table) {
                entry.loadStatus = isFull ? full : partial;
                KVLOGO_V << "Place load result for file: " << fileName
                         << ", FULL: " << (isFull ? "YES" : "NO")
                         << " Data records: " << table->recordCount();
                entry.flyBeginTime = table->flyBeginTime();
                if (entry.flyBeginTime > 0)
                    kvUtils::timeToParts(entry.flyBeginTime, entry.flyBeginParts);
                entry.data = std::move(table);
                entry.loadError = {};
            } else {
                entry.loadStatus = failed;
                entry.loadError = std::move(error);
                entry.data.reset();
                KVLOGO_E << "Place load result for file: " << fileName << ": ERROR!!";
                entry.flyBeginTime = 0;
            }
            if (entry.loadStatus == full) {
                entry.fullLoadTimeMs = static_cast<uint64_t>(kvOptions::currentTimeMs());
                entry.fullLoadOrder = ++fullLoadCounter_;
            }
            changeCounter_.fetch_add(1);
        }
    }
    wakeWaiters();
}

void archiveController::wakeWaiters() {
    {
        std::lock_guard lock(signalMutex_);
        ++signalCount_;
    }
    signal_.notify_all();
}

bool archiveController::stopping() const {
    const kvApp::taskControl* tasks = application_.getTaskControl();
    return stopRequested_.load() || !tasks || tasks->isShuttingDown();
}

void archiveController::startLoaders() {
    loadersActive_.store(true);
    std::lock_guard guard(loadersMutex_);
    int32_t running = 0;
    for (auto it = loaders_.begin(); it != loaders_.end();) {
        if (it->finished || !it->thread.joinable()) {
            if (it->thread.joinable())
                it->thread.join();
            it = loaders_.erase(it);
            continue;
        }
        ++running;
        ++it;
    }
    for (; running < maxLoaders; ++running) {
        loaderSlot_t& slot = loaders_.emplace_back();
        slot.number = loaderNumber_++;
        slot.thread = std::thread(&archiveController::threadLoaderProc, this, slot.number);
    }
}

void archiveController::markLoaderFinished(int32_t number) {
    std::lock_guard guard(loadersMutex_);
    for (auto& slot : loaders_)
        if (slot.number == number)
            slot.finished = true;
}

bool archiveController::takeLoadRequest(int32_t number, std::string& fileName, bool& fullData) {
    std::lock_guard guard(entriesMutex_);
    if (!stopping() && !rescanRequested_.load() && loadersActive_.load()) {
        for (size_t i = pendingFrom_; i < entries_.size(); ++i) {
            archEntry_t& entry = entries_[i];
            if (entry.loadStatus != pending)
                continue;
            entry.loadStatus = loading;
            fileName = entry.fileName;
            fullData = entry.fullData;
            pendingFrom_ = i + 1;
            return true;
        }
        pendingFrom_ = entries_.size();
        loadersActive_.store(false);
    }
    // Decided under the entries mutex, where startLoaders counts the loaders.
    markLoaderFinished(number);
    return false;
}

std::shared_ptr<telemetryDataClass> archiveController::loadFile(const std::string& fileName, bool isFull,
                                                                kvApp::taskElement& task,
                                                                dt::trString& error) {
    auto format = registry_ ? registry_->makeFormat("zoro") : nullptr;
    if (!format) {
        error = KV_TR("archive::archiveController", "No reader for archive files");
        return {};
    }
    // Not named, no application: no part in crash recovery.
    auto table = std::make_shared<telemetryDataClass>(isFull, isFull);
    formats::fmtIOContext_t context(nullptr, table, 0, format.get(), application_.formatIO(), "default");
    task.heartbeat(1, 3000);
    context.setPartialData(!isFull);
    try {
        if (format->loadFromFile(fileName, context))
            return table;
        error = context.getError();
        // The reader names only damaged rows; anything else is no data file it can read.
        if (error.isEmpty())
            error = KV_TR("archive::archiveController", "Not a readable data file");
        KVLOGO_W << "Archive file refused: " << fileName << ": " << error.text;
    } catch (const std::exception& e) {
        KVLOGO_E << "Archive file not read: " << fileName << ": " << e.what();
        error = dt::trString(e.what());
    }
    return {};
}

void archiveController::threadLoaderProc(int32_t number) {
    kvApp::taskControl* tasks = application_.getTaskControl();
    auto task = tasks ? tasks->createTask(KV_TR("archive::archiveController", "Archive loader")) : nullptr;
    if (!task || !task->waitRun()) {
        markLoaderFinished(number);
        return;
    }
    std::string fileName;
    bool isFull = false;
    while (takeLoadRequest(number, fileName, isFull)) {
        dt::trString error;
        auto table = loadFile(fileName, isFull, *task, error);
        placeLoadResult(fileName, std::move(table), isFull, std::move(error));
    }
}

// ---- worker --------------------------------------------------------------------------------

void archiveController::threadWorkerProc() {
    kvApp::taskControl* tasks = application_.getTaskControl();
    auto task = tasks ? tasks->createTask(KV_TR("archive::archiveController", "Archive worker")) : nullptr;
    if (!task || !task->waitRun())
        return;
    workerTask_.store(task.get());
    while (!stopping()) {
        if (rescanRequested_.exchange(false))
            rescan(*task);
        task->heartbeat(0, 300);
        {
            std::unique_lock lock(signalMutex_);
            signal_.wait_for(lock, std::chrono::milliseconds(200),
                             [this] { return stopRequested_.load() || rescanRequested_.load(); });
        }
        task->heartbeat(1, 100);
        unloadExcessFullEntries(*task);
    }
    workerTask_.store(nullptr);
}

void archiveController::rescan(kvApp::taskElement& task) {
    scanGeneration_.fetch_add(1);
    scanFolder(getArchivePath(), task);
    removeStaleEntries();
    waitLoadsDone(task);
}

void archiveController::scanFolder(const std::string& folder, kvApp::taskElement& task) {
    task.heartbeat(1, 500);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::path(folder), ec))
        return;
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        KVLOGO_W << "Archive folder not listed: " << folder << ": " << ec.message();
        return;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const fs::directory_iterator end; it != end && !stopping(); it.increment(ec)) {
        const fs::directory_entry& item = *it;
        std::error_code typeError;
        const std::string path = prefix + item.path().filename().string();
        // Linked folders are not walked: a link back up would never end.
        if (item.is_directory(typeError)) {
            if (!item.is_symlink(typeError))
                scanFolder(path, task);
        } else if (item.is_regular_file(typeError)) {
            checkAddFile(path);
        }
    }
    if (ec)
        KVLOGO_W << "Archive folder listing ended early: " << folder << ": " << ec.message();
}

void archiveController::checkAddFile(const std::string& path) {
    if (!isDataFileName(path))
        return;
    std::lock_guard guard(entriesMutex_);
    markOrAddEntry(path, scanGeneration_.load());
}

void archiveController::markOrAddEntry(const std::string& fileName, int32_t generation) {
    const int64_t at = findLocked(fileName);
    if (at >= 0) {
        entries_[static_cast<size_t>(at)].scanGeneration = generation;
        return;
    }
    archEntry_t& entry = entries_.emplace_back(fileName);
    entry.scanGeneration = generation;
    index_.emplace(fileName, entries_.size() - 1);
}

void archiveController::removeStaleEntries() {
    std::lock_guard guard(entriesMutex_);
    const int32_t generation = scanGeneration_.load();
    const size_t before = entries_.size();
    std::erase_if(entries_,
                  [generation](const archEntry_t& entry) { return entry.scanGeneration != generation; });
    if (entries_.size() == before)
        return;
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        index_.emplace(entries_[i].fileName, i);
    pendingFrom_ = 0;
}

void archiveController::waitLoadsDone(kvApp::taskElement& task) {
    {
        std::lock_guard guard(entriesMutex_);
        startLoaders();
    }
    while (!stopping() && !rescanRequested_.load()) {
        {
            std::lock_guard guard(entriesMutex_);
            const bool busy = std::any_of(entries_.begin(), entries_.end(), [](const archEntry_t& entry) {
                return entry.loadStatus == pending || entry.loadStatus == loading;
            });
            if (!busy)
                return;
        }
        task.heartbeat(0, 200);
        {
            std::unique_lock lock(signalMutex_);
            signal_.wait_for(lock, std::chrono::milliseconds(100),
                             [this] { return stopRequested_.load() || rescanRequested_.load(); });
        }
        task.heartbeat(1, 100);
    }
}

void archiveController::unloadExcessFullEntries(kvApp::taskElement& task) {
    dsiObject_t* registers = task.getDebugRegisters();
    for (;;) {
        std::lock_guard guard(entriesMutex_);
        dsiSetObjectValue(registers, 0, 1);
        dsiSetObjectValue(registers, 1, entries_.size());
        int32_t fullCount = 0;
        int64_t oldest = -1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            dsiSetObjectValue(registers, 0, 2);
            dsiSetObjectValue(registers, 1, i);
            if (entries_[i].loadStatus != full)
                continue;
            ++fullCount;
            if (oldest < 0 || entries_[i].fullLoadOrder < entries_[static_cast<size_t>(oldest)].fullLoadOrder)
                oldest = static_cast<int64_t>(i);
        }
        dsiSetObjectValue(registers, 0, 3);
        dsiSetObjectValue(registers, 5, static_cast<uint64_t>(fullCount));
        if (fullCount <= maxFullEntries)
            return;
        archEntry_t& entry = entries_[static_cast<size_t>(oldest)];
        entry.loadStatus = partial;
        entry.fullLoadOrder = 0;
        entry.data = attributesOnly(entry.data);
        KVLOGO_I << "Archive full data unloaded for file " << entry.fileName;
    }
}

} // namespace archive
