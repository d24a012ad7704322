// The telegram viewer and the archive browser on the offscreen platform:
// forming a described TEMP and one paint of the formatted view at flight
// sizes; the browser's refresh over archives of 1,000 and 10,000 entries and
// the GUI thread's share while such an archive loads.
#include "archive/archiveController.h"
#include "archive/archiveHost.h"
#include "bench/benchApplication.h"
#include "bench/guiBenchMain.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "gui/widgets/textViews/archive/qArchiveTableWidget.h"
#include "gui/widgets/textViews/archive/qArchiveViewWidget.h"
#include "gui/widgets/textViews/telegrams/formattedTextStreamViewer.h"
#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/soundingFlight.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct environment_t {
    std::shared_ptr<formats::formatsHostKeeper> formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
    std::shared_ptr<archive::archiveHostKeeper> archiveKeeper = std::make_shared<archive::archiveHostKeeper>();
    kvBench::benchApplication app{"kvViewsBench", archiveKeeper->factory(formatsKeeper), {}, formatsKeeper};
    archive::stationHosts_t hosts{formatsKeeper, archiveKeeper};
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

// A folder of n copies of one native data file (a sounding to 500 hPa), made once.
fs::path archiveFolder(environment_t& env, size_t n) {
    const fs::path folder = env.app.folder() / ("arch" + std::to_string(n));
    if (fs::exists(folder))
        return folder;
    soundingTest::flight_t flight;
    flight.topPressure = 500;
    const auto format = env.app.registry().makeFormat("zoro");
    formats::fmtIOContext_t context(nullptr, soundingTest::makeSounding(flight), 0, format.get(), env.app.app().formatIO(),
                                    "default");
    std::stringstream out;
    format->saveToStream(out, context, nullptr);
    const std::string bytes = out.str();
    for (size_t i = 0; i < n; ++i) {
        const fs::path sub = folder / std::to_string(i % 50);
        fs::create_directories(sub);
        std::ofstream(sub / ("flight" + std::to_string(i) + ".zoro"), std::ios::binary) << bytes;
    }
    return folder;
}

// The archive's entries, none of them waiting for a load.
bool allLoaded(archive::archiveController& controller, size_t n) {
    if (controller.getEntriesCount() != static_cast<int>(n))
        return false;
    for (int i = 0; i < controller.getEntriesCount(); ++i)
        if (const auto status = controller.getEntryByIndex(i).loadStatus;
            status == archive::pending || status == archive::loading)
            return false;
    return true;
}

// Points the archive at the folder of n files and runs the GUI thread's
// events, calling tick between them, until every entry is loaded and shown
// says it is shown (bounded: false after five minutes).
bool loadArchive(environment_t& env, size_t n, const std::function<void()>& tick = {},
                 const std::function<bool()>& shown = {}) {
    archive::archiveController& controller = env.hosts.archive()->controller();
    controller.setArchivePath(archiveFolder(env, n).string());
    controller.requestRescan();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!allLoaded(controller, n) || (shown && !shown())) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents();
        if (tick)
            tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The browser's refresh after one change of an archive of n loaded entries:
// each iteration asks for one file's full data, waits (untimed) until the
// load moved the archive's change counter, then times refreshAll.
void BM_ArchiveRefreshAll(benchmark::State& state) {
    auto& env = environment();
    const auto n = static_cast<size_t>(state.range(0));
    if (!loadArchive(env, n)) {
        state.SkipWithError("the archive did not load");
        return;
    }
    archive::archiveController& controller = env.hosts.archive()->controller();
    QArchiveViewWidget view(env.app.app(), nullptr, env.hosts, nullptr);
    view.resize(1400, 900);
    view.show();
    view.timer()->stop();
    QCoreApplication::processEvents();
    if (view.table()->rowCount() != static_cast<int>(n)) {
        state.SkipWithError("the table does not list the archive");
        return;
    }
    uint32_t seen = 0;
    controller.checkChanged(seen);
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = controller.getEntryByIndex(static_cast<int>(next++ % n)).fileName;
        controller.getFullEntry(file);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!controller.checkChanged(seen) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.ResumeTiming();
        view.refreshAll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["usPerEntry"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The GUI thread's share of the wall time while the archive loads n entries
// with the page shown: its ticks (the browser's 200 ms timer, each refresh
// and the paints they cause) against the time from the rescan until the
// table lists every entry.
void BM_ArchiveLoadWhileShown(benchmark::State& state) {
    auto& env = environment();
    const auto n = static_cast<size_t>(state.range(0));
    archiveFolder(env, n);
    archive::archiveController& controller = env.hosts.archive()->controller();
    for (auto _ : state) {
        // An empty folder first, so that every entry loads again.
        controller.setArchivePath((env.app.folder() / "empty").string());
        fs::create_directories(env.app.folder() / "empty");
        if (!loadArchive(env, 0)) {
            state.SkipWithError("the archive did not empty");
            return;
        }
        QArchiveViewWidget view(env.app.app(), nullptr, env.hosts, nullptr);
        view.resize(1400, 900);
        view.show();
        view.timer()->stop(); // ticked below, where they are timed
        std::chrono::duration<double> inTicks{0};
        int ticks = 0;
        auto nextTick = std::chrono::steady_clock::now();
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = loadArchive(env, n, [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now < nextTick)
                return;
            nextTick = now + std::chrono::milliseconds(QArchiveViewWidget::tickMs);
            view.onTmr();
            QCoreApplication::processEvents();
            inTicks += std::chrono::steady_clock::now() - now;
            ++ticks;
        }, [&] { return view.table()->rowCount() == static_cast<int>(n); });
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        if (!loaded) {
            state.SkipWithError("the archive did not load");
            return;
        }
        state.SetIterationTime(wall.count());
        state.counters["guiShare"] = inTicks.count() / wall.count();
        state.counters["ticks"] = ticks;
        state.counters["msPerTick"] = ticks ? inTicks.count() * 1000 / ticks : 0;
    }
}

} // namespace

BENCHMARK(BM_ArchiveRefreshAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ArchiveLoadWhileShown)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_TelegramFormAndPaint)->Arg(2000)->Arg(7200)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
