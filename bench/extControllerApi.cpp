// The controller API's frame parser: the same requests fed as clean frames
// and with as many garbage bytes mixed in (random bytes and stray magics with
// impossible lengths, as a noisy line gives), both in 1024-byte reads. The
// figure is the time per byte fed, answers and their drain included; half
// garbage should cost at most twice as much per byte as clean frames.
#include "appCore/kvApplication.h"
#include "bench/benchApplication.h"
#include "components/appComponentBase.h"
#include "extControllerApiV1/apiConnector.h"
#include "extControllerApiV1/apiPackets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr size_t requestCount = 2000;
constexpr size_t readSize = 1024;
constexpr uint8_t strayMagic[] = {0xFF, 0x55, 0x55, 0xFA};

struct environment_t {
    kvBench::benchApplication app{"kvBenchExtCtl", nullptr};
    comps::appComponentBase owner{app.app()};
    extCtl::apiConnector connector{owner, extCtl::apiConnector::telegramServices_t{}};
};

environment_t& environment() {
    static environment_t env;
    return env;
}

std::vector<uint8_t> requestFrame() {
    return extCtl::pcktGetSystemParameterReq(extCtl::paramSystemTime).packet->frameBytes();
}

std::vector<uint8_t> cleanStream() {
    const std::vector<uint8_t> frame = requestFrame();
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < requestCount; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// Before every frame as many garbage bytes as the frame has; every fourth
// run begins with a magic whose length no frame can have.
std::vector<uint8_t> halfGarbageStream() {
    const std::vector<uint8_t> frame = requestFrame();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 0xFE); // no magic by chance
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < requestCount; ++i) {
        std::vector<uint8_t> garbage(frame.size());
        for (uint8_t& b : garbage)
            b = static_cast<uint8_t>(byte(random));
        if (i % 4 == 0) {
            std::copy(std::begin(strayMagic), std::end(strayMagic), garbage.begin());
            garbage[8] = 0xFF; // length 0xFFxx: above 1024
            garbage[9] = 0xFF;
        }
        stream.insert(stream.end(), garbage.begin(), garbage.end());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

void feedStream(benchmark::State& state, const std::vector<uint8_t>& stream) {
    extCtl::apiConnector& connector = environment().connector;
    size_t answered = 0;
    const auto send = [&](const uint8_t*, size_t count) {
        answered += count;
        return count;
    };
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += readSize)
            connector.process(stream.data() + at, std::min(readSize, stream.size() - at), send);
    }
    benchmark::DoNotOptimize(answered);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    // Inverted rate of giga-bytes: nanoseconds per byte.
    state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations() * stream.size()) / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_parseCleanFrames(benchmark::State& state) {
    static const std::vector<uint8_t> stream = cleanStream();
    feedStream(state, stream);
}
BENCHMARK(BM_parseCleanFrames)->Unit(benchmark::kMicrosecond);

void BM_parseHalfGarbage(benchmark::State& state) {
    static const std::vector<uint8_t> stream = halfGarbageStream();
    feedStream(state, stream);
}
BENCHMARK(BM_parseHalfGarbage)->Unit(benchmark::kMicrosecond);

} // namespace
