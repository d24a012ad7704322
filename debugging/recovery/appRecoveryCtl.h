#pragma once
// The crash recovery controller: one process-wide object that
//  - supervises the program's own process (the launcher restarts the
//    application process in recovery mode after every end nobody asked for;
//    launcher.cpp and appRecoveryCtlLauncher.cpp),
//  - keeps the latest keyed data blocks of every recoverable object of every
//    registered application,
//  - writes them into the alternating recovery zip files and restores the
//    objects from the newest intact one at start-up,
//  - writes every block as a file of its own at a critical fault, and reads
//    those back when the next process runs in recovery mode.
// The parts it is made of: the blocks (recoveryBlock.h), a recovery file
// (recoveryFile.h, over recoveryZipWriter.h and recoveryZipReader.h) and the
// separate files (separateRecoveryFiles.h).
//
// Lock order: handOverGate, registryLock, a block's mutex; never two block mutexes.
// restoreRecoveryData of an object runs under the exclusive registry lock and
// must not call back into the controller.
#include "debugging/recovery/recoveryBlock.h"
#include "debugging/recovery/recoveryOwner.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace kvOptions {
class optionsInterface;
}
namespace notifications {
class notifications;
}
namespace kvRecovery {
class pieceDeflater;
}

class recoverable;

// How the start-up restore went; the application raises its start
// notification from it (appRecoveryStatusText).
enum class appRecoveryStatus_t : int32_t {
    started = 0,
    recoveryFailed = 1,
    recovered = 2,
    partiallyRecovered = 3,
    // The files were kept at a termination request during a flight.
    recoveredAfterShutdown = 4,
};

// The start notification text of a status.
const char* appRecoveryStatusText(appRecoveryStatus_t status);

// Exit codes of the application process that the launcher understands.
// Every end nobody asked for once the window is up is a death, restarted in
// recovery mode, whatever its code.
constexpr int kRecoveryExitCode = 35; // restart me in recovery mode
// A critical fault whose separate files were not all written. Restarted as
// any death once the window is up; before it a failed start (in a recovery
// start the restore's, followed by a start without recovery).
constexpr int kRecoveryFailedExitCode = 34;
constexpr int kStartFailedExitCode = 36; // could not start (no display): said on the terminal; no restart
// The shut-down gave up on a stuck worker after saving what the next start
// needs: after a termination request the run is over, as after 0; without
// one (a library calling _exit(37)) it is a death like any other.
constexpr int kStuckShutdownExitCode = 37;
// An extension library's code called exit with no end asked for: its file
// is named in the error log and marked, the process ended at once; the next
// start leaves the library out.
constexpr int kLibraryExitExitCode = 39;

class appRecoveryCtl {
public:
    // What the controller needs of an application, handed over when the
    // application registers. All pointers are borrowed and must stay valid
    // until unregisterApplication.
    struct appBinding_t {
        std::string id;     // the application id; names the separate-file folder "./<id>/reco/"
        std::string folder; // the application folder: default of "app.recovery.store.path"
        kvOptions::optionsInterface* options = nullptr;   // may be null: the folder is used
        notifications::notifications* notifier = nullptr; // may be null: failures are only logged
    };

    // One keyed block (recoveryBlock.h).
    using dataStored_t = kvRecovery::dataStored_t;
    // (offset, length) stretches of a block's image.
    using spanList_t = kvRecovery::spanList_t;

    struct objectRecord_t {
        recoverable* object = nullptr; // not owned
        std::string name;
        std::vector<std::shared_ptr<dataStored_t>> blocks; // in order of first hand-over
    };

    struct appRecord_t {
        recoveryOwner* application = nullptr; // not owned; only compared
        appBinding_t binding;
        std::vector<objectRecord_t> objects; // registration order
    };

    // Recovery file names inside the store folder, number 1 and 2.
    static constexpr const char* kRecoveryFileBase = "appRecovery.rf";

    appRecoveryCtl();
    ~appRecoveryCtl();
    appRecoveryCtl(const appRecoveryCtl&) = delete;
    appRecoveryCtl& operator=(const appRecoveryCtl&) = delete;

    // Created on first use; lives until the process ends.
    static appRecoveryCtl& instance();

    // ---- Registry (static forms call the instance) -------------------------
    static void registerApplication(recoveryOwner* application, const appBinding_t& binding) {
        instance()._registerApplication(application, binding);
    }
    // The notification centre is made after the registration; null detaches it.
    static void setNotifier(recoveryOwner* application, notifications::notifications* notifier) {
        instance()._setNotifier(application, notifier);
    }
    static void unregisterApplication(recoveryOwner* application) {
        instance()._unregisterApplication(application);
    }
    static void registerObject(recoveryOwner* application, recoverable* object) {
        instance()._registerObject(application, object);
    }
    static void unregisterObject(recoveryOwner* application, recoverable* object) {
        instance()._unregisterObject(application, object);
    }
    // False when the gate is closed or the object has no record; copies the
    // bytes before it returns.
    static bool storeData(recoveryOwner* application, recoverable* object, int32_t key, const void* data,
                          int32_t length, int32_t version) {
        return instance()._storeData(application, object, key, data, length, version);
    }
    // As storeData, but the bytes change places with the stored block's: the
    // caller gets the previous bytes back (to refill without allocating), or
    // keeps its own when the block had the same size and version.
    static bool swapData(recoveryOwner* application, recoverable* object, int32_t key,
                         std::vector<uint8_t>& data, int32_t version) {
        return instance()._swapData(application, object, key, data, version);
    }
    // The block becomes image (size bytes): when it holds what the object handed over as
    // baseVersion, only the changed stretches are copied, else the whole image. A growing block
    // thus costs what was added, in memory and in the next file.
    static bool patchData(recoveryOwner* application, recoverable* object, int32_t key, const uint8_t* image,
                          size_t size, const spanList_t& changed, int32_t baseVersion, int32_t version) {
        return instance()._patchData(application, object, key, image, size, changed, baseVersion, version);
    }
    // Gate for handed blocks; open when the controller is created.
    static void setStoringEnabled(bool enabled) { instance()._setStoringEnabled(enabled); }
    static void enableDataStoring(bool enabled) { setStoringEnabled(enabled); }
    static bool isStoringEnabled() { return instance().storingEnabled.load(); }

    // ---- Recovery files ----------------------------------------------------
    // The two recovery file paths of an application ("<store folder>/appRecovery.rf1", "...rf2");
    // empty when the application is not registered.
    static std::vector<std::string> recoveryFilePaths(recoveryOwner* application) {
        return instance()._recoveryFilePaths(application);
    }
    // Asks each object of the application to hand over what it builds only
    // for a file (recoverable::handOverRecoveryData); the periodic saver does
    // so right before it writes the file.
    static void collectHandOvers(recoveryOwner* application) { instance()._collectHandOvers(application); }
    // Writes all blocks of the application as one zip file (level: 0 stores,
    // 1..9 deflate, negative the default). Creates a missing folder. False when
    // nothing could be written; the failure is logged once per streak and
    // posted to the application's notification centre.
    static bool saveRecoveryInfoToFile(const std::string& fileName, int level, recoveryOwner* application) {
        return instance()._saveRecoveryInfoToFile(fileName, level, application);
    }
    static bool saveRecoveryFile(const std::string& fileName, int level, recoveryOwner* application) {
        return saveRecoveryInfoToFile(fileName, level, application);
    }
    // Restores the application's objects from the newest intact file of the
    // list. In recovery mode the separate files of a critical fault are used
    // instead when they are newer, and are removed either way.
    static appRecoveryStatus_t loadRecoveryInfoFromFiles(const std::vector<std::string>& fileNames,
                                                         recoveryOwner* application) {
        return instance()._loadRecoveryInfoFromFiles(fileNames, application);
    }
    static appRecoveryStatus_t loadRecoveryFiles(const std::vector<std::string>& fileNames,
                                                 recoveryOwner* application) {
        return loadRecoveryInfoFromFiles(fileNames, application);
    }
    // True when the file cannot be read or opened as zip, or an entry fails to
    // extract or its CRC-32 differs.
    static bool isBrokenRecoveryFile(const std::string& path);
    // Why the file is broken, as a log line tells it; empty when it is sound.
    static std::string recoveryFileFault(const std::string& path);
    // The file the last restore came from; empty when none restored. The
    // saver writes the other file first so that it is not overwritten while
    // it is the only one known to restore.
    static std::string restoredRecoveryFile() { return instance()._restoredRecoveryFile(); }
    // Marks every recovery file written from now on as kept at a termination
    // request: the restore from it reports recoveredAfterShutdown.
    static void setShutdownNote(bool on) { instance().shutdownNote.store(on); }
    static bool hasShutdownNote() { return instance().shutdownNote.load(); }
    // Entry name of the note inside a recovery file.
    static constexpr const char* kShutdownNoteEntry = "shutdown.note";

    // ---- Separate files (critical faults) ----------------------------------
    // Every block of every application as "<base or .>/<app id>/reco/<object>.<key>.bin".
    // Safe to call from a fault path: no logging, messages go to stderr only.
    static bool saveRecoveryInfoToSeparateFiles(const std::string& base = {}) {
        return instance()._saveRecoveryInfoToSeparateFiles(base);
    }
    // With an empty base only in recovery mode; each file found is restored
    // and removed. Sets the start status when anything was restored.
    static bool loadRecoveryInfoFromSeparateFiles(const std::string& base = {}) {
        return instance()._loadRecoveryInfoFromSeparateFiles(base);
    }

    // ---- Flags -------------------------------------------------------------
    static appRecoveryStatus_t getStartStatus() { return instance().startStatus.load(); }
    static appRecoveryStatus_t getRecoveryStatus() { return getStartStatus(); }
    // Set at a crash or critical fault: the recovery saver then leaves the
    // recovery files in place when it ends.
    static bool keepRecoveryFiles() { return instance().keepFiles.load(); }
    static void setKeepRecoveryFiles(bool keep) { instance().keepFiles.store(keep); }
    static bool isCrashed() { return keepRecoveryFiles(); }
    static void setCrashed(bool crashed = true) { setKeepRecoveryFiles(crashed); }
    // Set in the application process started with "--recovery".
    static bool isRecoveryMode() { return instance().recoveryMode.load(); }
    static void setRecoveryMode(bool on) { instance().recoveryMode.store(on); }
    // Set in the application process started with "--skip-recovery" (the
    // launcher's restart cap was reached): the start-up restore sets the
    // recovery files aside instead of reading them.
    static bool isSkipRecovery() { return instance().skipRecovery.load(); }
    static void setSkipRecovery(bool on) { instance().skipRecovery.store(on); }
    // Set with "--skip-faulted-recovery": the files are set aside because the
    // restored flight faulted the program again and again after its window.
    static bool isSkipAfterFaults() { return instance().skipAfterFaults.load(); }
    static void setSkipAfterFaults(bool on) { instance().skipAfterFaults.store(on); }
    // Set in the application process started with "--restore-kept <time>":
    // the start-up restore first brings back the recovery files set aside as
    // "*.kept.<time>" (the files there meanwhile are set aside in their turn).
    static void setRestoreKept(const std::string& time);
    static std::string restoreKept();

    // ---- Launcher (appRecoveryCtlLauncher.cpp) -------------------------------------------
    // Program path for the application process; platform::programPath() when not set.
    static void setProgramPath(const std::string& path);
    static std::string getProgramPath();
    // In the application process (a[1] == "--run-app") notes "--recovery" /
    // "--skip-recovery" and returns. Otherwise this is the launcher: it runs
    // the application process until it ends for good and exits the process
    // with its exit code (0 at once when another launcher holds "run.lock").
    static void superviseApplication(int argc, char** argv);
    // For the launcher: whether the next start avoids by itself the failure
    // of a start that ended before its window came up (set before
    // superviseApplication; none: such a start is not repeated). Asked after
    // a death after the window as well: whether the program named a cause
    // the next start leaves out.
    static void setFailedStartCheck(std::function<bool()> check);
    static void runSupervisor(int argc, char** argv) { superviseApplication(argc, argv); }
    // In the application process: tells the launcher that the window is up.
    // From then on an end nobody asked for is a crash to recover from; before
    // it, a failed start that the launcher does not repeat.
    static void reportWindowUp();
    // In the application process: tells the launcher that the coming end was
    // asked for (the operator quit, or a termination signal): the only end
    // after which the launcher does not start the program again. Only
    // write(2) and an atomic store: callable from a signal handler.
    static void reportEndAsked();
    // True once reportEndAsked was called in this process: an orderly end is
    // under way.
    static bool endWasAsked();
    // In the application process, on the fault path (write(2) only): tells
    // the launcher that the error log names where the fault lay, in the
    // program's code (inProgram) or a system library's, so that the death
    // is not taken for one nothing named.
    static void reportFaultPlace(bool inProgram);
    // The same for a fault signal another process sent: a kill from outside.
    static void reportKillFromOutside(int signo);
    // For the launcher: the extension libraries the last run loaded, with the
    // marks that leave them out, for the net that leaves them all out after
    // deaths nothing named (set before superviseApplication; none: no net).
    static void setLoadedLibrariesCheck(std::function<std::vector<std::pair<std::string, std::string>>()> check);
    // Ends the process at once with exit code 35.
    [[noreturn]] static void exitForRecovery();
    // Ends the process at once with kStuckShutdownExitCode.
    [[noreturn]] static void exitAfterStuckShutdown();
    // In an application process the launcher started again: why the run
    // before it ended and which restart this is, for the start's log; empty
    // for a first start.
    static std::string lastRunEnd();

    // ---- Instance forms ----------------------------------------------------
    void _registerApplication(recoveryOwner* application, const appBinding_t& binding);
    void _setNotifier(recoveryOwner* application, notifications::notifications* notifier);
    void _unregisterApplication(recoveryOwner* application);
    void _registerObject(recoveryOwner* application, recoverable* object);
    void _unregisterObject(recoveryOwner* application, recoverable* object);
    bool _storeData(recoveryOwner* application, recoverable* object, int32_t key, const void* data,
                    int32_t length, int32_t version);
    bool _swapData(recoveryOwner* application, recoverable* object, int32_t key, std::vector<uint8_t>& data,
                   int32_t version);
    bool _patchData(recoveryOwner* application, recoverable* object, int32_t key, const uint8_t* image,
                    size_t size, const spanList_t& changed, int32_t baseVersion, int32_t version);
    // Finds or adds the object's block of that key and applies the change under its mutex.
    bool handOver(recoveryOwner* application, recoverable* object, int32_t key,
                  const std::function<void(dataStored_t&)>& apply);
    void _setStoringEnabled(bool enabled);
    std::vector<std::string> _recoveryFilePaths(recoveryOwner* application);
    // Calls the objects outside the registry lock.
    void _collectHandOvers(recoveryOwner* application);
    bool _saveRecoveryInfoToFile(const std::string& fileName, int level, recoveryOwner* application);
    appRecoveryStatus_t _loadRecoveryInfoFromFiles(const std::vector<std::string>& fileNames,
                                                   recoveryOwner* application);
    bool _saveRecoveryInfoToSeparateFiles(const std::string& base);
    std::string _restoredRecoveryFile();
    bool _loadRecoveryInfoFromSeparateFiles(const std::string& base);

    // The name of a block: base empty: "./<id>/reco/<object>.<key>.bin"; base
    // not empty and separate: "<base>/reco./<id>/x64.win.<build>.<object>.<key>.bin";
    // otherwise "<base>x64.win.<build>.<object>.<key>.bin" (zip entries use "cf-").
    static std::string _makeRecoveryDataName(const std::string& base, const appRecord_t& app,
                                             const objectRecord_t& object, int32_t key, bool separate);

private:
    // Restores from separate files (of one application, or all when null);
    // result false when a found file could not be restored.
    appRecoveryStatus_t restoreFromSeparate(const std::string& base, recoveryOwner* only, bool& result);
    // Whether every set of separate files in the folders reads back whole;
    // each one that does not is named in the log.
    bool separateSetsWhole(const std::vector<std::string>& folders);
    // Renames them (and the separate files' folder) "*.kept.<time>" and tells
    // the operator which they are; the names given to them.
    // afterFaults: the notification says that the restored flight faulted the program again and again.
    std::vector<std::string> setAsideRecoveryFiles(const std::vector<std::string>& fileNames,
                                                   recoveryOwner* application, bool afterFaults = false);
    void bringBackKeptFiles(const std::vector<std::string>& fileNames, recoveryOwner* application,
                            const std::string& time);
    std::vector<std::string> separateFoldersOf(recoveryOwner* application);
    void reportSaveFailure(const std::string& fileName, const std::string& reason,
                           recoveryOwner* application);

    // Held while objects are asked for their blocks, and by an unregistering
    // object: none is asked once it has left. Taken before registryLock.
    std::mutex handOverGate;
    std::shared_mutex registryLock; // guards applications
    std::atomic<bool> keepFiles{false};
    std::atomic<appRecoveryStatus_t> startStatus{appRecoveryStatus_t::started};
    std::atomic<bool> recoveryMode{false};
    std::atomic<bool> skipRecovery{false};
    std::atomic<bool> skipAfterFaults{false};
    std::atomic<bool> storingEnabled{true};
    std::atomic<bool> saveFailureReported{false};
    std::atomic<bool> shutdownNote{false};
    // Saves share the fresh file beside the one they replace: one at a time.
    std::mutex fileSaveMutex;
    // Deflates the pieces of the blocks going into a file; kept from piece to
    // piece and file to file (fileSaveMutex).
    std::unique_ptr<kvRecovery::pieceDeflater> deflater;
    std::mutex restoredFileMutex; // guards restoredFile and keptTime
    std::string restoredFile;
    std::string keptTime;
    std::vector<appRecord_t> applications;
};
