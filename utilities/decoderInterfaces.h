#pragma once
// The sides of a telemetry decoder as the meteo session sees them: the
// decoder takes raw samples, the receiver takes the decoded records back on
// the decoder's worker thread, and the decoder reads what it needs of its
// session through decoderSession. The decoders library implements the first,
// the session the other two.
#include "utilities/telemetryReceiver.h"
#include "utilities/telemetryRecord.h"
#include "utilities/trString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvApp {
class kvAppConfiguration;
class taskControl;
} // namespace kvApp
namespace notifications {
class notifications;
}
namespace kvOptions {
class optionsInterface;
}
namespace meteoSession {
class telemetryDataClass;
}

namespace zmDecoders {

class keyedTextTable;

// Radio conditions of one raw block, passed along with the samples.
struct signalRecord_t {
    double frequency = 0;
    bool frequencyValid = false;
    double signalLevel = 0; // dBm
    bool signalLevelValid = false;
    char hardwareId[8] = {}; // not terminated when the uid has 8 or more chars
};

// Decoder status: what the session's decoder indicator shows.
inline constexpr int decoderNoSignal = 0;    // neither a frame start nor a good packet recently
inline constexpr int decoderFrameStarts = 1; // frame starts seen, no packet passed its checks recently
inline constexpr int decoderPackets = 2;     // packets pass their checks

class decodedTelemetryReceiver {
public:
    // attributes may be null.
    virtual bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                                    kvBaseTypes::telemetryAttributes_t* attributes) = 0;
    // 1 while the sonde reports the end of its flight, else 0.
    virtual void sondeCompletionSignal(int signal) = 0;
    virtual ~decodedTelemetryReceiver() = default;
};

// The session a decoder is made for, as far as a decoder reads it.
class decoderSession {
public:
    virtual ~decoderSession() = default;
    // The application's task control; null without an application (tests,
    // tools): the decoder's worker then runs without a task.
    virtual kvApp::taskControl* decoderTasks() const = 0;
    // The application runs (its start-up is over); true without an application.
    virtual bool applicationRunning() const = 0;
    // Where the decoder declares its options; null without an application.
    virtual std::shared_ptr<kvApp::kvAppConfiguration> decoderConfiguration() const = 0;
    // Where the decoder's warnings go; null without an application.
    virtual notifications::notifications* decoderNotifications() const = 0;
    // The session's options, short keys ("sonde.serial").
    virtual std::shared_ptr<kvOptions::optionsInterface> sessionOptions() const = 0;
    virtual std::string getUid() const = 0;
    virtual bool hasLinkedLocator() const = 0;
    // The linked locator's latest range, azimuth and elevation; false without
    // a locator or while it has none.
    virtual bool locatorSample(kvBaseTypes::RaeVector_t& out) const = 0;
    // The decoder's status lines on the linked locator's panel; nothing without a locator.
    virtual void showOnLocator(const keyedTextTable& texts) = 0;
    // The current flight state's flag word.
    virtual uint32_t currentStateFlags() const = 0;
    // The session's telemetry table, for decoders that read or write it in
    // place (an extension's); empty without one.
    virtual std::shared_ptr<meteoSession::telemetryDataClass> getTelemetryData() const = 0;
    // A decoded record into the session, as a built-in decoder's record reaches it.
    virtual void collectRecord(kvBaseTypes::zmTelemetryRecordStruct& record) = 0;
};

class decoderBase {
public:
    virtual ~decoderBase() = default;
    // Only queues the samples (signed 8-bit, demodulated receiver output);
    // decoding runs on the decoder's own thread. Writes the decoder status
    // into the attributes when given. 0 when every sample was queued, -1 when
    // the input buffer took only part of them (the rest is dropped).
    virtual int putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                        const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) = 0;
    // As putData, for samples played from a recording: they come faster than
    // the air gives them, so a decoder may hold the caller until it has room
    // rather than drop them.
    virtual int putRecordedData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                                const signalRecord_t& signal,
                                kvBaseTypes::telemetryAttributes_t* attributes) {
        return putData(samples, count, receiver, signal, attributes);
    }
    // decoderNoSignal, decoderFrameStarts or decoderPackets.
    virtual int getDecoderStatus() const = 0;
    // The sample rate or the replay flag changed: the timing starts anew.
    virtual void channelParametersChanged() = 0;
    // Samples lost at a full input buffer since the decoder was made (a
    // decoder that decodes as it is handed the samples loses none).
    virtual uint64_t droppedSamples() const { return 0; }
};

// One decoder type as the registry lists it; an empty info has an empty
// title and type id and needsLocator 0.
struct decoderInfo_t {
    dt::trString title;
    std::string typeId;
    // 1: the decoded data carry no coordinates, so the type is offered only to
    // sessions linked to a locator; 0: only to sessions without one.
    int32_t needsLocator = 0;
};

} // namespace zmDecoders
