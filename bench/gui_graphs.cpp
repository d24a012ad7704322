// Session graphs: the render of a graph with two curves (temperature and
// humidity, 7,200 records each) against an empty one (a frame at 60 Hz is
// 16 ms); the update of a growing graph per new record at 100 and at 7,200
// records, ascending and descending (flat while the ranges hold); the longest
// hold of the table's read lock per source pass (the decoder waits meanwhile)
// at 7,200 and 50,000 records; the special-point drawing's mouse move at
// 50,000 records against 1,000 (it must not walk the table). Ratios are
// reported as counters. Runs on the offscreen platform unless QT_QPA_PLATFORM
// names another.
#include "bench/guiBenchMain.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "tests/support/syntheticProfile.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using clock_t_ = std::chrono::steady_clock;
using tablePtr_t = std::shared_ptr<meteoSession::telemetryDataClass>;

// The median of reps timings of call, in seconds.
double medianSeconds(const std::function<void()>& call, int reps) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(reps));
    for (int i = 0; i < reps; ++i) {
        const auto start = clock_t_::now();
        call();
        times.push_back(std::chrono::duration<double>(clock_t_::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    return times[static_cast<size_t>(reps / 2)];
}

drawSource_t curve(const tablePtr_t& table, const char* column, uint64_t colour) {
    drawSource_t source;
    source.setSrcFromTelemetry(table);
    source.setColumnsFromTelemetry(*table, column, "hphef");
    source.setColorIndex(colour);
    source.setLineWidth(2.2);
    return source;
}

// A shown graph of temperature and humidity over the table (none without one).
std::unique_ptr<simpleDrawingWidget> makeGraph(const tablePtr_t& table) {
    auto graph = std::make_unique<simpleDrawingWidget>();
    graph->resize(800, 600);
    graph->show();
    QCoreApplication::processEvents();
    if (table) {
        graph->addSource(curve(table, "tmprf", 0));
        graph->addSource(curve(table, "humf", 1));
    }
    return graph;
}

// ---------------------------------------------------------------- render

void BM_Repaint(benchmark::State& state) {
    const size_t records = static_cast<size_t>(state.range(0));
    const tablePtr_t table = records ? kvTest::makeSyntheticTable(records, false) : nullptr;
    auto graph = makeGraph(table);
    for (auto _ : state)
        graph->forceRedraw();
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_Repaint)->Arg(0)->Arg(7200)->Unit(benchmark::kMillisecond);

void BM_RepaintRatio(benchmark::State& state) {
    const tablePtr_t table = kvTest::makeSyntheticTable(7200, false);
    auto full = makeGraph(table);
    auto empty = makeGraph(nullptr);
    double fullMs = 0;
    double emptyMs = 0;
    for (auto _ : state) {
        fullMs = 1000 * medianSeconds([&] { full->forceRedraw(); }, 31);
        emptyMs = 1000 * medianSeconds([&] { empty->forceRedraw(); }, 31);
    }
    state.counters["full_ms"] = fullMs;
    state.counters["empty_ms"] = emptyMs;
    state.counters["ratio"] = fullMs / emptyMs;
}
BENCHMARK(BM_RepaintRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- update per record

// The cost of one timer cycle of a shown graph after one more record arrived
// (the record is appended outside the timing, as the decoder does), median
// and mean of reps cycles. Ascending, every record is a new top of the height
// range, but the scale moves only when the view's rounded top does, so most
// cycles draw only the newest part of the curves; descending (the way back
// after the burst), the records stay inside the ranges.
struct perRecord_t {
    double median = 0;
    double mean = 0;
};

perRecord_t updatePerRecordMs(size_t records, int reps, bool descending) {
    const tablePtr_t table = kvTest::makeSyntheticTable(records, false);
    auto graph = makeGraph(table);
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const size_t next = records + static_cast<size_t>(i);
        if (descending) {
            const auto lock = table->lockWrite();
            const size_t level = records - 2 - static_cast<size_t>(i) % (records - 1);
            table->appendRecord(
                kvTest::profileRecord(kvTest::syntheticLevel(level), static_cast<double>(next)), &lock);
        } else {
            kvTest::appendSyntheticRecords(*table, next, 1);
        }
        const auto start = clock_t_::now();
        graph->updTmrShoot();
        times.push_back(std::chrono::duration<double, std::milli>(clock_t_::now() - start).count());
    }
    perRecord_t result;
    for (double t : times)
        result.mean += t / reps;
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    result.median = times[static_cast<size_t>(reps / 2)];
    return result;
}

void BM_UpdatePerRecordRatio(benchmark::State& state) {
    const bool descending = state.range(0) != 0;
    perRecord_t small;
    perRecord_t large;
    for (auto _ : state) {
        small = updatePerRecordMs(100, 41, descending);
        large = updatePerRecordMs(7200, 41, descending);
    }
    state.counters["ms_at_100"] = small.median;
    state.counters["ms_at_7200"] = large.median;
    state.counters["ratio"] = large.median / small.median;
    state.counters["mean_ms_at_100"] = small.mean;
    state.counters["mean_ms_at_7200"] = large.mean;
    state.SetLabel(descending ? "descending, inside the ranges" : "ascending, new top each record");
}
BENCHMARK(BM_UpdatePerRecordRatio)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- read-lock hold

// Times how long each holder a source hands out lives: one source pass.
class timedHold final : public drawDataHold {
public:
    timedHold(drawDataHolder_t inner, double& longest, double& total, int& count)
        : inner_(std::move(inner)), longest_(longest), total_(total), count_(count), start_(clock_t_::now()) {}
    ~timedHold() override {
        const double us = std::chrono::duration<double, std::micro>(clock_t_::now() - start_).count();
        longest_ = std::max(longest_, us);
        total_ += us;
        ++count_;
    }

private:
    drawDataHolder_t inner_;
    double& longest_;
    double& total_;
    int& count_;
    clock_t_::time_point start_;
};

void BM_ReadLockHold(benchmark::State& state) {
    const size_t records = static_cast<size_t>(state.range(0));
    const tablePtr_t table = kvTest::makeSyntheticTable(records, false);
    double longest = 0;
    double total = 0;
    int count = 0;
    auto graph = std::make_unique<simpleDrawingWidget>();
    graph->resize(800, 600);
    graph->show();
    for (const char* column : {"tmprf", "humf"}) {
        drawSource_t source = curve(table, column, 0);
        source.getData = [&, inner = source.getData](const kvBaseTypes::descriptedStrVectorIface*& out) {
            drawDataHolder_t held = inner(out);
            if (!held)
                return held;
            return drawDataHolder_t(std::make_shared<const timedHold>(std::move(held), longest, total, count));
        };
        graph->addSource(source);
    }
    longest = 0;
    total = 0;
    count = 0;
    // Each render reads the table again, as after a new record.
    for (auto _ : state) {
        table->notifyDataChanged();
        graph->updateGraph(true);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["longest_hold_us"] = longest;
    state.counters["mean_hold_us"] = count ? total / count : 0.0;
}
BENCHMARK(BM_ReadLockHold)->Arg(7200)->Arg(50000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- mouse move

// A shown temperature drawing over a table with the points its list finds.
struct mouseSetup_t {
    tablePtr_t table;
    std::unique_ptr<specPointDrawning> drawing;
};

mouseSetup_t makeMouseSetup(size_t records, int mode) {
    mouseSetup_t setup;
    setup.table = kvTest::makeSyntheticTable(records, true, 32000.0 / static_cast<double>(records));
    setup.drawing = std::make_unique<specPointDrawning>();
    setSpDrawningSource(*setup.drawing, setup.table, {}, sptTemperature);
    setup.drawing->resize(800, 600);
    setup.drawing->show();
    QCoreApplication::processEvents();
    setup.drawing->updTmrShoot();
    setup.drawing->setMode(mode);
    return setup;
}

// Moves of the mouse along the curve, 3 pixels beside it, as the toolkit
// delivers them; each lands at another height, so the cursor moves every time.
double mouseMoveUs(specPointDrawning& drawing, const tablePtr_t& table, int reps) {
    std::vector<QPointF> along;
    {
        const auto lock = table->lockRead();
        const auto& source = drawing.spSourceList().front();
        const columnReader readX(source.xColumn, table->telemetry());
        const columnReader readY(source.yColumn, table->telemetry());
        const size_t count = table->recordCount();
        for (size_t k = 1; k < 64; ++k) {
            double x = 0;
            double y = 0;
            const size_t r = count * k / 64;
            if (readX.read(r, x) && readY.read(r, y))
                along.emplace_back(drawing.valueToWidgetX(x) + 3, drawing.valueToWidgetY(y));
        }
    }
    size_t step = 0;
    return 1e6 * medianSeconds(
                     [&] {
                         const QPointF pos = along[step++ % along.size()];
                         QMouseEvent event(QEvent::MouseMove, pos, pos, pos, Qt::NoButton, Qt::NoButton,
                                           Qt::NoModifier);
                         QApplication::sendEvent(&drawing, &event);
                     },
                     reps);
}

void BM_MouseMoveRatio(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    auto small = makeMouseSetup(1000, mode);
    auto large = makeMouseSetup(50000, mode);
    // The first move after the values were read builds the height index.
    mouseMoveUs(*small.drawing, small.table, 3);
    mouseMoveUs(*large.drawing, large.table, 3);
    double smallUs = 0;
    double largeUs = 0;
    for (auto _ : state) {
        smallUs = mouseMoveUs(*small.drawing, small.table, 401);
        largeUs = mouseMoveUs(*large.drawing, large.table, 401);
    }
    state.counters["us_at_1000"] = smallUs;
    state.counters["us_at_50000"] = largeUs;
    state.counters["ratio"] = largeUs / smallUs;
    state.SetLabel(mode == specPointDrawning::modeEdit ? "edit mode" : "information mode");
}
BENCHMARK(BM_MouseMoveRatio)
    ->Arg(specPointDrawning::modeInformation)
    ->Arg(specPointDrawning::modeEdit)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
