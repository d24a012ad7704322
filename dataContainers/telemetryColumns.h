#pragma once
// Column descriptions of the telemetry record and of the local weather reading:
// views pick and label columns from them, data files and recovery copies store
// them with the records so that values map back by code, and scripts, reports
// and the processing code read record fields through the same codes.
//
// Nothing here locks: the owner of the described table holds its reader (or
// writer) lock around every call that reads records.
#include "utilities/describedVector.h"
#include "utilities/telemetryRecord.h"
#include "utilities/validatableValue.h"

#include <cstdint>
#include <string>

namespace meteoSession {

class telemetryDataClass;
class tableLock;

// Translation context of the column captions.
inline constexpr const char* columnCaptionContext = "meteoSession::telemetryDataClass";

// Column set bits (the descriptor's viewFlags).
enum columnSet : int32_t {
    columnSetVisibleMenu = 1, // offered in a telemetry view's "Visible columns" menu
    columnSetDefaultView = 2, // shown by a telemetry view without a configured column list
};

// Number of descriptions in each list.
inline constexpr size_t telemetryColumnCount = 68;
inline constexpr size_t localWeatherColumnCount = 21;

// The 68 telemetry record columns in table order, formatters installed
// ("mrts", "lsts", "#ext", "#exv").
kvBaseTypes::fieldDescriptorList telemetryColumnDescriptions();
// The 21 local weather columns in table order, the "lsts" formatter installed.
kvBaseTypes::fieldDescriptorList localWeatherColumnDescriptions();

// Appends the descriptions above to the tables' lists (lists left as they were
// otherwise). The table owner calls this once, under its writer lock.
void appendColumnDescriptions(
    kvBaseTypes::descriptedStrVector<kvBaseTypes::zmTelemetryRecordStruct>& telemetry,
    kvBaseTypes::descriptedStrVector<kvBaseTypes::zmLocalWeatherStationData_t>& weather);

// Numeric value of one column of one record. Absent flag, no description, a
// width that does not fit its type, text and raw columns: {0, false}. A column
// without presence flag always counts as present.
kvBaseTypes::validatableValue<double> getColumnValue(const void* record,
                                                     const kvBaseTypes::zmFieldDescriptorStruct* column);
inline kvBaseTypes::validatableValue<double>
getColumnValue(const kvBaseTypes::zmTelemetryRecordStruct& record,
               const kvBaseTypes::zmFieldDescriptorStruct* column) {
    return getColumnValue(static_cast<const void*>(&record), column);
}

// Text of one column of record number index of a described table: the
// formatter's text when the column has one, "-" for an absent value, else the
// generic text of its type. An index outside the table or a column that does
// not fit inside the record gives "". Takes no lock.
std::string columnText(int index, const kvBaseTypes::zmFieldDescriptorStruct& column,
                       const kvBaseTypes::descriptedStrVectorIface& table);

// Text of one column of record number index of either table of the telemetry
// table, under the caller's lock or the table's reader lock.
std::string columnText(const telemetryDataClass& owner, int index,
                       const kvBaseTypes::zmFieldDescriptorStruct& column,
                       const kvBaseTypes::descriptedStrVectorIface& table, const tableLock* held);
// The same on the telemetry record table.
std::string telemetryColumnText(const telemetryDataClass& owner, int index,
                                const kvBaseTypes::zmFieldDescriptorStruct& column, const tableLock* held);

// The generic text of one value, without presence or formatter handling
// ("%f" trimmed of trailing zeros, "%d"/"%lld", the zero-terminated text).
// valueEnd bounds a text value; pass null when the caller knows it is bounded.
std::string plainValueText(const kvBaseTypes::zmFieldDescriptorStruct& column, const void* value,
                           const void* valueEnd = nullptr);

// "%f" in the C locale with trailing zeros dropped (21.25 -> "21.25", 3.0 -> "3").
std::string floatColumnText(double value);

} // namespace meteoSession
