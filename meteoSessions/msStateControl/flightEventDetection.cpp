// Automatic flight events of the fly-up state machine: launch, start-point
// correction, end of the flight and the start/end index searches.
#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"

#include <algorithm>
#include <limits>

namespace meteoSession::sessionStates::detail {
logGroup_t& stFlyUpLogGroup();
}

KV_USE_LOG_GROUP(meteoSession::sessionStates::detail::stFlyUpLogGroup());

namespace meteoSession {
namespace sessionStates {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

bool hasHeight(const record_t& r) {
    return r.coordFilt.geopotentialHeightValid;
}
double height(const record_t& r) {
    return r.coordFilt.geopotentialHeight;
}
bool hasSpeed(const record_t& r) {
    return r.verticalVelocityFiltValid;
}
double speed(const record_t& r) {
    return r.verticalVelocityFilt;
}
bool hasTime(const record_t& r) {
    return r.referenceTimeValid;
}
double timeOf(const record_t& r) {
    return r.referenceTime;
}

// Descent slower than this is a slow fall; faster ones belong to the fall rules
// (the newest speed of the falling-beginning rule must be below -4 m/s).
constexpr double slowFallSpeedLimit = 4.0;

} // namespace

// ---- entry points ------------------------------------------------------------

void stateControllerFlyUp::meteosessionDataReceivedNew(MeteoSessionController* caller) {
    checkUpdate();
    if (!session || !caller || (caller != session && caller->getUid() != session->getUid()))
        return;
    auto t = table();
    const tuning_t tune = tuning();
    {
        std::lock_guard guard(mutex);
        if (t) {
            size_t n = 0;
            {
                const auto lock = t->lockRead();
                n = t->recordCount();
            }
            const int32_t kind = currentState().kind;
            bool lost = false;
            if (n > lastRecordCount) {
                const double now = clock();
                // A record after a silence as long as the time-out: the signal was lost meanwhile.
                lost = lastArrival >= 0 && now - lastArrival >= tune.lostSignalTimeout;
                lastArrival = now;
                lostSignalSeen = false;
            }
            lastRecordCount = n;
            bool launchDetected = false;
            if (kind == 2)
                launchDetected = detectLaunch(t);
            if (kind == 3)
                correctStartPoint(t, tune);
            const bool ended = lost && tune.completionMethod == 4 && tune.lostSignalTimeout > 0 &&
                               (kind == 3 || kind == 4) && lostSignalEnds(t, tune, kind);
            if (!ended)
                decide(t, tune, launchDetected);
        }
    }
    runPendingActions(noLockHeld);
}

void stateControllerFlyUp::checkLostSignal() {
    double now;
    {
        std::lock_guard guard(mutex);
        now = clock();
    }
    checkLostSignal(now);
}

void stateControllerFlyUp::checkLostSignal(double now) {
    checkUpdate();
    const tuning_t tune = tuning();
    if (tune.completionMethod != 4 || tune.lostSignalTimeout <= 0)
        return;
    auto t = table();
    if (!t)
        return;
    bool acted = false;
    {
        std::lock_guard guard(mutex);
        const int32_t kind = currentState().kind;
        if (kind != 3 && kind != 4)
            return;
        if (lastArrival < 0) {
            // After a restore the silence counts from the first check.
            lastArrival = now;
            return;
        }
        if (lostSignalSeen || now - lastArrival < tune.lostSignalTimeout)
            return;
        // One verdict per silence; a record arriving later starts a new count.
        lostSignalSeen = true;
        KVLOGO_I << "Signal lost for " << (now - lastArrival) << " s in " << session->getUid();
        acted = lostSignalEnds(t, tune, kind);
    }
    if (acted)
        runPendingActions(noLockHeld);
}

bool stateControllerFlyUp::lostSignalEnds(const tablePtr_t& t, const tuning_t& tune, int32_t kind) {
    const bool falling = kind == 4 || detectFallBeginning(t, noLockHeld) || detectFallForTime(t, noLockHeld);
    if (!falling) {
        KVLOGO_D << "Signal lost while not falling: the flight goes on in " << session->getUid();
        return false;
    }
    sessionAttributes(*t).setFlyEndCause(kvBaseTypes::fccSignalLoss);
    KVLOGO_I << "Target switch state set to SUID_DONE on onFallingLostSignal in " << session->getUid();
    completionAction(tune);
    return true;
}

// ---- detection steps (controller mutex held) ------------------------------------

bool stateControllerFlyUp::detectLaunch(const tablePtr_t& t) {
    const auto lock = t->lockRead();
    const auto& recs = t->telemetry().records();
    const size_t n = recs.size();
    if (n < 6)
        return false;
    int c = 0;
    int g = 0;
    for (size_t i = n - 5; i < n; ++i) {
        if (!hasSpeed(recs[i]))
            continue;
        ++c;
        if (speed(recs[i]) > 3.0)
            ++g;
    }
    const bool detected = g == c && c >= 4;
    if (detected)
        KVLOGO_D << "Fly-up state detected: "
                 << "  checked records: " << g;
    return detected;
}

void stateControllerFlyUp::correctStartPoint(const tablePtr_t& t, const tuning_t& tune) {
    {
        auto lock = t->lockRead();
        const auto& recs = t->telemetry().records();
        const size_t n = recs.size();
        if (n < 6)
            return;
        if (startCorrectionStep2 && !startCorrectionArmed && t->dataLocksCount(&lock) == 0 &&
            !tune.disableStartFix) {
            const auto& newest = recs[n - 1];
            if (!hasHeight(newest) || height(newest) >= tune.startRecheckHeight) {
                startCorrectionStep2 = false;
            } else {
                int64_t found = -1;
                for (int64_t i = static_cast<int64_t>(n) - 2; i >= 1; --i) {
                    const auto& a = recs[i];
                    const auto& b = recs[i + 1];
                    if (hasHeight(a) && hasHeight(b) && height(b) < height(a)) {
                        found = i + 1;
                        break;
                    }
                }
                if (found >= 0 && found != t->beginIndex()) {
                    KVLOGO_D << "Correcting start index step-2 result = " << found;
                    // The setter takes the writer lock itself.
                    lock.release();
                    t->startIndex(static_cast<int32_t>(found), noLockHeld);
                    sessionAttributes(*t).calcFlyStatistics(noLockHeld, false);
                }
            }
        }
    }
    if (tune.disableStartFix)
        return;
    const auto lock = t->lockRead();
    const auto& recs = t->telemetry().records();
    const size_t n = recs.size();
    if (n < 6 || t->dataLocksCount(&lock) != 0)
        return;
    const auto& r = recs[n - 2];
    if (hasHeight(r) && height(r) > tune.startRecheckHeight)
        return;
    if (!hasSpeed(r))
        return;
    if (speed(r) < 0) {
        startCorrectionArmed = true;
        return;
    }
    if (!startCorrectionArmed)
        return;
    int count = 0;
    for (int64_t i = static_cast<int64_t>(n) - 2; i >= 2; --i) {
        if (!hasSpeed(recs[i]))
            continue;
        if (speed(recs[i]) <= 2.0)
            break;
        if (++count == 6) {
            KVLOGO_D << "Correcting start index step 1 done, checked=" << count;
            mark(paRefindBegin);
            startCorrectionArmed = false;
            startCorrectionStep2 = true;
            break;
        }
    }
}

void stateControllerFlyUp::decide(const tablePtr_t& t, const tuning_t& tune, bool launchDetected) {
    const int32_t k = currentState().kind;
    if (k != 3 && k != 4) {
        if (launchDetected)
            automaticSwitch(3);
        return;
    }
    bool fallBegin = false;
    if (k == 3 && tune.fallingStateUse)
        fallBegin = detectFallBeginning(t, noLockHeld);
    else if (tune.completionMethod == 1)
        fallBegin = detectFallBeginning(t, noLockHeld);
    switch (tune.completionMethod) {
    case 1:
        if (fallBegin) {
            if (tune.fallingStateUse && k == 3) {
                KVLOGO_I << "Target switch state set to SUID_FLYDOWN on onFallingBeginning in "
                         << session->getUid();
                automaticSwitch(4);
            } else {
                sessionAttributes(*t).setFlyEndCause(kvBaseTypes::fccBalloonBreak);
                KVLOGO_I << "Target switch state set to SUID_DONE on onFallingBeginning in "
                         << session->getUid();
                completionAction(tune);
            }
            return;
        }
        break;
    case 2:
        if (detectFallForTime(t, noLockHeld)) {
            endFlight(t, tune, tune.fallingStateUse && k == 3 ? 4 : 5, " on onFallingTime in ");
            return;
        }
        break;
    case 3:
        if (detectFallOnHeight(t, noLockHeld)) {
            endFlight(t, tune, tune.fallingStateUse && k == 3 ? 4 : 5, " on onFallingOnHeight in ");
            return;
        }
        break;
    default:
        break;
    }
    soaringRule(t, tune);
}

void stateControllerFlyUp::endFlight(const tablePtr_t& t, const tuning_t& tune, int32_t targetKind,
                                     const char* ruleText) {
    KVLOGO_I << "Target switch state set to " << (targetKind == 4 ? "SUID_FLYDOWN" : "SUID_DONE") << ruleText
             << session->getUid();
    sessionAttributes(*t).setFlyEndCause(kvBaseTypes::fccBalloonBreak);
    if (targetKind == 5)
        completionAction(tune);
    else
        automaticSwitch(4);
}

void stateControllerFlyUp::soaringRule(const tablePtr_t& t, const tuning_t& tune) {
    if (!detectSoaringBalloon(t, noLockHeld))
        return;
    KVLOGO_I << "Target switch state set to SUID_DONE on Soaring balloon in " << session->getUid();
    sessionAttributes(*t).setFlyEndCause(kvBaseTypes::fccGasLeakage);
    completionAction(tune);
}

void stateControllerFlyUp::automaticSwitch(int32_t kind) {
    const auto* target = firstStateOfKind(kind);
    if (!target)
        return;
    KVLOGO_I << "Do automatic switch state to state id" << target->id << " in "
             << (session ? session->getUid() : std::string());
    doSwitchToState(target->id, stateSrcAutomatic, false, nullptr);
}

// ---- rules ---------------------------------------------------------------------

bool stateControllerFlyUp::detectFallBeginning(const tablePtr_t& t, const tableLock* held) {
    if (!t)
        return false;
    checkUpdate();
    const tuning_t tune = tuning();
    const tableSection section(*t, held);
    const auto& recs = t->telemetry().records();
    int64_t i = static_cast<int64_t>(recs.size()) - 1;
    if (i <= 1)
        return false;
    const int64_t begin = t->beginIndex();
    int count = 0;
    for (;;) {
        const auto& r = recs[i];
        if (hasHeight(r) && height(r) < tune.startRecheckHeight)
            break;
        if (hasSpeed(r)) {
            if (speed(r) >= count - 4.0)
                break;
            ++count;
        }
        if (begin >= i || i - 1 <= 1 || count >= 4)
            break;
        --i;
    }
    return count >= 4;
}

bool stateControllerFlyUp::detectFallForTime(const tablePtr_t& t, const tableLock* held) {
    if (!t)
        return false;
    checkUpdate();
    const tuning_t tune = tuning();
    const tableSection section(*t, held);
    const auto& recs = t->telemetry().records();
    if (recs.size() <= 1)
        return false;
    // From the newest record, not from the end index: once "falling" is entered the end
    // index sits at the top of the ascent and the fall after it would never be seen.
    const int64_t end = static_cast<int64_t>(recs.size()) - 1;
    const int64_t begin = t->beginIndex();
    int64_t d = end;
    int64_t found = -1;
    int tolerance = 10;
    while (!(d > end || d <= 1 || d < begin)) {
        const auto& r = recs[d];
        const auto& p = recs[d - 1];
        if (!hasHeight(r) || !hasHeight(p) || height(p) < tune.startRecheckHeight || !hasTime(r) ||
            !hasTime(p)) {
            --d;
            continue;
        }
        if (height(p) > height(r)) {
            if (found < 0) {
                found = d;
                KVLOGO_V << "Falling begin found, ";
            } else if (timeOf(recs[found]) >= timeOf(p) + tune.fallTime) {
                return true;
            }
        } else {
            if (--tolerance < 0)
                return false;
            found = -1;
        }
        --d;
    }
    return false;
}

bool stateControllerFlyUp::detectFallOnHeight(const tablePtr_t& t, const tableLock* held) {
    if (!t)
        return false;
    checkUpdate();
    const tuning_t tune = tuning();
    const tableSection section(*t, held);
    const auto& recs = t->telemetry().records();
    const size_t n = recs.size();
    if (n < 2)
        return false;
    bool inRun = false;
    for (size_t i = static_cast<size_t>(std::max<int32_t>(0, t->beginIndex())); i < n; ++i) {
        const auto& r = recs[i];
        if (hasHeight(r) && height(r) < tune.startRecheckHeight)
            continue;
        if (!hasSpeed(r) || !hasTime(r))
            continue;
        if (speed(r) >= 0) {
            inRun = false;
            continue;
        }
        // A height without its validity flag is no height: it must neither start nor end a fall.
        if (!hasHeight(r))
            continue;
        if (!inRun) {
            inRun = height(r) > tune.launchpadHeight;
        } else if (height(r) < tune.fallHeight) {
            return true;
        }
    }
    return false;
}

bool stateControllerFlyUp::detectSoaringBalloon(const tablePtr_t& t, const tableLock* held) {
    if (!t)
        return false;
    checkUpdate();
    const tuning_t tune = tuning();
    if (!tune.soaringUse)
        return false;
    const tableSection section(*t, held);
    const auto& recs = t->telemetry().records();
    const int64_t n = static_cast<int64_t>(recs.size());
    if (n <= 5)
        return false;
    const int64_t begin = t->beginIndex();
    int64_t ref = -1;
    bool refRising = false;
    bool passed = false;
    for (int64_t i = n - 2; i > begin && i >= 0; --i) {
        const auto& r = recs[i];
        if (hasHeight(r) && (height(r) < tune.startRecheckHeight || height(r) < tune.launchpadHeight))
            return false;
        if (!hasTime(r) || !hasSpeed(r))
            continue;
        if (ref < 0) {
            // A fast descent is the fall rules' business: seen against the ascent before the
            // burst, its height would look like a balloon that hardly rises.
            if (speed(r) <= -slowFallSpeedLimit)
                return false;
            ref = i;
            refRising = speed(r) >= 0;
            continue;
        }
        const auto& rr = recs[ref];
        const double span = timeOf(rr) - timeOf(r);
        const bool heights = hasHeight(rr) && hasHeight(r);
        if (speed(r) < 0 && !refRising) {
            if (span > tune.slowFallTime) {
                // Only a slow descent is a slow fall; a fast one is left to the fall rules.
                return heights && (height(r) - height(rr)) < slowFallSpeedLimit * span;
            }
            if (passed)
                continue;
        } else {
            if (passed)
                return false;
            refRising = true;
        }
        if (span > tune.soaringTime) {
            if (heights && height(rr) - height(r) < tune.soaringHeight)
                return true;
            if (refRising)
                return false;
            passed = true;
        } else {
            passed = false;
        }
    }
    return false;
}

// ---- index searches --------------------------------------------------------------

void stateControllerFlyUp::refindBeginIndex(size_t startSearchIdx, const tableLock* held) {
    checkUpdate();
    KVLOGO_D << "Start finding a new start point index: "
             << "  startSearchIdx = " << startSearchIdx << "  telemetryLocked = " << (held ? "Y" : "N");
    auto t = table();
    if (!t)
        return;
    const tuning_t tune = tuning();
    const tableSection section(*t, held, tableLock::access_t::write);
    const auto& recs = t->telemetry().records();
    const size_t n = recs.size();
    if (n <= 1)
        return;
    const size_t f = std::min(startSearchIdx, n - 1);
    size_t s = std::numeric_limits<size_t>::max();
    for (int64_t j = static_cast<int64_t>(f); j >= 0; --j) {
        const auto& r = recs[j];
        const bool atF = static_cast<size_t>(j) == f;
        if (!hasHeight(r) || !hasSpeed(r)) {
            s = j + 1;
            KVLOGO_D << "New start point selected by first invalid point";
            break;
        }
        if (tune.limitByLaunchpad && height(r) < tune.launchpadHeight) {
            s = atF ? j : j + 1;
            KVLOGO_D << "New start point selected by launchpad height limitd";
            break;
        }
        if (speed(r) < tune.minLiftSpeed) {
            s = atF ? j : j + 1;
            KVLOGO_D << "New start point selected by minimal lift-up speed";
            break;
        }
        if (!atF && height(r) > height(recs[j + 1])) {
            s = j + 1;
            break;
        }
    }
    KVLOGO_I << "Recalculation of new start point: "
             << " new index = " << s << " start search index = " << f;
    if (s <= f) {
        t->startIndex(static_cast<int32_t>(s), &section.lock());
        sessionAttributes(*t).calcFlyStatistics(&section.lock(), true);
    }
}

void stateControllerFlyUp::refindEndIndex(size_t startSearchIdx, const tableLock* held) {
    checkUpdate();
    auto t = table();
    if (!t)
        return;
    const tableSection section(*t, held, tableLock::access_t::write);
    const auto& recs = t->telemetry().records();
    const size_t n = recs.size();
    KVLOGO_V << "Refinding end index start: "
             << "  startSearchIdx=" << startSearchIdx << "  telemetryLocked=" << (held ? "YES" : "NO")
             << "  telemetry size=" << n;
    if (n <= 1)
        return;
    const int64_t g = static_cast<int64_t>(std::min(startSearchIdx, n - 1));
    int64_t low = t->beginIndex();
    if (low <= 0) {
        if (g == 0)
            return;
        low = 1;
    }
    if (low > g)
        return;
    int64_t e = -1;
    int64_t r = -1;
    int count = 0;
    for (int64_t j = g; j >= low; --j) {
        const auto& rec = recs[j];
        if (!hasHeight(rec) || !hasSpeed(rec))
            continue;
        if (r < 0) {
            e = r = j;
            continue;
        }
        if (height(recs[r]) > height(rec) && speed(rec) > 0) {
            if (++count > 2)
                break;
            r = j;
        } else {
            e = r = j;
            count = 0;
        }
    }
    if (e >= 0)
        t->setEndIndex(static_cast<int32_t>(e), &section.lock());
}

} // namespace sessionStates
} // namespace meteoSession
