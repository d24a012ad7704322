#pragma once

#include "dataContainers/specialPointFlags.h"
#include "utilities/telemetryRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Entry of the ground-inversion list: the pair's key is the bottom record.
struct onGroundInversion_t {
    size_t topIndex = 0;
};

namespace meteoSession {

class telemetryDataClass;

// What the extended-data rules need of the records they run over. The containers bound to a
// telemetry table use an adapter on that table; the rules themselves only see this, so they also
// run over a plain vector of records (tools, tests). Callers hold the table's writer lock.
class specPointRecords {
public:
    virtual ~specPointRecords() = default;

    virtual size_t recordCount() const = 0;
    virtual kvBaseTypes::zmTelemetryRecordStruct& record(size_t index) = 0;
    virtual size_t beginIndex() const = 0;
    virtual size_t endIndex() const = 0;
    virtual bool isRecordLocked(size_t index) const = 0;
    virtual void notifyDataChanged() = 0;
};

// Records held in a plain vector, with the table's index rules (-1 = unset) and the records' own
// lock marks.
class vectorSpecPointRecords : public specPointRecords {
public:
    std::vector<kvBaseTypes::zmTelemetryRecordStruct> records;
    int32_t startIndex = -1;
    int32_t finalIndex = -1;
    int32_t notifications = 0;

    size_t recordCount() const override { return records.size(); }
    kvBaseTypes::zmTelemetryRecordStruct& record(size_t index) override { return records[index]; }
    size_t beginIndex() const override;
    size_t endIndex() const override;
    bool isRecordLocked(size_t index) const override {
        return index < records.size() && records[index].locked;
    }
    void notifyDataChanged() override { ++notifications; }
};

// Root of the containers a telemetry table keys by record index (special points, inversions).
class indexBasedExtendedDataBase {
public:
    static constexpr size_t noIndex = std::numeric_limits<size_t>::max();

    explicit indexBasedExtendedDataBase(telemetryDataClass* parent);
    explicit indexBasedExtendedDataBase(specPointRecords* records);
    indexBasedExtendedDataBase(const indexBasedExtendedDataBase&) = delete;
    indexBasedExtendedDataBase& operator=(const indexBasedExtendedDataBase&) = delete;
    virtual ~indexBasedExtendedDataBase();

    virtual void removeRange(size_t from, size_t to);
    virtual void clear();
    virtual void keepLockedOnly();
    virtual void refresh();
    virtual void removeExtra(size_t toIndex);
    virtual size_t size() const;
    virtual size_t indexAt(size_t pos) const;
    virtual std::string name() const;
    virtual void processDataToIdx(size_t idx, bool isFinal);
    virtual void resetProcessing();
    virtual void cutToEndIndex();
    virtual int32_t typeAt(size_t pos) const;
    virtual int32_t attrAt(size_t pos) const;
    virtual double findCriteriaAt(size_t pos) const;
    virtual int32_t changeCounter() const;
    virtual void reprocessRange(size_t from, size_t to);
    virtual void addPoint(uint32_t recordIndex, int32_t type);
    virtual bool isStorable() const;
    virtual bool save(std::ostream& out, int32_t& bytes, int32_t& count);
    virtual bool load(std::istream& in, uint32_t size, uint32_t count);
    // Where the incremental search stands beside its list (an open region, the next record to
    // check): not part of the list, yet the next walk goes on from it. Carried over a restore so
    // the walk continues as if it had never stopped. Nothing by default.
    virtual void saveWalkState(std::vector<char>& out) const;
    virtual bool loadWalkState(std::istream& in, uint32_t size);
    virtual void setBulkMode(bool on);
    // A new empty container of the same class bound to the given table; null for the root.
    virtual std::unique_ptr<indexBasedExtendedDataBase> createNew(telemetryDataClass* table) const;

    telemetryDataClass* parent() const { return parent_; }
    bool bulkMode() const { return bulkMode_; }

protected:
    // Null for a container bound to nothing.
    specPointRecords* records() const { return records_; }
    size_t tableRecordCount() const { return records_ ? records_->recordCount() : 0; }
    bool recordLocked(size_t index) const { return records_ && records_->isRecordLocked(index); }
    void notifyParent();

    bool bulkMode_ = false;

private:
    telemetryDataClass* parent_ = nullptr;
    std::unique_ptr<specPointRecords> tableAdapter_;
    specPointRecords* records_ = nullptr;
};

template <typename T>
class indexBasedExt : public indexBasedExtendedDataBase, public std::vector<std::pair<size_t, T>> {
public:
    using entry_t = std::pair<size_t, T>;
    using list_t = std::vector<entry_t>;

    indexBasedExt(telemetryDataClass* parent, std::string name)
        : indexBasedExtendedDataBase(parent), name_(std::move(name)) {}
    indexBasedExt(specPointRecords* records, std::string name)
        : indexBasedExtendedDataBase(records), name_(std::move(name)) {}

    std::string name() const override { return name_; }
    size_t size() const override { return list().size(); }
    size_t indexAt(size_t pos) const override { return pos < list().size() ? list()[pos].first : noIndex; }
    void removeRange(size_t from, size_t to) override {
        std::erase_if(list(), [&](const entry_t& e) { return e.first >= from && e.first <= to; });
    }
    void cutToEndIndex() override {
        if (!records())
            return;
        const size_t end = records()->endIndex();
        std::erase_if(list(), [&](const entry_t& e) { return e.first > end; });
    }

    list_t& list() { return *this; }
    const list_t& list() const { return *this; }

private:
    std::string name_;
};

struct spespointExtData_t {
    int32_t type = 0;
    int32_t attr = spAttrNone;
    size_t listPosition = 0;
    double findCriteria = 0.0;
};

// Sorted list of special points, one per record index.
class idxSpecPoints : public indexBasedExt<spespointExtData_t> {
public:
    static constexpr int32_t streamVersion = 4;

    idxSpecPoints(telemetryDataClass* parent, std::string name) : indexBasedExt(parent, std::move(name)) {}
    idxSpecPoints(specPointRecords* records, std::string name) : indexBasedExt(records, std::move(name)) {}

    void clear() override;
    void keepLockedOnly() override;
    void removeRange(size_t from, size_t to) override;
    void cutToEndIndex() override;
    void reprocessRange(size_t from, size_t to) override;
    void setBulkMode(bool on) override;
    void resetProcessing() override { clear(); }
    int32_t typeAt(size_t pos) const override;
    int32_t attrAt(size_t pos) const override;
    double findCriteriaAt(size_t pos) const override;
    int32_t changeCounter() const override { return changeCounter_; }
    void addPoint(uint32_t recordIndex, int32_t type) override;
    bool isStorable() const override { return true; }
    bool save(std::ostream& out, int32_t& bytes, int32_t& count) override;
    bool load(std::istream& in, uint32_t size, uint32_t count) override;

    virtual double pointCriteria(size_t recordIndex);
    virtual void onPointsChanged() {}
    virtual void onPointsRemoved() {}

    // Null when the record is data-locked.
    entry_t* setPoint(size_t recordIndex, int32_t type);
    bool removePoint(size_t recordIndex);
    size_t expandIndex(int pos);
    void setPointType(size_t pos, int32_t type);
    // Position of the last entry at or before `from` (< 0: the last) whose type shares a bit with
    // mask and, unless attr is spAttrNone, whose attr equals it; -1 when none.
    int32_t findLastPoint(int32_t mask, int32_t from = -1, int32_t attr = spAttrNone) const;
    // The stretch of list positions b..u that removeExtra rebuilds: u is the last point at or
    // before record toIndex, b the last automatic or tropopause point that starts a thin-layer
    // group up to u, with no such point ending one at or after it. False when there is none.
    bool extraPointsRange(size_t toIndex, size_t& b, size_t& u) const;
    void markChanged();

    struct scriptPoint {
        int32_t recordIndex = 0;
        int32_t type = 0;
        int32_t attr = spAttrNone;
        double findCriteria = 0.0;
    };
    // For the script binding; false when pos is outside the list.
    bool scriptPointAt(int pos, scriptPoint& out) const;

    bool temporaryEndPoint() const { return temporaryEndPoint_; }

    // Off: every incremental call walks again from the last automatic point (the slow path the
    // resumed walk must agree with).
    void setIncrementalResume(bool on) {
        incrementalResume_ = on;
        forgetResume();
    }

protected:
    // Splits the stretch between records s and e at its record furthest off the straight line
    // through both ends while that one is more than x off, recursively; new points are automatic
    // with spAttrLineSplit. V is the value against height, valid tells the records that count.
    template <typename Vf, typename Valid>
    void lineSplit(size_t s, size_t e, double x, Vf&& V, Valid&& valid) {
        if (e < s)
            std::swap(s, e);
        if (s + 1 >= e)
            return;
        const auto H = [this](size_t r) { return records()->record(r).coordFilt.geopotentialHeight; };
        const double dV = V(e) - V(s);
        const double slope = std::fabs(dV) < 0.001 ? 99999.0 : (H(e) - H(s)) / dV;
        double worst = -1.0;
        size_t d = 0;
        for (size_t u = s + 1; u < e; ++u) {
            if (!valid(u))
                continue;
            const double dev = std::fabs((H(u) - H(s)) / slope + V(s) - V(u));
            if (dev > worst) {
                worst = dev;
                d = u;
            }
        }
        if (worst <= x)
            return;
        entry_t* pt = setPoint(d, spAutomatic);
        if (!pt)
            return;
        pt->second.attr = spAttrLineSplit;
        pt->second.findCriteria = x;
        lineSplit(s, d, x, V, valid);
        lineSplit(d, e, x, V, valid);
    }
    // Drops the thin-layer members (spAttrThinLayer) between list positions a and b, then splits every
    // stretch between the points left there.
    template <typename Vf, typename Valid>
    void rebuildLines(size_t a, size_t b, double x, Vf&& V, Valid&& valid) {
        for (size_t k = b + 1; k-- > a;)
            if (k < list().size() && list()[k].second.attr == spAttrThinLayer && removePoint(list()[k].first))
                --b;
        for (size_t j = b; j-- > a;)
            if (j + 1 < list().size())
                lineSplit(list()[j].first, list()[j + 1].first, x, V, valid);
    }

    // The thin-layer rules of a parameter whose gradient changes sign: what they read and where.
    struct thinLayerRule {
        int32_t kinds = spAutomatic;      // points the rules look back to
        double minDiff = 0.0;             // two levels closer than this in value make a thin layer
        bool thicknessToNewPoint = false; // a group's thickness runs to the new level, else to the one before
        std::function<double(size_t)> pairValue;             // the value that opens a pair
        std::function<double(size_t)> closeValue;            // the value that closes a group
        std::function<void(size_t, size_t, double)> rebuild; // Rebuild over list positions, tolerance
        std::function<void()> thin;                          // thinning of the whole list
    };
    // A level at record i (list position p) where the gradient changed sign: it opens a thin-layer
    // pair with the level before it, joins the open group, or closes it: a group thick enough is
    // rebuilt with tolerance crit, a thinner one collapses into its start.
    void thinLayerAtSignChange(size_t i, int32_t p, double crit, const thinLayerRule& rule);
    // The profile left the line from the last level, at list position p: an open group ends there
    // (rebuilt with tolerance crit), or a lone pair start becomes an ordinary level.
    void thinLayerAtDeparture(int32_t p, double crit, const thinLayerRule& rule);

    // State a walk starts from. A later call may skip the records an earlier call already found
    // quiet (nothing set, nothing changed) only when it starts from exactly the same state.
    struct walkKey {
        size_t anchor = 0;
        size_t begin = 0;
        size_t listSize = 0;
        int32_t counter = 0;
        int64_t extra1 = 0;
        int64_t extra2 = 0;
        double extra3 = 0.0;
        bool operator==(const walkKey&) const = default;
    };
    walkKey walkKeyFor(size_t anchor) const {
        walkKey k;
        k.anchor = anchor;
        k.begin = records() ? records()->beginIndex() : 0;
        k.listSize = list().size();
        k.counter = changeCounter_;
        return k;
    }
    // First record the walk must look at: `from`, or later when an earlier walk from the same
    // state already found the records before it quiet.
    size_t resumeWalk(const walkKey& key, size_t from, size_t to) const;
    void rememberWalk(const walkKey& key, size_t resume, size_t to);
    void forgetResume() {
        resume_.valid = false;
        for (auto& b : bands_)
            b.anchor = noIndex;
        ++resumeGeneration_;
    }
    // Changes whenever what a resumed walk relies on may have changed.
    uint64_t resumeGeneration() const { return resumeGeneration_; }
    bool incrementalResume() const { return incrementalResume_; }

    struct bandStep {
        size_t record;
        double low;
        double high;
        // The lowest and highest value of the valid records from the anchor's next one to this
        // one, each at its first record.
        double lowest;
        size_t lowestAt;
        double highest;
        size_t highestAt;
    };
    struct lineBand {
        size_t anchor = noIndex;
        double crit = 0.0;
        size_t seenTo = 0;
        uint64_t lastUse = 0;
        std::vector<bandStep> steps; // after each valid record: the slopes all records so far allow
    };

    // The band of the anchor extended over every valid record before cur. A few anchors are kept:
    // the walk's line and the checks of the last points' lines each start at their own.
    template <typename Hf, typename Vf, typename Valid>
    const lineBand& bandUpTo(size_t anchor, size_t cur, double crit, Hf&& H, Vf&& V, Valid&& valid) {
        lineBand* band = nullptr;
        for (auto& b : bands_)
            if (b.anchor == anchor && b.crit == crit)
                band = &b;
        if (!band) {
            band = &bands_[0];
            for (auto& b : bands_)
                if (b.lastUse < band->lastUse)
                    band = &b;
            band->anchor = anchor;
            band->crit = crit;
            band->seenTo = anchor;
            band->steps.clear();
        }
        band->lastUse = ++bandUses_;
        const double h0 = H(anchor), v0 = V(anchor), c = crit - 1e-6;
        constexpr double inf = std::numeric_limits<double>::infinity();
        for (size_t u = band->seenTo + 1; u < cur; ++u) {
            if (!valid(u))
                continue;
            bandStep st = band->steps.empty() ? bandStep{u, -inf, inf, inf, noIndex, -inf, noIndex}
                                              : band->steps.back();
            st.record = u;
            const double dh = H(u) - h0, v = V(u), dv = v - v0;
            if (dh > 0) {
                st.low = std::max(st.low, (dv - c) / dh);
                st.high = std::min(st.high, (dv + c) / dh);
            } else if (dh < 0) {
                st.low = std::max(st.low, (dv + c) / dh);
                st.high = std::min(st.high, (dv - c) / dh);
            } else if (std::fabs(dv) > c) {
                st.low = inf;
                st.high = -inf;
            }
            if (v < st.lowest) {
                st.lowest = v;
                st.lowestAt = u;
            }
            if (v > st.highest) {
                st.highest = v;
                st.highestAt = u;
            }
            band->steps.push_back(st);
        }
        band->seenTo = std::max(band->seenTo, cur - 1);
        return *band;
    }
    // The last step of the band before record cur; null when the band has none.
    static const bandStep* lastStepBefore(const lineBand& band, size_t cur) {
        const auto end = std::partition_point(band.steps.begin(), band.steps.end(),
                                              [&](const bandStep& st) { return st.record < cur; });
        return end == band.steps.begin() ? nullptr : &*(end - 1);
    }

    // True when every valid record in (anchor, cur) certainly lies within crit of the line through
    // the anchor with the given slope, so the exact record-by-record check would find nothing.
    // Otherwise scanFrom is the first record the exact check needs to look at: every record before
    // it certainly lies within. Keeps, per anchor, the range of slopes the records seen so far
    // allow, so each record is looked at once. The margin covers rounding of the exact check.
    template <typename Hf, typename Vf, typename Valid>
    bool lineCertainlyHolds(size_t anchor, size_t cur, double crit, double slope, Hf&& H, Vf&& V,
                            Valid&& valid, size_t& scanFrom) {
        scanFrom = anchor + 1;
        if (!incrementalResume_ || !std::isfinite(slope) || std::fabs(slope) > 1e3 || cur <= anchor)
            return false;
        const lineBand& band = bandUpTo(anchor, cur, crit, H, V, valid);
        // The allowed ranges only narrow, so the last one before cur decides when it lets the slope in.
        if (band.steps.empty() || band.steps.front().record >= cur)
            return true;
        if (band.steps.back().record < cur && slope >= band.steps.back().low &&
            slope <= band.steps.back().high)
            return true;
        // Find the first that leaves the slope out.
        const auto end = std::partition_point(band.steps.begin(), band.steps.end(),
                                              [&](const bandStep& st) { return st.record < cur; });
        const auto out = std::partition_point(
            band.steps.begin(), end, [&](const bandStep& st) { return slope >= st.low && slope <= st.high; });
        if (out == end)
            return true;
        scanFrom = out->record;
        return false;
    }
    static bool sameEntries(const list_t& a, const list_t& b);

    void noteTableSize() { recordedTableSize_ = tableRecordCount(); }
    // Position of the entry for the record, -1 when none.
    int32_t positionOf(size_t recordIndex) const;

    int32_t changeCounter_ = 0;
    bool temporaryEndPoint_ = false;
    size_t recordedTableSize_ = 0;
    // setPoint calls that were refused or met an existing entry: such calls change nothing the
    // change counter shows, yet a walk that made them is not quiet.
    uint64_t setPointRefusals_ = 0;
    uint64_t setPointHits_ = 0;

private:
    struct {
        bool valid = false;
        walkKey key;
        size_t resume = 0;
        size_t to = 0;
    } resume_;
    std::array<lineBand, 6> bands_;
    uint64_t bandUses_ = 0;
    bool incrementalResume_ = true;
    uint64_t resumeGeneration_ = 1;
};

} // namespace meteoSession
