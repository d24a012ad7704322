// Options system: reading a double by key from 1 and 8 threads while one
// writer keeps setting options, and saving / loading a 5,000-option file.
#include "options/kvOptionsHolder.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using kvOptions::kvOptionsHolder;

namespace {

constexpr int optionCount = 5000;

// Realistic keys and a mix of the four types.
std::shared_ptr<kvOptionsHolder> makeFilledHolder() {
    auto h = std::make_shared<kvOptionsHolder>("app", nullptr);
    for (int i = 0; i < optionCount; ++i) {
        const std::string key =
            "msess" + std::to_string(i % 8) + ".module" + std::to_string(i / 8) + ".value";
        switch (i % 4) {
        case 0:
            h->setDouble(key, i * 0.5, false);
            break;
        case 1:
            h->setLLong(key, i);
            break;
        case 2:
            h->setString(key, "text value number " + std::to_string(i), false);
            break;
        default:
            h->setBool(key, i % 3 == 0, false);
            break;
        }
    }
    h->setDouble("app.gui.scalef2", 1.25, false);
    return h;
}

std::shared_ptr<kvOptionsHolder> sharedHolder() {
    static std::shared_ptr<kvOptionsHolder> h = makeFilledHolder();
    return h;
}

std::string tempPath() {
    return (std::filesystem::temp_directory_path() /
            ("kvOptionsBench_" + std::to_string(::getpid()) + ".cfg"))
        .string();
}

// Reads "app.gui.scalef2"; range(0) = 1 runs one writer thread meanwhile.
void BM_ReadDouble(benchmark::State& state) {
    auto h = sharedHolder();
    static std::atomic<bool> stop{false};
    static std::thread writer;
    if (state.thread_index() == 0 && state.range(0) == 1) {
        stop.store(false);
        writer = std::thread([h] {
            int64_t i = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                h->setDouble("app.gui.scalef2", 1.0 + static_cast<double>(i % 100) / 100.0, false);
                h->setLLong("msess0.module0.counter", ++i);
            }
        });
    }
    double sum = 0;
    for (auto _ : state) {
        sum += h->getDouble("app.gui.scalef2", 0.0);
        benchmark::DoNotOptimize(sum);
    }
    if (state.thread_index() == 0 && state.range(0) == 1) {
        stop.store(true);
        writer.join();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadDouble)->ArgName("writer")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

void BM_Save5000(benchmark::State& state) {
    auto h = sharedHolder();
    const std::string path = tempPath();
    for (auto _ : state)
        if (!h->saveToFile(path))
            state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(h->count()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Save5000)->Unit(benchmark::kMillisecond);

void BM_Load5000(benchmark::State& state) {
    const std::string path = tempPath();
    sharedHolder()->saveToFile(path);
    for (auto _ : state) {
        kvOptionsHolder h("app", nullptr);
        if (!h.loadFromFile(path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(h.count());
    }
    state.SetItemsProcessed(state.iterations() * (optionCount + 1));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Load5000)->Unit(benchmark::kMillisecond);

} // namespace
