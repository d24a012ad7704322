#pragma once
// The fly-up state machine of one meteo session: preparation, ascent, fall and
// completion, switched by the operator and by the telemetry itself.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "debugging/recovery/recoverable.h"
#include "meteoSessions/msStateControl/stateControllerBaseClass.h"
#include "options/fastOptionsBase.h"

namespace kvApp {
class kvApplication;
}
namespace notifications {
class notificationElement;
}

namespace meteoSession {

class telemetryDataClass;
class tableLock;

namespace sessionStates {

class stateControllerFlyUp : public stateControllerBaseClass,
                             public std::enable_shared_from_this<stateControllerFlyUp>,
                             private kvOptions::fastOptionsBase,
                             private recoverable {
public:
    using tablePtr_t = std::shared_ptr<telemetryDataClass>;
    // Monotonic seconds; replaceable so the lost-signal rule can be driven without waiting.
    using clock_t = std::function<double()>;

    static constexpr size_t recoveryBlockSize = 12;
    // Recovery block whose one byte says the finished flight's archive has not completed.
    static constexpr int32_t archiveBlockKey = 1;

    // Actions queued by a switch, in the order they run.
    enum pendingAction_t : int {
        paRefindBegin,
        paRefindEnd,
        paLaunchFix,
        paProcessSpecialPointsToEnd,
        paPutToArchive,
        paResetForNewSounding,
        paReady,
        paCaptureCheckValues,
        paReattachDataOptions,
        paNotifyStateChanged,
        paPlayStateSound,
        paCount
    };
    // Told of every action just before it runs (diagnostics).
    using actionObserver_t = std::function<void(pendingAction_t action)>;
    void setActionObserver(actionObserver_t observer);
    static const char* pendingActionName(pendingAction_t action);

    stateControllerFlyUp(MeteoSessionController* session, const std::string& recoveryName,
                         kvApp::kvApplication* app);
    ~stateControllerFlyUp() override;

    size_t stateCount() const override;
    const sessionStateDescription_t& stateById(const std::string& id) const override;
    const sessionStateDescription_t& stateByIndex(size_t index) const override;
    std::string currentStateId() const override;
    stateControlResult switchToState(const std::string& targetId, stateSwithSrc_t source,
                                     dt::trString* errorText = nullptr) override;
    std::vector<stateCheckMessage_t> checkSwitchToState(const std::string& targetId) override;
    uint32_t stateFlags(const std::string& id = std::string()) const override;
    void meteosessionDataReceivedNew(MeteoSessionController* session) override;
    void completeSession(bool loaded, const tableLock* held) override;
    void refindBeginIndex(size_t startSearchIdx, const tableLock* held) override;
    void refindEndIndex(size_t startSearchIdx, const tableLock* held) override;

    // Periodic check for completion method 4: a flight whose records stopped
    // arriving for "fly.end.lsto" seconds ends when the fall rules agree.
    // Meant for the session's delayed-task thread (about once a second).
    void checkLostSignal();
    void checkLostSignal(double now);
    void setClock(clock_t clock);
    // A restore cannot hand blocks (it runs under the recovery registry's
    // lock), so the controller still holds the block from before it: hand
    // the restored state once. For the session's delayed-task thread; true
    // when it handed a block.
    bool handRestoredState();
    // The finished flight's archive was started and has not completed yet (also when a restore
    // brought that back): the recovery files keep the flight, and a restart archives it again.
    bool flightArchivePending() const { return archivePending.load(); }

    // The switch itself; the caller holds the controller's mutex.
    stateControlResult doSwitchToState(const std::string& targetId, stateSwithSrc_t source, bool skipChecks,
                                       dt::trString* errorText);
    // Runs the marked actions in order, then saves the recovery block; without
    // the mutex. held: the caller's writer token of the table, or noLockHeld.
    void runPendingActions(const tableLock* held);

    // Flight rules over the table, under the caller's token or the table's reader lock.
    bool detectFallBeginning(const tablePtr_t& table, const tableLock* held);
    bool detectFallForTime(const tablePtr_t& table, const tableLock* held);
    bool detectFallOnHeight(const tablePtr_t& table, const tableLock* held);
    bool detectSoaringBalloon(const tablePtr_t& table, const tableLock* held);

    // Recovery: the 12-byte block (current index, dynamic word) and its restore.
    std::vector<uint8_t> recoveryBlock() const;
    bool restoreFromStream(int32_t key, std::istream& in, uint64_t length);

    // The completion question currently posted, if any.
    std::shared_ptr<notifications::notificationElement> heldQuestion() const;
    // The question's actions, as the notification centre runs them.
    void ignoreQuestion();
    void completeFromQuestion();

private:
    struct tuning_t {
        bool disableStartFix = false;
        double startRecheckHeight = 1000;
        double launchpadHeight = 200;
        double minLiftSpeed = 0.5;
        bool limitByLaunchpad = false;
        int32_t completionMethod = 0;
        int32_t completionAction = 0;
        double fallTime = 0;
        double fallHeight = 0;
        double lostSignalTimeout = 0;
        bool soaringUse = true;
        bool fallingStateUse = false;
        double soaringHeight = 0;
        double soaringTime = 0;
        double slowFallTime = 0;
    };

    void optionsChanged() override;
    bool restoreRecoveryData(int32_t key, std::istream& in, uint64_t size) override;

    tuning_t tuning() const;
    void buildStates();
    void declareOptions(kvApp::kvApplication* app);
    void mark(pendingAction_t action) { pending[action].store(true); }
    size_t currentPos() const { return currentIndex.load(); }
    const sessionStateDescription_t& currentState() const;
    const sessionStateDescription_t* firstStateOfKind(int32_t kind) const;
    tablePtr_t table() const;
    std::vector<stateCheckMessage_t> collectSwitchChecks(const sessionStateDescription_t& target);
    void doAfterSwitch(size_t previous, stateSwithSrc_t source);
    void closeNotification();
    void completionAction(const tuning_t& t);
    void postQuestion();
    void automaticSwitch(int32_t kind);
    void saveRecoveryState();
    void saveArchiveState();
    // The finished flight into the archive; the mark stays until the run has ended.
    void putToArchive(const tableLock* held);
    void archiveCompleted();
    // Detection parts; the controller's mutex is held.
    bool detectLaunch(const tablePtr_t& table);
    void correctStartPoint(const tablePtr_t& table, const tuning_t& t);
    void decide(const tablePtr_t& table, const tuning_t& t, bool launchDetected);
    void endFlight(const tablePtr_t& table, const tuning_t& t, int32_t targetKind, const char* ruleText);
    void soaringRule(const tablePtr_t& table, const tuning_t& t);
    bool lostSignalEnds(const tablePtr_t& table, const tuning_t& t, int32_t kind);

    MeteoSessionController* session = nullptr;
    kvApp::kvApplication* app = nullptr;
    std::vector<sessionStateDescription_t> states;
    sessionStateDescription_t emptyState;
    std::atomic<uint32_t> recoverySaveCount{0};
    std::atomic<bool> restoredUnhanded{false};
    std::atomic<bool> archivePending{false};
    // A restore brought back an archive that had not completed: the next start runs it again.
    std::atomic<bool> archiveRestoredPending{false};
    std::atomic<uint32_t> archiveSaveCount{0};
    std::mutex mutex;
    std::atomic<bool> pending[paCount] = {};
    // Also cleared by the refindBegin action, which runs without the mutex.
    std::atomic<bool> startCorrectionArmed{false};
    std::atomic<bool> startCorrectionStep2{false};
    bool isLoading = false;
    std::atomic<uint64_t> currentIndex{0};
    std::atomic<uint32_t> dynamicFlags{0};
    bool checkingUse = false;

    mutable std::mutex tuningMutex;
    tuning_t tuning_;

    int32_t notifiedKind = 5;
    bool notified = false;
    mutable std::mutex notificationMutex;
    std::shared_ptr<notifications::notificationElement> heldNotification;

    // Lost-signal bookkeeping (under the mutex).
    clock_t clock;
    double lastArrival = -1;
    size_t lastRecordCount = 0;
    bool lostSignalSeen = false;

    std::mutex observerMutex;
    actionObserver_t actionObserver;
};

} // namespace sessionStates
} // namespace meteoSession
