#pragma once
// Finds the files of every program run on disk: text logs, hardware logs and
// native data files that carry the run id line "runId:" <run id> "x" near
// their start, grouped by run id. The log report dialog starts a search when
// it opens and polls the growing result; the report exporter packs a choice of
// the found files.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kvApp {
class taskControl;
}
namespace notifications {
class notifications;
}

// The kind of a found file, chosen by the extension of its path.
enum logFileKind_t : int32_t {
    lfkOther = 0,       // any other file that carries a run id line
    lfkHardwareLog = 1, // ".hwbl"
    lfkNativeData = 2,  // ".zoro"
    lfkTextLog = 3,     // ".log", ".stdout.log" and ".error.log" included
};

struct logFileEntry_t {
    logFileKind_t kind = lfkOther;
    std::string path; // as listed, UTF-8
    uint64_t size = 0;
};

// Everything found for one run.
struct logRunGroup_t {
    int32_t changeNo = 0; // change number of the group's last update
    std::string runId;
    std::string note;                  // "Loaded from arch" once the archive holds a sounding of the run
    double fromHeight = 0;             // of that sounding; -1 when it lacks the value
    double toHeight = 0;               // metres; -1 when it lacks the value
    double launchTime = 0;             // seconds (local time convention of timeUtils)
    std::vector<logFileEntry_t> files; // in the order found, no two with the same path
};

// What the archive knows of the sounding of a run.
struct archivedRun_t {
    bool hasData = false; // the entry holds its telemetry data; the values below are valid
    double fromHeight = -1;
    double toHeight = -1;
    double launchTime = 0;
};

// What the searcher and the report exporter need of the application.
struct logSearchHost_t {
    kvApp::taskControl& tasks;
    notifications::notifications& notifications;
    // The configuration file ("<app id>/options.cfg"); a report never carries its secrets.
    std::string configFilePath;
    // The text log folder, relative to the working directory.
    std::string logFolder = "zmLogs/";
    // The folders of the current hardware log files of every hardware set.
    std::function<std::vector<std::string>()> hardwareLogFolders;
    // The archive folder; empty when there is no archive.
    std::function<std::string()> archiveFolder;
    // The archived sounding whose data carries the run id; false when none (or no archive).
    std::function<bool(const std::string& runId, archivedRun_t& out)> findArchivedRun;
};

class logFilesSearcher {
public:
    // Bytes of the marker, the longest run id and the overlap of two read blocks.
    static constexpr size_t markerLength = 6;
    static constexpr size_t maxRunIdLength = 56;
    static constexpr size_t blockSize = 4096;
    static constexpr size_t blockOverlap = 64;
    static constexpr uint64_t searchedRange = 262144;

    explicit logFilesSearcher(logSearchHost_t host);
    // Joins the search thread. Runs while the application runs or once its
    // shut-down has begun (a thread still waiting for the run cannot be woken).
    ~logFilesSearcher();
    logFilesSearcher(const logFilesSearcher&) = delete;
    logFilesSearcher& operator=(const logFilesSearcher&) = delete;

    // Starts the search thread on the first call; drops the results and makes
    // the thread begin a new pass within 300 ms (a running pass stops).
    void start();
    // The group with the smallest change number above lastSeen; lastSeen
    // becomes its number. False when no group changed since.
    bool nextChangedGroup(logRunGroup_t& out, int32_t& lastSeen);
    // The first group whose run id is the key or that holds a file with that path.
    bool findGroup(logRunGroup_t& out, const std::string& key);
    // Packs the files into the zip file target on a detached worker; flags 0
    // store, 1 fast, other best compression. Returns at once.
    void makeReport(const std::vector<std::string>& files, const std::string& target, uint8_t flags,
                    const std::string& userText);
    void clear();

    // Passes that ran to their end (not interrupted by start or the shut-down).
    uint64_t completedPasses() const { return completedPasses_.load(); }

    static logFileKind_t kindOfPath(std::string_view path);
    // Only the program's own run id form: decimal digits "_" digits "_" digits,
    // at most maxRunIdLength bytes.
    static bool isProgramRunId(std::string_view runId);
    // The first run id line whose marker starts at most len - 65 bytes into
    // the block; markers without a terminator in reach or with a foreign run id
    // are passed over.
    static bool findRunIdInBlock(const char* block, size_t len, std::string& runId);

private:
    void searchThread();
    void runPass();
    void beginSearchInPath(const std::string& folder);
    void processFilesInDirectories();
    void addFile(const std::string& runId, const std::string& path, uint64_t size);
    bool passCancelled() const;
    void releaseThreadHandle();

    const logSearchHost_t host_;

    std::atomic<bool> searchRequested_{true};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> threadActive_{false};
    std::atomic<uint64_t> completedPasses_{0};

    std::mutex threadMutex_; // guards thread_ only
    std::thread thread_;

    std::mutex dataMutex_; // guards listedPaths_, groups_ and changeCounter_
    std::vector<std::string> listedPaths_;
    std::atomic<uint64_t> readPosition_{0};
    int32_t changeCounter_ = 0;
    std::unordered_map<std::string, logRunGroup_t> groups_;
};
