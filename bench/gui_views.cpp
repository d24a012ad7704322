// The telegram viewer on the offscreen platform: forming a described TEMP and
// one paint of the formatted view at flight sizes.
#include "bench/benchApplication.h"
#include "bench/guiBenchMain.h"
#include "formats/formatsHost.h"
#include "gui/widgets/telegrams/formattedTextStreamViewer.h"
#include "gui/widgets/telegrams/telegrammTextViewer.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/soundingFlight.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct environment_t {
    std::shared_ptr<formats::formatsHostKeeper> formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
    kvBench::benchApplication app{"kvViewsBench", nullptr, {}, formatsKeeper};
};

environment_t& environment() {
    static environment_t e;
    return e;
}

// A described TEMP of n records: forming it and one paint of the formatted view.
// "stallPerPeriod" is one forming's time over the viewer's update period.
void BM_TelegramFormAndPaint(benchmark::State& state) {
    auto& env = environment();
    const auto n = static_cast<int>(state.range(0));
    auto appOptions = env.app.app().getOptions();
    appOptions->setBool(telegrammTextViewer::modeKey("fm-35", "default"), true, false);
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", appOptions, &env.app.app(), 0);
    session->init(session);
    // The same ascent to about 30 km at every size: only the records' density differs.
    soundingTest::flight_t flight;
    flight.ascentRate = 30000.0 / n;
    const auto table = session->getTelemetryData();
    table->setOptions(soundingTest::makeAttributes(flight), meteoSession::noLockHeld);
    {
        auto lock = table->lockWrite();
        for (int i = 0; i < n; ++i)
            table->appendRecord(soundingTest::recordAt(flight, static_cast<double>(i)), &lock);
        table->startIndex(0, &lock);
    }
    telegrammTextViewer viewer("fm-35", "default", session, env.formatsKeeper->host());
    viewer.resize(1200, 800);
    viewer.show();
    viewer.formTelegram();
    if (!viewer.formattedView()->isVisible() || viewer.formattedView()->pieces().size() < 100) {
        state.SkipWithError("no described telegram");
        return;
    }
    double formSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        viewer.formTelegram();
        formSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        viewer.formattedView()->repaint();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["pieces"] = static_cast<double>(viewer.formattedView()->pieces().size());
    state.counters["usPerRecord"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["stallPerPeriod"] =
        formSeconds / static_cast<double>(state.iterations()) / (telegrammTextViewer::updatePeriodMs / 1000.0);
}

} // namespace

BENCHMARK(BM_TelegramFormAndPaint)->Arg(2000)->Arg(7200)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
