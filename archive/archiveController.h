#pragma once
// The list of the native sounding data files in the archive folder and its
// sub-folders, and their contents for the rest of the program. A worker
// thread walks the folder when a rescan is asked for (once when the
// application runs, then by the archiver, the archive browser and the folder
// option) and unloads; up to four loader threads read the files. A first load
// is partial (the session attributes only); a full load is asked for per file
// and kept for at most 32 entries, the oldest full load falling back to its
// attributes.
//
// Entries are values: lookups hand out copies, which share the loaded table.
// Lock order: the entries mutex before the loaders mutex.
#include "utilities/timeUtils.h"
#include "utilities/trString.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kvApp {
class kvApplication;
class taskElement;
} // namespace kvApp
namespace meteoSession {
class telemetryDataClass;
}
namespace formats {
class formatsFactory;
}

namespace archive {

enum archLoadStatus_t : int32_t { pending = 0, loading = 1, failed = 2, partial = 3, full = 4 };

struct archEntry_t {
    archEntry_t() = default;
    explicit archEntry_t(std::string name) : fileName(std::move(name)) {}

    int32_t scanGeneration = -1;  // the folder scan that last saw the file
    bool fullData = false;        // full data was asked for (never cleared)
    uint64_t fullLoadTimeMs = 0;  // wall clock of the last full load
    int32_t fullLoadOrder = 0;    // order of the last full load; 0 when none
    double flyBeginTime = 0;      // seconds; 0 until a load gives it
    kvUtils::timeParts_t flyBeginParts{}; // UTC parts of flyBeginTime when above 0
    std::shared_ptr<meteoSession::telemetryDataClass> data;
    dt::trString loadError; // why the last load failed; empty when it did not, or gave no reason
    std::string fileName; // UTF-8 path; empty: the entry lookups return for "none"
    archLoadStatus_t loadStatus = pending;
};

class archiveController {
public:
    static constexpr int32_t maxLoaders = 4;
    static constexpr int32_t maxFullEntries = 32;
    static constexpr const char* trContext = "archive::archiveController";

    // Starts the worker, which scans the folder once the application runs.
    // registry makes the readers; without one every load fails.
    archiveController(kvApp::kvApplication& application, const formats::formatsFactory* registry,
                      const std::string& folder);
    // Stops and joins the worker and the loaders.
    ~archiveController();
    archiveController(const archiveController&) = delete;
    archiveController& operator=(const archiveController&) = delete;

    // Stored with a trailing separator ('\' becomes '/'); no rescan by itself.
    void setArchivePath(const std::string& folder);
    std::string getArchivePath() const;
    // The worker rescans at the start of its next cycle.
    void requestRescan();
    // True, storing the counter, when load results were placed since the
    // caller's last look.
    bool checkChanged(uint32_t& lastSeen) const;

    int getEntriesCount() const;
    archEntry_t getEntryByIndex(int index) const;
    archEntry_t getEntryByFileName(const std::string& fileName) const;
    // The first entry whose table's "app.runId" is not empty and contains runId.
    archEntry_t getEntryByRunId(const std::string& runId) const;
    // The predicate runs under the entries mutex and must not call back here.
    void selectEntries(std::vector<archEntry_t>& out, const std::function<bool(const archEntry_t&)>& predicate) const;
    // Newest flight first.
    std::vector<archEntry_t> getSortedEntries() const;
    // Asks for the full data of the file without waiting. A file not listed is
    // added (the next rescan drops it unless it lies in the folder). An entry
    // whose full load is running gives the empty entry.
    archEntry_t getFullEntry(const std::string& fileName);
    // Waits for the entry's final status and copies it: 2 failed, not listed,
    // or the controller stops or the application shuts down first; 3 partial;
    // 4 full.
    int32_t syncWaitLoadResult(const std::string& fileName, archEntry_t& out);
    // The wait's look without a wake-up, which only the application's shut-down
    // needs (100 ms), and a call just before each wait; tests set them.
    void setResultWait(std::chrono::milliseconds period, std::function<void()> beforeWait = {});
    // A loader's result; dropped when the entry no longer waits for it.
    // error: the reason when table is null.
    void placeLoadResult(const std::string& fileName, std::shared_ptr<meteoSession::telemetryDataClass> table,
                         bool full, dt::trString error = {});

private:
    struct loaderSlot_t {
        std::thread thread;
        int32_t number = 0;
        bool finished = false;
    };

    void threadWorkerProc();
    void threadLoaderProc(int32_t number);
    void rescan(kvApp::taskElement& task);
    void scanFolder(const std::string& folder, kvApp::taskElement& task);
    void checkAddFile(const std::string& path);
    // Under the entries mutex.
    void markOrAddEntry(const std::string& fileName, int32_t generation);
    void removeStaleEntries();
    // The caller holds the entries mutex.
    void startLoaders();
    // The next pending entry, now loading; false when none is left (the
    // calling loader is then marked finished, under the entries mutex, so
    // startLoaders never counts on a loader that is leaving).
    bool takeLoadRequest(int32_t number, std::string& fileName, bool& fullData);
    void markLoaderFinished(int32_t number);
    void waitLoadsDone(kvApp::taskElement& task);
    void unloadExcessFullEntries(kvApp::taskElement& task);
    // Null, with the reason in error, when the file cannot be read.
    std::shared_ptr<meteoSession::telemetryDataClass> loadFile(const std::string& fileName, bool full,
                                                               kvApp::taskElement& task, dt::trString& error);
    bool stopping() const;
    // Position of the entry in entries_; -1 when none. Under the entries mutex.
    int64_t findLocked(const std::string& fileName) const;
    void wakeWaiters();

    kvApp::kvApplication& application_;
    const formats::formatsFactory* const registry_;
    std::atomic<kvApp::taskElement*> workerTask_{nullptr};
    std::atomic<int32_t> changeCounter_{0};
    std::atomic<int32_t> scanGeneration_{0};
    int32_t loaderNumber_ = 1; // under loadersMutex_

    mutable std::mutex entriesMutex_; // entries_, index_, pendingFrom_, fullLoadCounter_
    int32_t fullLoadCounter_ = 0;
    std::vector<archEntry_t> entries_;                // in the order entries were added
    std::unordered_map<std::string, size_t> index_;   // file name -> position in entries_
    size_t pendingFrom_ = 0;                          // no pending entry lies before it

    mutable std::mutex pathMutex_;
    std::string archivePath_;

    std::mutex loadersMutex_;
    std::list<loaderSlot_t> loaders_;

    std::atomic<bool> rescanRequested_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> loadersActive_{false};

    // Signalled when a load result is placed, a rescan is asked for or the controller stops.
    std::mutex signalMutex_;
    std::condition_variable signal_;
    uint64_t signalCount_ = 0; // under signalMutex_, like the two below: a waiter sees a signal it looked past
    std::chrono::milliseconds resultWaitPeriod_{100};
    std::function<void()> beforeResultWait_;

    std::thread worker_;
};

} // namespace archive
