#pragma once
// The S8 sonde decoder: S7 frames whose bytes 4 to 50 are scrambled with the
// MD5 digest of the sonde's serial number (the session option "sonde.serial").
#include "decoders/decoderRegistration.h"
#include "decoders/ovkFrameDecoder.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zmDecoders {

namespace ovkS8 {

// The descrambled packet has the S7 layout (ovkS7::pcktStructOVKS7); bytes
// 36 to 43 are not read. On the air byte 4 + i (i = 0 .. 46) is the plain
// byte XOR key[i mod 16].
inline constexpr int scrambledFrom = 4;
inline constexpr int scrambledCount = 47;
inline constexpr uint64_t keyCheckPeriodMs = 2000;

// The extended info of an S8 additional parameter.
void additionalParameter(uint8_t id, uint32_t word, kvBaseTypes::extendedTelemetryRecord& out);

} // namespace ovkS8

class TelemetryDecoderS8 final : public ovkFrameDecoder {
public:
    explicit TelemetryDecoderS8(decoderSession* session, const decoderRunOptions_t& run = {});
    ~TelemetryDecoderS8() override;

    static decoderRegistration_t registration();

protected:
    void frameDemodulated(uint8_t* packet) override;
    // A changed serial number is taken at most every 2 s while samples arrive.
    void beforeDecodePass() override;
    void logUniquePacket(const uint8_t* packet) override;
    int fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) override;

private:
    // The key from the session's serial number: with force always, else when it changed.
    void refreshDescrambleKey(bool force);

    // Worker thread only (the constructor's first refresh excepted).
    std::string keySerial_;
    uint8_t descrambleKey_[16] = {};
    uint64_t nextKeyCheckTick_ = 0;
};

} // namespace zmDecoders
