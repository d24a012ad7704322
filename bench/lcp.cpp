// Locator control protocol: the CPU that the telemetry path (received bytes
// to the receiver: parse, command, sample expansion) costs per second of a
// 48 kHz stream, the time per parameter of a tree load over loopback TCP, and
// the conversion of storage trees to ids.
#include "tests/locatorControlProtocol/tcpTestPeers.h"

#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Prefix and number; built by appending, which GCC 12's -Wrestrict does not
// mistake for an overlapping copy.
std::string nameOf(const char* prefix, int number) {
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The protocol's threads only: the process without this (the benchmark's)
// thread, which just waits.
double otherThreadsCpuSeconds() {
    return processCpuSeconds() - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

struct countingReceiver : lcp::telemetryReceiver {
    void telemetrySamples(const std::vector<int16_t>& samples, int32_t) override {
        int64_t sum = 0;
        for (int16_t s : samples)
            sum += s;
        checksum += sum;
        count.fetch_add(samples.size(), std::memory_order_release);
    }
    std::atomic<size_t> count{0};
    int64_t checksum = 0;
};

// A station connection that has loaded an (empty) operational tree, so that
// it takes telemetry.
class completedConnection : public lcp::locatorConnection {
public:
    completedConnection() { setCompleted(true); }
};

// 48 kHz mu-law in packets of 10 ms (480 samples), as the locator streams
// it; the bytes arrive in 4 KB pieces, as a socket read hands them in.
void BM_TelemetryPath(benchmark::State& state) {
    const int streamSeconds = int(state.range(0));
    constexpr int rate = 48000;
    constexpr int samplesPerPacket = 480;
    std::vector<uint8_t> samples(samplesPerPacket);
    for (int i = 0; i < samplesPerPacket; ++i)
        samples[size_t(i)] = uint8_t(128 + 100 * std::sin(i * 0.05));
    lcp::fifoBasedIoAdapter staging(1 << 20);
    lcp::cmdDataTelemetry(lcp::sampleFormat::ulaw, rate, samples.data(), samplesPerPacket, 0)
        .putToOut(staging);
    std::vector<uint8_t> onePacket(staging.readOutput(nullptr, 0, false));
    staging.readOutput(onePacket.data(), onePacket.size(), true);
    constexpr size_t packetsPerSecond = rate / samplesPerPacket;
    const size_t packets = size_t(streamSeconds) * packetsPerSecond;
    std::vector<uint8_t> second; // one second of stream
    for (int i = 0; i < rate / samplesPerPacket; ++i)
        second.insert(second.end(), onePacket.begin(), onePacket.end());

    double cpuPerStreamSecond = 0;
    for (auto _ : state) {
        completedConnection connection;
        countingReceiver receiver;
        connection.setTelemetryReceiver(&receiver);
        lcp::ioAdapter& adapter = *connection.getIoAdapter();
        auto pushSecond = [&] {
            for (size_t at = 0; at < second.size();) {
                const size_t n =
                    adapter.pushInput(second.data() + at, std::min<size_t>(4096, second.size() - at));
                at += n;
                if (!n) // the connection is behind: wait, as a socket would
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        auto waitFor = [&](size_t samplesDelivered) {
            for (int i = 0; i < 60000 && receiver.count.load(std::memory_order_acquire) < samplesDelivered;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // One second first, so that the worker runs and the first pages are
        // in: the figure is the stream's cost, not the start's.
        pushSecond();
        waitFor(packetsPerSecond * samplesPerPacket);
        const double cpuStart = processCpuSeconds();
        for (int s = 0; s < streamSeconds; ++s)
            pushSecond();
        waitFor((packets + packetsPerSecond) * samplesPerPacket);
        cpuPerStreamSecond = (processCpuSeconds() - cpuStart) / streamSeconds;
        if (receiver.count != (packets + packetsPerSecond) * samplesPerPacket)
            state.SkipWithError("samples lost");
        benchmark::DoNotOptimize(receiver.checksum);
    }
    state.counters["cpu_us_per_stream_s"] = cpuPerStreamSecond * 1e6;
    state.counters["core_share_percent"] = cpuPerStreamSecond * 100.0;
}
BENCHMARK(BM_TelemetryPath)->Arg(10)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tree of groups of 19 integers each, N parameters in all.
lcp::rootTrees_t makeTrees(int parameters, std::vector<int32_t>& values) {
    lcp::rootTrees_t roots;
    lcp::initRootTrees(roots);
    values.assign(size_t(parameters), 7);
    std::shared_ptr<lcp::transParameter> group;
    for (int i = 0; i < parameters; ++i) {
        if (i % 20 == 0) {
            group = roots[0]->addChild(std::make_shared<lcp::transParameter>(nameOf("g", i), "G"));
            continue;
        }
        group
            ->addChild(
                std::make_shared<lcp::transParameter>(nameOf("p", i), "P", lcp::valueType::signedInteger, 4))
            ->bindVariable(values[size_t(i)]);
    }
    return roots;
}

// Login, description, every parameter and every value of the operational
// tree over loopback TCP, station connection against the session.
void BM_TreeLoadOverLoopback(benchmark::State& state) {
    const int parameters = int(state.range(0));
    std::vector<int32_t> values;
    lcp::rootTrees_t roots = makeTrees(parameters, values);
    double seconds = 0, cpuUsed = 0;
    for (auto _ : state) {
        lcpTest::sessionLocator locator({{"key", 0x21}}, roots);
        lcpTest::stationEnd station("key");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = otherThreadsCpuSeconds();
        station.connect(locator.port());
        lcp::connParameters& params = *station.connection->getConnParameters();
        for (int i = 0; i < 600000 && !params.isLoaded(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuUsed = otherThreadsCpuSeconds() - cpuStart;
        lcp::parametersDescriptions got(lcp::operational);
        if (!params.isLoaded() || !params.getDescriptions(got, lcp::operational) ||
            got.descriptions.size() != size_t(parameters))
            state.SkipWithError("tree not loaded");
        state.SetIterationTime(seconds);
    }
    state.counters["us_per_parameter"] = seconds / parameters * 1e6;
    // Both ends' threads: steadier than the wall time on a busy machine.
    state.counters["cpu_us_per_parameter"] = cpuUsed / parameters * 1e6;
}
BENCHMARK(BM_TreeLoadOverLoopback)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A locator-like shape: groups of 10 under groups of 10 under the root.
std::shared_ptr<lcp::transParameter> makeStorageTree(int nodes) {
    auto root = std::make_shared<lcp::transParameter>("#root_0", "#root_0");
    std::shared_ptr<lcp::transParameter> outer, inner;
    for (int i = 0; i < nodes; ++i) {
        auto node = std::make_shared<lcp::transParameter>(nameOf("n", i), "N", lcp::valueType::flag, 1);
        if (i % 100 == 0)
            outer = root->addChild(node);
        else if (i % 10 == 0)
            inner = outer->addChild(node);
        else
            (inner ? inner : outer)->addChild(node);
    }
    return root;
}

void BM_StorageToIndexedConverter(benchmark::State& state) {
    const int nodes = int(state.range(0));
    const auto root = makeStorageTree(nodes);
    for (auto _ : state) {
        lcp::storageToIndexedConverter converter(root, lcp::operational);
        benchmark::DoNotOptimize(converter.getDescriptions()->descriptions.size());
    }
    state.SetComplexityN(nodes);
    state.counters["ns_per_NlogN"] =
        benchmark::Counter(double(nodes) * std::log2(double(nodes)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StorageToIndexedConverter)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace
