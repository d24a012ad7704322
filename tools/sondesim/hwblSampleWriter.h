#pragma once
// The samples as the hardware log of a base-station tuner's channel
// ("channel-0", type "tunerChannel") that received them: a run id and the
// component record, a tuner status (403 MHz) each second, and the telemetry
// as packed bits (the channel's low-quality form) or as the bytes themselves,
// each record stamped with the time of its samples.
#include "tools/sondesim/sampleSink.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace sondeSim {

class hwblSampleWriter : public sampleSink {
public:
    static constexpr uint32_t bitsPerRecord = 16000;
    static constexpr uint32_t bytesPerRecord = 960;
    static constexpr double channelFrequency = 403000000.0;
    static constexpr uint64_t firstTickMs = 1000;

    // full: the bytes (kind 1) instead of packed bits (kind 11).
    bool open(const std::string& path, bool full, uint32_t sampleRate);
    bool put(const int8_t* samples, size_t n, uint64_t firstSample) override;
    // Writes what is pending; false when anything could not be written.
    bool close();

private:
    bool writeRecord(uint16_t type, uint64_t timeMs, const std::vector<uint8_t>& body);
    bool writeData(uint32_t kind, uint64_t sample, const void* bytes, size_t n);
    bool statusUpTo(uint64_t sample);
    bool flushPending();

    std::ofstream out_;
    bool full_ = false;
    bool failed_ = false;
    uint32_t rate_ = 48000;
    uint64_t offset_ = 0;
    uint64_t nextStatusSecond_ = 0;
    std::vector<uint8_t> pending_; // bytes or bits not yet written
    uint32_t pendingCount_ = 0;    // samples in pending_
    uint64_t pendingFirst_ = 0;
};

} // namespace sondeSim
