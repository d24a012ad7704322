// The tuner channel: the spectrum transform per N log2 N at 4,096 and 65,536
// samples (scripts/bench.sh times numpy.fft of the same N beside it), the
// channel's telemetry hand-over with and without spectrum blocks arriving
// between the telemetry packets, a spectrum served to its reader, and the
// telemetry latency over the real link: the station's tuner with its UDP
// connector and channel against a board on loopback, with and without the
// board's spectra arriving.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwSetFactory.h"
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "hardware/ostra-eth-sb/spectrumTransform.h"
#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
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
    const uint16_t crc = osvcProtocol::frameCrc(f.data(), length);
    std::memcpy(f.data() + length - 2, &crc, 2);
    return f;
}

// A whole spectrum of N samples as the board sends it, in blocks of 1,280.
std::vector<std::vector<uint8_t>> spectrumFrames(uint32_t n) {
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
    return blocks;
}

// The receiving thread's time per telemetry packet of 20 ms (960 bytes),
// alone (/0) or with one spectrum block before it (/1), a 4,096-sample
// spectrum completing every fourth block: the channel's share of what a
// telemetry packet waits for behind spectra (the connector checks each
// datagram first, BM_FrameCheck; the whole road is
// BM_TelemetryLatencyOverLoopback). Each block comes in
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
    const auto blocks = spectrumFrames(4096);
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

// The connector's check of each datagram on the receiving thread, before
// any hand-over: a telemetry frame of 20 ms (970 bytes) and a spectrum
// block's (1,312 bytes).
void BM_FrameCheck(benchmark::State& state) {
    const auto frame = frameOf(osvcProtocol::ptSpectrumBlock,
                               std::vector<uint8_t>(size_t(state.range(0)) - osvcProtocol::frameOverhead, 0x5A));
    for (auto _ : state)
        benchmark::DoNotOptimize(osvcProtocol::checkFrame(frame.data(), frame.size()));
}
BENCHMARK(BM_FrameCheck)->Arg(970)->Arg(1312)->Unit(benchmark::kMicrosecond);

// The reader's side: a spectrum of N samples completed, then served with its
// transform, as the spectrum view asks for it.
void BM_SpectrumServed(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    bsOstraEth::hwTunerChannelClassOstraEthSb channel({}, nullptr, "channel-0");
    const auto blocks = spectrumFrames(n);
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

// ---- Telemetry latency over the real link --------------------------------

using benchClock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(benchClock::now().time_since_epoch()).count();
}

// The board on 127.0.0.1 at the tuner's port: answers the station's
// handshake and keep-alives, and sends its frames to where the station's
// came from.
class loopbackBoard {
public:
    loopbackBoard() : socket_(io_) {
        asio::error_code ec;
        socket_.open(asio::ip::udp::v4(), ec);
        if (!ec)
            socket_.bind({asio::ip::make_address_v4("127.0.0.1"), bsOstraEth::boardPort}, ec);
        if (!ec)
            socket_.non_blocking(true, ec);
        ok_ = !ec;
    }
    bool ok() const { return ok_; }
    bool heard() const { return heard_; }

    // What the station sent since the last call: the station word, then its frame.
    void answer() {
        uint8_t in[osvcProtocol::receiveBufferSize];
        asio::ip::udp::endpoint from;
        asio::error_code ec;
        for (int i = 0; i < 64; ++i) {
            const size_t size = socket_.receive_from(asio::buffer(in), from, 0, ec);
            if (ec)
                return;
            if (size < 4 + osvcProtocol::frameOverhead)
                continue;
            station_ = from;
            heard_ = true;
            const osvcProtocol::osvcPacket p{in + 4};
            if (p.type() == osvcProtocol::ptHandshake1)
                send(frameOf(osvcProtocol::ptHandshake1Ack, {}));
            else if (p.type() == osvcProtocol::ptHandshake2)
                send(frameOf(osvcProtocol::ptHandshake2Ack, {}));
            else if (p.type() == osvcProtocol::ptKeepAlive)
                send(frameOf(osvcProtocol::ptKeepAliveAck, {uint8_t(osvcProtocol::ptKeepAlive), 0}));
        }
    }

    void send(const std::vector<uint8_t>& frame) {
        asio::error_code ec;
        socket_.send_to(asio::buffer(frame), station_, 0, ec);
    }

private:
    asio::io_context io_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint station_;
    bool ok_ = false;
    bool heard_ = false;
};

// Where a session would take the telemetry: it notes when each numbered
// packet arrives (0 until it has), after looking at the channel's frequency
// and signal level as a session does.
class stampingReceiver : public kvBaseTypes::telemetryReceiver {
public:
    stampingReceiver(bsOstraEth::hwTunerChannelClassOstraEthSb& channel, size_t packets)
        : channel_(channel), arrivals_(packets) {}

    int receiveTelemetry(const int8_t* bytes, uint32_t count, kvBaseTypes::telemetryAttributes_t*) override {
        const int64_t at = nowNs();
        const bool tuned = channel_.getFrequency().valid && channel_.getRssi().valid;
        uint32_t number = 0;
        if (count < sizeof number)
            return 0;
        std::memcpy(&number, bytes, sizeof number);
        if (number < arrivals_.size()) {
            arrivals_[number].store(at);
            untuned_.fetch_add(tuned ? 0 : 1);
        }
        return 0;
    }
    int64_t arrival(size_t number) const { return arrivals_[number].load(); }
    int untuned() const { return untuned_.load(); }

private:
    bsOstraEth::hwTunerChannelClassOstraEthSb& channel_;
    std::vector<std::atomic<int64_t>> arrivals_;
    std::atomic<int> untuned_{0};
};

// The station program with one hardware set of the board's type, its tuner
// pointed at the loopback board, a stamping receiver on the channel, and the
// spectrum view's reader asking for a spectrum every 50 ms.
class tunerStation {
public:
    static constexpr const char* appId = "kvTunerLatencyBench";

    explicit tunerStation(size_t packets) : folder_(appId) {
        auto stored = std::make_shared<kvOptions::kvOptionsHolder>("app");
        stored->setLLong("app.hardwares", 1);
        stored->setLLong("app.meteosessions", 0);
        stored->setString("hw0.tunertype", bsOstraEth::tunerTypeName, false);
        stored->setString("hw0.tuneruid", "01AB", false);
        stored->setString("hw0.tunersearchsubnet", "127.255.255.255", false);
        kvApp::saveConfiguration(stored.get(), appId);
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.hardwareFactory = hardware::makeHardwareSetFactory();
        app_ = std::make_unique<kvApp::kvApplication>(appId, 1, argv_, "bench", options);
        app_->run();
        if (auto set = app_->findHardware("hw0"))
            tuner_ = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(set->getTuner());
        if (!tuner_)
            return;
        channel_ = tuner_->channel();
        receiver_ = std::make_unique<stampingReceiver>(*channel_, packets);
        channel_->addTelemetryReceiver(receiver_.get());
        // As the network search reports the board.
        tuner_->ipUidChangeCb("01AB", "127.0.0.1");
        reader_ = std::thread([this] {
            hardware::tunerChannelInfo_t info;
            while (!stop_.load()) {
                spectraShown_ += channel_->getSpectrum(info) ? 1 : 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~tunerStation() {
        stop_.store(true);
        if (reader_.joinable())
            reader_.join();
        if (channel_ && receiver_)
            channel_->removeTelemetryReceiver(receiver_.get());
        channel_.reset();
        tuner_.reset();
        app_.reset();
    }
    tunerStation(const tunerStation&) = delete;
    tunerStation& operator=(const tunerStation&) = delete;

    bool ok() const { return tuner_ && channel_; }
    bool linked() const { return tuner_->isLinkConnected(); }
    stampingReceiver& receiver() { return *receiver_; }
    int spectraShown() const { return spectraShown_.load(); }

private:
    benchFolder folder_;
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
    std::shared_ptr<bsOstraEth::hwTunerClassOstraEthSb> tuner_;
    std::shared_ptr<bsOstraEth::hwTunerChannelClassOstraEthSb> channel_;
    std::unique_ptr<stampingReceiver> receiver_;
    std::atomic<bool> stop_{false};
    std::atomic<int> spectraShown_{0};
    std::thread reader_;
};

enum class spectra_t { none, arriving, beforeEach };

struct latencies_t {
    std::vector<double> us; // per packet that arrived
    int lost = 0;
    double percentile(double p) const {
        if (us.empty())
            return 0.0;
        std::vector<double> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = size_t(std::ceil(p * double(sorted.size())));
        return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
    }
};

constexpr auto telemetryPeriod = std::chrono::milliseconds(20);
// With spectra arriving, telemetry may take at most this many times as long.
constexpr double latencyLimit = 1.2;
// The board's spectra, several a second: a period that is no multiple of the
// telemetry's, and a first spectrum later by 3 ms each round, so they meet the
// telemetry packets at every phase.
constexpr auto spectrumPeriod = std::chrono::milliseconds(97);
constexpr int spectrumPhaseStepMs = 3;

// One round of telemetry packets every 20 ms after a tuner status, numbered
// from first on and stamped when sent, with the board's spectra as the
// scenario says; then the arrivals, waited for at most half a second.
void runRound(loopbackBoard& board, stampingReceiver& receiver, uint32_t first, size_t packets, spectra_t spectra,
              int round, latencies_t& out) {
    static const auto status = [] {
        osvcProtocol::osvcTunerInfoRecord r;
        r.length = sizeof r;
        r.frequency = 403000000;
        r.sync = 1;
        r.rssi = -70.0f;
        std::vector<uint8_t> p(sizeof r + 1);
        std::memcpy(p.data(), &r, sizeof r);
        p.back() = 't';
        return frameOf(osvcProtocol::ptTunerStatus, p);
    }();
    static const auto spectrum = spectrumFrames(4096);
    std::vector<uint8_t> telemetry = frameOf(osvcProtocol::ptTelemetry, std::vector<uint8_t>(960, 0x55));
    std::vector<int64_t> sent(packets, 0);
    board.answer();
    board.send(status);
    const auto start = benchClock::now() + telemetryPeriod;
    auto nextSpectrum = start + std::chrono::milliseconds(round * spectrumPhaseStepMs % spectrumPeriod.count());
    for (size_t k = 0; k < packets; ++k) {
        const auto due = start + k * telemetryPeriod;
        while (spectra == spectra_t::arriving && nextSpectrum < due) {
            std::this_thread::sleep_until(nextSpectrum);
            for (const auto& block : spectrum)
                board.send(block);
            nextSpectrum += spectrumPeriod;
        }
        board.answer();
        std::this_thread::sleep_until(due);
        if (spectra == spectra_t::beforeEach)
            for (const auto& block : spectrum)
                board.send(block);
        const uint32_t number = first + uint32_t(k);
        std::memcpy(telemetry.data() + osvcProtocol::frameHeaderSize, &number, sizeof number);
        const uint16_t crc = osvcProtocol::frameCrc(telemetry.data(), telemetry.size());
        std::memcpy(telemetry.data() + telemetry.size() - 2, &crc, 2);
        sent[k] = nowNs();
        board.send(telemetry);
    }
    const auto waitEnd = benchClock::now() + std::chrono::milliseconds(500);
    for (size_t k = 0; k < packets; ++k)
        while (receiver.arrival(first + k) == 0 && benchClock::now() < waitEnd) {
            board.answer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    for (size_t k = 0; k < packets; ++k) {
        const int64_t at = receiver.arrival(first + k);
        if (at == 0)
            ++out.lost;
        else
            out.us.push_back(double(at - sent[k]) / 1000.0);
    }
}

// The time from a 20 ms telemetry packet leaving the board to a session's
// receiver getting it, through the station's UDP connector, tuner and
// channel on loopback: median and 99th percentile (a) with telemetry alone,
// (b) with the board's 4,096-sample spectra arriving as well, in 1,280-sample
// blocks about ten times a second, and (c) with a whole spectrum's blocks
// sent just before each telemetry packet; (b) and (c) as multiples of (a).
// The three take turns in rounds of a fifth of a second, so a change in the
// machine's load falls on all three alike. Run it where only loopback is up.
void BM_TelemetryLatencyOverLoopback(benchmark::State& state) {
    constexpr int rounds = 25;
    constexpr size_t packetsPerRound = 10;
    for (auto _ : state) {
        loopbackBoard board;
        if (!board.ok()) {
            state.SkipWithError("the board's port on 127.0.0.1 is taken");
            return;
        }
        tunerStation station(packetsPerRound * (3 * rounds + 1));
        if (!station.ok()) {
            state.SkipWithError("no tuner of the board's type");
            return;
        }
        const auto linkEnd = benchClock::now() + std::chrono::seconds(10);
        while (!station.linked() && benchClock::now() < linkEnd) {
            board.answer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!station.linked() || !board.heard()) {
            state.SkipWithError("the station did not link with the board");
            return;
        }
        latencies_t warmUp;
        runRound(board, station.receiver(), 0, packetsPerRound, spectra_t::beforeEach, 0, warmUp);
        const spectra_t kinds[] = {spectra_t::none, spectra_t::arriving, spectra_t::beforeEach};
        latencies_t measured[3];
        uint32_t first = packetsPerRound;
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < 3; ++i, first += packetsPerRound)
                runRound(board, station.receiver(), first, packetsPerRound, kinds[i], r, measured[i]);

        const char* names[] = {"telemetry alone", "spectra arriving, ~10 a second",
                               "a whole spectrum before each packet"};
        const char* keys[] = {"alone", "spectra", "before"};
        const double p50 = measured[0].percentile(0.5), p99 = measured[0].percentile(0.99);
        // Figures through the locale-free helper, padded as a table.
        const auto padded = [](std::string text, size_t width) {
            if (text.size() < width)
                text.insert(0, width - text.size(), ' ');
            return text;
        };
        const auto named = [](const char* name) {
            std::string text = name;
            text.resize(std::max<size_t>(text.size(), 38), ' ');
            return text;
        };
        std::cout << "telemetry latency over loopback, " << kvUtils::integerText(size_t(rounds) * packetsPerRound)
                  << " packets each: median / 99th percentile, and as multiples of telemetry alone (at most "
                  << kvUtils::fixedText(latencyLimit, 1) << ")\n";
        int lost = 0;
        for (size_t i = 0; i < 3; ++i) {
            const double m = measured[i].percentile(0.5), q = measured[i].percentile(0.99);
            lost += measured[i].lost;
            state.counters[std::string(keys[i]) + "_p50_us"] = m;
            state.counters[std::string(keys[i]) + "_p99_us"] = q;
            if (i == 0) {
                std::cout << "  " << named(names[i]) << " " << padded(kvUtils::fixedText(m, 1), 7) << " / "
                          << padded(kvUtils::fixedText(q, 1), 7) << " us\n";
                continue;
            }
            const double xm = p50 > 0 ? m / p50 : 0.0, xq = p99 > 0 ? q / p99 : 0.0;
            state.counters[std::string(keys[i]) + "_p50_x"] = xm;
            state.counters[std::string(keys[i]) + "_p99_x"] = xq;
            std::cout << "  " << named(names[i]) << " " << padded(kvUtils::fixedText(m, 1), 7) << " / "
                      << padded(kvUtils::fixedText(q, 1), 7) << " us   " << kvUtils::fixedText(xm, 2) << "x / "
                      << kvUtils::fixedText(xq, 2) << "x  "
                      << (xm <= latencyLimit && xq <= latencyLimit ? "within" : "OVER") << "\n";
        }
        std::cout << "  lost " << kvUtils::integerText(lost) << ", delivered while the channel had no status "
                  << kvUtils::integerText(station.receiver().untuned()) << ", spectra shown "
                  << kvUtils::integerText(station.spectraShown()) << std::endl;
        state.counters["lost"] = lost;
    }
}
BENCHMARK(BM_TelemetryLatencyOverLoopback)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
