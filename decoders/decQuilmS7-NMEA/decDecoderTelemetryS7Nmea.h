#pragma once
// The S7-NMEA sonde decoder: the S7 variant whose 48-byte frames carry
// geodetic GPS coordinates (latitude, longitude, altitude, dilutions of
// precision) instead of earth-centred ones.
#include "decoders/decoderRegistration.h"
#include "decoders/ovkFrameDecoder.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zmDecoders {

namespace ovkS7N {

inline constexpr int packetBytes = 48;
inline constexpr int crcOffset = 46; // CRC of bytes 4 .. 45

// The fields of an S7-NMEA packet as read from their offsets (little-endian).
struct pcktStructOVKS7N {
    uint16_t Preambule = 0;        // 0: AA AA
    uint16_t Barker = 0;           // 2: BF 35
    uint8_t pcktnum = 0;           // 4: bit 7 set: the time fields hold valid time
    uint8_t hour = 0;              // 5
    uint8_t minute = 0;            // 6
    uint8_t second = 0;            // 7
    int32_t lat = 0;               // 8: 1e-6 degree
    int32_t lon = 0;               // 12: 1e-6 degree
    int32_t alt = 0;               // 16: cm
    uint16_t speedXY = 0;          // 20
    int16_t course = 0;            // 22
    uint8_t sat_count = 0;         // 24
    uint8_t HDOP = 0;              // 25: tenths
    uint8_t VDOP = 0;              // 26: tenths
    int16_t temp = 0;              // 27: 0.01 degC
    uint16_t humid = 0;            // 29: 0.01 %
    uint16_t pressure = 0;         // 31: 0.1 hPa, 0xFFFF none
    int32_t tempADC = 0;           // 33
    int32_t humidADC = 0;          // 37
    uint8_t add_param_id = 0;      // 41
    uint8_t add_param_val[4] = {}; // 42: one little-endian word
    uint16_t crc16 = 0;            // 46

    static pcktStructOVKS7N read(const uint8_t* bytes);
    uint32_t addParamWord() const;
};

std::string packetToText(const pcktStructOVKS7N& packet);

} // namespace ovkS7N

class TelemetryDecoderS7Nmea final : public ovkFrameDecoder {
public:
    explicit TelemetryDecoderS7Nmea(decoderSession* session, const decoderRunOptions_t& run = {});
    ~TelemetryDecoderS7Nmea() override;

    static decoderRegistration_t registration();

protected:
    // A repeat has the same time, temperature, humidity and position.
    bool isRepeat(const uint8_t* packet, const uint8_t* last) const override;
    void logUniquePacket(const uint8_t* packet) override;
    int fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) override;
};

} // namespace zmDecoders
