#include "dataContainers/temperatureSpecPoints.h"

#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataStream.h"

#include <cmath>
#include <limits>

KV_LOG_GROUP("idsSPT", "Indexed specpoints (temp)", 4);

namespace meteoSession {

namespace {
constexpr double tropoLapseLimit = -2.0;
constexpr double tropoDepth = 2000.0;
constexpr double tropoBelowLimit = 2001.0;
constexpr double tropoMaxPressure = 500.0;
constexpr double nextTropoLapse = -3.0;
constexpr double nextTropoDepth = 1000.0;
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
} // namespace

bool idxSpecPointsTemp::valid(size_t r) {
    const auto& rec = records()->record(r);
    return rec.humiTempFilt.temperatureValid && rec.coordFilt.geopotentialHeightValid;
}

bool idxSpecPointsTemp::validT0(size_t r) {
    const auto& rec = records()->record(r);
    return rec.humiTempFilt.temperatureNoRadCorrValid && rec.coordFilt.geopotentialHeightValid;
}

idxSpecPoints::thinLayerRule idxSpecPointsTemp::thinLayerRuleHere() {
    thinLayerRule r;
    r.kinds = spAutomaticOrTropopause;
    r.minDiff = spThinLayerTemperatureDiff;
    r.thicknessToNewPoint = false;
    r.pairValue = r.closeValue = [this](size_t rec) { return T(rec); };
    r.rebuild = [this](size_t a, size_t b, double x) { rebuild(a, b, x); };
    r.thin = [this] { thinning(0, list().size() - 1); };
    return r;
}

void idxSpecPointsTemp::clear() {
    list().clear();
    tropopausePos_ = -1;
    nextTropopauseCheck_ = 0;
    searchTropopause_ = true;
    forgetResume();
    markChanged();
}

std::unique_ptr<indexBasedExtendedDataBase> idxSpecPointsTemp::createNew(telemetryDataClass* table) const {
    return std::make_unique<idxSpecPointsTemp>(table);
}

void idxSpecPointsTemp::saveWalkState(std::vector<char>& out) const {
    tableStream::putInt32(out, nextTropopauseCheck_);
    tableStream::putInt32(out, searchTropopause_ ? 1 : 0);
}

bool idxSpecPointsTemp::loadWalkState(std::istream& in, uint32_t size) {
    int32_t check = 0;
    int32_t search = 1;
    if (size != 8 || !tableStream::readInt32(in, check) || !tableStream::readInt32(in, search))
        return false;
    if (check < 0 || check > static_cast<int64_t>(tableRecordCount()) || (search != 0 && search != 1))
        return false;
    nextTropopauseCheck_ = check;
    searchTropopause_ = search == 1;
    return true;
}

void idxSpecPointsTemp::findTropopausePos() {
    if (list().empty())
        return;
    if (tropopausePos_ >= 0 && static_cast<size_t>(tropopausePos_) < list().size() &&
        list()[static_cast<size_t>(tropopausePos_)].second.type == spTropopause)
        return;
    for (size_t p = 0; p < list().size(); ++p)
        if (list()[p].second.type == spTropopause) {
            tropopausePos_ = static_cast<int32_t>(p);
            return;
        }
}

void idxSpecPointsTemp::tropopausePoints(std::vector<entry_t>& out) const {
    out.clear();
    for (const auto& e : list())
        if (e.second.type == spTropopause)
            out.push_back(e);
}

void idxSpecPointsTemp::addPoint(uint32_t recordIndex, int32_t type) {
    entry_t* e = setPoint(recordIndex, type);
    if (e && bulkMode_ && type == spTropopause && tropopausePos_ == -1) {
        searchTropopause_ = false;
        nextTropopauseCheck_ = static_cast<int32_t>(recordIndex) + 1;
        tropopausePos_ = static_cast<int32_t>(e->second.listPosition);
    }
}

double idxSpecPointsTemp::pointCriteria(size_t r) {
    noteTableSize();
    if (tropopausePos_ < 0 || static_cast<size_t>(tropopausePos_) + 1 >= list().size())
        return lowCriteria_;
    if (list()[static_cast<size_t>(tropopausePos_)].second.type != spTropopause)
        return lowCriteria_;
    const size_t above = list()[static_cast<size_t>(tropopausePos_) + 1].first;
    if (above >= tableRecordCount() || r >= tableRecordCount())
        return lowCriteria_;
    return H(r) > H(above) ? highCriteria_ : lowCriteria_;
}

void idxSpecPointsTemp::processDataToIdx(size_t idx, bool isFinal) {
    if (!records())
        return;
    noteTableSize();
    findTropopausePos();
    processDataClassic(idx, isFinal);
}

double idxSpecPointsTemp::gradient(size_t i, size_t to) {
    for (size_t n = i + 1; n <= to && n < tableRecordCount(); ++n)
        if (valid(n))
            return (T(i) - T(n)) / (H(n) - H(i));
    for (size_t p = i; p-- > 0;)
        if (valid(p))
            return (T(p) - T(i)) / (H(i) - H(p));
    return noValue;
}

void idxSpecPointsTemp::processDataClassic(size_t to, bool isFinal) {
    temporaryEndPoint_ = isFinal;
    if (tableRecordCount() == 0)
        return;
    const int32_t lastAuto = findLastPoint(spAutomaticOrTropopause);
    size_t start = lastAuto >= 0 ? list()[static_cast<size_t>(lastAuto)].first + 1 : 0;
    start = std::max(start, records()->beginIndex());
    to = std::min(to, records()->endIndex());
    if (to >= tableRecordCount())
        return;
    const double maxHeight = (to < 3 ? H(to) : H(to - 2)) - tropoBelowLimit;

    if (nextTropopauseCheck_ > static_cast<int64_t>(start) + 1) {
        // Every walk past the last point leaves the check index ahead of it, so in flight this holds on
        // nearly every call: routine, not worth a warning per record.
        KVLOGO_D << "Tropopause check index is too high: " << nextTropopauseCheck_ << " > " << start;
        nextTropopauseCheck_ = static_cast<int32_t>(start + 1);
    }
    // After the check index is set back, the candidates up to where the same run found nothing
    // that a longer profile could change are passed over.
    if (incrementalResume() && replay_.generation == resumeGeneration() && replay_.start == start &&
        replay_.checkFrom == nextTropopauseCheck_ && replay_.search == searchTropopause_ &&
        replay_.highestTested < maxHeight) {
        nextTropopauseCheck_ = replay_.checkAfter;
        replay_.open = true;
    } else {
        replay_ = tropopauseReplay{};
        replay_.generation = resumeGeneration();
        replay_.start = start;
        replay_.checkFrom = replay_.checkAfter = nextTropopauseCheck_;
        replay_.search = searchTropopause_;
        replay_.open = true;
    }
    for (size_t c = static_cast<size_t>(std::max(0, nextTropopauseCheck_)); c < start; ++c) {
        if (incrementalResume() && !lowerThan(c, start, maxHeight))
            break;
        if (tropopauseStep(c, to, maxHeight)) {
            processDataClassic(to, isFinal);
            return;
        }
    }
    while (start <= to && recordLocked(start))
        ++start;

    // One record of the walk; false ends the call.
    auto step = [&](size_t i) -> bool {
        const double crit = pointCriteria(i);
        if (list().empty()) {
            entry_t* first = setPoint(records()->beginIndex(), spAutomatic);
            if (!first)
                return false;
            first->second.attr = spAttrProfileStart;
            first->second.findCriteria = crit;
            return true;
        }
        // Records without a valid temperature or height would create spurious levels.
        if (!valid(i))
            return true;
        double gPrev = noValue;
        for (size_t p = i; p-- > 0;)
            if (valid(p)) {
                gPrev = records()->record(p).gradTemp;
                break;
            }
        const double g = gradient(i, to);
        records()->record(i).gradTemp = g;

        if (i == records()->endIndex() && isFinal) {
            entry_t* e = setPoint(i, spAutomatic);
            if (!e)
                return true;
            e->second.attr = spAttrSignChange;
            e->second.findCriteria = crit;
            thinning(0, list().size() - 1);
        } else {
            bool change = false;
            if (!std::isnan(gPrev) && gPrev != 0.0) {
                if (std::isnan(g))
                    change = true;
                else
                    change = (gPrev > 0 && g <= 0) || (gPrev < 0 && g >= 0);
            }
            if (change) {
                entry_t* e = setPoint(i, spAutomatic);
                if (!e)
                    return true;
                e->second.attr = spAttrSignChange;
                e->second.findCriteria = crit;
                thinLayerAtSignChange(i, positionOf(i), crit, thinLayers_);
            }
        }
        // Line check from the last point.
        const int32_t p = findLastPoint(spAutomaticOrTropopause);
        if (p < 0)
            return true;
        const size_t rp = list()[static_cast<size_t>(p)].first;
        if (rp + 1 >= i)
            return true;
        const double c2 = pointCriteria(rp);
        const double dT = T(i) - T(rp);
        const double slope = std::fabs(dT) < 0.01 ? 999999.0 : (H(i) - H(rp)) / dT;
        size_t u = rp + 1;
        if (lineCertainlyHolds(
                rp, i, c2, 1.0 / slope, [&](size_t r) { return H(r); }, [&](size_t r) { return T(r); },
                [&](size_t r) { return valid(r); }, u))
            u = i;
        for (; u < i; ++u)
            if (valid(u) && std::fabs((H(u) - H(rp)) / slope + T(rp) - T(u)) > c2)
                break;
        if (u >= i)
            return true;
        thinLayerAtDeparture(p, c2, thinLayers_);
        if (entry_t* e = setPoint(u, spAutomatic)) {
            e->second.attr = spAttrLineDeparture;
            e->second.findCriteria = c2;
        }
        return true;
    };

    // Records an earlier call from the same state found quiet still take their turn in the
    // tropopause search, in the same order.
    const size_t first = resumeWalk(walkKeyHere(start), start, to);
    for (size_t c = std::max<int64_t>(start, nextTropopauseCheck_); c < first; ++c) {
        // The search looks only at records below maxHeight; the last 2 km are passed over at once.
        if (!lowerThan(c, first, maxHeight))
            break;
        if (tropopauseStep(c, to, maxHeight)) {
            processDataClassic(to, isFinal);
            return;
        }
    }
    // First record the next call must walk again; none while every record walked was quiet.
    size_t pin = noIndex, anchor = start;
    for (size_t i = first; i <= to; ++i) {
        if (tropopauseStep(i, to, maxHeight)) {
            processDataClassic(to, isFinal);
            return;
        }
        const int32_t counter = changeCounter_;
        const size_t count = list().size();
        const uint64_t refusals = setPointRefusals_, hits = setPointHits_;
        const int32_t tropo = tropopausePos_;
        // Only a point met again (a hit) can change entries without a count; a hit needs an entry
        // after the last automatic one, so the copy is taken only then.
        list_t before;
        if (i == first && !list().empty() &&
            findLastPoint(spAutomaticOrTropopause) + 1 != static_cast<int32_t>(list().size()))
            before = list();
        if (!step(i)) {
            forgetResume();
            return;
        }
        const bool quiet = counter == changeCounter_ && count == list().size() &&
                           refusals == setPointRefusals_ && tropo == tropopausePos_ &&
                           (hits == setPointHits_ || (i == first && sameEntries(before, list())));
        if (quiet)
            continue;
        const size_t next = walkStart(to);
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

bool idxSpecPointsTemp::lowerThan(size_t from, size_t to, double height) {
    auto& w = lowWindow_;
    if (from < w.from || w.generation != resumeGeneration()) {
        w = lowestHeights{};
        w.generation = resumeGeneration();
        w.from = w.to = from;
    }
    for (; w.to < to; ++w.to) {
        const size_t r = w.to;
        if (!records()->record(r).coordFilt.geopotentialHeightValid)
            continue;
        if (std::isnan(H(r))) {
            w.nanAt = r;
            continue;
        }
        while (!w.rising.empty() && H(w.rising.back()) >= H(r))
            w.rising.pop_back();
        w.rising.push_back(r);
    }
    if (w.nanAt != noIndex && w.nanAt >= from)
        return true;
    // The first entry at or after `from` is the lowest of [from, w.to). `from` mostly moves on by a
    // record or two between calls, so the search starts where the last one ended.
    const auto& r = w.rising;
    size_t k = std::min(w.hint, r.size());
    if (k > 0 && r[k - 1] >= from) {
        k = static_cast<size_t>(
            std::lower_bound(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(k), from) - r.begin());
    } else {
        for (int steps = 0; k < r.size() && r[k] < from && steps < 8; ++steps)
            ++k;
        if (k < r.size() && r[k] < from)
            k = static_cast<size_t>(
                std::lower_bound(r.begin() + static_cast<std::ptrdiff_t>(k), r.end(), from) - r.begin());
    }
    w.hint = k;
    if (k == r.size() || !(H(r[k]) < height))
        return false;
    return true; // below the limit inside [from, to), or not known
}

size_t idxSpecPointsTemp::walkStart(size_t to) {
    const int32_t lastAuto = findLastPoint(spAutomaticOrTropopause);
    size_t start = lastAuto >= 0 ? list()[static_cast<size_t>(lastAuto)].first + 1 : 0;
    start = std::max(start, records()->beginIndex());
    while (start <= to && recordLocked(start))
        ++start;
    return start;
}

idxSpecPoints::walkKey idxSpecPointsTemp::walkKeyHere(size_t start) const {
    walkKey k = walkKeyFor(start);
    k.extra1 = tropopausePos_;
    return k;
}

bool idxSpecPointsTemp::tropopauseStep(size_t i, size_t to, double maxHeight) {
    if (!replay_.open)
        return workWithTropopauseFinding(i, to, maxHeight);
    const int32_t checkBefore = nextTropopauseCheck_;
    const bool searchBefore = searchTropopause_;
    const bool tested =
        static_cast<int64_t>(i) >= checkBefore && records()->record(i).coordFilt.geopotentialHeightValid;
    scanRanOut_ = false;
    const bool found = workWithTropopauseFinding(i, to, maxHeight);
    // The same outcome again needs: nothing found, the mode kept, a candidate below the limit (the
    // limit only rises) and a test that did not run out of records.
    if (found || searchBefore != searchTropopause_ || scanRanOut_ || (tested && !(H(i) < maxHeight))) {
        replay_.open = false;
        return found;
    }
    if (tested)
        replay_.highestTested = std::max(replay_.highestTested, H(i));
    replay_.checkAfter = nextTropopauseCheck_;
    return found;
}

bool idxSpecPointsTemp::workWithTropopauseFinding(size_t i, size_t to, double maxHeight) {
    if (static_cast<int64_t>(i) < nextTropopauseCheck_ ||
        !records()->record(i).coordFilt.geopotentialHeightValid || H(i) >= maxHeight)
        return false;
    const auto& rec = records()->record(i);
    if (rec.pressureCalcValid && rec.pressureCalc > tropoMaxPressure) {
        nextTropopauseCheck_ = static_cast<int32_t>(i + 1);
        return false;
    }
    if (searchTropopause_) {
        size_t top = 0;
        if (!checkTropopauseIsHere(i, to, top)) {
            nextTropopauseCheck_ = static_cast<int32_t>(i + 1);
            return false;
        }
        KVLOGO_D << "Found tropopause point, index:" << i << " gpheight: " << H(i)
                 << "last point index:" << (top - 1) << " gpheight: " << H(top - 1);
        const int32_t oldPos = tropopausePos_;
        entry_t* e = setPoint(i, spTropopause);
        if (!e)
            return false;
        e->second.type = spTropopause;
        e->second.attr = spAttrTropopause;
        e->second.findCriteria = oldPos < 0 ? lowCriteria_ : highCriteria_;
        const int32_t ePos = positionOf(i);
        int32_t firstTropo = -1;
        for (size_t k = 0; k < list().size(); ++k) {
            auto& d = list()[k].second;
            if (firstTropo < 0 && d.type == spTropopause)
                firstTropo = static_cast<int32_t>(k);
            if (firstTropo < 0)
                continue;
            d.findCriteria = static_cast<int32_t>(k) <= firstTropo + 1 ? lowCriteria_ : highCriteria_;
        }
        // The detection finds the later points again with the new criteria.
        list().resize(static_cast<size_t>(ePos) + 1);
        findTropopausePos();
        searchTropopause_ = false;
        nextTropopauseCheck_ = static_cast<int32_t>(i + 1);
        return true;
    }
    if (nextTropopauseTrigger(i, to)) {
        KVLOGO_D << "Found tropopause next - space, index:" << i << " gpheight: " << H(i)
                 << "last point index:" << i << " gpheight: " << H(i);
        searchTropopause_ = true;
    }
    nextTropopauseCheck_ = static_cast<int32_t>(i + 1);
    return false;
}

bool idxSpecPointsTemp::checkTropopauseIsHere(size_t i, size_t to, size_t& top) {
    KVLOGO_D << "Checking for tropopause index:" << i << " gpheight: " << H(i) << "max check index:" << to;
    if (!validT0(i))
        return false;
    for (size_t j = i; j <= to && j < tableRecordCount(); ++j) {
        if (!validT0(j))
            continue;
        const double lapse = (T0(j) - T0(i)) / (H(j) - H(i)) * 1000.0;
        if (lapse < tropoLapseLimit) {
            KVLOGO_D << "Checking for tropopause FAIL at index:" << j << " grad: " << lapse
                     << " gpheight: " << H(j);
            return false;
        }
        if (H(j) >= H(i) + tropoDepth) {
            KVLOGO_D << "Checking for tropopause SUCCESS!";
            top = j;
            return true;
        }
    }
    KVLOGO_D << "Checking for tropopause FAIL , unexpected ending";
    scanRanOut_ = true;
    return false;
}

bool idxSpecPointsTemp::nextTropopauseTrigger(size_t i, size_t to) {
    if (!validT0(i))
        return false;
    for (size_t j = i + 1; j <= to && j < tableRecordCount(); ++j) {
        if (!validT0(j))
            continue;
        const double lapse = (T0(j) - T0(i)) / (H(j) - H(i)) * 1000.0;
        if (lapse > nextTropoLapse)
            return false;
        if (H(j) >= H(i) + nextTropoDepth)
            return true;
    }
    scanRanOut_ = true;
    return false;
}

void idxSpecPointsTemp::rebuild(size_t a, size_t b, double x) {
    rebuildLines(
        a, b, x, [this](size_t r) { return T(r); }, [this](size_t r) { return valid(r); });
}

void idxSpecPointsTemp::thinning(size_t a, size_t b) {
    if (list().size() < 3)
        return;
    const size_t end = records()->endIndex();
    bool temporary = false;
    if (temporaryEndPoint_ && list().back().first != end) {
        temporary = setPoint(end, spAutomatic) != nullptr;
    }
    b = std::min(b, list().size() - 1);
    for (size_t f = b >= 2 ? b - 2 : 0; b >= 2 && f + 1 > a; --f) {
        if (f + 2 >= list().size())
            continue;
        const size_t rf = list()[f].first, rf2 = list()[f + 2].first;
        if (rf > end || rf2 > end)
            break;
        const auto& mid = list()[f + 1].second;
        if (mid.type == spAutomatic) {
            const double c = pointCriteria(rf);
            const double dT = T(rf2) - T(rf);
            const double slope = std::fabs(dT) < 0.001 ? 999999.0 : (H(rf2) - H(rf)) / dT;
            bool fits = true;
            for (size_t u = rf + 1; u < rf2 && fits; ++u)
                if (valid(u) && std::fabs((H(u) - H(rf)) / slope + T(rf) - T(u)) > c)
                    fits = false;
            if (fits)
                list().erase(list().begin() + static_cast<std::ptrdiff_t>(f) + 1);
        }
        if (f == 0)
            break;
    }
    if (temporary) {
        const int32_t pos = positionOf(end);
        if (pos >= 0)
            list().erase(list().begin() + pos);
    }
    findTropopausePos();
}

void idxSpecPointsTemp::removeExtra(size_t toIndex) {
    size_t b = 0, u = 0;
    if (!extraPointsRange(toIndex, b, u))
        return;
    KVLOGO_I << "Removing extra temp-points: " << list()[b].first << ".." << list()[u].first;
    rebuild(b, u, pointCriteria(list()[(b + u) / 2].first));
}

} // namespace meteoSession
