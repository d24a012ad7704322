#pragma once
// How many telemetry records a recovery file holds: its table's record block
// ("<uid>.tm", key 0) by its size; 0 when the file is not (yet) readable.
#include "utilities/telemetryRecord.h"

#include <filesystem>
#include <string_view>
#include <zip.h>

namespace kvTest {

// Tests poll it every few milliseconds while a program writes the file: it
// reads the central directory only, never inflates an entry.
inline size_t recordsInRecoveryFile(const std::filesystem::path& file) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return 0;
    size_t records = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            break;
        if ((stat.valid & ZIP_STAT_NAME) && (stat.valid & ZIP_STAT_SIZE) &&
            std::string_view(stat.name).ends_with(".tm.0.bin")) {
            records = size_t(stat.size) / sizeof(kvBaseTypes::zmTelemetryRecordStruct);
            break;
        }
    }
    zip_discard(archive);
    return records;
}

} // namespace kvTest
