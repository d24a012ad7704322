#pragma once
// The native sounding data file (".zoro"): one sounding as a fixed header and
// self-describing chunks, each framed by a header with its own CRC-16/MODBUS.
// The chunk bodies are the stream forms of the telemetry table, the options
// holder and the data locks. All integers little-endian.
//
// File header, 55 bytes:
//   0 magic 4D 53 44 46 | 4 CRC of bytes 6..54 | 6 header length 55 | 8 the value 2
//   9 "Meteo Sounding Data File" | 33 zero(8) | 41 chunk count(2) | 43 zero(4)
//   47 version stamp of the writer(8)
// Chunk header, 30 bytes, followed by its body:
//   0 magic | 4 CRC of bytes 6..29 | 6 header length 30 | 8 chunk length with header(4)
//   12 item count(4) | 16 name, 11 bytes zero padded | 27 zero | 28 type(2)
// Chunks in writing order: 7 "DataOptions" (session attributes), 26
// "DataRecords", one 49 per extended data object with data (named after it),
// 69 "LocalWeathe", 34 "dataLocks".
#include "formats/formatBase.h"

#include <cstdint>

namespace formats {

class crossMeteoDataFile : public formatBase {
public:
    static constexpr const char* className = "formats::crossMeteoDataFile";
    static constexpr uint8_t magic[4] = {0x4D, 0x53, 0x44, 0x46};
    static constexpr uint16_t fileHeaderLength = 55;
    static constexpr uint16_t chunkHeaderLength = 30;
    static constexpr size_t chunkNameLength = 11;

    enum chunkType_t : uint16_t {
        chunkOptions = 7,
        chunkRecords = 26,
        chunkDataLocks = 34,
        chunkExtended = 49,
        chunkLocalWeather = 69,
    };

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // Needs a configured configuration; holds the table's reader lock throughout.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    // Checks the header and every chunk header before the table is touched;
    // then replaces the table's content under its writer lock. A partial load
    // (isPartialData) reads the session attributes only. A body that does not
    // read leaves the table empty. In the session's own flow the state
    // controller learns the outcome before the lock is given back.
    bool loadFromStream(std::iostream& in, fmtIOContext_t& context) override;
    // "name" and "shrinkDataFile" (records and weather written packed).
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    bool checkConfiguration(const std::shared_ptr<kvOptions::optionsInterface>&) override { return true; }
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
};

} // namespace formats
