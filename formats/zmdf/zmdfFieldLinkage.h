#pragma once
// How the columns of a legacy data file's records map onto the fields of the
// telemetry record: the pairs of legacy and telemetry mnemonics, the value
// adapters, the conversion of one record and the completion of the imported
// records (wind angle in degrees, unwrapped direction, wind components,
// geopotential height, the unfiltered fields from the filtered ones).
#include "utilities/describedVector.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zmdf {

// Legacy mnemonic -> telemetry mnemonic; "_" names no field.
using mnemonicPairs_t = std::unordered_map<std::string, std::string>;
const mnemonicPairs_t& mnemonicPairs();

struct fieldLinkage_t {
    // Writes the field from the column's bytes; its result is the field's validity.
    using adapter_t = std::function<bool(void* destination, const uint8_t* source)>;

    std::string mnemo;
    int16_t type = 0;
    int16_t size = 0; // bytes the column takes in a record (0 for a column passed over)
    const kvBaseTypes::zmFieldDescriptorStruct* field = nullptr;
    adapter_t adapter;

    // Chooses the field and the adapter; false only when the mnemonic has no pair.
    bool setupLinkage(const kvBaseTypes::descriptedStrVectorIface& descriptors, const mnemonicPairs_t& pairs);
};

// Applies one column's bytes to the record.
void applyColumn(const fieldLinkage_t& column, const uint8_t* bytes, kvBaseTypes::zmTelemetryRecordStruct& record);

// The derived and unfiltered values of every imported record, in order.
void completeRecords(std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records);

// The launch: scanning down from the middle, the first record below which the
// height falls back (the record before it is higher); 0 when none.
size_t findStartIndex(const std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records);
// The burst: scanning up from the middle, the first record higher than the
// next; the last record when none (-1 without records).
int64_t findEndIndex(const std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records);

} // namespace zmdf
