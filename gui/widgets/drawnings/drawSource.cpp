/*
 * Feeds drawings with x/y points from a telemetry table that other threads may be writing. A
 * source holds only a weak reference to the table; getData turns it into a holder that keeps the
 * table alive and read-locked while the caller uses the returned data pointer. readSourceValues
 * copies both columns out in chunks through columnReader, dropping the holder between chunks.
 */
#include "gui/widgets/drawnings/drawSource.h"

#include "meteoSessions/dataContainers/telemetryColumns.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// The lock is taken through table_, so table_ has to be initialised before lock_.
doubleLock_t::doubleLock_t(std::shared_ptr<meteoSession::telemetryDataClass> table)
    : table_(std::move(table)), lock_(table_->lockRead()) {}

void drawSource_t::setSrcFromTelemetry(std::weak_ptr<meteoSession::telemetryDataClass> table) {
    telemetry = table;
    getData = [table](const kvBaseTypes::descriptedStrVectorIface*& out) -> drawDataHolder_t {
        std::shared_ptr<meteoSession::telemetryDataClass> locked = table.lock();
        if (!locked)
            return {};
        // Taken before the move below, which leaves locked empty.
        const meteoSession::telemetryDataClass* raw = locked.get();
        auto holder = std::make_shared<const doubleLock_t>(std::move(locked));
        out = &raw->telemetry();
        return holder;
    };
    // Yields 0 once the table is gone.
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
    // Reached only when both codes were found, so a failed call leaves the previous columns in
    // place.
    xColumn = *x;
    yColumn = *y;
    return true;
}

columnReader::columnReader(const kvBaseTypes::zmFieldDescriptorStruct& column,
                           const kvBaseTypes::descriptedStrVectorIface& data)
    : column_(column), data_(data) {
    const int64_t recordSize = static_cast<int64_t>(data.recordSize());
    // The value must end within the record: with 16-byte records, offset 8 and size 8 fit, offset
    // 12 and size 8 do not. The 64-bit sum cannot overflow.
    usable_ = column.size > 0 && column.valueOffset >= 0 && column.flagOffset >= 0 &&
              int64_t{column.valueOffset} + column.size <= recordSize && column.flagOffset < recordSize;
}

bool columnReader::read(size_t index, double& out) const {
    if (!usable_)
        return false;
    const auto value = meteoSession::getColumnValue(data_.record(index), &column_);
    // On failure out stays untouched; readSourceValues relies on this to keep its NaN.
    if (!value.valid || !std::isfinite(value.value))
        return false;
    out = value.value;
    return true;
}

bool readSourceValues(const drawSource_t& source, sourceValues_t& out, size_t chunkRecords) {
    out.first = 0;
    out.values.clear();
    if (!source.getData)
        return false;
    const kvBaseTypes::descriptedStrVectorIface* data = nullptr;
    drawDataHolder_t holder = source.getData(data);
    if (!holder || !data || data->size() <= 1)
        return false;
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    const int64_t first = std::max(data->firstIndex(), 0);
    // Fixed here, so records appended during the read are left out.
    const int64_t last = data->lastIndex();
    out.first = static_cast<int>(first);
    if (last >= first)
        out.values.reserve(static_cast<size_t>(last - first + 1));
    const int64_t chunk = static_cast<int64_t>(std::max<size_t>(chunkRecords, 1));
    for (int64_t i = first; i <= last;) {
        // With records 0 to 9 and a chunk of 4, the passes cover 0-3, 4-7 and 8-9.
        const int64_t end = std::min(last, i + chunk - 1);
        const int64_t size = static_cast<int64_t>(data->size());
        const columnReader readX(source.xColumn, *data);
        const columnReader readY(source.yColumn, *data);
        for (; i <= end && i < size; ++i) {
            sourceValues_t::xy_t value{missing, missing};
            readX.read(static_cast<size_t>(i), value.x);
            readY.read(static_cast<size_t>(i), value.y);
            // Unreadable values are stored as NaN, so values[k] always belongs to record first +
            // k.
            out.values.push_back(value);
        }
        if (i > last || i >= size)
            break;
        // Let a waiting writer in between two chunks.
        holder.reset();
        data = nullptr;
        holder = source.getData(data);
        // If the table vanished between chunks, the values read so far are kept and the result is
        // still true.
        if (!holder || !data)
            break;
    }
    return true;
}
