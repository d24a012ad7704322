#pragma once
// One curve of a graph: where its records come from (a data getter that hands
// out a read-locked record vector, a revision getter that tells when it
// changed), which two columns give X and Y, and how the curve is drawn.
// Sources are plain values; graphs keep their own copies and query them on
// every timer tick.
#include "dataContainers/tableLock.h"
#include "utilities/describedVector.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace meteoSession {
class MeteoSessionController;
class telemetryDataClass;
} // namespace meteoSession

// Keeps the record vector a data getter pointed at valid, and read-locked
// where it is shared, for as long as it lives.
class drawDataHold {
public:
    virtual ~drawDataHold() = default;
};
using drawDataHolder_t = std::shared_ptr<const drawDataHold>;

// The holder of a telemetry table: the table, then its read lock, so that the
// lock is given back before the table reference goes.
class doubleLock_t final : public drawDataHold {
public:
    explicit doubleLock_t(std::shared_ptr<meteoSession::telemetryDataClass> table);

private:
    std::shared_ptr<meteoSession::telemetryDataClass> table_;
    meteoSession::tableLock lock_;
};

struct drawSource_t {
    // An empty holder means no data at the moment and leaves out untouched.
    using dataGetter_t = std::function<drawDataHolder_t(const kvBaseTypes::descriptedStrVectorIface*& out)>;
    using revisionGetter_t = std::function<int()>;

    int dataRevision() const { return dataRevision_; }
    void setDataRevision(int revision) { dataRevision_ = revision; }
    uint64_t colorIndex() const { return colorIndex_; }
    void setColorIndex(uint64_t index) { colorIndex_ = index; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    int extraRevision() const { return extraRevision_; }
    void setExtraRevision(int revision) { extraRevision_ = revision; }
    // A Qt::PenStyle.
    int lineStyle() const { return lineStyle_; }
    void setLineStyle(int style) { lineStyle_ = style; }

    // Reads the records of the table (under its read lock) and its change
    // counter; both getters capture their own copy of the weak pointer, so a
    // graph may outlive the table: no data and revision 0 then.
    void setSrcFromTelemetry(std::weak_ptr<meteoSession::telemetryDataClass> table);
    // The columns of the given codes of the table's record descriptors;
    // false (columns left as they were) when the table or a code is missing.
    bool setColumnsFromTelemetry(const meteoSession::telemetryDataClass& table, const std::string& xCode,
                                 const std::string& yCode);

    dataGetter_t getData;
    revisionGetter_t getRevision;
    // Read only by drawings that act on the session (special points).
    std::weak_ptr<meteoSession::MeteoSessionController> session;
    std::weak_ptr<meteoSession::telemetryDataClass> telemetry;
    kvBaseTypes::zmFieldDescriptorStruct xColumn;
    kvBaseTypes::zmFieldDescriptorStruct yColumn;

private:
    int dataRevision_ = 0;
    uint64_t colorIndex_ = 0;
    double lineWidth_ = 1.0;
    int extraRevision_ = 0;
    int lineStyle_ = 1;
};

// Reads one column of the records of one vector as finite doubles. A column
// whose value or flag lies beyond the vector's records never gives a value,
// nor does an empty column, a text column or a value that is not finite.
class columnReader {
public:
    columnReader(const kvBaseTypes::zmFieldDescriptorStruct& column, const kvBaseTypes::descriptedStrVectorIface& data);
    bool read(size_t index, double& out) const;

private:
    const kvBaseTypes::zmFieldDescriptorStruct& column_;
    const kvBaseTypes::descriptedStrVectorIface& data_;
    bool usable_ = false;
};

// The X and Y values of a source's records as one pass read them: records
// first, first + 1, ... of the vector; NaN where a value is missing.
struct sourceValues_t {
    struct xy_t {
        double x;
        double y;
    };
    int first = 0;
    std::vector<xy_t> values;

    bool hasX(size_t k) const { return !std::isnan(values[k].x); }
    bool hasY(size_t k) const { return !std::isnan(values[k].y); }
    bool hasBoth(size_t k) const { return hasX(k) && hasY(k); }
    size_t recordOf(size_t k) const { return static_cast<size_t>(first) + k; }
    // The entry of a record; -1 outside the values.
    int64_t entryOf(int64_t record) const {
        const int64_t k = record - first;
        return k >= 0 && k < static_cast<int64_t>(values.size()) ? k : -1;
    }
};

// Records a pass reads under one holder: a writer of a long table waits at
// most this many records, not the whole pass.
inline constexpr size_t sourceChunkRecords = 4096;

// Reads the records the source yields now, from firstIndex to lastIndex (only
// when the vector holds more than one record), chunk by chunk, each chunk
// under a holder of its own. A vector that shrinks between chunks ends the
// pass where it ends. False, values empty, when the source gave no data.
bool readSourceValues(const drawSource_t& source, sourceValues_t& out, size_t chunkRecords = sourceChunkRecords);

// The newest records a pass after appends reads again (the processing still
// reworks about this many behind the newest one), and the older ones it
// checks in turn per pass.
inline constexpr size_t sourceTailRecords = 128;
inline constexpr size_t sourceSweepRecords = 32;

// Brings the values of the last pass up to date after the source's revision
// moved by revisionStep. A table moves its revision by one per change, and a
// new record comes with its processing in one change: when the revision moved
// by as many as records were appended, only the newest sourceTailRecords
// before the new ones and sourceSweepRecords older ones from sweep on (then
// moved on) are read again; any other change reads all. changedFrom becomes
// the first entry that is new or differs from before (also the new size when
// the values got shorter), the size when nothing changed. False, values empty
// and changedFrom 0, when the source gave no data.
bool refreshSourceValues(const drawSource_t& source, sourceValues_t& values, uint32_t revisionStep,
                         size_t& sweep, size_t& changedFrom, size_t chunkRecords = sourceChunkRecords);
