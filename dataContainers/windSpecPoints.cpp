#include "dataContainers/windSpecPoints.h"

#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataStream.h"

#include <algorithm>
#include <cmath>

KV_LOG_GROUP("idsSPS", "Indexed specpoints (speed)", 6);

namespace meteoSession {

namespace {
constexpr double dirCriterion = spCriterionWindDirection;
constexpr double spdCriterion = spCriterionWindSpeed;
constexpr double regionOpenSpeed = 30.5;
constexpr double regionCloseSpeed = 30.0;
constexpr double regionMaxPressure = 500.0;
constexpr double finalCloseMaxPressure = 70.0;
constexpr double maxWindFall = 10.0;
constexpr double maxWindDepth = 2000.0;
// Two maxima with every speed from one to the other inside this band count as the same maximum.
constexpr double sameMaximumLow = 26.5;
constexpr double sameMaximumHigh = 33.5;
} // namespace

bool idxSpecPointsWind::nextDiff(size_t cur, size_t to, double& v) {
    for (size_t j = cur + 1; j <= to && j < tableRecordCount(); ++j)
        if (valid(j) && V(j) != V(cur)) {
            v = V(j);
            return true;
        }
    return false;
}

bool idxSpecPointsWind::prevDiff(size_t cur, size_t L, double& v) {
    for (size_t j = cur; j-- > L + 1;)
        if (valid(j) && V(j) != V(cur)) {
            v = V(j);
            return true;
        }
    return false;
}

bool idxSpecPointsWind::beginWalk(size_t& to, double criterion, size_t& end, size_t& L) {
    if (!records() || tableRecordCount() == 0)
        return false;
    noteTableSize();
    end = records()->endIndex();
    to = std::min(to, end);
    if (list().empty()) {
        entry_t* first = setPoint(records()->beginIndex(), spAutomatic);
        if (!first)
            return false;
        first->second.attr = spAttrProfileStart;
        first->second.findCriteria = criterion;
    }
    const int32_t p = findLastPoint(spAutomaticOrWindMaximum);
    L = p >= 0 ? list()[static_cast<size_t>(p)].first : records()->beginIndex();
    // Lines start at a record that has a wind; the first record of a flight never has one.
    while (L <= to && (recordLocked(L) || !valid(L)))
        ++L;
    return true;
}

size_t idxSpecPointsWind::lineCheck(size_t L, size_t cur, double crit, double guard) {
    if (cur <= L + 1)
        return 0;
    const double dV = V(cur) - V(L);
    const double k = std::fabs(dV) < guard ? 99999.0 : (H(cur) - H(L)) / dV;
    size_t from = L + 1;
    if (lineCertainlyHolds(
            L, cur, crit, 1.0 / k, [&](size_t r) { return H(r); }, [&](size_t r) { return V(r); },
            [&](size_t r) { return valid(r); }, from))
        return 0;
    for (size_t u = from; u < cur; ++u)
        if (valid(u) && std::fabs((H(u) - H(L)) / k + V(L) - V(u)) > crit)
            return u;
    return 0;
}

bool idxSpecPointsWind::lastTripleCheck(double tol, bool automaticOnly) {
    const size_t n = list().size();
    if (n < 3)
        return false;
    const size_t a = list()[n - 3].first, m = list()[n - 2].first, e = list()[n - 1].first;
    if (!valid(a) || !valid(e))
        return false;
    if (automaticOnly && list()[n - 2].second.type != spAutomatic)
        return false;
    if (recordLocked(m))
        return false;
    // Speed: the line's slope in value per metre; direction: in metres per value.
    double k;
    if (automaticOnly) {
        const double dH = H(e) - H(a);
        k = std::fabs(dH) < 0.0001 ? 99999.0 : (V(e) - V(a)) / dH;
    } else {
        const double dV = V(e) - V(a);
        k = std::fabs(dV) < 0.0001 ? 99999.0 : (H(e) - H(a)) / dV;
    }
    // The first point often stays while the last two move up the flight: its band of slopes
    // spares looking at the whole stretch again on every new point.
    size_t from = a + 1;
    if (lineCertainlyHolds(
            a, e, tol, automaticOnly ? k : 1.0 / k, [&](size_t r) { return H(r); },
            [&](size_t r) { return V(r); }, [&](size_t r) { return valid(r); }, from))
        from = e;
    for (size_t u = from; u < e; ++u) {
        if (!valid(u))
            continue;
        const double dev = automaticOnly ? std::fabs((H(u) - H(a)) * k + V(a) - V(u))
                                         : std::fabs((H(u) - H(a)) / k + V(a) - V(u));
        if (dev > tol)
            return false;
    }
    list().erase(list().begin() + static_cast<std::ptrdiff_t>(n) - 2);
    ++changeCounter_;
    return true;
}

size_t idxSpecPointsWind::tailStart(size_t L, size_t to) {
    size_t last = to;
    while (last > L && !valid(last))
        --last;
    if (last <= L)
        return L + 1;
    size_t start = last;
    for (size_t j = last; j-- > L + 1;) {
        if (!valid(j))
            continue;
        if (V(j) != V(last))
            break;
        start = j;
    }
    return start;
}

// ---------------------------------------------------------------------------

bool idxSpecPointsDir::valid(size_t r) {
    const auto& rec = records()->record(r);
    return rec.windFilt.dirGradPlainValid && rec.coordFilt.geopotentialHeightValid;
}

void idxSpecPointsDir::clear() {
    list().clear();
    markChanged();
}

double idxSpecPointsDir::pointCriteria(size_t) {
    noteTableSize();
    return dirCriterion;
}

std::unique_ptr<indexBasedExtendedDataBase> idxSpecPointsDir::createNew(telemetryDataClass* table) const {
    return std::make_unique<idxSpecPointsDir>(table);
}

void idxSpecPointsDir::processDataToIdx(size_t to, bool isFinal) {
    size_t end = 0, L = 0;
    if (!beginWalk(to, dirCriterion, end, L))
        return;
    // Records walked since the last change of L found nothing; a later call from the same state
    // starts after them.
    size_t cur = resumeWalk(walkKeyFor(L), L + 1, to);
    // First record the next call must walk again; none while every record walked since L last
    // changed was quiet (the walk goes on after a new L from a record right after it).
    size_t pin = noIndex;
    auto acted = [&](size_t oldL) {
        if (L != oldL)
            pin = noIndex;
        else
            pin = std::min(pin, cur);
    };
    // Valid records in (L, quietTo) are known to be no extrema up to `to`: the records skipped on
    // resuming, and those tested in this call. A record that is no extremum under some L is none
    // under a higher L either (its earlier value can only drop out of reach), so walking again from
    // a new line point needs only the line checks there.
    size_t quietTo = cur;
    while (cur <= to) {
        quietTo = std::max(quietTo, L + 1);
        if (!valid(cur)) {
            if (cur == quietTo)
                ++quietTo;
            ++cur;
            continue;
        }
        if (cur == end && isFinal) {
            entry_t* e = setPoint(cur, spAutomatic);
            acted(L);
            if (!e) {
                ++cur;
                continue;
            }
            e->second.findCriteria = dirCriterion;
            lastTripleCheck(dirCriterion, false);
            // The final record bends the line from L: the records before it are checked against
            // the new line below (it is no extremum, having no record after it).
        }
        int32_t extremum = spAttrNone;
        if (cur >= quietTo || !incrementalResume()) {
            double nv = 0, pv = 0;
            const bool hasNext = cur != to && nextDiff(cur, to, nv);
            if (hasNext) {
                const bool hasPrev = cur - 1 > L && prevDiff(cur, L, pv);
                if (nv > V(cur) && hasPrev && pv > V(cur))
                    extremum = spAttrMinimum;
                else if (nv < V(cur) && hasPrev && pv < V(cur))
                    extremum = spAttrMaximum;
            }
            if (!extremum && cur == quietTo)
                quietTo = cur + 1;
        }
        if (extremum) {
            entry_t* e = setPoint(cur, spAutomatic);
            if (!e) {
                acted(L);
                ++cur;
                continue;
            }
            e->second.findCriteria = dirCriterion;
            e->second.attr = extremum;
            while (lastTripleCheck(dirCriterion, false)) {
            }
            const size_t oldL = L;
            L = cur + 1;
            acted(oldL);
            cur += 2;
            continue;
        }
        const size_t u = lineCheck(L, cur, dirCriterion, 0.0001);
        if (u) {
            if (entry_t* e = setPoint(u, spAutomatic)) {
                e->second.findCriteria = dirCriterion;
                e->second.attr = spAttrLineDeparture;
                while (lastTripleCheck(dirCriterion, false)) {
                }
                const size_t oldL = L;
                L = u;
                acted(oldL);
                cur = u + 1;
                continue;
            }
            acted(L);
        }
        ++cur;
    }
    rememberWalk(walkKeyFor(L), std::min(pin, tailStart(L, to)), to);
}

// ---------------------------------------------------------------------------

bool idxSpecPointsSpd::valid(size_t r) {
    const auto& rec = records()->record(r);
    return rec.windFilt.speedValid && rec.coordFilt.geopotentialHeightValid;
}

void idxSpecPointsSpd::clear() {
    list().clear();
    maxStart_ = -1;
    lastMaxEnd_ = -1;
    markChanged();
}

void idxSpecPointsSpd::saveWalkState(std::vector<char>& out) const {
    tableStream::putInt32(out, maxStart_);
    tableStream::putInt32(out, lastMaxEnd_);
}

bool idxSpecPointsSpd::loadWalkState(std::istream& in, uint32_t size) {
    int32_t start = -1;
    int32_t lastEnd = -1;
    if (size != 8 || !tableStream::readInt32(in, start) || !tableStream::readInt32(in, lastEnd))
        return false;
    // Records the table does not hold cannot be part of a region.
    const auto count = static_cast<int64_t>(tableRecordCount());
    if (start >= count || lastEnd >= count)
        return false;
    maxStart_ = std::max(start, -1);
    lastMaxEnd_ = std::max(lastEnd, -1);
    return true;
}

double idxSpecPointsSpd::pointCriteria(size_t) {
    noteTableSize();
    return spdCriterion;
}

std::unique_ptr<indexBasedExtendedDataBase> idxSpecPointsSpd::createNew(telemetryDataClass* table) const {
    return std::make_unique<idxSpecPointsSpd>(table);
}

bool idxSpecPointsSpd::maximumWindTest(size_t m, size_t limit) {
    bool up = false, down = false;
    size_t prev = m;
    for (size_t j = m + 1; j <= limit && j < tableRecordCount() && H(prev) <= H(m) + maxWindDepth; ++j) {
        if (!valid(j))
            continue;
        if (V(m) - V(j) >= maxWindFall) {
            up = true;
            break;
        }
        prev = j;
    }
    prev = m;
    for (size_t j = m; j-- > 0 && H(prev) >= H(m) - maxWindDepth;) {
        if (!valid(j))
            continue;
        if (V(m) - V(j) >= maxWindFall) {
            down = true;
            break;
        }
        prev = j;
    }
    return up && down;
}

void idxSpecPointsSpd::placeMaximumWind(size_t start, size_t end, bool keep, size_t limit) {
    size_t m = start;
    bool any = false;
    for (size_t r = start; r <= end && r < tableRecordCount(); ++r)
        if (valid(r) && (!any || V(r) > V(m))) {
            m = r;
            any = true;
        }
    if (!any)
        return;
    int32_t pos = positionOf(m);
    for (size_t k = list().size(); k-- > 0;) {
        const size_t rj = list()[k].first;
        if (rj >= m || !(list()[k].second.type & spWindMaximum))
            continue;
        bool band = V(rj) >= sameMaximumLow && V(rj) <= sameMaximumHigh;
        for (size_t r = rj + 1; r <= m && band; ++r)
            if (valid(r) && (V(r) < sameMaximumLow || V(r) > sameMaximumHigh))
                band = false;
        const bool same = band || std::round(V(rj)) == std::round(V(m));
        if (same && !keep)
            return;
        break;
    }
    const bool isNew = pos < 0;
    if (isNew) {
        entry_t* e = setPoint(m, spHigherWind);
        if (!e)
            return;
        e->second.findCriteria = spdCriterion;
        pos = positionOf(m);
    }
    list()[static_cast<size_t>(pos)].second.type = maximumWindTest(m, limit) ? spMaximumWind : spHigherWind;
    // The new point may cut a stretch that the line through its neighbours no longer describes.
    if (isNew && pos > 0)
        split(static_cast<size_t>(pos) - 1, static_cast<size_t>(pos));
}

void idxSpecPointsSpd::closeRegion(size_t cur, bool keep, size_t limit) {
    placeMaximumWind(static_cast<size_t>(maxStart_), cur, keep, limit);
    lastMaxEnd_ = static_cast<int32_t>(cur);
    if (static_cast<size_t>(maxStart_) <= records()->endIndex())
        removeRedundant(static_cast<size_t>(maxStart_));
    maxStart_ = -1;
}

bool idxSpecPointsSpd::fitsLine(size_t a, size_t e, bool banded) {
    if (!valid(a) || !valid(e))
        return false;
    const double dH = H(e) - H(a);
    const double k = std::fabs(dH) < 0.0001 ? 99999.0 : (V(e) - V(a)) / dH;
    size_t from = a + 1;
    if (banded && lineCertainlyHolds(
                      a, e + 1, spdCriterion, k, [&](size_t r) { return H(r); },
                      [&](size_t r) { return V(r); }, [&](size_t r) { return valid(r); }, from))
        return true;
    for (size_t u = from; u <= e; ++u)
        if (valid(u) && std::fabs((H(u) - H(a)) * k + V(a) - V(u)) > spdCriterion)
            return false;
    return true;
}

void idxSpecPointsSpd::adjustExtremum() {
    const size_t n = list().size();
    if (n < 3 || list()[n - 2].second.type != spAutomatic)
        return;
    const size_t g = list()[n - 3].first, c = list()[n - 2].first, b = list()[n - 1].first;
    if (!valid(g) || !valid(c) || !valid(b))
        return;
    bool lowest;
    if (V(b) > V(c) && V(c) < V(g))
        lowest = true;
    else if (V(b) < V(c) && V(c) > V(g))
        lowest = false;
    else
        return;
    // Only a strictly more extreme record moves h: ties stay with c, else with the first.
    size_t h = c;
    if (incrementalResume()) {
        // The band from g keeps the running extremes, so the stretch is not looked at again.
        const lineBand& band = bandUpTo(
            g, b, spdCriterion, [&](size_t r) { return H(r); }, [&](size_t r) { return V(r); },
            [&](size_t r) { return valid(r); });
        if (const bandStep* st = lastStepBefore(band, b)) {
            if (lowest && st->lowest < V(c))
                h = st->lowestAt;
            else if (!lowest && st->highest > V(c))
                h = st->highestAt;
        }
    } else {
        for (size_t u = g + 1; u < b; ++u) {
            if (!valid(u) || u == c)
                continue;
            if (lowest ? V(u) < V(h) : V(u) > V(h))
                h = u;
        }
    }
    // A point never moves onto or away from a data-locked record.
    if (h == c || recordLocked(c) || recordLocked(h))
        return;
    if (!fitsLine(g, h, true) || !fitsLine(h, b, true))
        return;
    list()[n - 2].first = h;
    ++changeCounter_;
}

void idxSpecPointsSpd::removeRedundant(size_t from) {
    for (size_t c = list().size() >= 3 ? list().size() - 2 : 0; c >= 1 && c + 1 < list().size(); --c) {
        const auto& mid = list()[c];
        if (mid.first < from)
            break;
        if (mid.second.type == spAutomatic && !recordLocked(mid.first) &&
            fitsLine(list()[c - 1].first, list()[c + 1].first)) {
            // The entry that moves into this distance from the end is the next one to test.
            list().erase(list().begin() + static_cast<std::ptrdiff_t>(c));
            ++changeCounter_;
        }
    }
}

void idxSpecPointsSpd::split(size_t a, size_t b) {
    if (b >= list().size() || a >= b)
        return;
    const size_t ra = list()[a].first, rb = list()[b].first;
    if (rb <= ra + 1 || !valid(ra) || !valid(rb))
        return;
    const double dH = H(rb) - H(ra);
    const double k = std::fabs(dH) < 0.0001 ? 99999.0 : (V(rb) - V(ra)) / dH;
    double worst = spdCriterion;
    size_t d = 0;
    for (size_t u = ra + 1; u < rb; ++u) {
        if (!valid(u))
            continue;
        const double dev = std::fabs((H(u) - H(ra)) * k + V(ra) - V(u));
        if (dev > worst) {
            worst = dev;
            d = u;
        }
    }
    if (!d)
        return;
    entry_t* e = setPoint(d, spAutomatic);
    if (!e)
        return;
    e->second.findCriteria = spdCriterion;
    const size_t p = static_cast<size_t>(positionOf(d));
    split(p, p + 1);
    split(p - 1, p);
}

void idxSpecPointsSpd::processDataToIdx(size_t to, bool isFinal) {
    size_t end = 0, L = 0;
    if (!beginWalk(to, spdCriterion, end, L))
        return;
    size_t cur = L + 1;
    if (cur > to)
        return;
    const size_t passLimit = 10 * to + 100;
    size_t passes = 0;
    int32_t seenCounter = changeCounter_ - 1;
    bool resumed = false;
    // As for direction; the open and closed maximum-wind regions are part of the state.
    auto keyFor = [&](size_t anchor) {
        walkKey k = walkKeyFor(anchor);
        k.extra1 = maxStart_;
        k.extra2 = lastMaxEnd_;
        return k;
    };
    // First record the next call must walk again; none while every record walked since L last
    // changed was quiet (the walk goes on after a new L from a record right after it).
    size_t pin = noIndex;
    auto acted = [&](size_t oldL) {
        if (L != oldL)
            pin = noIndex;
        else
            pin = std::min(pin, cur);
    };
    while (cur <= to) {
        if (++passes > passLimit) {
            KVLOGO_E << "Sp speed search iterations number too high";
            forgetResume();
            return;
        }
        if (changeCounter_ != seenCounter) {
            seenCounter = changeCounter_;
            const int32_t p = findLastPoint(spAutomaticOrWindMaximum);
            if (p >= 1 && valid(list()[static_cast<size_t>(p)].first)) {
                const size_t oldL = L;
                L = list()[static_cast<size_t>(p)].first;
                if (L != oldL && cur > L + 1)
                    pin = std::min(pin, L + 1);
                if (cur <= L)
                    cur = L + 1;
                if (cur > to)
                    break;
            }
        }
        if (!resumed) {
            resumed = true;
            cur = resumeWalk(keyFor(L), cur, to);
            if (cur > to)
                break;
        }
        if (!valid(cur)) {
            ++cur;
            continue;
        }
        const auto& rec = records()->record(cur);
        const bool highEnough = rec.pressureCalcValid && rec.pressureCalc < regionMaxPressure;
        const bool finalRecord = cur == end && isFinal;
        if (finalRecord) {
            if (entry_t* e = setPoint(cur, spAutomatic)) {
                e->second.findCriteria = spdCriterion;
                if (maxStart_ > 1 && rec.pressureCalcValid && rec.pressureCalc < finalCloseMaxPressure)
                    closeRegion(cur, true, to);
                lastTripleCheck(spdCriterion, true);
            }
            acted(L);
        }
        if (maxStart_ > static_cast<int64_t>(cur))
            maxStart_ = -1;
        if (maxStart_ < 1 && static_cast<int64_t>(cur) > lastMaxEnd_ && highEnough &&
            V(cur) >= regionOpenSpeed)
            maxStart_ = static_cast<int32_t>(cur);
        if (maxStart_ > 1 && (V(cur) < regionCloseSpeed || finalRecord)) {
            closeRegion(cur, false, to);
            acted(L);
        }

        double nv = 0, pv = 0;
        const bool hasNext = cur != to && nextDiff(cur, to, nv);
        size_t extremumAt = 0;
        int32_t extremum = spAttrNone;
        if (hasNext && nv > V(cur)) {
            if (!(L + 1 >= cur || !prevDiff(cur, L, pv) || pv < V(cur))) {
                extremumAt = cur;
                extremum = spAttrMinimum;
            }
        } else if (hasNext && nv < V(cur) && cur > L) {
            size_t prevValid = cur;
            for (size_t j = cur; j-- > L;)
                if (valid(j)) {
                    prevValid = j;
                    break;
                }
            if (prevValid != cur && V(prevValid) < V(cur)) {
                extremumAt = cur;
                extremum = spAttrMaximum;
            } else if (prevValid != cur && V(prevValid) == V(cur)) {
                for (size_t j = prevValid; j-- > L + 1;) {
                    if (!valid(j))
                        continue;
                    if (V(j) > V(cur)) {
                        extremumAt = j;
                        extremum = spAttrMaximum;
                    }
                    if (V(j) != V(cur))
                        break;
                }
            }
        }
        if (extremum) {
            entry_t* e = setPoint(extremumAt, spAutomatic);
            if (!e) {
                acted(L);
                ++cur;
                continue;
            }
            e->second.findCriteria = spdCriterion;
            e->second.attr = extremum;
            while (lastTripleCheck(spdCriterion, true)) {
            }
            const size_t oldL = L;
            L = extremumAt + 1;
            adjustExtremum();
            acted(oldL);
            cur = extremumAt + 1;
            continue;
        }
        const size_t u = lineCheck(L, cur, spdCriterion, 0.001);
        if (u) {
            if (entry_t* e = setPoint(u, spAutomatic)) {
                e->second.attr = spAttrLineDeparture;
                e->second.findCriteria = spdCriterion;
                if (maxStart_ < 1)
                    while (lastTripleCheck(spdCriterion, true)) {
                    }
                adjustExtremum();
                const size_t oldL = L;
                L = u;
                acted(oldL);
                cur = u + 1;
                continue;
            }
            acted(L);
        }
        ++cur;
    }
    if (!resumed || passes > passLimit)
        return;
    rememberWalk(keyFor(L), std::min(pin, tailStart(L, to)), to);
}

} // namespace meteoSession
