#pragma once
// The event-based trigger (flight completed, telemetry collected), the height
// trigger (a pressure or geopotential height crossed in flight) and the
// periodic trigger.
#include "options/fastOptionsBase.h"
#include "reports/triggers/triggerBase.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace reports {

class triggerEventBased : public triggerBase, private kvOptions::fastOptionsBase {
public:
    static constexpr const char* ownerClass = "reports::triggerEventBased";
    static constexpr const char* eventTypeKey = "event-type";
    enum eventType_t : int32_t { flyCompleted = 0, telemetryCollected = 1 };

    triggerEventBased(const std::string& uid, reportSequence& sequence);
    bool eventReceive(const events::appEvent& event) override;
    bool sessionMatches(const events::eventSession* session) const;
    // A flight was seen and its completion not yet.
    bool isArmed() const { return armed_.load(); }

private:
    void optionsChanged() override;

    std::string sessionChoice_;
    int32_t eventType_ = -1;
    std::atomic<bool> armed_{false};
};

class triggerOnHeightReached : public triggerBase, private kvOptions::fastOptionsBase {
public:
    static constexpr const char* ownerClass = "reports::triggerOnHeightReached";
    static constexpr const char* valueTypeKey = "height-type";
    static constexpr const char* heightKey = "height";
    enum valueType_t : int32_t { pressure = 0, geopotentialHeight = 1 };

    triggerOnHeightReached(const std::string& uid, reportSequence& sequence);
    bool eventReceive(const events::appEvent& event) override;
    bool reachedState(const std::string& sessionUid);
    void setReachedState(const std::string& sessionUid, bool state);

private:
    void optionsChanged() override;

    std::string sessionChoice_;
    int32_t valueType_ = -1;
    double threshold_ = 0.0;
    std::unordered_map<std::string, bool> reached_;
    std::mutex reachedLock_;
};

class triggerPeriodic : public triggerBase, private kvOptions::fastOptionsBase {
public:
    static constexpr const char* ownerClass = "reports::triggerOnHeightReached";
    static constexpr const char* periodKey = "period";
    static constexpr const char* inFlightKey = "onthefly";
    static constexpr double minimumPeriod = 1.0;
    static constexpr double maximumPeriodMs = 4294967295.0;

    triggerPeriodic(const std::string& uid, reportSequence& sequence);
    uint32_t periodicCheck(uint64_t now) override;
    void doPeriodic();

private:
    void optionsChanged() override;

    uint64_t nextDue_ = 0;
    double period_ = minimumPeriod;
    std::string sessionChoice_;
    bool onlyInFlight_ = false;
};

} // namespace reports
