#include "dataContainers/indexBasedExtendedData.h"

#include "logControl/processLogger.h"
#include "dataContainers/littleEndianStream.h"
#include "dataContainers/telemetryDataClass.h"

#include <algorithm>
#include <bit>
#include <cstring>

KV_LOG_GROUP("idsSP", "Indexed specpoints (common)", 6);

namespace meteoSession {

size_t vectorSpecPointRecords::beginIndex() const {
    if (records.empty() || startIndex < 0)
        return 0;
    if (static_cast<size_t>(startIndex) >= records.size())
        return records.size() - 1;
    return static_cast<size_t>(startIndex);
}

size_t vectorSpecPointRecords::endIndex() const {
    if (records.empty())
        return 0;
    if (finalIndex >= 0 && finalIndex >= startIndex && static_cast<size_t>(finalIndex) < records.size())
        return static_cast<size_t>(finalIndex);
    return records.size() - 1;
}

namespace {

// The records of a telemetry table as the rules see them; the caller holds the table's writer lock.
class tableRecords final : public specPointRecords {
public:
    explicit tableRecords(telemetryDataClass& table) : table_(table) {}
    size_t recordCount() const override { return table_.recordCount(); }
    kvBaseTypes::zmTelemetryRecordStruct& record(size_t index) override {
        return table_.telemetry().records()[index];
    }
    size_t beginIndex() const override { return static_cast<size_t>(std::max(0, table_.beginIndex())); }
    size_t endIndex() const override { return static_cast<size_t>(std::max(0, table_.endIndex())); }
    bool isRecordLocked(size_t index) const override { return table_.isRecordLocked(index); }
    void notifyDataChanged() override { table_.notifyDataChanged(); }

private:
    telemetryDataClass& table_;
};

} // namespace

indexBasedExtendedDataBase::indexBasedExtendedDataBase(telemetryDataClass* parent) : parent_(parent) {
    if (parent) {
        tableAdapter_ = std::make_unique<tableRecords>(*parent);
        records_ = tableAdapter_.get();
    }
}

indexBasedExtendedDataBase::indexBasedExtendedDataBase(specPointRecords* records) : records_(records) {}

indexBasedExtendedDataBase::~indexBasedExtendedDataBase() = default;

void indexBasedExtendedDataBase::removeRange(size_t, size_t) {}
void indexBasedExtendedDataBase::clear() {}
void indexBasedExtendedDataBase::keepLockedOnly() {}
void indexBasedExtendedDataBase::refresh() {}
void indexBasedExtendedDataBase::removeExtra(size_t) {}
size_t indexBasedExtendedDataBase::size() const {
    return 0;
}
size_t indexBasedExtendedDataBase::indexAt(size_t) const {
    return noIndex;
}
std::string indexBasedExtendedDataBase::name() const {
    return "-base-";
}
void indexBasedExtendedDataBase::processDataToIdx(size_t, bool) {}
void indexBasedExtendedDataBase::resetProcessing() {}
void indexBasedExtendedDataBase::cutToEndIndex() {}
int32_t indexBasedExtendedDataBase::typeAt(size_t) const {
    return 0;
}
int32_t indexBasedExtendedDataBase::attrAt(size_t) const {
    return 0;
}
double indexBasedExtendedDataBase::findCriteriaAt(size_t) const {
    return 0.0;
}
int32_t indexBasedExtendedDataBase::changeCounter() const {
    return 0;
}
void indexBasedExtendedDataBase::reprocessRange(size_t, size_t) {}
void indexBasedExtendedDataBase::addPoint(uint32_t, int32_t) {}
bool indexBasedExtendedDataBase::isStorable() const {
    return false;
}
bool indexBasedExtendedDataBase::save(std::ostream&, int32_t&, int32_t&) {
    return false;
}
bool indexBasedExtendedDataBase::load(std::istream&, uint32_t, uint32_t) {
    return false;
}
void indexBasedExtendedDataBase::saveWalkState(std::vector<char>&) const {}
bool indexBasedExtendedDataBase::loadWalkState(std::istream&, uint32_t size) {
    return size == 0;
}
void indexBasedExtendedDataBase::setBulkMode(bool on) {
    bulkMode_ = on;
}
std::unique_ptr<indexBasedExtendedDataBase> indexBasedExtendedDataBase::createNew(telemetryDataClass*) const {
    return nullptr;
}

void indexBasedExtendedDataBase::notifyParent() {
    if (records_)
        records_->notifyDataChanged();
}

// ---------------------------------------------------------------------------

void idxSpecPoints::clear() {
    list().clear();
    forgetResume();
}

void idxSpecPoints::keepLockedOnly() {
    const size_t count = tableRecordCount();
    std::erase_if(list(), [&](const entry_t& e) { return e.first > count || !recordLocked(e.first); });
    forgetResume();
}

void idxSpecPoints::removeRange(size_t from, size_t to) {
    indexBasedExt::removeRange(from, to);
    forgetResume();
}

void idxSpecPoints::cutToEndIndex() {
    indexBasedExt::cutToEndIndex();
    forgetResume();
}

void idxSpecPoints::reprocessRange(size_t, size_t) {
    // Recomputed records may no longer be quiet.
    forgetResume();
}

void idxSpecPoints::setBulkMode(bool on) {
    indexBasedExt::setBulkMode(on);
    forgetResume();
}

bool idxSpecPoints::sameEntries(const list_t& a, const list_t& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const entry_t& x, const entry_t& y) {
        return x.first == y.first && x.second.type == y.second.type && x.second.attr == y.second.attr &&
               x.second.listPosition == y.second.listPosition &&
               x.second.findCriteria == y.second.findCriteria;
    });
}

size_t idxSpecPoints::resumeWalk(const walkKey& key, size_t from, size_t to) const {
    if (!incrementalResume_ || !resume_.valid || !(resume_.key == key) || to < resume_.to || !records() ||
        records()->endIndex() < resume_.to)
        return from;
    return std::max(from, resume_.resume);
}

void idxSpecPoints::rememberWalk(const walkKey& key, size_t resume, size_t to) {
    resume_.valid = incrementalResume_;
    resume_.key = key;
    resume_.resume = resume;
    resume_.to = to;
}

int32_t idxSpecPoints::typeAt(size_t pos) const {
    return pos < list().size() ? list()[pos].second.type : 0;
}

int32_t idxSpecPoints::attrAt(size_t pos) const {
    return pos < list().size() ? list()[pos].second.attr : spAttrNone;
}

double idxSpecPoints::findCriteriaAt(size_t pos) const {
    return pos < list().size() ? list()[pos].second.findCriteria : 0.0;
}

void idxSpecPoints::addPoint(uint32_t recordIndex, int32_t type) {
    setPoint(recordIndex, type);
}

double idxSpecPoints::pointCriteria(size_t) {
    return 0.0;
}

int32_t idxSpecPoints::positionOf(size_t recordIndex) const {
    auto it = std::lower_bound(list().begin(), list().end(), recordIndex,
                               [](const entry_t& e, size_t r) { return e.first < r; });
    if (it == list().end() || it->first != recordIndex)
        return -1;
    return static_cast<int32_t>(it - list().begin());
}

idxSpecPoints::entry_t* idxSpecPoints::setPoint(size_t recordIndex, int32_t type) {
    if (records() && records()->isRecordLocked(recordIndex)) {
        ++setPointRefusals_;
        return nullptr;
    }
    auto it = std::lower_bound(list().begin(), list().end(), recordIndex,
                               [](const entry_t& e, size_t r) { return e.first < r; });
    const size_t pos = static_cast<size_t>(it - list().begin());
    if (it != list().end() && it->first == recordIndex) {
        ++setPointHits_;
        it->second.listPosition = pos;
        if (type == spManual)
            it->second.findCriteria = pointCriteria(recordIndex);
        if (!bulkMode_)
            onPointsChanged();
        return &list()[pos];
    }
    spespointExtData_t data;
    data.type = type;
    data.listPosition = pos;
    list().insert(it, entry_t{recordIndex, data});
    if (type == spManual || bulkMode_)
        list()[pos].second.findCriteria = pointCriteria(recordIndex);
    ++changeCounter_;
    if (bulkMode_)
        return &list()[pos];
    notifyParent();
    onPointsChanged();
    return &list()[pos];
}

bool idxSpecPoints::removePoint(size_t recordIndex) {
    if (recordIndex < tableRecordCount() && recordLocked(recordIndex)) {
        ++changeCounter_;
        notifyParent();
        return false;
    }
    const size_t erased = std::erase_if(list(), [&](const entry_t& e) { return e.first == recordIndex; });
    ++changeCounter_;
    notifyParent();
    if (erased)
        onPointsRemoved();
    return erased != 0;
}

size_t idxSpecPoints::expandIndex(int pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= list().size()) {
        KVLOGO_E << "size_t meteoSession::idxSpecPoints::expandIndex(int): Expand index error, type 1";
        return 0;
    }
    if (!records()) {
        KVLOGO_E << "size_t meteoSession::idxSpecPoints::expandIndex(int): Telemetry size = 0, parent NULL";
        return 0;
    }
    const size_t r = list()[static_cast<size_t>(pos)].first;
    if (recordedTableSize_ == 0)
        recordedTableSize_ = tableRecordCount();
    if (r < tableRecordCount())
        return r;
    KVLOGO_E << "size_t meteoSession::idxSpecPoints::expandIndex(int): Expand index error, type 2";
    return 0;
}

void idxSpecPoints::setPointType(size_t pos, int32_t type) {
    if (pos >= list().size())
        return;
    list()[pos].second.type = type;
    onPointsChanged();
    ++changeCounter_;
    notifyParent();
}

bool idxSpecPoints::extraPointsRange(size_t toIndex, size_t& b, size_t& u) const {
    if (list().empty() || !records())
        return false;
    int32_t last = -1;
    for (size_t k = 0; k < list().size() && list()[k].first <= toIndex; ++k)
        last = static_cast<int32_t>(k);
    if (last < 0 || list()[static_cast<size_t>(last)].first >= tableRecordCount())
        return false;
    const int32_t from = findLastPoint(spAutomaticOrTropopause, last, spAttrThinLayerStart);
    const int32_t closed = findLastPoint(spAutomaticOrTropopause, last, spAttrThinLayerEnd);
    if (from < 0 || (closed >= 0 && from <= closed))
        return false;
    b = static_cast<size_t>(from);
    u = static_cast<size_t>(last);
    return true;
}

void idxSpecPoints::thinLayerAtSignChange(size_t i, int32_t p, double crit, const thinLayerRule& rule) {
    const int32_t q = p > 0 ? findLastPoint(rule.kinds, p - 1) : -1;
    if (q < 0)
        return;
    auto& qd = list()[static_cast<size_t>(q)].second;
    const int32_t b = findLastPoint(rule.kinds, p - 1, spAttrThinLayerStart);
    if (!(qd.attr & spAttrOpenThinLayer) || b < 1) {
        if (std::fabs(rule.pairValue(list()[static_cast<size_t>(q)].first) - rule.pairValue(i)) <
            rule.minDiff) {
            qd.attr = spAttrThinLayerStart;
            list()[static_cast<size_t>(p)].second.attr = spAttrThinLayer;
        }
        return;
    }
    list()[static_cast<size_t>(p)].second.attr = spAttrThinLayer;
    const size_t recB = list()[static_cast<size_t>(b)].first;
    if (std::fabs(rule.closeValue(recB) - rule.closeValue(i)) < rule.minDiff)
        return;
    const auto H = [this](size_t r) { return records()->record(r).coordFilt.geopotentialHeight; };
    const size_t top = rule.thicknessToNewPoint ? i : list()[static_cast<size_t>(q)].first;
    if (H(recB) + spThinLayerMinThickness <= H(top)) {
        qd.attr = spAttrThinLayerEnd;
        list()[static_cast<size_t>(p)].second.attr = spAttrSignChange;
        rule.rebuild(static_cast<size_t>(b), static_cast<size_t>(q), crit);
        rule.thin();
    } else {
        list()[static_cast<size_t>(b)].second.attr = spAttrSignChange;
        for (int32_t k = p; k > b; --k)
            if (list()[static_cast<size_t>(k)].second.type == spAutomatic)
                list().erase(list().begin() + k);
        onPointsRemoved();
    }
}

void idxSpecPoints::thinLayerAtDeparture(int32_t p, double crit, const thinLayerRule& rule) {
    const int32_t b = p > 0 ? findLastPoint(rule.kinds, p - 1, spAttrThinLayerStart) : -1;
    auto& pd = list()[static_cast<size_t>(p)].second;
    if (!(pd.attr & spAttrOpenThinLayer) || b < 1)
        return;
    if (pd.attr == spAttrThinLayerStart) {
        pd.attr = spAttrSignChange;
    } else {
        pd.attr = spAttrThinLayerEnd;
        rule.rebuild(static_cast<size_t>(b), static_cast<size_t>(p), crit);
    }
    rule.thin();
}

int32_t idxSpecPoints::findLastPoint(int32_t mask, int32_t from, int32_t attr) const {
    const int32_t n = static_cast<int32_t>(list().size());
    if (n == 0)
        return -1;
    int32_t i = (from < 0 || from >= n) ? n - 1 : from;
    for (; i >= 0; --i) {
        const auto& d = list()[static_cast<size_t>(i)].second;
        if ((d.type & mask) && (attr == spAttrNone || d.attr == attr))
            return i;
    }
    return -1;
}

void idxSpecPoints::markChanged() {
    ++changeCounter_;
    notifyParent();
}

bool idxSpecPoints::scriptPointAt(int pos, scriptPoint& out) const {
    if (pos < 0 || static_cast<size_t>(pos) >= list().size())
        return false;
    const auto& e = list()[static_cast<size_t>(pos)];
    out.recordIndex = static_cast<int32_t>(e.first);
    out.type = e.second.type;
    out.attr = e.second.attr;
    out.findCriteria = e.second.findCriteria;
    return true;
}

bool idxSpecPoints::save(std::ostream& out, int32_t& bytes, int32_t& count) {
    writeLE<int32_t>(out, streamVersion);
    int32_t written = 0;
    for (const auto& e : list()) {
        if (!out)
            break;
        writeLE<uint32_t>(out, static_cast<uint32_t>(e.first));
        writeLE<int32_t>(out, e.second.type);
        writeLE<int32_t>(out, e.second.attr);
        writeLE<double>(out, e.second.findCriteria);
        if (out)
            ++written;
    }
    count = written;
    bytes = 4 + 20 * written;
    return static_cast<bool>(out);
}

bool idxSpecPoints::load(std::istream& in, uint32_t size, uint32_t count) {
    clear();
    if (size < 4)
        return false;
    int32_t version = 0;
    if (!readLE(in, version))
        return false;
    if (version != streamVersion) {
        clear();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        spespointExtData_t d;
        bool ok = static_cast<uint64_t>(size) - 4 >= 20ull * (i + 1) && readLE(in, index) &&
                  readLE(in, d.type) && readLE(in, d.attr) && readLE(in, d.findCriteria);
        // The rules rely on one point per record, sorted, and on records that exist.
        ok = ok && (list().empty() || index > list().back().first) &&
             (!records() || index < records()->recordCount());
        if (!ok) {
            clear();
            return false;
        }
        d.listPosition = i;
        list().emplace_back(index, d);
    }
    return true;
}

} // namespace meteoSession
