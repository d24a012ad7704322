#include "tools/sondesim/flightSimulator.h"

#include <algorithm>
#include <cmath>

namespace sondeSim {

namespace {
constexpr uint64_t bitErrorStream = 2;
} // namespace

flightSimulator::flightSimulator(const simulationSettings_t& settings,
                                 flightModel::undulationFunction undulation)
    : settings_(settings), model_(settings.flight, std::move(undulation)),
      encoder_(makePacketEncoder(settings.kind, settings.identity)), modulator_(settings.sampleRate),
      channel_(settings.amplitude, settings.noiseSigma, settings.seed),
      bitErrors_(settings.seed, bitErrorStream) {
    const double offset = encoder_->measurementOffset();
    if (settings_.durationSeconds > 0.0)
        packetCount_ = static_cast<uint32_t>(std::floor(settings_.durationSeconds));
    else
        packetCount_ = static_cast<uint32_t>(std::floor(model_.landingTime() - offset)) + 1;
}

uint64_t flightSimulator::packetStart(uint32_t index) const {
    return static_cast<uint64_t>(index) * settings_.sampleRate +
           static_cast<uint64_t>(std::llround(settings_.transmitOffset * settings_.sampleRate));
}

bool flightSimulator::run(simulationSummary_t& summary) {
    summary = {};
    for (uint32_t index = 0; index < packetCount_; ++index)
        if (!sendPacket(index, summary))
            return false;
    return true;
}

bool flightSimulator::sendPacket(uint32_t index, simulationSummary_t& summary) {
    const flightSample_t f = model_.sampleAt(encoder_->measurementTime(index));
    encoder_->encode(f, index, packet_);

    std::vector<uint8_t> air = packet_.air;
    uint32_t flipped = 0;
    for (size_t bit = 0; bit < air.size() * 8; ++bit)
        if (bitErrors_.chance(settings_.bitErrorRate)) {
            air[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
            ++flipped;
        }

    ++summary.packets;
    summary.flippedBits += flipped;
    summary.damagedPackets += flipped ? 1 : 0;
    summary.maxHeight = std::max(summary.maxHeight, f.heightGeometric);
    const uint64_t slotStart = static_cast<uint64_t>(index) * settings_.sampleRate;
    const uint64_t frameStart = packetStart(index);

    summary.samples += settings_.sampleRate;
    if (truth_ && !truth_->write(index, frameStart, flipped, f, packet_))
        return false;
    if (sinks_.empty())
        return true;

    // The slot: silence, then the frame at its offset (cut at the slot's end);
    // or the second of a sonde's own signal.
    levels_.assign(settings_.sampleRate, 0);
    samples_.resize(settings_.sampleRate);
    if (!encoder_->fillLevels(levels_.data(), levels_.size(), slotStart, settings_.sampleRate, model_)) {
        std::vector<int8_t> frame(modulator_.samplesFor(air.size()));
        modulator_.modulate(air.data(), air.size(), frame.data());
        const size_t at = static_cast<size_t>(frameStart - slotStart);
        if (at < levels_.size())
            std::copy_n(frame.begin(), std::min(frame.size(), levels_.size() - at), levels_.begin() + at);
    }
    channel_.render(levels_.data(), samples_.data(), samples_.size());
    for (sampleSink* sink : sinks_)
        if (!sink->put(samples_.data(), samples_.size(), slotStart))
            return false;
    return true;
}

} // namespace sondeSim
