#pragma once
// Runs a model flight into a sample stream: one packet a second, each sent in
// its one-second slot of the stream (sample 0 is the start time), with seeded
// bit errors on the air and seeded noise in the receiver. The same settings
// and seed give the same samples and the same truth, byte for byte.
#include "tools/sondesim/additionalParameters.h"
#include "tools/sondesim/flightModel.h"
#include "tools/sondesim/manchesterModulator.h"
#include "tools/sondesim/packetEncoder.h"
#include "tools/sondesim/sampleChannel.h"
#include "tools/sondesim/sampleSink.h"
#include "tools/sondesim/sondeKinds.h"
#include "tools/sondesim/truthCsvWriter.h"

#include <memory>
#include <vector>

namespace sondeSim {

struct simulationSettings_t {
    flightParameters_t flight;
    sondeKind kind = sondeKind::s7;
    sondeIdentity_t identity;
    uint32_t sampleRate = 48000;
    double amplitude = 80.0;   // sample units of a clean high level
    double noiseSigma = 10.0;  // sample units
    double bitErrorRate = 0.0; // chance of each bit on the air to arrive flipped
    uint64_t seed = 1;
    double durationSeconds = 0.0; // > 0: the signal lasts this long; else until the landing
    double transmitOffset = 0.25; // s after its slot's start a packet begins
};

struct simulationSummary_t {
    uint32_t packets = 0;
    uint32_t damagedPackets = 0; // with at least one flipped bit
    uint64_t flippedBits = 0;
    uint64_t samples = 0;
    double maxHeight = 0; // geometric, of the packets sent
};

class flightSimulator {
public:
    explicit flightSimulator(const simulationSettings_t& settings,
                             flightModel::undulationFunction undulation = {});

    // Neither is owned; both are optional.
    void addSampleSink(sampleSink* sink) { sinks_.push_back(sink); }
    void setTruthWriter(truthCsvWriter* truth) { truth_ = truth; }

    const simulationSettings_t& settings() const { return settings_; }
    const flightModel& model() const { return model_; }
    const packetEncoder& encoder() const { return *encoder_; }
    const manchesterModulator& modulator() const { return modulator_; }
    uint32_t packetCount() const { return packetCount_; }
    // First sample of packet index's frame.
    uint64_t packetStart(uint32_t index) const;

    // Sends every packet; false as soon as a sink or the truth file fails.
    bool run(simulationSummary_t& summary);

private:
    bool sendPacket(uint32_t index, simulationSummary_t& summary);

    simulationSettings_t settings_;
    flightModel model_;
    std::unique_ptr<packetEncoder> encoder_;
    manchesterModulator modulator_;
    sampleChannel channel_;
    randomSource bitErrors_;
    uint32_t packetCount_ = 0;
    std::vector<sampleSink*> sinks_;
    truthCsvWriter* truth_ = nullptr;
    std::vector<int8_t> levels_;
    std::vector<int8_t> samples_;
    encodedPacket_t packet_;
};

} // namespace sondeSim
