#pragma once
// The application's recovery saver: a worker that, while the application
// runs, puts the application options into the crash-recovery data whenever
// they changed and writes the recovery file every few cycles, alternating
// between two files so one intact file always exists. At an orderly end it
// removes both files; after a crash, or while a finished flight's archive has
// not completed, it leaves them for the restart.
#include "utilities/translationMarks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class recoverable;
class recoveryOwner;
namespace kvOptions {
class kvOptionsHolder;
}

namespace kvApp {

class taskControl;

class recoverySaver {
public:
    static constexpr const char* taskName =
        KV_TRANSLATE_NOOP("kvApp::kvApplication", "Fault recovery data saver");
    static constexpr const char* ownerClass = "kvApp::kvApplication";
    // Key of the options block in the application's recovery object.
    static constexpr int32_t optionsBlockKey = 1;
    // One cycle waits this many slices of sliceMs, checking for the shut-down after each.
    static constexpr uint32_t slicesPerCycle = 5;
    static constexpr uint32_t sliceMs = 200;

    struct host_t {
        taskControl* tasks = nullptr;
        std::shared_ptr<kvOptions::kvOptionsHolder> options;
        std::shared_ptr<recoverable> recoveryObject; // the application's object "mo"
        recoveryOwner* application = nullptr;        // the recovery controller's key
        std::string appDir;                          // default folder of the recovery files
        // True while a finished flight's archive has not completed: the files stay at the end.
        std::function<bool()> flightUnarchived;
    };

    // tasks and options must be set; they and the application must outlive this object.
    explicit recoverySaver(host_t host);
    // Joins the thread, which ends only once the task control's shut-down has
    // begun: destroy this after that, once the other tasks ended too. Then, at an
    // orderly end, removes the files, unless a finished flight's archive has not
    // completed.
    ~recoverySaver();
    recoverySaver(const recoverySaver&) = delete;
    recoverySaver& operator=(const recoverySaver&) = delete;

    // Starts the thread; only the first call does anything. The first file
    // it writes is not the one the start-up restored from.
    void start();
    // Writes the next recovery file now (the termination request's last
    // save). False when it could not be written.
    bool saveNow();
    bool isStarted() const { return started_.load(); }

    // "app.recovery.store.path" (default the application folder) with a
    // trailing separator, "appRecovery.rf" and index + 1.
    std::string makeRecoveryFilePath(int32_t index) const;
    // Hands the options to the recovery object when the holder's change
    // counter moved since the last block. True when a new block was built.
    bool saveOptionsRecoveryData();
    // The options recovery block back into the holder; size is the block's
    // byte count. False when the block is short or damaged.
    bool loadOptionsRecoveryData(std::istream& in, int64_t size);

    // Block layout: record count (int32 LE), then the option records of the
    // binary options file without its header.
    static std::vector<uint8_t> makeOptionsBlock(kvOptions::kvOptionsHolder& holder);
    static bool readOptionsBlock(kvOptions::kvOptionsHolder& holder, std::istream& in, int64_t size);

    // Cycles completed and recovery files written since start; for diagnostics.
    uint64_t cyclesDone() const { return cycles_.load(); }
    uint64_t filesWritten() const { return filesWritten_.load(); }
    int32_t nextFileIndex() const { return nextFile_.load(); }
    // Processor time the saves have taken (hand-overs and files), in seconds.
    double savingCpuSeconds() const { return savingCpuMicroseconds_.load() * 1e-6; }

private:
    void proc();
    void deleteRecoveryFiles();
    bool saveNext();

    const host_t host_;
    std::atomic<bool> started_{false};
    std::atomic<int32_t> storedCounter_{-3}; // change counter of the last block handed over
    std::atomic<int32_t> nextFile_{0};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> filesWritten_{0};
    std::atomic<uint64_t> savingCpuMicroseconds_{0};
    std::mutex saveMutex_; // one file write at a time
    std::thread thread_;
};

} // namespace kvApp
