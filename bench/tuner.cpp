// The tuner channel: the spectrum transform per N log2 N at 4,096 and 65,536
// samples (scripts/bench.sh times numpy.fft of the same N beside it), the
// channel's telemetry hand-over with and without spectrum blocks arriving
// between the telemetry packets, and a spectrum served to its reader.
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "hardware/ostra-eth-sb/spectrumTransform.h"
#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

void BM_Transform(benchmark::State& state) {
    const auto n = size_t(state.range(0));
    std::vector<double> samples(n);
    std::mt19937 random(3);
    for (double& s : samples)
        s = double(random() % 256);
    std::vector<double> out;
    for (auto _ : state) {
        bsOstraEth::magnitudeSpectrum(samples, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are N log2 N: 1e9 / items_per_second is the time per N log2 N in ns.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(double(n) * std::log2(double(n))));
}
BENCHMARK(BM_Transform)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

class countingReceiver : public kvBaseTypes::telemetryReceiver {
public:
    int receiveTelemetry(const int8_t* bytes, uint32_t count, kvBaseTypes::telemetryAttributes_t*) override {
        sum += count + uint32_t(bytes[0]);
        return 0;
    }
    uint64_t sum = 0;
};

std::vector<uint8_t> frameOf(uint16_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(payload.size() + osvcProtocol::frameOverhead);
    const uint32_t magic = osvcProtocol::frameMagic;
    std::memcpy(f.data(), &magic, 4);
    const auto length = uint16_t(f.size());
    std::memcpy(f.data() + 4, &length, 2);
    std::memcpy(f.data() + 6, &type, 2);
    std::memcpy(f.data() + 8, payload.data(), payload.size());
    return f;
}

// The receiving thread's time per telemetry packet of 20 ms (960 bytes),
// alone (/0) or with one spectrum block before it (/1), a 4,096-sample
// spectrum completing every fourth block: /1 is the longest a telemetry
// packet can wait behind spectra plus its own hand-over. Each block comes in
// a datagram buffer of its own, which the channel keeps, leaving a spare for
// the next receive, as the connector hands it over; the bench keeps the
// buffers it gets back by their block, so no block is copied here either.
// The transform runs where the spectrum is read (BM_SpectrumServed), not on
// this thread.
void BM_TelemetryHandOver(benchmark::State& state) {
    const bool withSpectra = state.range(0) != 0;
    bsOstraEth::hwTunerChannelClassOstraEthSb channel({}, nullptr, "channel-0");
    countingReceiver receiver;
    channel.addTelemetryReceiver(&receiver);
    const auto telemetry = frameOf(osvcProtocol::ptTelemetry, std::vector<uint8_t>(960, 0x55));
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t first = 0; first < 4096; first += 1280) {
        std::vector<uint8_t> b(osvcProtocol::spectrumBlockSize, 0);
        const uint16_t len = uint16_t(std::min<uint32_t>(1280, 4096 - first));
        osvcProtocol::osvcSpectrumBlockHeader h{4096, first, 8000000, 2000000, 1000000, len};
        std::memcpy(b.data(), &h, sizeof h);
        for (uint16_t i = 0; i < len; ++i)
            b[sizeof h + i] = uint8_t(128 + 100 * std::sin(0.1 * (first + i)));
        blocks.push_back(frameOf(osvcProtocol::ptSpectrumBlock, b));
    }
    // A received block k, by its first sample index / 1280.
    std::vector<osvcProtocol::datagram_t> received(blocks.size());
    const auto blockOf = [](const osvcProtocol::datagram_t& d) {
        osvcProtocol::osvcSpectrumBlockHeader h;
        std::memcpy(&h, d->data() + osvcProtocol::frameHeaderSize, sizeof h);
        return h.sampleCount == 4096 ? size_t(h.firstIndex / 1280) : SIZE_MAX;
    };
    size_t next = 0;
    for (auto _ : state) {
        osvcProtocol::osvcPacket p{telemetry.data()};
        channel.processPacket(&p);
        if (withSpectra) {
            osvcProtocol::datagram_t holder = std::move(received[next]);
            if (!holder) { // until the channel gives buffers back
                holder = std::make_unique<osvcProtocol::datagramBytes_t>();
                std::memcpy(holder->data(), blocks[next].data(), blocks[next].size());
            }
            osvcProtocol::osvcPacket s{holder->data(), &holder};
            channel.processPacket(&s);
            if (holder && blockOf(holder) < received.size())
                received[blockOf(holder)] = std::move(holder);
            next = (next + 1) % blocks.size();
        }
    }
    benchmark::DoNotOptimize(receiver.sum);
    channel.removeTelemetryReceiver(&receiver);
}
BENCHMARK(BM_TelemetryHandOver)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reader's side: a spectrum of N samples completed, then served with its
// transform, as the spectrum view asks for it.
void BM_SpectrumServed(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    bsOstraEth::hwTunerChannelClassOstraEthSb channel({}, nullptr, "channel-0");
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t first = 0; first < n; first += 1280) {
        std::vector<uint8_t> b(osvcProtocol::spectrumBlockSize, 0);
        const uint16_t len = uint16_t(std::min<uint32_t>(1280, n - first));
        osvcProtocol::osvcSpectrumBlockHeader h{n, first, 8000000, 2000000, 1000000, len};
        std::memcpy(b.data(), &h, sizeof h);
        for (uint16_t i = 0; i < len; ++i)
            b[sizeof h + i] = uint8_t(128 + 100 * std::sin(0.1 * (first + i)));
        blocks.push_back(frameOf(osvcProtocol::ptSpectrumBlock, b));
    }
    hardware::tunerChannelInfo_t info;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& b : blocks) {
            osvcProtocol::osvcPacket p{b.data()};
            channel.processPacket(&p);
        }
        state.ResumeTiming();
        if (!channel.getSpectrum(info))
            state.SkipWithError("no spectrum served");
        benchmark::DoNotOptimize(info.values.data());
    }
}
BENCHMARK(BM_SpectrumServed)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace
