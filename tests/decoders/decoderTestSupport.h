#pragma once
// A decoder of the S7 family fed by a test: a session without application
// (options only), a receiver that keeps what it gets, and a clock the test
// sets. Without a worker the test decodes on its own thread.
#include "decoderSessionStub.h"
#include "decoders/ovkFrameDecoder.h"
#include "sondeSignal.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/telemetryRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvTest {

class recordCollector : public zmDecoders::decodedTelemetryReceiver {
public:
    bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                            kvBaseTypes::telemetryAttributes_t* attributes) override {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        attributesGiven_ = attributesGiven_ || attributes != nullptr;
        if (throwing)
            throw std::runtime_error("refused");
        return true;
    }
    void sondeCompletionSignal(int signal) override {
        std::lock_guard lock(mutex_);
        signals_.push_back(signal);
    }
    std::vector<kvBaseTypes::zmTelemetryRecordStruct> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<int> signals() const {
        std::lock_guard lock(mutex_);
        return signals_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    bool attributesGiven() const {
        std::lock_guard lock(mutex_);
        return attributesGiven_;
    }

    std::atomic<bool> throwing{false};

private:
    mutable std::mutex mutex_;
    std::vector<kvBaseTypes::zmTelemetryRecordStruct> records_;
    std::vector<int> signals_;
    bool attributesGiven_ = false;
};

// A decoder D of the family without worker, on a clock the test moves.
template <typename D> class decoderBench {
public:
    // extra: the reference time and the warning hook; worker and ticks are the bench's.
    explicit decoderBench(zmDecoders::decoderRunOptions_t extra = {}) : decoder(&session, benchRun(std::move(extra))) {}

    // Feeds the samples in blocks of 0.1 s at the rate, decoding after each
    // block as the worker does after a delivery.
    void feed(const std::vector<int8_t>& samples, int32_t rate = 48000, int32_t replayed = 0) {
        feed(samples.data(), samples.size(), rate, replayed);
    }
    void feed(const int8_t* samples, size_t count, int32_t rate = 48000, int32_t replayed = 0) {
        const size_t block = static_cast<size_t>(rate > 0 ? rate / 10 : 4800);
        for (size_t at = 0; at < count; at += block) {
            const auto n = static_cast<uint32_t>(std::min(block, count - at));
            kvBaseTypes::telemetryAttributes_t attributes{rate, replayed, -1};
            EXPECT_EQ(decoder.putData(samples + at, n, &receiver, signal, &attributes), 0);
            lastStatus = attributes.decoderStatus;
            decoder.decodeBuffered();
        }
    }

    fakeDecoderSession session;
    recordCollector receiver;
    zmDecoders::signalRecord_t signal;
    std::atomic<uint64_t> clock{1000000};
    int32_t lastStatus = -1;
    D decoder;

private:
    zmDecoders::decoderRunOptions_t benchRun(zmDecoders::decoderRunOptions_t run) {
        run.worker = false;
        run.ticks = [this] { return clock.load(); };
        return run;
    }
};

// One packet between stretches of receiver noise, as a sonde sends it.
inline std::vector<int8_t> framed(const std::vector<sonde::bytes_t>& packets, int rate = 48000,
                                  double noise = 0, uint32_t seed = 7) {
    sonde::modulator m(rate, seed, noise);
    m.silence(0.3);
    for (const auto& packet : packets) {
        m.packet(packet);
        m.silence(0.66);
    }
    m.silence(0.3);
    return m.take();
}

// A stream that overfills a decoder's input buffer of `capacity` samples:
// noise, the first packet and `kept` samples of noise come to the `fits`
// samples the buffer takes; the `dropped` samples after them find it full;
// then the other packets follow a second apart. In the buffer the first
// two syncs lie one frame and `kept` samples apart.
struct overflowStream_t {
    std::vector<int8_t> samples;
    size_t fits = 0;
    size_t dropped = 0;
};
inline overflowStream_t overflowStream(const std::vector<sonde::bytes_t>& packets, uint32_t capacity,
                                       size_t kept, size_t dropped) {
    sonde::modulator m(48000, 9);
    const size_t fits = capacity - 2; // the ring keeps two slots free
    const size_t packetSamples = packets.front().size() * 8 * 2 * 20;
    m.silenceTo(fits - kept - packetSamples);
    m.packet(packets.front());
    m.silenceTo(fits + dropped);
    for (size_t k = 1; k < packets.size(); ++k) {
        m.packet(packets[k]);
        m.silence(0.66);
    }
    return {m.take(), fits, dropped};
}

// S7 packets told apart by their second, 0 up to count - 1.
inline std::vector<sonde::bytes_t> s7Seconds(uint8_t count) {
    std::vector<sonde::bytes_t> packets;
    for (uint8_t s = 0; s < count; ++s) {
        sonde::s7Fields_t fields;
        fields.second = s;
        packets.push_back(sonde::buildS7(fields));
    }
    return packets;
}

// The packet between noise with one bit erased: an erased 1 reads as a
// doubtful 0, so the copy fails its CRC.
inline std::vector<int8_t> damagedCopy(const sonde::bytes_t& packet, int bit, uint32_t seed) {
    sonde::modulator m(48000, seed);
    m.silence(0.3);
    m.packet(packet, {bit});
    m.silence(0.66);
    return m.take();
}

// The positions of the packet's 1 bits after the sync word.
inline std::vector<int> oneBits(const sonde::bytes_t& packet) {
    std::vector<int> ones;
    for (int k = 32; k < static_cast<int>(packet.size()) * 8; ++k)
        if (packet[k / 8] & (0x80 >> (k % 8)))
            ones.push_back(k);
    return ones;
}

} // namespace kvTest
