#pragma once
// The road of raw telemetry bytes from a tuner channel or a locator to a
// meteo session.
#include <cstdint>

namespace kvBaseTypes {

// Travels with each block of received bytes. The producer fills the first two
// fields and 0 in the third; the decoder writes its status back.
struct telemetryAttributes_t {
    int32_t sampleRate = 0;    // samples per second of the delivered stream
    int32_t replayed = 0;      // 0 live, 1 replayed from a locator's log
    int32_t decoderStatus = 0; // 0, 1 or 2, written back by the decoder
};

static_assert(sizeof(telemetryAttributes_t) == 12);

// Takes raw telemetry bytes. Deliveries run under the producer's receivers
// mutex: an implementation must not register or unregister itself from inside.
class telemetryReceiver {
public:
    // The producers ignore the result.
    virtual int receiveTelemetry(const int8_t* bytes, uint32_t count, telemetryAttributes_t* attributes) = 0;
    virtual ~telemetryReceiver() = default;
};

} // namespace kvBaseTypes
