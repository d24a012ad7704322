// The aerological diagram and the user charts: a diagram repaint after a
// change of the table with 7,200 records of a flight (a frame at 60 Hz is
// 16 ms) against one with no records, both starting from the cached grid
// layer, and against drawing the grid and adiabats again; the update of a
// user chart per new record at 100 and at 7,200 records (flat while the
// ranges hold: the way back after the burst). Ratios are reported as
// counters. Runs on the offscreen platform unless QT_QPA_PLATFORM names
// another.
#include "bench/guiBenchMain.h"
#include "gui/widgets/drawnings/adpDrawning.h"
#include "gui/widgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/drawnings/userDrawningsWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/syntheticProfile.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using clock_t_ = std::chrono::steady_clock;
using sessionPtr_t = std::shared_ptr<meteoSession::MeteoSessionController>;

double medianMs(const std::function<void()>& call, int reps) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto start = clock_t_::now();
        call();
        times.push_back(std::chrono::duration<double, std::milli>(clock_t_::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    return times[static_cast<size_t>(reps / 2)];
}

// A session without application in flight, with records of the made-up ascent
// (dew point 5 °C below the temperature) and their special points and inversions.
sessionPtr_t flyingSession(size_t records) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    session->init(session);
    auto states = session->getStateController();
    states->doSwitchToState("flyup", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
    states->runPendingActions(meteoSession::noLockHeld);
    auto table = session->getTelemetryData();
    {
        const auto lock = table->lockWrite();
        for (size_t i = 0; i < records; ++i) {
            auto record = kvTest::profileRecord(kvTest::syntheticLevel(i), static_cast<double>(i));
            record.humiTempFilt.dewPoint = record.humiTempFilt.temperature - 5;
            record.humiTempFilt.dewPointValid = true;
            table->appendRecord(record, &lock);
        }
    }
    table->startIndex(0, meteoSession::noLockHeld);
    if (records > 0)
        table->indexDataProcessDataToIdx(records - 1, true, meteoSession::noLockHeld);
    return session;
}

std::unique_ptr<adpDrawning> shownDiagram(const sessionPtr_t& session) {
    auto diagram = std::make_unique<adpDrawning>();
    diagram->resize(800, 600);
    diagram->show();
    QCoreApplication::processEvents();
    diagram->setSession(session);
    diagram->updateDiagram(true);
    return diagram;
}

// One repaint after a change of the table.
void repaintAfterChange(adpDrawning& diagram, const sessionPtr_t& session) {
    session->getTelemetryData()->notifyDataChanged();
    diagram.updateDiagram(true);
}

void BM_AdpRepaint(benchmark::State& state) {
    const size_t records = static_cast<size_t>(state.range(0));
    const sessionPtr_t session = flyingSession(records);
    auto diagram = shownDiagram(session);
    for (auto _ : state)
        repaintAfterChange(*diagram, session);
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_AdpRepaint)->Arg(0)->Arg(7200)->Unit(benchmark::kMillisecond);

void BM_AdpRepaintRatio(benchmark::State& state) {
    const sessionPtr_t full = flyingSession(7200);
    const sessionPtr_t empty = flyingSession(0);
    auto fullDiagram = shownDiagram(full);
    auto emptyDiagram = shownDiagram(empty);
    double fullMs = 0;
    double emptyMs = 0;
    double gridMs = 0;
    for (auto _ : state) {
        fullMs = medianMs([&] { repaintAfterChange(*fullDiagram, full); }, 31);
        emptyMs = medianMs([&] { repaintAfterChange(*emptyDiagram, empty); }, 31);
        emptyDiagram->setGridLayerCaching(false);
        gridMs = medianMs([&] { repaintAfterChange(*emptyDiagram, empty); }, 31);
        emptyDiagram->setGridLayerCaching(true);
    }
    state.counters["full_ms"] = fullMs;
    state.counters["empty_ms"] = emptyMs;
    state.counters["ratio"] = fullMs / emptyMs;
    state.counters["empty_grid_drawn_ms"] = gridMs;
    state.counters["ratio_to_grid_drawn"] = fullMs / gridMs;
}
BENCHMARK(BM_AdpRepaintRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// The cost of one timer cycle of a shown user chart after one more record
// arrived on the way back after the burst (inside the ranges), median of reps.
double chartUpdatePerRecordMs(size_t records, int reps) {
    const sessionPtr_t session = flyingSession(records);
    userDrawningsWidget charts(nullptr, session);
    userDrawning_t definition;
    definition.name = "thermo";
    definition.series.push_back({"tmprf", "hphef", 30, 2.0, 1});
    definition.series.push_back({"humf", "hphef", 31, 1.5, 1});
    charts.addOrUpdate(definition);
    charts.resize(800, 600);
    charts.show();
    QCoreApplication::processEvents();
    simpleDrawingWidget* graph = charts.chartList().front().widget;
    graph->updTmrShoot();
    auto table = session->getTelemetryData();
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        {
            const auto lock = table->lockWrite();
            const size_t level = records - 2 - static_cast<size_t>(i) % (records - 1);
            table->appendRecord(kvTest::profileRecord(kvTest::syntheticLevel(level), records + i), &lock);
        }
        const auto start = clock_t_::now();
        graph->updTmrShoot();
        times.push_back(std::chrono::duration<double, std::milli>(clock_t_::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    return times[static_cast<size_t>(reps / 2)];
}

void BM_UserChartUpdatePerRecordRatio(benchmark::State& state) {
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        small = chartUpdatePerRecordMs(100, 41);
        large = chartUpdatePerRecordMs(7200, 41);
    }
    state.counters["ms_at_100"] = small;
    state.counters["ms_at_7200"] = large;
    state.counters["ratio"] = large / small;
}
BENCHMARK(BM_UserChartUpdatePerRecordRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
