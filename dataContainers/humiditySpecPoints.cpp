#include "dataContainers/humiditySpecPoints.h"

#include "logControl/processLogger.h"

#include <cmath>
#include <limits>

KV_LOG_GROUP("idsSPH", "Indexed specpoints (humidity)", 6);

namespace meteoSession {

namespace {
constexpr double criterion = spCriterionHumidity;
constexpr double saturation = 99.5;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
} // namespace

bool idxSpecPointsHumi::valid(size_t r) {
    const auto& rec = records()->record(r);
    return rec.humiTempFilt.humidityValid && rec.coordFilt.geopotentialHeightValid;
}

idxSpecPoints::thinLayerRule idxSpecPointsHumi::thinLayerRuleHere() {
    thinLayerRule r;
    r.kinds = spAutomatic;
    r.minDiff = spThinLayerHumidityDiff;
    r.thicknessToNewPoint = true;
    // A pair opens on the measured humidity; a group closes on the filtered one.
    r.pairValue = [this](size_t rec) { return U0(rec); };
    r.closeValue = [this](size_t rec) { return U(rec); };
    r.rebuild = [this](size_t a, size_t b, double x) { rebuild(a, b, x); };
    r.thin = [this] { thinning(); };
    return r;
}

void idxSpecPointsHumi::clear() {
    list().clear();
    markChanged();
}

double idxSpecPointsHumi::pointCriteria(size_t) {
    noteTableSize();
    return criterion;
}

std::unique_ptr<indexBasedExtendedDataBase> idxSpecPointsHumi::createNew(telemetryDataClass* table) const {
    return std::make_unique<idxSpecPointsHumi>(table);
}

double idxSpecPointsHumi::gradient(size_t i, size_t to) {
    for (size_t n = i + 1; n <= to && n < tableRecordCount(); ++n)
        if (valid(n))
            return (U(i) - U(n)) / (H(n) - H(i));
    for (size_t p = i; p-- > 0;)
        if (valid(p))
            return (U(p) - U(i)) / (H(i) - H(p));
    return nan;
}

void idxSpecPointsHumi::processDataToIdx(size_t to, bool isFinal) {
    if (!records())
        return;
    noteTableSize();
    temporaryEndPoint_ = isFinal;
    const size_t start = walkStart();
    if (tableRecordCount() == 0 || to < start)
        return;
    to = std::min(to, tableRecordCount() - 1);

    // One record of the walk; false ends the call.
    auto step = [&](size_t i) -> bool {
        if (list().empty()) {
            entry_t* first = setPoint(records()->beginIndex(), spAutomatic);
            if (!first)
                return false;
            first->second.attr = spAttrProfileStart;
            first->second.findCriteria = criterion;
        }
        // Records without a valid humidity or height would create spurious levels.
        if (!valid(i))
            return true;
        double gPrev = nan;
        for (size_t p = i; p-- > 0;)
            if (valid(p)) {
                gPrev = records()->record(p).gradHumi;
                break;
            }
        const double g = gradient(i, to);
        records()->record(i).gradHumi = g;

        const int32_t p = findLastPoint(spAutomatic);
        const int32_t a = p >= 0 ? list()[static_cast<size_t>(p)].second.attr : spAttrNone;
        bool refused = false;
        if (i == records()->endIndex() && isFinal) {
            entry_t* e = setPoint(i, spAutomatic);
            if (!e)
                return true;
            e->second.attr = spAttrSignChange;
            e->second.findCriteria = criterion;
            thinning();
        } else if (U(i) >= saturation && a != spAttrSaturation) {
            entry_t* e = setPoint(i, spAutomatic);
            refused = !e;
            if (e)
                e->second.attr = spAttrSaturation;
        } else if (a == spAttrSaturation) {
            if (U(i) <= saturation && list()[static_cast<size_t>(p)].first + 1 < i) {
                entry_t* e = setPoint(i, spAutomatic);
                refused = !e;
                if (e)
                    e->second.attr = spAttrSaturationLeft;
            }
        } else {
            bool change = false;
            if (std::isnan(g))
                change = !std::isnan(gPrev) && gPrev != 0.0;
            else if (std::isnan(gPrev))
                change = g != 0.0;
            else
                change = (gPrev > 0 && g <= 0) || (gPrev < 0 && g >= 0);
            if (change) {
                entry_t* e = setPoint(i, spAutomatic);
                if (!e)
                    return true;
                e->second.attr = spAttrSignChange;
                e->second.findCriteria = criterion;
                thinLayerAtSignChange(i, positionOf(i), criterion, thinLayers_);
            }
        }
        if (refused)
            return true;
        // Line check from the last point.
        const int32_t lp = findLastPoint(spAutomatic);
        if (lp < 0)
            return true;
        const size_t rp = list()[static_cast<size_t>(lp)].first;
        if (rp + 1 >= i)
            return true;
        const double dH = H(i) - H(rp);
        const double slope = std::fabs(dH) < 0.0001 ? 99999.0 : (U(i) - U(rp)) / dH;
        size_t u = rp + 1;
        if (lineCertainlyHolds(
                rp, i, criterion, slope, [&](size_t r) { return H(r); }, [&](size_t r) { return U(r); },
                [&](size_t r) { return valid(r); }, u))
            u = i;
        for (; u < i; ++u)
            if (valid(u) && std::fabs((H(u) - H(rp)) * slope + U(rp) - U(u)) >= criterion)
                break;
        if (u >= i)
            return true;
        thinLayerAtDeparture(lp, criterion, thinLayers_);
        if (entry_t* e = setPoint(u, spAutomatic)) {
            e->second.attr = spAttrLineDeparture;
            e->second.findCriteria = criterion;
        }
        return true;
    };

    // The walk always passes the last point again and skips what an earlier call from the same
    // state found quiet.
    const size_t first = resumeWalk(walkKeyHere(start), start, to);
    // First record the next call must walk again; none while every record walked was quiet.
    size_t pin = noIndex, anchor = start;
    for (size_t i = first; i <= to; ++i) {
        const int32_t counter = changeCounter_;
        const size_t count = list().size();
        const uint64_t refusals = setPointRefusals_, hits = setPointHits_;
        list_t before;
        if (i == first)
            before = list();
        if (!step(i)) {
            forgetResume();
            return;
        }
        const bool quiet = counter == changeCounter_ && count == list().size() &&
                           refusals == setPointRefusals_ &&
                           (hits == setPointHits_ || (i == first && sameEntries(before, list())));
        if (quiet)
            continue;
        const size_t next = walkStart();
        if (next != anchor) {
            anchor = next;
            pin = next;
        } else {
            pin = std::min(pin, i);
        }
    }
    size_t tail = to;
    while (tail > anchor && !valid(tail))
        --tail;
    rememberWalk(walkKeyHere(anchor), std::min(pin, tail), to);
}

size_t idxSpecPointsHumi::walkStart() {
    const int32_t lastAuto = findLastPoint(spAutomatic);
    size_t start = records()->beginIndex();
    if (lastAuto >= 0)
        start = std::max(start, list()[static_cast<size_t>(lastAuto)].first);
    while (start < tableRecordCount() && recordLocked(start))
        ++start;
    return start;
}

idxSpecPoints::walkKey idxSpecPointsHumi::walkKeyHere(size_t start) const {
    walkKey k = walkKeyFor(start);
    const int32_t lastAuto = findLastPoint(spAutomatic);
    k.extra1 = lastAuto >= 0 ? list()[static_cast<size_t>(lastAuto)].second.attr : -1;
    return k;
}

void idxSpecPointsHumi::rebuild(size_t a, size_t b, double x) {
    rebuildLines(
        a, b, x, [this](size_t r) { return U(r); }, [this](size_t r) { return valid(r); });
}

void idxSpecPointsHumi::thinning() {
    if (list().size() < 3)
        return;
    const size_t end = records()->endIndex();
    bool temporary = false;
    if (temporaryEndPoint_ && list().back().first != end)
        temporary = setPoint(end, spAutomatic) != nullptr;
    for (size_t f = list().size() - 2; f-- > 0;) {
        if (f + 2 >= list().size())
            continue;
        const size_t rf = list()[f].first, rf2 = list()[f + 2].first;
        if (rf > end || rf2 > end)
            break;
        const auto& mid = list()[f + 1];
        if (mid.second.type != spAutomatic || recordLocked(mid.first))
            continue;
        const double dU = U(rf2) - U(rf);
        const double slope = std::fabs(dU) < 0.001 ? 999999.0 : (H(rf2) - H(rf)) / dU;
        bool fits = true;
        for (size_t u = rf + 1; u < rf2 && fits; ++u)
            if (valid(u) && std::fabs((H(u) - H(rf)) / slope + U(rf) - U(u)) > criterion)
                fits = false;
        if (fits)
            list().erase(list().begin() + static_cast<std::ptrdiff_t>(f) + 1);
    }
    if (temporary) {
        const int32_t pos = positionOf(end);
        if (pos >= 0)
            list().erase(list().begin() + pos);
    }
}

void idxSpecPointsHumi::removeExtra(size_t toIndex) {
    size_t b = 0, u = 0;
    if (!extraPointsRange(toIndex, b, u))
        return;
    KVLOGO_I << "Removing extra humi-points: " << list()[b].first << ".." << list()[u].first;
    rebuild(b, u, criterion);
}

} // namespace meteoSession
