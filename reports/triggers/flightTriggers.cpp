#include "reports/triggers/flightTriggers.h"

#include "application/appEvents.h"
#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "reports/reportsController.h"
#include "utilities/sessionStateFlags.h"

#include <cmath>

KV_LOG_GROUP("trgPerid", "Periodic reports trigger", 4);

namespace reports {

namespace {

using meteoSession::sessionStates::stCompleted;
using meteoSession::sessionStates::stInFlight;

} // namespace

// ---- event-based

triggerEventBased::triggerEventBased(const std::string& uid, reportSequence& sequence)
    : triggerBase(uid, sequence), kvOptions::fastOptionsBase(
                                      std::weak_ptr<kvOptions::kvOptionsLinkedCollection>(options())) {
    configs()
        ->newDescriptor()
        ->setPage("Basic")
        .setKey(eventTypeKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(ownerClass)
        .setOrder(22)
        .setDefaultLLong(0)
        .addChoice("0", "On fly completed")
        .addChoice("1", "On telemetry data collected")
        .setCaption("Value type");
    addCommonOptions("Basic", orderBase, true);
}

void triggerEventBased::optionsChanged() {
    auto opts = options();
    sessionChoice_ = opts->getString(sessionKey, std::string(anySession));
    eventType_ = static_cast<int32_t>(opts->getLLong(eventTypeKey, int64_t(-1)));
    reloadConfirmation();
}

bool triggerEventBased::sessionMatches(const events::eventSession* session) const {
    return triggerBase::sessionMatches(sessionChoice_, session);
}

bool triggerEventBased::eventReceive(const events::appEvent& event) {
    checkUpdate();
    if (eventType_ == telemetryCollected) {
        if (event.getType() != events::appEvent::telemetryCollectedType)
            return true;
        auto session = sessionOf(event);
        if (session && sessionMatches(session.get()))
            fire(*session);
    } else if (eventType_ == flyCompleted) {
        if (event.getType() != events::appEvent::sessionStateChangedType)
            return true;
        auto session = sessionOf(event);
        if (!session || !sessionMatches(session.get()))
            return true;
        // The flags as they are now, not as they were when the event was posted.
        const uint32_t flags = session->currentStateFlags();
        if (flags & stInFlight) {
            armed_ = true;
        } else if (flags & stCompleted) {
            if (armed_.exchange(false))
                fire(*session);
        } else {
            armed_ = false;
        }
    }
    return true;
}

// ---- height

triggerOnHeightReached::triggerOnHeightReached(const std::string& uid, reportSequence& sequence)
    : triggerBase(uid, sequence), kvOptions::fastOptionsBase(
                                      std::weak_ptr<kvOptions::kvOptionsLinkedCollection>(options())) {
    auto set = configs();
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(valueTypeKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(ownerClass)
        .setOrder(22)
        .setDefaultLLong(0)
        .addChoice("0", "Pressure (hPa)")
        .addChoice("1", "Geopotential height (m)")
        .setCaption("Value type");
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(heightKey)
        .setValueType(kvOptions::dvtDouble)
        .setOwnerClass(ownerClass)
        .setOrder(33)
        .setDefaultDouble(95.0)
        .setCaption("Value");
    addCommonOptions("Basic", orderBase, true);
}

void triggerOnHeightReached::optionsChanged() {
    auto opts = options();
    sessionChoice_ = opts->getString(sessionKey, std::string(anySession));
    valueType_ = static_cast<int32_t>(opts->getLLong(valueTypeKey, int64_t(0)));
    threshold_ = opts->getDouble(heightKey, 0.0);
    reloadConfirmation();
}

bool triggerOnHeightReached::reachedState(const std::string& sessionUid) {
    std::lock_guard guard(reachedLock_);
    auto found = reached_.find(sessionUid);
    return found != reached_.end() && found->second;
}

void triggerOnHeightReached::setReachedState(const std::string& sessionUid, bool state) {
    std::lock_guard guard(reachedLock_);
    reached_[sessionUid] = state;
}

bool triggerOnHeightReached::eventReceive(const events::appEvent& event) {
    if (event.getType() != events::appEvent::telemetryCollectedType)
        return true;
    checkUpdate();
    auto session = sessionOf(event);
    if (!session || !sessionMatches(sessionChoice_, session.get()))
        return true;
    const int64_t index = session->getStableEndIndex();
    const auto source = session->getSoundingSource();
    auto data = source ? source->telemetry() : nullptr;
    if (!data)
        return true;
    meteoSession::telemetryDataClass::record_t record{};
    record.clear();
    if (!data->getRecord(record, static_cast<int32_t>(index), meteoSession::noLockHeld))
        return true;
    const std::string uid = session->getUid();
    if (!(session->currentStateFlags() & stInFlight)) {
        setReachedState(uid, true);
        return true;
    }
    bool reached = false;
    if (valueType_ == pressure) {
        // Climbing through the level: the pressure falls below it.
        if (record.pressureCalcValid)
            reached = threshold_ > record.pressureCalc;
        else if (record.pressureMeasuredValid)
            reached = threshold_ > record.pressureMeasured;
    } else if (valueType_ == geopotentialHeight) {
        // Climbing through the height, as the pressure type climbs through its level.
        if (record.coordFilt.geopotentialHeightValid)
            reached = record.coordFilt.geopotentialHeight > threshold_;
        else if (record.coord.geopotentialHeightValid)
            reached = record.coord.geopotentialHeight > threshold_;
    }
    if (reached == reachedState(uid))
        return true;
    setReachedState(uid, reached);
    if (reached)
        fire(*session);
    return true;
}

// ---- periodic

triggerPeriodic::triggerPeriodic(const std::string& uid, reportSequence& sequence)
    : triggerBase(uid, sequence), kvOptions::fastOptionsBase(
                                      std::weak_ptr<kvOptions::kvOptionsLinkedCollection>(options())) {
    auto set = configs();
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(periodKey)
        .setValueType(kvOptions::dvtDouble)
        .setOwnerClass(ownerClass)
        .setOrder(22)
        .setDefaultDouble(1.0)
        .setCaption("Period (sec)");
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(inFlightKey)
        .setValueType(kvOptions::dvtBool)
        .setOwnerClass(ownerClass)
        .setOrder(33)
        .setDefaultBool(true)
        .setCaption("Only in flying state");
    addCommonOptions("Basic", orderBase, false);
}

void triggerPeriodic::optionsChanged() {
    auto opts = options();
    period_ = opts->getDouble(periodKey, 1.0);
    // Not a number, or below a second: one second, shown on the page as such.
    if (!std::isfinite(period_) || period_ < minimumPeriod) {
        period_ = minimumPeriod;
        opts->setDouble(periodKey, period_, false);
        nextDue_ = 0;
    } else if (period_ * 1000.0 > maximumPeriodMs) {
        period_ = maximumPeriodMs / 1000.0;
    }
    sessionChoice_ = opts->getString(sessionKey, std::string(anySession));
    const bool current = onlyInFlight_;
    onlyInFlight_ = opts->getBool(inFlightKey, current);
}

uint32_t triggerPeriodic::periodicCheck(uint64_t now) {
    checkUpdate();
    const uint64_t period = static_cast<uint64_t>(static_cast<uint32_t>(period_ * 1000.0));
    if (nextDue_ == 0 || nextDue_ > now + period) {
        nextDue_ = now + period;
        return static_cast<uint32_t>(period);
    }
    if (now < nextDue_)
        return static_cast<uint32_t>(nextDue_ - now);
    // Due. After a stall of more than a period the missed firings are not
    // caught up: one firing, and the next a full period from now.
    nextDue_ = now - nextDue_ >= period ? now + period : nextDue_ + period;
    doPeriodic();
    return nextDue_ > now ? static_cast<uint32_t>(nextDue_ - now) : 1u;
}

void triggerPeriodic::doPeriodic() {
    KVLOGO_D << "Periodic shoot at triggerPeriodic with UID " << uid();
    for (const auto& s : sessions()) {
        const auto& session = s.session;
        if (!session || !sessionMatches(sessionChoice_, session.get()))
            continue;
        if (onlyInFlight_ && !(session->currentStateFlags() & stInFlight))
            continue;
        fire(*session);
    }
}

} // namespace reports
