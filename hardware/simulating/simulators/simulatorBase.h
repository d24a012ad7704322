#pragma once
// A replay of a recorded stream into a hardware set. The simulator loads its
// file on a thread of its own, links the components the file names to the
// set's components with the replay hook, then hands each recorded message to
// its component at the recorded pace times the speed. The control window
// polls state, progress, duration and position, and moves the position and
// the speed.
#include "utilities/blockFileReader.h"
#include "utilities/trString.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class taskControl;
}
namespace hardware {
class zmBaseStationHardware;
}

namespace simulator {

class componentInterface;

enum simulatorState : int {
    simulatorLoading = 0,
    simulatorNotLinked = 1, // loaded; not every recorded component has a partner in the set
    simulatorPlaying = 2,   // also at the end of the records
    simulatorCompleted = 3, // not entered by these simulators
    simulatorFailed = 4,
};

// Why a replay failed (getLoadStatus).
enum simulatorError : uint32_t {
    simulatorErrorNone = 0,
    simulatorErrorOpen = 1,
    simulatorErrorShort = 2,     // shorter than 1024 bytes
    simulatorErrorChain = 3,     // the record chain ends before the end of the file
    simulatorErrorAbandoned = 4, // the load stopped for the destructor (session log)
    simulatorErrorInflate = 17,
    simulatorErrorInflateInit = 18,
    simulatorErrorRead = 19,
};

// The byte of the file an error names; noErrorByte when it names none.
inline constexpr uint64_t noErrorByte = UINT64_MAX;

class simulatorBase {
public:
    struct componentEntry_t {
        std::string id;
        std::string type;
        dt::trString description;
    };

    static constexpr uint64_t minFileSize = 1024;

    // Opens a recorded file for loading: simulatorErrorNone, or open or short.
    static uint32_t openRecording(kvUtils::blockFileReader& reader, const std::string& path);
    static constexpr float minSpeed = 0.1f;
    static constexpr float maxSpeed = 30.0f;

    // tasks: where the replay thread registers; must outlive the simulator.
    simulatorBase(std::weak_ptr<hardware::zmBaseStationHardware> hardware, kvApp::taskControl* tasks);
    // Shares a new simulator. Its last owner may let go on the replay's own
    // thread (a session reading the replay's clock, the set released while the
    // replay links its components), which cannot join itself: the thread then
    // deletes the simulator once its loop has ended.
    static std::shared_ptr<simulatorBase> share(std::unique_ptr<simulatorBase> created);
    virtual ~simulatorBase();
    simulatorBase(const simulatorBase&) = delete;
    simulatorBase& operator=(const simulatorBase&) = delete;

    virtual void setState(int state);
    // ms after the first record.
    virtual uint32_t getDuration() const;
    virtual uint32_t getCurrentTime() const;
    // Moves the replay to the first record at or after ms.
    virtual void time(uint32_t ms);
    virtual double getSpeed() const;
    // A factor that is not a positive number is ignored.
    virtual void setSpeed(double factor);
    virtual float getMaxSpeed() const;
    virtual float getMinSpeed() const;
    // Asks the set to drop this simulator, which ends the replay.
    virtual void stop();
    // Progress 0..1 as the bit pattern of a float, and the error code.
    virtual void getLoadStatus(uint32_t& progressBits, uint32_t& errorCode) const;
    virtual int getState() const;
    // Why the replay failed, in words: the byte of the file where the fault
    // was found is part of the text. Empty while nothing failed.
    std::string getErrorText() const;
    // The byte of the file that the error names; noErrorByte for none.
    uint64_t getErrorByte() const { return errorByte_.load(); }
    // The text of an error code: %1 stands for the byte, where the code has one.
    static dt::trString errorTemplate(uint32_t code);
    // The text of an error code with its byte filled in.
    static std::string errorText(uint32_t code, uint64_t byte);
    // Where the replay stands in the recording's time, in seconds: the last
    // record played plus the time since, at the speed. It runs as the
    // recorded flight ran, whatever the speed. Lock-free.
    double playbackSeconds() const;

    std::shared_ptr<hardware::zmBaseStationHardware> getHardware() const { return hardware_.lock(); }
    // Finds a partner for every table entry; playing once all have one.
    bool linkComponents(); // whether every recorded component has its partner
    // False while loading.
    bool getComponents(std::vector<componentEntry_t>& out) const;

protected:
    // The file is loaded on the replay thread, then played: playDueRecords
    // hands over what is due and returns how long to wait (ms).
    virtual void loadFile() = 0;
    virtual uint32_t playDueRecords() = 0;

    // The derived class starts the thread at the end of its constructor and
    // joins it first thing in its destructor.
    void startThread(const char* taskName, const char* ownerClass);
    void joinThread();
    bool stopping() const { return stop_.load(); }

    // A load begins: the figures reset, the table emptied, loading.
    void startLoad();
    // A load succeeded: the table set, the state "not linked", then, with the
    // derived class's lock released, the components linked.
    void finishLoad(std::vector<componentEntry_t> table, std::unique_lock<std::shared_mutex>& lock);
    // To the target of table entry i, when linked and alive.
    void dispatch(size_t entry, uint32_t kind, const void* data, size_t size);
    // A snapshot built by the replay itself, through the typed entry point.
    void dispatchSnapshot(size_t entry, uint32_t kind, const void* data, size_t size);
    // byte: where in the file the fault was found.
    void fail(uint32_t error, uint64_t byte = noErrorByte);
    void setProgress(float progress) { progressBits_.store(floatBits(progress)); }
    // A record of this time (ms) was handed over now.
    void markPlayed(uint32_t timeMs);

    static uint32_t floatBits(float value);

    // Read by the GUI without a lock.
    std::atomic<uint32_t> duration_{0};
    std::atomic<uint32_t> currentTime_{0};
    std::atomic<double> speed_{1.0};
    std::atomic<uint32_t> errorCode_{simulatorErrorNone};
    std::atomic<uint64_t> errorByte_{noErrorByte};
    std::atomic<uint64_t> playedTick_{0}; // 0: nothing played yet

private:
    static void release(simulatorBase* simulator);
    void requestStop();
    void workerProc(const char* taskName, const char* ownerClass);
    void setComponentTable(std::vector<componentEntry_t> table);
    std::shared_ptr<componentInterface> target(size_t entry) const;

    const std::weak_ptr<hardware::zmBaseStationHardware> hardware_;
    kvApp::taskControl* const tasks_;
    mutable std::shared_mutex stateLock_;
    int state_ = simulatorLoading;
    mutable std::shared_mutex tableLock_;
    std::vector<componentEntry_t> table_;
    mutable std::shared_mutex targetLock_;
    std::vector<std::weak_ptr<componentInterface>> targets_;
    std::atomic<uint32_t> progressBits_{0};
    std::atomic<bool> stop_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool orphaned_ = false; // set and read on the replay thread only
};

} // namespace simulator
