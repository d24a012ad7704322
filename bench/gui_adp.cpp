// The aerological diagram and the user charts. The diagram at 7,200 records
// of a flight against no records (a frame at 60 Hz is 16 ms): a repaint with
// nothing moved (the cached picture), one after the change counter moved
// without a change, one after one new record above the drawn profile (the
// flight at 32 km) and one after a new record that the picture shows (a slow
// ascent still below 100 hPa), beside drawing everything again. The update
// of a user chart per new record at 100 and at 7,200 records (flat while the
// ranges hold: the way back after the burst). Ratios are reported as
// counters. Runs on the offscreen platform unless QT_QPA_PLATFORM names
// another.
#include "bench/guiBenchMain.h"
#include "gui/widgets/guiWidgets/drawnings/adpDrawning.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/drawnings/userDrawningsWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/syntheticProfile.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

using clock_t_ = std::chrono::steady_clock;
using sessionPtr_t = std::shared_ptr<meteoSession::MeteoSessionController>;

// The median processor time of call, each run after an untimed prepare:
// processor time, so that other work on a shared machine does not count.
double medianMs(const std::function<void()>& call, int reps, const std::function<void()>& prepare = {}) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        if (prepare)
            prepare();
        const std::clock_t start = std::clock();
        call();
        times.push_back(1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    return times[static_cast<size_t>(reps / 2)];
}

kvBaseTypes::zmTelemetryRecordStruct ascentRecord(size_t i, double rate) {
    auto record = kvTest::profileRecord(kvTest::syntheticLevel(i, rate), static_cast<double>(i));
    record.humiTempFilt.dewPoint = record.humiTempFilt.temperature - 5;
    record.humiTempFilt.dewPointValid = true;
    return record;
}

// A session without application in flight, with records of the made-up ascent
// at rate m/s (dew point 5 °C below the temperature) and their special points
// and inversions.
sessionPtr_t flyingSession(size_t records, double rate = 4.5) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    session->init(session);
    auto states = session->getStateController();
    states->doSwitchToState("flyup", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
    states->runPendingActions(meteoSession::noLockHeld);
    auto table = session->getTelemetryData();
    {
        const auto lock = table->lockWrite();
        for (size_t i = 0; i < records; ++i)
            table->appendRecord(ascentRecord(i, rate), &lock);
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

// One repaint with nothing moved: a style change asks for a render.
void repaintUnchanged(adpDrawning& diagram) {
    QEvent styleChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(&diagram, &styleChange);
    diagram.updateDiagram(true);
}

// The median repaint after one new record of the ascent at rate, from 7,200
// on; without caching, everything is drawn again.
double repaintAfterNewRecordMs(double rate, bool caching) {
    const sessionPtr_t session = flyingSession(7200, rate);
    auto diagram = shownDiagram(session);
    diagram->setLayerCaching(caching);
    diagram->updateDiagram(true);
    auto table = session->getTelemetryData();
    size_t next = table->recordCount();
    return medianMs([&] { diagram->updateDiagram(true); }, 31,
                    [&] {
                        const auto lock = table->lockWrite();
                        table->appendRecord(ascentRecord(next, rate), &lock);
                        ++next;
                    });
}

void BM_AdpRepaintRatio(benchmark::State& state) {
    const sessionPtr_t full = flyingSession(7200);
    const sessionPtr_t empty = flyingSession(0);
    auto fullDiagram = shownDiagram(full);
    auto emptyDiagram = shownDiagram(empty);
    double emptyMs = 0;
    double unchangedMs = 0;
    double counterMovedMs = 0;
    double newRecordAboveMs = 0;
    double newRecordShownMs = 0;
    double newRecordShownUncachedMs = 0;
    double drawnAgainMs = 0;
    double gridMs = 0;
    for (auto _ : state) {
        emptyMs = medianMs([&] { repaintAfterChange(*emptyDiagram, empty); }, 31);
        unchangedMs = medianMs([&] { repaintUnchanged(*fullDiagram); }, 31);
        counterMovedMs = medianMs([&] { repaintAfterChange(*fullDiagram, full); }, 31);
        newRecordAboveMs = repaintAfterNewRecordMs(4.5, true);
        newRecordShownMs = repaintAfterNewRecordMs(2.0, true);
        newRecordShownUncachedMs = repaintAfterNewRecordMs(2.0, false);
        fullDiagram->setLayerCaching(false);
        drawnAgainMs = medianMs([&] { repaintAfterChange(*fullDiagram, full); }, 31);
        fullDiagram->setLayerCaching(true);
        emptyDiagram->setLayerCaching(false);
        gridMs = medianMs([&] { repaintAfterChange(*emptyDiagram, empty); }, 31);
        emptyDiagram->setLayerCaching(true);
    }
    state.counters["empty_ms"] = emptyMs;
    state.counters["unchanged_ms"] = unchangedMs;
    state.counters["ratio_unchanged_to_empty"] = unchangedMs / emptyMs;
    state.counters["counter_moved_ms"] = counterMovedMs;
    state.counters["ratio_counter_moved_to_empty"] = counterMovedMs / emptyMs;
    state.counters["new_record_above_ms"] = newRecordAboveMs;
    state.counters["new_record_shown_ms"] = newRecordShownMs;
    state.counters["new_record_shown_uncached_ms"] = newRecordShownUncachedMs;
    state.counters["drawn_again_ms"] = drawnAgainMs;
    state.counters["empty_grid_drawn_ms"] = gridMs;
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
