#pragma once
// One sounding session: ties a configured session to its hardware set, owns
// its decoder, telemetry table, processing chain, fly-up state controller and
// completion prompt, and runs the session's delayed-task thread.
//
// Constructed with a null application (tests, tools) the session declares no
// options, posts no events, makes no notifications, registers nothing for
// recovery and its delayed-task thread ends at once.
//
// The libraries below see the session through the interfaces they declare
// (text macros, table and tree owner, event subject, table notifier).
#include "application/appEvents.h"
#include "appCore/kvApplication.h"
#include "dataContainers/telemetryTableOwner.h"
#include "meteoSessions/msStateControl/replayFollowingClock.h"
#include "meteoSessions/msStateControl/stateControllerBaseClass.h"
#include "meteoSessions/msTelemetryProcessing/processingManager.h"
#include "meteoSessions/sondeCompletionSignalProcessor.h"
#include "options/configurationOwner.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/monotonicTime.h"
#include "utilities/telemetryReceiver.h"
#include "utilities/telemetryRecord.h"
#include "utilities/textMacros.h"
#include "utilities/validatableValue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvOptions {
class kvOptionsHolder;
class kvOptionsLinkedCollection;
} // namespace kvOptions
namespace notifications {
class notificationElement;
}
namespace egm2008 {
class correctorInterpolator;
}
namespace hardware {
class zmBaseStationHardware;
class hwTunerBase;
class hwLocatorBase;
class hwTunerChannelBase;
} // namespace hardware
namespace kvApp {
class taskElement;
}
namespace kvOptions {
class tableDescriptorHandlerStd;
}
namespace dt {
class trString;
}

namespace meteoSession {

class soundingSource;
class telemetryDataClass;
class tableLock;

namespace sessionStates {
class stateControllerFlyUp;
} // namespace sessionStates

class MeteoSessionController : public zmDecoders::decodedTelemetryReceiver,
                               public zmDecoders::decoderSession,
                               public kvBaseTypes::telemetryReceiver,
                               public kvApp::textMacroSession,
                               public kvOptions::configurationOwner,
                               public events::eventSession,
                               public telemetryTableOwner {
public:
    static constexpr const char* trContext = "meteoSession::MeteoSessionController";
    // Records kept back from the newest one while special points are found in flight.
    static constexpr int64_t stableEndMargin() { return 20; }

    using valueD_t = kvBaseTypes::validatableValue<double>;

    MeteoSessionController(const std::string& uid, std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
                           kvApp::kvApplication* app, int32_t index);
    ~MeteoSessionController() override;
    MeteoSessionController(const MeteoSessionController&) = delete;
    MeteoSessionController& operator=(const MeteoSessionController&) = delete;

    // Second construction step, right after the constructor.
    void init(const std::shared_ptr<MeteoSessionController>& self);

    // ---- decoded telemetry (decoder worker thread) ---------------------------
    bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                            kvBaseTypes::telemetryAttributes_t* attributes) override;
    // The processing requests the intake adds to a decoded record's word: the
    // stages whose output the record lacks, and those every record gets.
    static uint32_t processingRequestsFor(const kvBaseTypes::zmTelemetryRecordStruct& record);
    // Records refused in flight since the session was made because their time
    // was not after the last stored record's.
    uint64_t recordsRanBack() const { return recordsRanBack_.load(); }
    void sondeCompletionSignal(int signal) override;
    // Raw bytes from the tuner channel or locator; always 0.
    int receiveTelemetry(const int8_t* bytes, uint32_t count,
                         kvBaseTypes::telemetryAttributes_t* attributes) override;
    // Raw samples whose radio conditions are known go to the decoder, this
    // session receiving its records; false without a decoder or when stopped.
    bool decodeSamples(const int8_t* samples, uint32_t count, const zmDecoders::signalRecord_t& signal,
                       kvBaseTypes::telemetryAttributes_t* attributes);

    // ---- hardware and decoder ----------------------------------------------
    void relinkHardware();
    void reinitDecoder(bool keepExisting);
    void reloadDecoderOptions(const std::string& typeId);
    // Without the decoder lock: only after every task ended.
    void destroyDecoder();
    // The decoder's status (zmDecoders::decoderNoSignal ...); decoderNoSignal without a decoder.
    int getDecoderState() const;
    // Samples the current decoder lost at its full input buffer; 0 without one.
    uint64_t decoderDroppedSamples() const;
    bool hasDecoder() const;
    // k1, k2, k3 of the current decoder type; a copy, as the decoder can be
    // replaced while the processing chain runs on another thread.
    std::array<double, 3> getRadCorrCoefficients() const;

    // ---- delayed-task thread -------------------------------------------------
    // A wake-up given before the thread waits is kept until it looks.
    void wakeDelayedTasks();
    // Longest wait of the thread between two passes without a wake-up (1 s; tests lengthen it).
    void setWorkerIdlePeriod(std::chrono::milliseconds period) { workerIdleMs_.store(period.count()); }
    bool isTerminated() const { return terminated_.load(); }
    void setTerminated(bool on) { terminated_.store(on); }

    // ---- station position ----------------------------------------------------
    void getStationPosition(kvBaseTypes::EcefVector_t* out, kvBaseTypes::Wgs84Coord_t* outGeo);
    void invalidateStationPosition();

    // Copies the newest processed record when its counter differs from inOut's.
    bool getLastRecord(kvBaseTypes::zmTelemetryRecordStruct& inOut) const;

    // ---- accessors -------------------------------------------------------------
    std::string getUid() const override { return uid_; }
    int32_t getIndex() const { return index_; }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> getOptions() const { return options_; }
    std::shared_ptr<telemetryDataClass> getTelemetryData() const override { return telemetry_; }
    kvApp::kvApplication* getApp() const override { return app_; }
    // The application's services as the session's decoder uses them.
    kvApp::taskControl* decoderTasks() const override;
    bool applicationRunning() const override;
    std::shared_ptr<kvApp::kvAppConfiguration> decoderConfiguration() const override;
    notifications::notifications* decoderNotifications() const override;
    std::shared_ptr<hardware::zmBaseStationHardware> getHardware() const;
    std::shared_ptr<hardware::hwTunerBase> getTuner() const;
    // The linked hardware set and the telemetry table for the text macros.
    std::shared_ptr<kvApp::textMacroHardware> getMacroHardware() const override;
    std::shared_ptr<kvApp::textMacroData> getMacroData() const override;
    std::weak_ptr<hardware::hwTunerChannelBase> getTunerChannel() const override;
    std::shared_ptr<soundingSource> getSoundingSource() const override;
    std::weak_ptr<hardware::hwLocatorBase> getLocator() const;
    // The session as its decoder reads it.
    std::shared_ptr<kvOptions::optionsInterface> sessionOptions() const override;
    bool hasLinkedLocator() const override { return !getLocator().expired(); }
    bool locatorSample(kvBaseTypes::RaeVector_t& out) const override;
    void collectRecord(kvBaseTypes::zmTelemetryRecordStruct& record) override {
        collectDecodedData(record, nullptr);
    }
    void showOnLocator(const zmDecoders::keyedTextTable& texts) override;
    static std::shared_ptr<hardware::hwTunerChannelBase>
    lockTunerChannel(const std::weak_ptr<MeteoSessionController>& session);
    static std::shared_ptr<hardware::hwLocatorBase>
    lockLocator(const std::weak_ptr<MeteoSessionController>& session);
    std::shared_ptr<sessionStates::stateControllerFlyUp> getStateController() const;
    telemetryProcessing::processingManager& getProcessingManager() { return processing_; }
    std::shared_ptr<egm2008::correctorInterpolator> getEgmInterpolator() const;
    sondeCompletionSignalProcessor& getCompletionProcessor() { return completion_; }
    kvUtils::monotonicTime& getTimeSource() { return *timeSource_; }
    // Replaces the stabilized clock (tests drive its sources).
    void replaceTimeSource(std::unique_ptr<kvUtils::monotonicTime> source);
    // Where a replay into the linked hardware set stands; by default the
    // set's simulator while it plays (tests put their own in).
    void setReplaySource(sessionStates::replayFollowingClock::replaySource_t source);
    // UTC seconds on the flight's clock: the system clock while live; while a
    // replay plays, advancing with the replay from the last live reading.
    double flightTimeNow();
    // Seconds added to the computer's clock wherever the session reads it
    // (the station's date of a flight, the records' system time), so that a
    // replay runs as on another day; 0 unless a replay tool sets it.
    void setWallClockShift(double seconds);
    // The time warning on screen; empty when none.
    std::shared_ptr<notifications::notificationElement> getTimeWarning() const;
    // Current state's flag word; 0 without a state controller.
    uint32_t currentStateFlags() const override;
    // The delayed-task thread's stop callback: refuses outside flight unless forced.
    bool stopRequest(bool query, bool force, dt::trString* refusal);

    // The archive formats table of the session's options; empty until declared.
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> archiveFormatsTable() const;
    void setArchiveFormatsTable(std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table);

    // ---- session services ------------------------------------------------------
    // held: the caller's writer token of the session's table, or noLockHeld.
    void updateAscentNumberPreview();
    void fixAscentAtLaunch(const tableLock* held);
    std::shared_ptr<kvOptions::kvOptionsHolder> makeOptionsSnapshot();
    void attachOptionsSnapshot(const std::shared_ptr<kvOptions::kvOptionsHolder>& snapshot,
                               const tableLock* held);
    void reattachDataOptions(const tableLock* held);
    void resetForNewSounding(const tableLock* held);
    // A start moved since the flight was last processed: the whole flight is
    // processed again from it (the delayed-task thread's work, done at once
    // where the flight must be current). False when no move was pending.
    bool applyMovedStart(telemetryDataClass& table, const tableLock& lock);
    bool captureCheckValues();
    void notifyStateChanged();
    // An empty list allows the switch from "prep".
    void checkBeforeStateSwitch(int32_t kind, std::vector<sessionStates::stateCheckMessage_t>& out,
                                const std::string& target);
    void storeSondeInfo(const kvBaseTypes::zmTelemetryRecordStruct& record);
    bool applySurfaceData(bool checkOnly);
    void putLocalWeather(kvBaseTypes::zmLocalWeatherStationData_t& reading, const std::string& sourceName);
    int64_t getStableEndIndex() override;
    int64_t getStableEndIndex(const tableLock& held);
    bool clearSessionData(bool force, bool checkOnly);
    bool recalcProcessedData(bool force, bool checkOnly, uint32_t handlerMask);
    void resetSpecPoints(const std::string& name);
    void recalcSpecPoints(const std::string& name);
    bool loadDataFile(const std::string& fileName);
    std::string getTitle() const;
    static std::string formatDegMinSec(double value, const std::string& negativePrefix,
                                       const std::string& positivePrefix);

    static valueD_t pickHeight(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickTemperature(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickHumidity(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pressureOf(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickWindSpeed(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickWindDirection(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickVerticalVelocity(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickLatitude(const kvBaseTypes::zmTelemetryRecordStruct& r);
    static valueD_t pickLongitude(const kvBaseTypes::zmTelemetryRecordStruct& r);

private:
    void delayedTaskWorker();
    void delayedTasksProcessing(kvApp::taskElement* task);
    void checkTimeError();
    void raiseTimeWarning(double error);
    // The replay source's reading, called outside its mutex.
    sessionStates::replayFollowingClock::reading_t replayReading();
    bool replayPlays();
    void publishLastRecord(const kvBaseTypes::zmTelemetryRecordStruct& record);
    // The sonde codes and the common options of the session's decoder type, into the table's options.
    void copyDecoderTypeData(telemetryDataClass& table);
    // Stores an accepted record, runs the chain over it, publishes it and
    // follows the special points, all in one writer section of the table.
    // In flight a record whose time is not after the last stored record's is
    // refused (ranBack set) and counted.
    bool storeRecord(telemetryDataClass& table, const kvBaseTypes::zmTelemetryRecordStruct& record,
                     bool& ranBack);
    // Walks the special points up to where the state lets them be final.
    void walkSpecialPoints(telemetryDataClass& table, const tableLock& lock);
    // Logs the count of the run of refused records that just ended, if any.
    void endRunBackRun();
    // The session's own shared pointer (from init, else the application's list).
    std::shared_ptr<MeteoSessionController> sharedSelf() const;
    void postStateEvent(bool telemetryCollected);
    // A copy of one of the hardware links, taken under their mutex.
    template <typename T> std::shared_ptr<T> linked(const std::shared_ptr<T>& link) const;

    const std::string uid_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stopWorker_{false};
    mutable std::shared_mutex decoderLock_;
    std::unique_ptr<zmDecoders::decoderBase> decoder_;
    mutable std::mutex radCorrMutex_; // guards radCorrCoefficients_
    std::array<double, 3> radCorrCoefficients_{0, 0, 0};
    std::shared_ptr<kvOptions::kvOptionsHolder> appOptions_;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options_;
    // Replaced by relinkHardware while the channel's or the locator's thread
    // may deliver; held only to copy or replace the pointers.
    mutable std::mutex linksMutex_;
    std::shared_ptr<hardware::zmBaseStationHardware> hardware_;
    std::shared_ptr<hardware::hwTunerBase> tuner_;
    std::shared_ptr<hardware::hwLocatorBase> locator_;
    std::shared_ptr<hardware::hwTunerChannelBase> tunerChannel_;
    kvApp::kvApplication* const app_;
    std::shared_ptr<telemetryDataClass> telemetry_;
    telemetryProcessing::processingManager processing_;
    const int32_t index_;
    std::shared_ptr<egm2008::correctorInterpolator> egmInterpolator_;
    std::unique_ptr<kvUtils::monotonicTime> timeSource_;
    // One clock for the flight rules, the stamps of records without a time
    // and the ascent's time: the recording's while a replay plays.
    std::mutex replaySourceMutex_;
    sessionStates::replayFollowingClock::replaySource_t replaySource_;
    std::shared_ptr<sessionStates::replayFollowingClock> flightClock_;
    std::mutex flightTimeMutex_;
    bool flightTimeAnchored_ = false;
    double flightTimeAnchor_ = 0;  // UTC of the last live reading
    double flightClockAnchor_ = 0; // the flight clock then
    std::atomic<bool> stampsFollowReplay_{false};
    std::atomic<double> wallClockShift_{0.0};
    double wallClockNow() const;
    // Time warning state; touched by the decoder thread and the notification actions.
    mutable std::mutex warningMutex_;
    double lastTimeError_ = 0;
    std::shared_ptr<notifications::notificationElement> timeWarning_;
    std::atomic<int32_t> recordCounter_{0};
    // Records refused in flight for running back in time: all, and those of the current run.
    std::atomic<uint64_t> recordsRanBack_{0};
    std::atomic<uint64_t> ranBackRun_{0};
    // The newest processed record; the counter lets readers skip the copy.
    mutable std::mutex lastRecordMutex_;
    kvBaseTypes::zmTelemetryRecordStruct lastRecord_;
    std::atomic<int32_t> lastRecordCounter_{-1};
    mutable std::mutex stateMutex_; // guards the pointer only; set once by init
    std::shared_ptr<sessionStates::stateControllerFlyUp> stateController_;
    sondeCompletionSignalProcessor completion_;
    std::condition_variable workerWake_;
    std::mutex workerMutex_;
    bool workPending_ = false; // guarded by workerMutex_
    std::atomic<int64_t> workerIdleMs_{1000};
    std::thread worker_;
    std::mutex stationMutex_;
    int32_t stationStamp_ = -2;
    kvBaseTypes::EcefVector_t stationEcef_;
    kvBaseTypes::Wgs84Coord_t stationGeo_;
    std::atomic<bool> terminated_{false};
    std::weak_ptr<MeteoSessionController> self_;
    mutable std::mutex archiveTableMutex_;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> archiveFormatsTable_;
};

} // namespace meteoSession
