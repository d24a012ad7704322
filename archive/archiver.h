#pragma once
// Turns the telemetry of a meteo session into files: a run walks an ordered
// list of exports (format, format configuration, file path), makes each
// format through the registry and writes its file. A finished sounding is
// archived as the session's archive formats table ("arch") says, into the
// archive folder. A run executes on the caller's thread (mode 0) or is queued
// for the archiver's own worker (mode 1); runs never overlap. Progress and
// result go to a notification; when a flight is archived again under other
// file names the operator is asked whether to delete the old files.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class kvApplication;
}
namespace notifications {
class notificationElement;
}
namespace meteoSession {
class MeteoSessionController;
class telemetryDataClass;
class tableLock;
} // namespace meteoSession
namespace formats {
class formatsFactory;
class fmtIOContext_t;
} // namespace formats

namespace archive {

class archiveController;

// One file of a run.
struct exportEntry_t {
    std::string formatId;
    std::string configName;
    std::string pathText;  // archive folder + expanded template, UTF-8; empty for an explicit export
    std::string filePath;  // what goes to the file system
    std::string exportKey; // "FMTID:<f>:FMTCFG:<c>:MASK:<template>"; empty for an explicit export
};

// The inputs of one run.
struct archivingContext_t {
    bool inBackground = false; // the run is on the worker; passed on as non-interactive
    // The run's own reference: the element outlives the run's last update.
    std::shared_ptr<notifications::notificationElement> notification;
    std::weak_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::telemetryDataClass> data;
    std::vector<exportEntry_t> exports;
    bool isArchive = true;     // archiving (else exporting): title, encoding option, remembered names
    bool rememberNames = true; // only together with isArchive
    kvApp::kvApplication* app = nullptr;
    // When set, every export of the run is written with this context.
    std::shared_ptr<formats::fmtIOContext_t> ioContext;
    // A finished flight's archive: called once the run has ended. Such a run in the background
    // first has the recovery file written, so that a stop before the end archives the flight again.
    std::function<void()> completed;
};

// One queued run.
struct asyncArchivingTask_t {
    std::shared_ptr<meteoSession::telemetryDataClass> snapshot; // taken when queued
    archivingContext_t context;
};

class archiver {
public:
    static constexpr const char* trContext = "archive::archiver";

    // registry makes the formats, controller gives the folder and rescans; either may be null.
    archiver(kvApp::kvApplication& application, const formats::formatsFactory* registry,
             archiveController* controller);
    // Lets the worker finish the queue, then drops what is left.
    ~archiver();
    archiver(const archiver&) = delete;
    archiver& operator=(const archiver&) = delete;

    // The session's flight as its archive formats table says. False, with
    // nothing started, when the session is gone or has not flown since its
    // preparation; also, after a warning "flight not archived: " + reason,
    // when it has no archive formats. held: the caller's token of the
    // session's table, or noLockHeld. completed, when given, runs once the
    // run has ended, or at once when nothing was started.
    bool archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                   const meteoSession::tableLock* held, std::function<void()> completed = {});
    // One export of a prepared context to a path the operator chose, queued.
    bool archivateWithExport(const std::string& formatId, const std::string& configName,
                             const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                             std::shared_ptr<meteoSession::telemetryDataClass> data, bool rememberNames,
                             kvApp::kvApplication* app, const std::string& filePath,
                             std::shared_ptr<formats::fmtIOContext_t> ioContext);
    // Mode 0 runs now and gives the run's result; mode 1 snapshots the table
    // (under held, the caller's token of the context's table) and queues.
    bool startArchivating(int32_t mode, archivingContext_t context, const meteoSession::tableLock* held);
    // One run; true when the session and the table were there and every export was written.
    bool doArchivate(const std::weak_ptr<meteoSession::telemetryDataClass>& table, archivingContext_t& context);

    // Runs waiting for the one writing now (the run in progress not counted).
    int32_t runsWaiting() const { return runsWaiting_.load(); }

private:
    void queueTask(std::shared_ptr<asyncArchivingTask_t> task);
    void workerProc();
    std::shared_ptr<notifications::notificationElement> makeNotification(const archivingContext_t& context,
                                                                         const char* text);
    void warnNotArchived(const std::string& reason);
    // Keeps the written paths of the flight and asks about the earlier ones that differ.
    void rememberNames(kvApp::kvApplication* app, meteoSession::telemetryDataClass& table,
                       std::map<std::string, std::string> names);
    void askAboutOldFiles(kvApp::kvApplication* app, std::shared_ptr<const std::vector<std::string>> oldFiles);

    kvApp::kvApplication& application_;
    const formats::formatsFactory* const registry_;
    archiveController* const controller_;

    std::mutex queueMutex_; // taskQueue_, worker_, workerFinished_
    std::thread worker_;
    std::deque<std::shared_ptr<asyncArchivingTask_t>> taskQueue_;
    bool workerFinished_ = false;

    // One run at a time, whether queued or on a caller's thread: two runs may
    // name the same file.
    std::mutex runMutex_;
    std::atomic<int32_t> runsWaiting_{0};
};

} // namespace archive
