#pragma once
// The in-memory store of one sounding: telemetry records, local weather
// readings, flight indexes, data locks and the special-point / inversion
// containers computed over the records.
//
// Locking: one reader-writer mutex guards everything but the atomics.
// lockRead/lockWrite hand out a tableLock token; an operation taking
// `const tableLock* held` runs under the caller's token, or locks for itself
// when given noLockHeld (tableLock.h). Changes are announced once the writer
// lock is given back.
//
// Session attributes (kept in the options holder), column descriptors and
// column texts live in sibling units working on the table; this class only
// keeps the link to the holder and the two ground-check values.
#include "debugging/recovery/recoverable.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryTableOwner.h"
#include "utilities/dataLocks.h"
#include "utilities/describedVector.h"
#include "utilities/telemetryRecord.h"
#include "utilities/textMacros.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kvOptions {
class kvOptionsHolder;
}

namespace meteoSession {

class indexBasedExtendedDataBase;
class idxSpecPointsTemp;
class idxSpecPointsHumi;
class idxSpecPointsSpd;
class idxSpecPointsDir;
class idxOngroundInversions;

class telemetryDataClass : public recoverable, public kvApp::textMacroData {
public:
    using record_t = kvBaseTypes::zmTelemetryRecordStruct;
    using localWeather_t = kvBaseTypes::zmLocalWeatherStationData_t;
    using recordTable_t = kvBaseTypes::descriptedStrVector<record_t>;
    using localWeatherTable_t = kvBaseTypes::descriptedStrVector<localWeather_t>;
    using extendedList_t = std::vector<std::unique_ptr<indexBasedExtendedDataBase>>;
    using optionsPtr_t = std::shared_ptr<kvOptions::kvOptionsHolder>;
    // (mark, value) pairs for a task heartbeat during long saves.
    using progressCallback_t = std::function<void(int32_t mark, int32_t value)>;

    // State flag bits; set here, cleared by the session worker.
    enum : int32_t { stateStartIndexChanged = 1, stateDataChanged = 2, stateDiagnosticRequest = 4 };

    // Recovery block keys; an extended container i uses keyExtendedFirst + i. The walk states
    // of all containers share one block, restored after their lists.
    enum : int32_t {
        keyRecords = 0,
        keyOptions = 1,
        keyExtendedFirst = 2,
        keyIndexes = 16,
        keyDataLocks = 17,
        keyLocalWeather = 18,
        keyWalkStates = 19
    };

    static constexpr double checkValueUnset = -1000.0;

    // What the table needs of its session, until the session controller
    // exists to provide it. Each hook may be empty.
    struct sessionHooks_t {
        // Wakes the session worker; must not block nor take the table's lock.
        std::function<void()> wakeWorker;
        // The session's options holder as kept by the application (recovery of
        // the options block); empty when the session has none.
        std::function<optionsPtr_t()> sessionOptions;
        // Links a holder (possibly empty) to the session after a recovery load.
        std::function<void(const optionsPtr_t&)> linkSessionOptions;
    };

    telemetryDataClass(bool buildDescriptions, bool createExtended, const std::string& name = {},
                       recoveryOwner* application = nullptr, telemetryTableOwner* notifier = nullptr);
    // Never registered for recovery; gets new empty extended containers and an
    // independent copy of the source's options.
    telemetryDataClass(const telemetryDataClass& source);
    // Such a copy whose containers also hold the source's special points and
    // inversions (what is written of a finished flight), made under the
    // caller's token of source or, with noLockHeld, under its reader lock.
    static std::shared_ptr<telemetryDataClass> makeSnapshot(const telemetryDataClass& source,
                                                            const tableLock* held);
    telemetryDataClass& operator=(const telemetryDataClass&) = delete;
    ~telemetryDataClass() override;

    // Set once, before the table is shared with other threads.
    void setSessionHooks(sessionHooks_t hooks);

    // ---- guards and change notification
    tableLock lockRead() const;
    tableLock lockWrite();
    // Bumps the change counter, sets stateDataChanged and wakes the worker;
    // called by a thread holding the writer lock, it does so when the lock is
    // given back.
    void notifyDataChanged();
    int32_t changeCounter() const { return changeCounter_.load(); }
    int32_t stateFlags() const { return stateFlags_.load(); }
    void setStateFlags(int32_t bits, bool set);
    telemetryTableOwner* controller() const { return notifier_; }

    // ---- indexes; no lock taken, callers hold at least the reader lock
    int32_t startIndex() const { return startIndex_.load(); } // as stored
    int32_t finalIndex() const { return finalIndex_.load(); } // as stored
    int32_t beginIndex() const;
    // Resets a non-negative final index below the start index to -1.
    int32_t endIndex() const;
    size_t workRangeSize() const;
    void startIndex(int32_t index, const tableLock* held);
    void setEndIndex(int32_t index, const tableLock* held);
    // Runs the special-point and inversion containers up to index.
    void indexDataProcessDataToIdx(size_t index, bool isFinalIndex, const tableLock* held);

    // ---- records
    void appendRecord(const record_t& record, const tableLock* held);
    // index < 0: the last record.
    bool getRecord(record_t& out, int32_t index, const tableLock* held) const;
    void appendLocalWeather(const localWeather_t& reading, const std::string& sourceName);
    // Direct access; hold the matching lock.
    recordTable_t& telemetry() { return records_; }
    const recordTable_t& telemetry() const { return records_; }
    localWeatherTable_t& localWeather() { return localWeather_; }
    const localWeatherTable_t& localWeather() const { return localWeather_; }
    size_t recordCount() const { return records_.size(); }

    // ---- columns: fills the column descriptors of both tables (from the
    // column units) and installs the index hooks of the record table.
    void buildDescriptions();
    void applyDataIfaceCBacks();

    // ---- extended data
    indexBasedExtendedDataBase* findExtendedData(const std::string& name) const;
    const extendedList_t& extendedData() const { return extended_; }
    idxSpecPointsTemp* specPointsTemp() const { return spTemp_; }
    idxSpecPointsHumi* specPointsHumi() const { return spHumi_; }
    idxSpecPointsSpd* specPointsSpd() const { return spSpd_; }
    idxSpecPointsDir* specPointsDir() const { return spDir_; }
    idxOngroundInversions* groundInversions() const { return inversions_; }
    void resetExtendedProcessing(const tableLock* held);
    void cutExtendedToEndIndex(const tableLock* held);
    void clearExtendedData(const tableLock* held);
    void refreshExtendedData(const tableLock* held);
    void removeExtraPoints(size_t index, const tableLock* held);

    // ---- options link and ground-check values
    optionsPtr_t options() const;
    void setOptions(optionsPtr_t holder, const tableLock* held);
    double checkTemperatureValue() const { return checkTemperature_.load(); }
    void setCheckTemperatureValue(double value) { checkTemperature_.store(value); }
    double checkHumidityValue() const { return checkHumidity_.load(); }
    void setCheckHumidityValue(double value) { checkHumidity_.store(value); }

    // ---- launch time (session attributes) for the text macros; negative while not set
    double flyBeginTime() const override;
    // Rounded to the synoptic hour.
    double meteoFlyBeginTime() const override;

    // ---- life cycle
    void clear(const tableLock* held);
    bool doClear(const tableLock& held);
    void clearData(const tableLock* held);

    // ---- data locks (none of these notifies)
    void addDataLock(const kvBaseTypes::dataLock_t& lock, const tableLock* held);
    bool getDataLock(size_t n, kvBaseTypes::dataLock_t& out, const tableLock* held) const;
    bool setDataLock(size_t n, const kvBaseTypes::dataLock_t& lock, const tableLock* held);
    void removeDataLock(size_t n, const tableLock* held);
    size_t dataLocksCount(const tableLock* held) const;
    // Leaves the record marks as they are.
    void clearDataLocks(const tableLock* held);
    bool isIndexLocked(size_t index) const;
    bool isRecordLocked(size_t index) const;
    void refreshLockMarks(const tableLock* held);
    // Stream forms of the lock list; no lock taken, callers hold the reader
    // (save) or writer (load) lock.
    bool saveDataLocks(std::ostream& out, uint32_t& bytes, uint32_t& lockCount) const;
    bool loadDataLocks(std::istream& in, uint32_t byteBudget, uint32_t lockCount);

    // ---- table stream forms; no lock taken by save (hold the reader lock);
    // load runs with the writer lock held by the caller.
    bool saveRecords(std::ostream& out, uint32_t& bytes, uint32_t& recordCount, bool pack) const;
    bool saveLocalWeather(std::ostream& out, uint32_t& bytes, uint32_t& recordCount, bool pack,
                          const progressCallback_t& progress = {}) const;
    // accept (when given) sees each row as soon as it is read, while it is still in the caches,
    // with its position; false there fails the load.
    template <typename Row> using rowCheck_t = std::function<bool(size_t, const Row&)>;
    bool loadRecords(std::istream& in, uint32_t byteBudget, uint32_t recordCount,
                     const rowCheck_t<record_t>& accept = {});
    bool loadLocalWeather(std::istream& in, uint32_t byteBudget, uint32_t recordCount,
                          const rowCheck_t<localWeather_t>& accept = {});

    // ---- crash recovery
    // Hands every block over; the record images only when the table changed since they were last
    // handed over.
    void saveRecoveryBlocks(const tableLock* held, const progressCallback_t& progress = {});
    // The recovery file is about to be written: a growing flight is copied once per file, not
    // once per record.
    void handOverRecoveryData() override;
    // How often changed record images were handed over for recovery (each time only the rows that
    // changed or came since the last).
    uint64_t recoveryImageCopies() const { return recoveryImageCopies_.load(); }
    // True when the blocks were last handed over longer than `age` ago, or never, on the table's
    // recovery clock (by default the steady clock).
    bool recoveryHandOverOlderThan(std::chrono::steady_clock::duration age) const;
    using recoveryClock_t = std::function<std::chrono::steady_clock::time_point()>;
    // Replaces the recovery clock (tests).
    void setRecoveryClock(recoveryClock_t clock);
    // Takes the writer lock for each block.
    // A failed block loses only its own part (the records, the readings, one
    // list); without the records the file is passed over for the older one.
    bool restoreRecoveryData(int32_t key, std::istream& in, uint64_t size) override;
    bool isEssentialRecoveryBlock(int32_t key) const override { return key == keyRecords; }

private:
    friend class tableLock;

    telemetryDataClass(const telemetryDataClass& source, const tableLock& sourceLock);
    // Called by a writer token once it holds the lock: rows still shared with a snapshot are
    // copied before anything can change them.
    void ownRowsForWriting();
    void createExtendedContainers();
    void bindDirectReference(indexBasedExtendedDataBase* container);
    void forEachExtended(const tableLock* held, const std::function<void(indexBasedExtendedDataBase&)>& call);
    void announceRecoveryKeys(bool withExtended);
    bool restoreLocked(int32_t key, std::istream& in, uint64_t size, const tableLock& held);
    void announceChange();
    std::chrono::steady_clock::time_point recoveryNow() const;
    // These three: the caller holds the writer lock.
    void clearContents();
    void markLockedRecords();
    void failStreamLoad();
    // Takes the indexes of a table read from the stream form, or clears the table when it failed.
    bool acceptStreamLoad(bool ok, const char* what, int32_t start, int32_t final);

    telemetryTableOwner* notifier_ = nullptr;
    sessionHooks_t hooks_;
    std::atomic<int32_t> changeCounter_{0};
    std::atomic<int32_t> stateFlags_{0};
    mutable std::shared_mutex dataMutex_;
    // The thread holding the writer lock (none: a default id) and whether it
    // changed anything; the token announces the change when it gives the lock back.
    std::atomic<std::thread::id> writerThread_{};
    bool changedInSection_ = false;
    optionsPtr_t options_;
    std::atomic<double> checkTemperature_{checkValueUnset};
    std::atomic<double> checkHumidity_{checkValueUnset};
    // Atomic because readers holding only the reader lock reset a final index
    // below the start index.
    mutable std::atomic<int32_t> startIndex_{-1};
    mutable std::atomic<int32_t> finalIndex_{-1};
    // Written by the recovery save outside the table's lock.
    std::atomic<int32_t> savedOptionsCounter_{-3};
    // The record images as last handed over to the recovery controller, kept so that a save
    // finds and hands over only the rows that changed or came since. One save at a time.
    std::mutex recoverySaveMutex_;
    std::vector<uint8_t> recoveryImages_;
    // (offset, length) of the images the last save changed.
    std::vector<std::pair<size_t, size_t>> changedImages_;
    // The change counter of the record images the controller holds; -1: none handed over.
    int32_t handedImagesVersion_ = -1;
    // By key: the blocks versioned by their bytes as last handed over, with the version they
    // went with. Under recoverySaveMutex_.
    struct handedBlock_t {
        std::vector<char> bytes;
        int32_t version = 0;
    };
    std::map<int32_t, handedBlock_t> handedBlocks_;
    std::atomic<uint64_t> recoveryImageCopies_{0};
    // When the blocks were last handed over, on the recovery clock; the lowest value: never.
    std::atomic<std::chrono::steady_clock::rep> recoveryHandedAt_{
        std::numeric_limits<std::chrono::steady_clock::rep>::lowest()};
    mutable std::mutex recoveryClockMutex_;
    recoveryClock_t recoveryClock_;
    std::vector<kvBaseTypes::dataLock_t> dataLocks_;
    recordTable_t records_;
    localWeatherTable_t localWeather_;
    extendedList_t extended_;
    idxSpecPointsTemp* spTemp_ = nullptr;
    idxSpecPointsHumi* spHumi_ = nullptr;
    idxSpecPointsSpd* spSpd_ = nullptr;
    idxSpecPointsDir* spDir_ = nullptr;
    idxOngroundInversions* inversions_ = nullptr;
};

} // namespace meteoSession
