// The hardware log: the writer with compression against zlib's compress2 of
// the same bodies, and the replay reader's load and seek on files of 10,000
// and 1,000,000 records.
//
// BM_writer queues one set's telemetry (2,000-byte blocks of a sonde's
// samples) and measures until the writer's thread has written and flushed
// them; in the same run it times compress2 (level 9) on the same bodies.
// Counters: writerUs and compress2Us, the process's CPU time per body (the
// producer and the writer's thread against compress2 on this thread; CPU
// time, as the machine may be busy with other work), ratio (goal: at most
// 1.3) and xLive, the blocks written per second of wall time against the
// live rate of one block every third of a second (goal: at least 50).
//
// BM_load and BM_seek report nsPerRecord; the goal is that 1,000,000 records
// cost at most 1.5 times per record what 10,000 do (for the seek, per call).
#include "application/taskControl.h"
#include "hardware/simulating/componentInterface.h"
#include "hardware/simulating/hwLogRecord.h"
#include "hardware/simulating/simulators/hwblFile.h"
#include "hardware/simulating/streamWriter.h"
#include "tests/decoders/sondeSignal.h"
#include "tests/support/runningHost.h"
#include "tests/support/tempDir.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr size_t blockBytes = 2000;
constexpr double liveBlocksPerSecond = 3.0;

using clock_t_ = std::chrono::steady_clock;

double secondsSince(clock_t_::time_point start) {
    return std::chrono::duration<double>(clock_t_::now() - start).count();
}

// CPU time of every thread of the process.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A flight's telemetry at 48 kHz, cut into the channel's blocks.
const std::vector<std::vector<uint8_t>>& telemetryBlocks() {
    static std::vector<std::vector<uint8_t>> blocks;
    if (!blocks.empty())
        return blocks;
    kvTest::sonde::modulator m(48000, 11, 10);
    for (int second = 0; second < 30; ++second) {
        kvTest::sonde::s7Fields_t f;
        f.second = static_cast<uint8_t>(second % 60);
        f.posZ += second * 500;
        m.packet(kvTest::sonde::buildS7(f));
        m.silence(0.5);
    }
    const std::vector<int8_t>& samples = m.samples();
    for (size_t at = 0; at + blockBytes <= samples.size(); at += blockBytes)
        blocks.emplace_back(reinterpret_cast<const uint8_t*>(samples.data() + at),
                            reinterpret_cast<const uint8_t*>(samples.data() + at + blockBytes));
    return blocks;
}

void BM_writer(benchmark::State& state) {
    const auto& blocks = telemetryBlocks();
    kvTest::runningHost host;
    kvApp::taskControl tasks(host);
    kvTest::tempDir dir("kvBenchHwlog");
    simulator::componentInterface channel("channel-0", "tunerChannel");
    double writerSeconds = 0.0, writerCpu = 0.0, compressCpu = 0.0;
    size_t bodies = 0;
    std::vector<uint8_t> out(compressBound(blockBytes + 8));
    for (auto _ : state) {
        {
            simulator::streamWriter writer(&tasks, nullptr, "runId:bench");
            writer.setCompress(true);
            writer.setFileName((dir.path() / "bench.hwbl").string());
            writer.setEnabled(true);
            while (!writer.hasOpenFile())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto start = clock_t_::now();
            const double cpu = processSeconds();
            for (const auto& block : blocks)
                writer.writeData(&channel, 1, block.data(), block.size());
            // Polled gently: a spinning poll would contend for the queue's mutex.
            while (!writer.isDrained())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            writerCpu += processSeconds() - cpu;
            writerSeconds += secondsSince(start);
            writer.keepLog(true);
        }
        const double cpu = processSeconds();
        for (const auto& block : blocks) {
            std::vector<uint8_t> body(8, 0);
            body.insert(body.end(), block.begin(), block.end());
            uLongf length = static_cast<uLongf>(out.size());
            compress2(out.data(), &length, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
            benchmark::DoNotOptimize(length);
        }
        compressCpu += processSeconds() - cpu;
        bodies += blocks.size();
    }
    state.counters["writerUs"] = 1e6 * writerCpu / double(bodies);
    state.counters["compress2Us"] = 1e6 * compressCpu / double(bodies);
    state.counters["ratio"] = writerCpu / compressCpu;
    state.counters["xLive"] = double(bodies) / writerSeconds / liveBlocksPerSecond;
    tasks.waitFullStop();
}
BENCHMARK(BM_writer)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// A log of n small data records, written once per size.
const std::string& logOf(size_t n) {
    static kvTest::tempDir dir("kvBenchHwlogLoad");
    static std::map<size_t, std::string> made;
    auto& path = made[n];
    if (!path.empty())
        return path;
    path = (dir.path() / ("load" + std::to_string(n) + ".hwbl")).string();
    std::ofstream file(path, std::ios::binary);
    const uint8_t payload[4] = {1, 2, 3, 4};
    for (size_t i = 0; i < n; ++i) {
        simulator::hwLogRecord record(nullptr, 0, 1, payload, sizeof payload);
        record.setTime(1000 + 40 * i);
        record.writeTo(file);
    }
    return path;
}

void BM_load(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::string& path = logOf(n);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = clock_t_::now();
        simulator::hwblFile file(path);
        float last = 0.0f;
        if (file.load([] { return false; }, [&](float p) { last = p; }) != simulator::simulatorErrorNone)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(last);
        seconds += secondsSince(start);
    }
    state.counters["nsPerRecord"] = 1e9 * seconds / (double(n) * double(state.iterations()));
}
BENCHMARK(BM_load)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_seek(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    simulator::hwblFile file(logOf(n));
    if (file.load({}, {}) != simulator::simulatorErrorNone)
        state.SkipWithError("load failed");
    uint64_t ms = 0;
    const uint64_t duration = 40 * n;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.firstAtOrAfter(ms));
        ms = (ms + 7919) % duration;
    }
}
BENCHMARK(BM_seek)->Arg(10000)->Arg(1000000);

} // namespace
