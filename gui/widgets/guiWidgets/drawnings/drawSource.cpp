#include "gui/widgets/guiWidgets/drawnings/drawSource.h"

#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

doubleLock_t::doubleLock_t(std::shared_ptr<meteoSession::telemetryDataClass> table)
    : table_(std::move(table)), lock_(table_->lockRead()) {}

void drawSource_t::setSrcFromTelemetry(std::weak_ptr<meteoSession::telemetryDataClass> table) {
    telemetry = table;
    getData = [table](const kvBaseTypes::descriptedStrVectorIface*& out) -> drawDataHolder_t {
        std::shared_ptr<meteoSession::telemetryDataClass> locked = table.lock();
        if (!locked)
            return {};
        const meteoSession::telemetryDataClass* raw = locked.get();
        auto holder = std::make_shared<const doubleLock_t>(std::move(locked));
        out = &raw->telemetry();
        return holder;
    };
    getRevision = [table]() -> int {
        const std::shared_ptr<meteoSession::telemetryDataClass> locked = table.lock();
        return locked ? locked->changeCounter() : 0;
    };
}

bool drawSource_t::setColumnsFromTelemetry(const meteoSession::telemetryDataClass& table, const std::string& xCode,
                                           const std::string& yCode) {
    // The descriptors are fixed when the table is built; no lock needed to read them.
    const auto* x = table.telemetry().findDescriptor(xCode);
    const auto* y = table.telemetry().findDescriptor(yCode);
    if (!x || !y)
        return false;
    xColumn = *x;
    yColumn = *y;
    return true;
}

columnReader::columnReader(const kvBaseTypes::zmFieldDescriptorStruct& column,
                           const kvBaseTypes::descriptedStrVectorIface& data)
    : column_(column), data_(data) {
    const int64_t recordSize = static_cast<int64_t>(data.recordSize());
    usable_ = column.size > 0 && column.valueOffset >= 0 && column.flagOffset >= 0 &&
              int64_t{column.valueOffset} + column.size <= recordSize && column.flagOffset < recordSize;
}

bool columnReader::read(size_t index, double& out) const {
    if (!usable_)
        return false;
    const auto value = meteoSession::getColumnValue(data_.record(index), &column_);
    if (!value.valid || !std::isfinite(value.value))
        return false;
    out = value.value;
    return true;
}

namespace {

bool sameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameValues(const sourceValues_t::xy_t& a, const sourceValues_t::xy_t& b) {
    return sameValue(a.x, b.x) && sameValue(a.y, b.y);
}

constexpr size_t toTheEnd = std::numeric_limits<size_t>::max();

// Reads the entries from..to (inclusive; toTheEnd: up to the vector's last
// record, dropping entries it no longer has) of out again from the vector
// data held by holder, chunk by chunk, each under a holder of its own. The
// first entry that is new or differs, the size when none.
size_t readEntries(const drawSource_t& source, drawDataHolder_t holder,
                   const kvBaseTypes::descriptedStrVectorIface* data, sourceValues_t& out, size_t from,
                   size_t to, size_t chunkRecords) {
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    const size_t had = out.values.size();
    size_t changed = toTheEnd;
    const bool toEnd = to == toTheEnd;
    const int64_t last = toEnd ? data->lastIndex() : int64_t{out.first} + static_cast<int64_t>(to);
    const int64_t chunk = static_cast<int64_t>(std::max<size_t>(chunkRecords, 1));
    size_t k = from;
    for (int64_t i = int64_t{out.first} + static_cast<int64_t>(from); i <= last;) {
        const int64_t end = std::min(last, i + chunk - 1);
        const int64_t size = static_cast<int64_t>(data->size());
        const columnReader readX(source.xColumn, *data);
        const columnReader readY(source.yColumn, *data);
        for (; i <= end && i < size; ++i, ++k) {
            sourceValues_t::xy_t value{missing, missing};
            readX.read(static_cast<size_t>(i), value.x);
            readY.read(static_cast<size_t>(i), value.y);
            if (k >= out.values.size()) {
                out.values.push_back(value);
            } else if (!sameValues(out.values[k], value)) {
                out.values[k] = value;
                changed = std::min(changed, k);
            }
        }
        if (i > last || i >= size)
            break;
        // Let a waiting writer in between two chunks.
        holder.reset();
        data = nullptr;
        holder = source.getData(data);
        if (!holder || !data)
            break;
    }
    if (toEnd && k < out.values.size())
        out.values.resize(k);
    if (out.values.size() != had)
        changed = std::min(changed, std::min(had, out.values.size()));
    return std::min(changed, out.values.size());
}

// The first record a vector with data yields, or -1 when it yields none.
int64_t firstRecordOf(const kvBaseTypes::descriptedStrVectorIface* data) {
    if (!data || data->size() <= 1)
        return -1;
    return std::max(data->firstIndex(), 0);
}

} // namespace

bool readSourceValues(const drawSource_t& source, sourceValues_t& out, size_t chunkRecords) {
    size_t sweep = 0;
    size_t changedFrom = 0;
    return refreshSourceValues(source, out, 0, sweep, changedFrom, chunkRecords);
}

bool refreshSourceValues(const drawSource_t& source, sourceValues_t& values, uint32_t revisionStep,
                         size_t& sweep, size_t& changedFrom, size_t chunkRecords) {
    const kvBaseTypes::descriptedStrVectorIface* data = nullptr;
    drawDataHolder_t holder = source.getData ? source.getData(data) : drawDataHolder_t();
    const int64_t first = holder ? firstRecordOf(data) : -1;
    if (first < 0) {
        values.first = 0;
        values.values.clear();
        changedFrom = 0;
        return false;
    }
    const size_t had = values.values.size();
    const int64_t last = data->lastIndex();
    const size_t count = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    const bool appendsOnly = revisionStep > 0 && values.first == first && had > sourceTailRecords &&
                             count >= had && revisionStep == count - had;
    if (!appendsOnly) {
        if (values.first != first) {
            values.first = static_cast<int>(first);
            values.values.clear();
        }
        values.values.reserve(count);
        changedFrom = readEntries(source, std::move(holder), data, values, 0, toTheEnd, chunkRecords);
        return true;
    }
    const size_t tail = had - sourceTailRecords;
    size_t changed = values.values.size();
    if (sweep >= tail)
        sweep = 0;
    const size_t sweepEnd = std::min(tail, sweep + sourceSweepRecords);
    // A few records under the holder of the pass.
    if (sweepEnd > sweep)
        changed = readEntries(source, holder, data, values, sweep, sweepEnd - 1, sourceSweepRecords);
    // Caught up with the tail: start over.
    sweep = sweepEnd < tail ? sweepEnd : 0;
    changedFrom =
        std::min(changed, readEntries(source, std::move(holder), data, values, tail, toTheEnd, chunkRecords));
    return true;
}
