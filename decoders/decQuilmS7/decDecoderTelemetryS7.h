#pragma once
// The S7 sonde decoder: 51-byte frames with earth-centred position and
// velocity. The S8 shares its packet layout and the S7-NMEA its additional
// parameters and sonde codes; the three share the engine of ovkFrameDecoder.
#include "decoders/decoderRegistration.h"
#include "decoders/ovkFrameDecoder.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zmDecoders {

namespace ovkS7 {

inline constexpr int packetBytes = 51;
inline constexpr int crcOffset = 49; // CRC of bytes 4 .. 48

// The fields of an S7 packet as read from their offsets (little-endian
// multi-byte fields; on the air each byte's most significant bit comes first).
struct pcktStructOVKS7 {
    uint16_t Preambule = 0;        // 0: AA AA
    uint16_t Barker = 0;           // 2: BF 35
    uint8_t pcktnum = 0;           // 4: bit 7 set: the time fields hold valid time
    uint8_t hour = 0;              // 5
    uint8_t minute = 0;            // 6
    uint8_t second = 0;            // 7
    uint8_t millisecond = 0;       // 8: units of 1/250 s
    int32_t posX_cm = 0;           // 9
    int32_t posY_cm = 0;           // 13
    int32_t posZ_cm = 0;           // 17
    int16_t speed_X_cm = 0;        // 21: cm/s
    int16_t speed_Y_cm = 0;        // 23
    int16_t speed_Z_cm = 0;        // 25
    uint8_t sat_count = 0;         // 27
    uint8_t accuracy_XYZ = 0;      // 28
    uint8_t accuracy_V = 0;        // 29: tenths
    int16_t temp = 0;              // 30: 0.01 degC
    uint16_t humid = 0;            // 32: 0.01 %
    uint16_t pressure = 0;         // 34: 0.1 hPa, 0xFFFF none
    int32_t tempADC = 0;           // 36
    int32_t humidADC = 0;          // 40
    uint8_t add_param_id = 0;      // 44
    uint8_t add_param_val[4] = {}; // 45: one little-endian word
    uint16_t crc16 = 0;            // 49

    static pcktStructOVKS7 read(const uint8_t* bytes);
    uint32_t addParamWord() const;
};

// Bit 7 of the packet number and a plausible hour, minute and second.
bool timeValid(uint8_t pcktnum, uint8_t hour, uint8_t minute, uint8_t second);
// Satellite group 1, pressure (0xFFFF: none), temperature and humidity.
void fillSensors(uint8_t satellites, uint16_t pressure, int16_t temp, uint16_t humid,
                 kvBaseTypes::zmTelemetryRecordStruct& record);
// The three position words all 0xFFFFFFFF: the sonde reports the end of its flight.
bool allOnes(int32_t a, int32_t b, int32_t c);
// Position, velocity, accuracies, time, sensors and satellites of an S7-layout
// packet; returns the completion signal (all three position words 0xFFFFFFFF).
int fillRecord(const pcktStructOVKS7& packet, kvBaseTypes::zmTelemetryRecordStruct& record);
// The extended info of an S7 additional parameter; the S7-NMEA's too.
void additionalParameter(uint8_t id, uint32_t word, kvBaseTypes::extendedTelemetryRecord& out);
std::string packetToText(const pcktStructOVKS7& packet);
// The sonde codes of the S7 family (S7, S7-NMEA, S8).
int64_t sondeCode(const std::string& key);
// A type record of the S7 family: the family's codes and radiation-correction
// defaults, offered to sessions without a locator. The decoder D has no
// options of its own, so the factory's declareOptions changes nothing.
using decoderFactory_t = decltype(decoderRegistration_t::factory);
decoderRegistration_t familyRegistration(decoderFactory_t factory, const char* title, const char* typeId);
template <typename D> decoderRegistration_t familyRegistration(const char* title, const char* typeId) {
    return familyRegistration(
        [](decoderSession* session, bool) -> std::unique_ptr<decoderBase> {
            return std::make_unique<D>(session);
        },
        title, typeId);
}

} // namespace ovkS7

class TelemetryDecoderS7 final : public ovkFrameDecoder {
public:
    explicit TelemetryDecoderS7(decoderSession* session, const decoderRunOptions_t& run = {});
    ~TelemetryDecoderS7() override;

    static decoderRegistration_t registration();

protected:
    void logUniquePacket(const uint8_t* packet) override;
    int fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) override;
};

} // namespace zmDecoders
