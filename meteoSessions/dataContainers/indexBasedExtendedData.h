#pragma once

#include "utilities/telemetryRecord.h"

#include <cstddef>
#include <cstdint>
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
    int32_t attr = 0;
    size_t listPosition = 0;
    double findCriteria = 0.0;
};

// Kinds of a special point (bits of `type`).
enum specPointType : int32_t {
    spManual = 1,
    spAutomatic = 2,
    spTropopause = 4,
    spFirstPoint = 8,
    spMaximumWind = 16,
    spHigherWind = 32,
};

// Sorted list of special points, one per record index.
class idxSpecPoints : public indexBasedExt<spespointExtData_t> {
public:
    static constexpr int32_t streamVersion = 4;

    idxSpecPoints(telemetryDataClass* parent, std::string name) : indexBasedExt(parent, std::move(name)) {}
    idxSpecPoints(specPointRecords* records, std::string name) : indexBasedExt(records, std::move(name)) {}

    void clear() override;
    void keepLockedOnly() override;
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
    // mask and, when attr is not 0, whose attr equals it; -1 when none.
    int32_t findLastPoint(int32_t mask, int32_t from = -1, int32_t attr = 0) const;
    void markChanged();

    struct scriptPoint {
        int32_t recordIndex = 0;
        int32_t type = 0;
        int32_t attr = 0;
        double findCriteria = 0.0;
    };
    // For the script binding; false when pos is outside the list.
    bool scriptPointAt(int pos, scriptPoint& out) const;

    bool temporaryEndPoint() const { return temporaryEndPoint_; }

protected:
    void noteTableSize() { recordedTableSize_ = tableRecordCount(); }
    // Position of the entry for the record, -1 when none.
    int32_t positionOf(size_t recordIndex) const;

    int32_t changeCounter_ = 0;
    bool temporaryEndPoint_ = false;
    size_t recordedTableSize_ = 0;
};

} // namespace meteoSession
