#include "tools/sondesim/hwblSampleWriter.h"

#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/hwLogRecord.h"

#include <cstring>

namespace sondeSim {

namespace {

constexpr int32_t channelIndex = 0;
constexpr uint8_t powerOn = 't';
constexpr float channelRssi = -80.0f;

} // namespace

bool hwblSampleWriter::open(const std::string& path, bool full, uint32_t sampleRate) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    full_ = full;
    rate_ = sampleRate ? sampleRate : 48000;
    failed_ = !out_;
    if (failed_)
        return false;
    simulator::hwLogRecord id = simulator::hwLogRecord::runIdRecord(nullptr, "sondesim");
    id.setTime(firstTickMs);
    simulator::hwLogRecord component(nullptr, "tunerChannel", "channel-0",
                                     dt::trString("Ostra ethernet single-board tuner", "bsOstraEth::hwTunerClassOstraEthSb"),
                                     channelIndex);
    component.setTime(firstTickMs);
    failed_ = !id.writeTo(out_, offset_);
    offset_ = uint64_t(out_.tellp());
    failed_ = failed_ || !component.writeTo(out_, offset_);
    offset_ = uint64_t(out_.tellp());
    return !failed_;
}

bool hwblSampleWriter::writeData(uint32_t kind, uint64_t sample, const void* bytes, size_t n) {
    if (failed_)
        return false;
    simulator::hwLogRecord r(nullptr, uint32_t(channelIndex), kind, bytes, n);
    r.setTime(firstTickMs + sample * 1000 / rate_);
    failed_ = !r.writeTo(out_, offset_);
    offset_ = uint64_t(out_.tellp());
    return !failed_;
}

bool hwblSampleWriter::statusUpTo(uint64_t sample) {
    while (nextStatusSecond_ * rate_ <= sample) {
        osvcProtocol::osvcTunerInfoRecord status;
        status.length = sizeof status;
        status.frequency = uint32_t(channelFrequency);
        status.lna1 = status.lna2 = 1;
        status.afc = 1;
        status.sync = 1;
        status.rssi = channelRssi;
        uint8_t payload[sizeof status + 1];
        std::memcpy(payload, &status, sizeof status);
        payload[sizeof status] = powerOn;
        if (!writeData(simulator::channelKindStatus, nextStatusSecond_ * rate_, payload, sizeof payload))
            return false;
        ++nextStatusSecond_;
    }
    return true;
}

bool hwblSampleWriter::flushPending() {
    if (pendingCount_ == 0)
        return true;
    const uint32_t kind = full_ ? simulator::channelKindTelemetry : simulator::channelKindTelemetryBits;
    const bool ok = writeData(kind, pendingFirst_, pending_.data(), full_ ? pendingCount_ : pending_.size());
    pending_.clear();
    pendingCount_ = 0;
    return ok;
}

bool hwblSampleWriter::put(const int8_t* samples, size_t n, uint64_t firstSample) {
    for (size_t i = 0; i < n && !failed_; ++i) {
        const uint64_t sample = firstSample + i;
        if (pendingCount_ == 0) {
            // The status of the second comes before the telemetry in it.
            if (!statusUpTo(sample))
                return false;
            pendingFirst_ = sample;
            pending_.assign(full_ ? bytesPerRecord : bitsPerRecord / 8, 0);
        }
        if (full_)
            pending_[pendingCount_] = uint8_t(samples[i]);
        else if (samples[i] >= 0) // the channel keeps one bit: set for a sample at or above 0
            pending_[pendingCount_ / 8] |= uint8_t(1u << (7 - pendingCount_ % 8));
        if (++pendingCount_ == (full_ ? bytesPerRecord : bitsPerRecord))
            flushPending();
    }
    return !failed_;
}

bool hwblSampleWriter::close() {
    if (!out_.is_open())
        return !failed_;
    if (pendingCount_ && !full_)
        pending_.resize((pendingCount_ + 7) / 8);
    flushPending();
    out_.close();
    return !failed_ && !out_.fail();
}

} // namespace sondeSim
