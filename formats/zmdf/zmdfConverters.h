#pragma once
// The converter table of the legacy data file: how each named value of its
// attribute and DOR sections becomes a session attribute of the telemetry
// table (sonde serials, surface observations, balloon data, station place,
// telegram settings), and which names are recognised and ignored.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace meteoSession {
class telemetryDataClass;
}

namespace zmdf {

struct rawConverter_t {
    using convert_t =
        std::function<void(meteoSession::telemetryDataClass& table, const uint8_t* data, uint32_t size, const std::string& key)>;

    uint32_t type = 0;
    uint32_t size = 0; // 0: any size
    bool isAttribute = false;
    std::string optionKey; // empty: recognised and ignored
    convert_t convert;     // may be empty
};

using converterTable_t = std::unordered_map<std::string, rawConverter_t>;

// Rebuilds the table: the attribute-section entries, then the DOR-section ones.
void fillConverters(converterTable_t& table);

// Applies one named value: false when nothing in the table takes it (unknown
// name outside the ignored prefixes, or another type, size or section).
bool applyRaw(const converterTable_t& converters, meteoSession::telemetryDataClass& table, uint32_t type,
              uint32_t size, const uint8_t* data, const std::string& name, bool isAttribute);

// Days since 1899-12-30 as seconds since 1970, halves away from zero.
double legacyDaysToSeconds(double days);

} // namespace zmdf
