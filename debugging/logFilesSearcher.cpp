#include "debugging/logFilesSearcher.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "debugging/logReportExporter.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

KV_LOG_GROUP("lgSearh", "Log files searcher", 5);

namespace fs = std::filesystem;

namespace {

constexpr char runIdMarker[] = "runId:";

} // namespace

logFilesSearcher::logFilesSearcher(logSearchHost_t host) : host_(std::move(host)) {}

logFilesSearcher::~logFilesSearcher() {
    stopRequested_.store(true);
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        thread = std::move(thread_);
    }
    if (thread.joinable()) {
        thread.join();
    } else {
        // A thread that detached itself at the shut-down may still be leaving.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (threadActive_.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void logFilesSearcher::start() {
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        if (!thread_.joinable() && !threadActive_.load()) {
            threadActive_.store(true);
            thread_ = std::thread(&logFilesSearcher::searchThread, this);
        }
    }
    clear();
    searchRequested_.store(true);
}

bool logFilesSearcher::nextChangedGroup(logRunGroup_t& out, int32_t& lastSeen) {
    std::lock_guard<std::mutex> lock(dataMutex_);
    const logRunGroup_t* best = nullptr;
    for (const auto& [key, group] : groups_)
        if (group.changeNo > lastSeen && (!best || group.changeNo < best->changeNo))
            best = &group;
    if (!best)
        return false;
    out = *best;
    lastSeen = best->changeNo;
    return true;
}

bool logFilesSearcher::findGroup(logRunGroup_t& out, const std::string& key) {
    std::lock_guard<std::mutex> lock(dataMutex_);
    for (const auto& [runId, group] : groups_) {
        const bool match = group.runId == key || std::any_of(group.files.begin(), group.files.end(),
                                                             [&](const auto& f) { return f.path == key; });
        if (match) {
            out = group;
            return true;
        }
    }
    return false;
}

void logFilesSearcher::makeReport(const std::vector<std::string>& files, const std::string& target,
                                  uint8_t flags, const std::string& userText) {
    // The groups are taken now: a search started while the report runs would
    // otherwise empty them, and the report must not depend on this object's life.
    auto byPath = std::make_shared<std::unordered_map<std::string, logRunGroup_t>>();
    for (const auto& path : files) {
        logRunGroup_t group;
        if (findGroup(group, path))
            byPath->emplace(path, std::move(group));
    }
    auto lookup = [byPath](const std::string& path, logRunGroup_t& out) {
        const auto it = byPath->find(path);
        if (it == byPath->end())
            return false;
        out = it->second;
        return true;
    };
    auto exporter = std::make_shared<logReportExporter>(files, target, host_, flags, userText, lookup);
    exporter->self = exporter;
    exporter->start();
}

void logFilesSearcher::clear() {
    std::lock_guard<std::mutex> lock(dataMutex_);
    groups_.clear();
    listedPaths_.clear();
    readPosition_.store(0);
    changeCounter_ = 0;
}

logFileKind_t logFilesSearcher::kindOfPath(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return lfkOther;
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".hwbl")
        return lfkHardwareLog;
    if (ext == ".zoro")
        return lfkNativeData;
    if (ext == ".log")
        return lfkTextLog;
    return lfkOther;
}

bool logFilesSearcher::isProgramRunId(std::string_view runId) {
    // Three decimal numbers joined by "_": nothing that could name a folder
    // level when the run id becomes part of a zip entry name.
    if (runId.empty() || runId.size() > maxRunIdLength)
        return false;
    int numbers = 1;
    bool digitSeen = false;
    for (char c : runId) {
        if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else if (c == '_' && digitSeen && numbers < 3) {
            ++numbers;
            digitSeen = false;
        } else {
            return false;
        }
    }
    return numbers == 3 && digitSeen;
}

bool logFilesSearcher::findRunIdInBlock(const char* block, size_t len, std::string& runId) {
    if (len <= blockOverlap)
        return false;
    for (size_t i = 0; i + blockOverlap + 1 <= len; ++i) {
        if (std::memcmp(block + i, runIdMarker, markerLength) != 0)
            continue;
        const size_t first = i + markerLength;
        for (size_t j = first; j <= first + maxRunIdLength; ++j) {
            if (block[j] != 'x')
                continue;
            const std::string_view id(block + first, j - first);
            if (isProgramRunId(id)) {
                runId.assign(id);
                return true;
            }
            break; // a foreign run id: try the next marker
        }
    }
    return false;
}

bool logFilesSearcher::passCancelled() const {
    return searchRequested_.load() || stopRequested_.load() || host_.tasks.isShuttingDown();
}

void logFilesSearcher::releaseThreadHandle() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
}

void logFilesSearcher::searchThread() {
    auto task = host_.tasks.createTask(KV_TR("logFilesSearcher", "Logs file searcher"));
    if (task && task->waitRun()) {
        while (!stopRequested_.load() && !host_.tasks.isShuttingDown()) {
            task->sleep(300, 100);
            if (!searchRequested_.load())
                continue;
            runPass();
        }
    }
    task.reset();
    // Stopped by the destructor, it joins us; at the shut-down nobody may.
    if (!stopRequested_.load())
        releaseThreadHandle();
    threadActive_.store(false);
}

void logFilesSearcher::runPass() {
    searchRequested_.store(false);
    clear();
    if (host_.hardwareLogFolders) {
        for (const auto& folder : host_.hardwareLogFolders())
            beginSearchInPath(folder);
    }
    beginSearchInPath(host_.logFolder);
    if (host_.archiveFolder)
        beginSearchInPath(host_.archiveFolder());
    processFilesInDirectories();
    if (!passCancelled())
        completedPasses_.fetch_add(1);
}

void logFilesSearcher::beginSearchInPath(const std::string& folder) {
    KVLOGO_V << "Scanning path: " << folder;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return;

    // An explicit stack rather than recursion, and links to folders are not
    // followed: a link cycle or a very deep tree cannot exhaust the stack.
    std::vector<fs::directory_iterator> stack;
    stack.emplace_back(folder, ec);
    if (ec) {
        KVLOGO_D << "Cannot list " << folder << ": " << ec.message();
        return;
    }
    while (!stack.empty()) {
        auto& it = stack.back();
        if (it == fs::directory_iterator()) {
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().increment(ec);
                if (ec) {
                    KVLOGO_D << "Listing stopped in " << folder << ": " << ec.message();
                    stack.back() = fs::directory_iterator();
                }
            }
            continue;
        }
        if (passCancelled()) {
            KVLOGO_I << "Scanning path interrupted: " << folder;
            return;
        }
        const fs::directory_entry& entry = *it;
        std::error_code stEc;
        const fs::file_status linkStatus = entry.symlink_status(stEc);
        bool descend = false;
        if (!stEc) {
            if (fs::is_symlink(linkStatus)) {
                if (fs::is_regular_file(entry.status(stEc)) && !stEc) {
                    std::lock_guard<std::mutex> lock(dataMutex_);
                    listedPaths_.push_back(entry.path().string());
                }
            } else if (fs::is_directory(linkStatus)) {
                descend = true;
            } else if (fs::is_regular_file(linkStatus)) {
                std::lock_guard<std::mutex> lock(dataMutex_);
                listedPaths_.push_back(entry.path().string());
            }
        }
        if (descend) {
            fs::directory_iterator sub(entry.path(), ec);
            if (!ec) {
                stack.push_back(std::move(sub)); // invalidates `it`; its increment follows the pop
                continue;
            }
            KVLOGO_D << "Cannot list " << entry.path().string() << ": " << ec.message();
        }
        it.increment(ec);
        if (ec) {
            KVLOGO_D << "Listing stopped in " << folder << ": " << ec.message();
            it = fs::directory_iterator();
        }
    }
}

void logFilesSearcher::processFilesInDirectories() {
    std::array<char, blockSize> buffer{};
    for (;;) {
        if (passCancelled())
            return;
        std::string path;
        {
            std::lock_guard<std::mutex> lock(dataMutex_);
            const uint64_t index = readPosition_.load();
            if (index >= listedPaths_.size())
                return;
            path = listedPaths_[index];
            readPosition_.store(index + 1);
        }
        std::ifstream file(path, std::ios::binary);
        if (!file)
            continue;
        file.seekg(0, std::ios::end);
        const std::streamoff end = file.tellg();
        if (end < 0)
            continue;
        const uint64_t size = static_cast<uint64_t>(end);

        std::string runId;
        bool found = false;
        uint64_t pos = 0;
        for (;;) {
            const uint64_t remaining = size - pos;
            const size_t len = static_cast<size_t>(std::min<uint64_t>(remaining, blockSize));
            file.clear();
            file.seekg(static_cast<std::streamoff>(pos));
            file.read(buffer.data(), static_cast<std::streamsize>(len));
            if (!file || file.gcount() != static_cast<std::streamsize>(len) || remaining <= blockOverlap)
                break;
            if (findRunIdInBlock(buffer.data(), len, runId)) {
                found = true;
                break;
            }
            pos += len - blockOverlap;
            if (pos > searchedRange)
                break;
        }
        file.close();
        if (found) {
            KVLOGO_V << "Found file with runid " << runId << " = " << path;
            addFile(runId, path, size);
        }
    }
}

void logFilesSearcher::addFile(const std::string& runId, const std::string& path, uint64_t size) {
    std::lock_guard<std::mutex> lock(dataMutex_);
    if (searchRequested_.load())
        return; // a new pass is pending: results of this one are dropped
    logRunGroup_t& group = groups_[runId];
    if (group.runId.empty())
        group.runId = runId;
    // Before the duplicate test, so a file listed twice still marks its group as changed.
    group.changeNo = ++changeCounter_;
    if (std::any_of(group.files.begin(), group.files.end(), [&](const auto& f) { return f.path == path; }))
        return;
    const logFileKind_t kind = kindOfPath(path);
    group.files.push_back({kind, path, size});
    if (kind == lfkNativeData && group.note.empty() && host_.findArchivedRun) {
        archivedRun_t run;
        if (host_.findArchivedRun(runId, run)) {
            group.note = "Loaded from arch";
            if (run.hasData) {
                group.fromHeight = run.fromHeight;
                group.toHeight = run.toHeight;
                group.launchTime = run.launchTime;
            }
        }
    }
}
