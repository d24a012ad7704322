// The component table's resync and the weather stations' frame parsers.
//
// Resync: a steady-state resync of "appComps" (every row already has its
// component) at 10 and 1,000 rows; items are rows, so the per-row rate at
// both sizes can be compared directly.
//
// Parsers: noise that never forms a frame (including fake frame starts) fed
// as the port hands it over, 256 bytes per round, from 1 KB to 1 MB; bytes per
// second at every size show whether noise is rescanned. The 115,200-baud
// line delivers about 11.5 KB/s.
#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
#include "components/appComponentsController.h"
#include "components/localWeatherStation/kmmikPackets.h"
#include "components/localWeatherStation/umbFrames.h"
#include "options/kvOptionsHolder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class benchApplication {
public:
    benchApplication() {
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.componentsFactory = comps::makeComponentsController;
        app_ = std::make_unique<kvApp::kvApplication>("compBench", 1, argv_, "bench", options);
    }
    ~benchApplication() { app_.reset(); }
    comps::componentsController& controller() {
        return *static_cast<comps::componentsController*>(app_->getComponents());
    }
    // rows serial-port components; the first resync makes them.
    void setRows(int rows) {
        auto options = app_->getOptions();
        for (int i = 0; i < rows; ++i) {
            const std::string row = "appComps.cv." + std::to_string(i) + ".";
            options->setString(row + "compTypeId", "comp.sysCport", false);
            options->setString(row + "compUid", "U" + std::to_string(i), false);
            options->setString(row + "compDescr", "port " + std::to_string(i), false);
        }
        options->setLLong("appComps.rows", rows);
        controller().resyncComponents();
    }

private:
    benchFolder folder_{"kvComponentsBench"};
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
};

void BM_Resync(benchmark::State& state) {
    benchApplication app;
    const int rows = static_cast<int>(state.range(0));
    app.setRows(rows);
    for (auto _ : state)
        app.controller().resyncComponents();
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_Resync)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Random bytes with a fake frame start of either station every 97 bytes.
std::vector<uint8_t> noise(size_t size) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    const uint8_t umbStart[] = {0x01, 0x10, 0x01, 0x70, 0x01, 0xF0, 0xFF, 0x02, 0x2F};
    const uint8_t kmmikStart[] = {'M', 'A', 'M', 'S'};
    for (size_t at = 0; at + 16 < size; at += 97) {
        if ((at / 97) % 2)
            std::copy(std::begin(umbStart), std::end(umbStart), bytes.begin() + static_cast<long>(at));
        else
            std::copy(std::begin(kmmikStart), std::end(kmmikStart), bytes.begin() + static_cast<long>(at));
    }
    return bytes;
}

template <typename Parser> void feed(benchmark::State& state) {
    const std::vector<uint8_t> bytes = noise(static_cast<size_t>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        Parser parser;
        for (size_t at = 0; at < bytes.size(); at += 256) {
            parser.append(bytes.data() + at, std::min<size_t>(256, bytes.size() - at));
            parser.process([&](const auto&) { ++found; });
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_UmbNoise(benchmark::State& state) {
    feed<comps::umb::frameReceiver>(state);
}
void BM_KmmikNoise(benchmark::State& state) {
    feed<comps::kmmik::packetCutter>(state);
}
BENCHMARK(BM_UmbNoise)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_KmmikNoise)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);

} // namespace

