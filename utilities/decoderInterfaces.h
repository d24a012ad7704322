#pragma once
// The two sides of a telemetry decoder as the meteo session sees them: the
// decoder takes raw bytes, the receiver takes the decoded records back on the
// decoder's worker thread.
#include "utilities/telemetryReceiver.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>

namespace zmDecoders {

// Radio conditions of one raw block, passed along with the bytes.
struct signalRecord_t {
    double frequency = 0;
    bool frequencyValid = false;
    double signalLevel = 0; // dBm
    bool signalLevelValid = false;
    char hardwareId[8] = {}; // not terminated when the uid has 8 or more chars
};

class decodedTelemetryReceiver {
public:
    virtual bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                                    kvBaseTypes::telemetryAttributes_t* attributes) = 0;
    // 1 while the sonde reports the end of its flight, else 0.
    virtual void sondeCompletionSignal(int signal) = 0;
    virtual ~decodedTelemetryReceiver() = default;
};

class decoderBase {
public:
    // Only queues the bytes; decoding runs on the decoder's own thread.
    virtual void putData(const int8_t* bytes, uint32_t count, decodedTelemetryReceiver* receiver,
                         const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) = 0;
    // Fill level of the input buffer.
    virtual int getFifoLoad() const = 0;
    virtual ~decoderBase() = default;
};

} // namespace zmDecoders
