// The S7, S7-NMEA, S8 and 5QT decoders side by side on one minute of signal
// at 48 kHz: receiver noise alone, a clean flight (a packet a second) and a
// flight near the decode threshold; the analog (5QB2) decoder on noise and on
// a clean pulse train. The counter xRealTime is seconds of
// signal decoded per second (the goal: 200 per session, at least 30).
//
// BM_decode runs the decoding on the benchmark's thread (putData of a 0.1 s
// block, then the decoding pass); BM_worker feeds the decoder's own worker
// thread as fast as its input buffer takes the samples.
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"
#include "decoders/decQuilm5QT/decDecoderTelemetry5QT.h"
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"
#include "tests/decoders/decoderSessionStub.h"
#include "tests/decoders/sondeSignal.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int seconds = 60;
constexpr const char* serial = "123456";

enum signalKind : int { noiseOnly = 0, cleanFlight = 1, nearThreshold = 2 };
enum decoderKind : int { s7 = 0, s7Nmea = 1, s8 = 2, qt5 = 3 };

// Gaussian noise (in sample units, levels +-100) at which about half of the packets still decode.
constexpr double thresholdNoise = 112;

kvTest::sonde::bytes_t packetOf(decoderKind kind, int second) {
    if (kind == qt5) {
        static constexpr uint8_t types[4] = {1, 2, 5, 3};
        kvTest::sonde::qtFields_t f;
        f.type = types[second % 4];
        f.temp = static_cast<int16_t>(2000 - second * 10);
        return kvTest::sonde::build5QT(f);
    }
    if (kind == s7Nmea) {
        kvTest::sonde::s7nFields_t f;
        f.second = static_cast<uint8_t>(second % 60);
        f.alt += second * 500;
        return kvTest::sonde::buildS7Nmea(f);
    }
    kvTest::sonde::s7Fields_t f;
    f.second = static_cast<uint8_t>(second % 60);
    f.posZ += second * 500;
    const auto packet = kvTest::sonde::buildS7(f);
    return kind == s8 ? kvTest::sonde::scrambleS8(packet, kvTest::sonde::md5Of(serial)) : packet;
}

const std::vector<int8_t>& signalOf(decoderKind decoder, signalKind kind) {
    static std::map<std::pair<int, int>, std::vector<int8_t>> made;
    auto& samples = made[{decoder, kind}];
    if (!samples.empty())
        return samples;
    kvTest::sonde::modulator m(rate, 11,
                               kind == nearThreshold ? thresholdNoise
                               : kind == cleanFlight ? 10
                                                     : 0);
    if (kind == noiseOnly) {
        m.setNoise(60);
        m.silence(seconds);
    } else {
        m.silence(0.25);
        for (int s = 0; s < seconds; ++s) {
            const size_t start = m.samples().size();
            m.packet(packetOf(decoder, s));
            // Receiver noise up to the next second.
            m.silence(1.0 - static_cast<double>(m.samples().size() - start) / rate);
        }
    }
    samples = m.take();
    return samples;
}

class countingReceiver : public zmDecoders::decodedTelemetryReceiver {
public:
    bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct&,
                            kvBaseTypes::telemetryAttributes_t*) override {
        records.fetch_add(1);
        return true;
    }
    void sondeCompletionSignal(int) override {}
    std::atomic<uint64_t> records{0};
};

// One benchmark run: the decoder kind and signal of its arguments, a session
// with the S8's serial number, a receiver that counts, and the feeding.
class decoderRun {
public:
    explicit decoderRun(benchmark::State& state)
        : state_(state), kind_(static_cast<decoderKind>(state.range(0))),
          samples_(signalOf(kind_, static_cast<signalKind>(state.range(1)))) {
        session_.options->setString("sonde.serial", serial, false);
    }
    ~decoderRun() {
        state_.SetItemsProcessed(static_cast<int64_t>(state_.iterations() * samples_.size()));
        state_.counters["xRealTime"] = benchmark::Counter(
            static_cast<double>(state_.iterations() * samples_.size()) / rate, benchmark::Counter::kIsRate);
        state_.counters["packets"] =
            static_cast<double>(receiver_.records.load()) / static_cast<double>(state_.iterations());
    }

    std::unique_ptr<zmDecoders::ovkFrameDecoder> makeDecoder(bool worker) {
        zmDecoders::decoderRunOptions_t run;
        run.worker = worker;
        switch (kind_) {
        case qt5:
            return std::make_unique<zmDecoders::TelemetryDecoder5QT>(&session_, run);
        case s7Nmea:
            return std::make_unique<zmDecoders::TelemetryDecoderS7Nmea>(&session_, run);
        case s8:
            return std::make_unique<zmDecoders::TelemetryDecoderS8>(&session_, run);
        default:
            return std::make_unique<zmDecoders::TelemetryDecoderS7>(&session_, run);
        }
    }

    // Hands the signal over in 0.1 s blocks; before each, wait(decoder).
    template <typename W> void feed(zmDecoders::ovkFrameDecoder& decoder, const W& wait) {
        const zmDecoders::signalRecord_t signal;
        for (size_t at = 0; at + block <= samples_.size(); at += block) {
            wait(decoder);
            kvBaseTypes::telemetryAttributes_t attributes{rate, 0, 0};
            decoder.putData(samples_.data() + at, block, &receiver_, signal, &attributes);
        }
    }

    static constexpr uint32_t block = rate / 10;

private:
    benchmark::State& state_;
    const decoderKind kind_;
    const std::vector<int8_t>& samples_;
    kvTest::fakeDecoderSession session_;
    countingReceiver receiver_;
};

void BM_decode(benchmark::State& state) {
    decoderRun run(state);
    for (auto _ : state) {
        auto decoder = run.makeDecoder(false);
        // Each block is decoded right after it came, before the next one.
        run.feed(*decoder, [](zmDecoders::ovkFrameDecoder& d) { d.decodeBuffered(); });
        decoder->decodeBuffered();
    }
}

void BM_worker(benchmark::State& state) {
    decoderRun run(state);
    const uint32_t room = zmDecoders::ovkFrameDecoder::inputCapacity - 2;
    for (auto _ : state) {
        auto decoder = run.makeDecoder(true);
        run.feed(*decoder, [room](zmDecoders::ovkFrameDecoder& d) {
            while (d.bufferedSamples() + decoderRun::block > room)
                std::this_thread::yield();
        });
        // What is left below the threshold waits for more samples, as it would live.
        while (decoder->bufferedSamples() > decoder->decodeThreshold())
            std::this_thread::yield();
    }
}

void decoderArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"decoder", "signal"});
    for (const int signal : {noiseOnly, cleanFlight, nearThreshold})
        for (const int decoder : {s7, s7Nmea, s8, qt5})
            b->Args({decoder, signal});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// One minute of an analog sonde: receiver noise, or the four slots of a
// cycle (base, temperature, humidity, temperature) over and over.
const std::vector<int8_t>& analogSignalOf(signalKind kind) {
    static std::map<int, std::vector<int8_t>> made;
    auto& samples = made[kind];
    if (!samples.empty())
        return samples;
    if (kind == noiseOnly) {
        kvTest::sonde::modulator m(rate, 13, 60);
        m.silence(seconds);
        samples = m.take();
        return samples;
    }
    kvTest::sonde::pulseTrain train(rate);
    for (int cycle = 0; cycle < 3; ++cycle) {
        train.run(1600, 250, 5.0);
        train.run(1754, 600, 5.0);
        train.run(2681, 600, 5.0);
        train.run(1754, 600, 5.0);
    }
    samples = train.samples();
    return samples;
}

void BM_analogDecode(benchmark::State& state) {
    const auto& samples = analogSignalOf(static_cast<signalKind>(state.range(0)));
    kvTest::fakeDecoderSession session;
    for (const auto& o : zmDecoders::ovk5QB2::coefficientOptions)
        session.options->setDouble(o.key, o.defaultValue, false);
    countingReceiver receiver;
    const zmDecoders::signalRecord_t signal;
    for (auto _ : state) {
        zmDecoders::TelemetryDecoder5QB2 decoder(&session, false);
        for (size_t at = 0; at + decoderRun::block <= samples.size(); at += decoderRun::block) {
            kvBaseTypes::telemetryAttributes_t attributes{rate, 0, 0};
            decoder.putData(samples.data() + at, decoderRun::block, &receiver, signal, &attributes);
            decoder.analog().decodeBuffered();
        }
    }
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations() * samples.size()) / rate, benchmark::Counter::kIsRate);
    state.counters["records"] =
        static_cast<double>(receiver.records.load()) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_analogDecode)->ArgName("signal")->Arg(noiseOnly)->Arg(cleanFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_decode)->Apply(decoderArguments);
BENCHMARK(BM_worker)->Apply(decoderArguments);
