#include "gui/widgets/drawnings/drawSource.h"

#include "meteoSessions/dataContainers/telemetryColumns.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"

#include <cmath>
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
