#pragma once
// How many telemetry records a recovery file holds: its table's record block
// ("<uid>.tm", key 0) by its size; 0 when the file is not (yet) readable.
#include "support/zipEntries.h"
#include "utilities/telemetryRecord.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kvTest {

// Tests poll it every few milliseconds while a program writes the file: it
// reads the central directory only, never inflates an entry.
inline size_t recordsInRecoveryFile(const std::filesystem::path& file) {
    std::vector<zipEntry> entries;
    std::string comment;
    if (!readZip(file, entries, comment, false))
        return 0;
    for (const zipEntry& entry : entries)
        if (entry.name.ends_with(".tm.0.bin"))
            return size_t(entry.size) / sizeof(kvBaseTypes::zmTelemetryRecordStruct);
    return 0;
}

} // namespace kvTest
