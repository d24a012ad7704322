// The locator service window's sun chart: a full redraw of the locator's and
// the sun's tracks with 3,600 and 36,000 rows in the sun-follow table (one
// and ten hours recorded at 1 s). The cost per row at 36,000 should stay
// within 1.5 times that at 3,600.
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "bench/guiBenchMain.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/hwPanels/locator/sunChart.h"
#include "utilities/sunFollowTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// The sun crossing the sky over the recording, the locator following it
// within a few tenths of a degree.
std::shared_ptr<tables::sunFollowTable> recordedTable(int rows) {
    auto table = std::make_shared<tables::sunFollowTable>();
    table->setShifts(0.4, -0.2);
    std::mt19937 random(11);
    std::normal_distribution<double> error(0.0, 0.15);
    for (int i = 0; i < rows; ++i) {
        const double hours = i / 3600.0;
        tables::sunFollowTableRec_t row;
        row.sunAz = std::fmod(120.0 + 15.0 * hours, 360.0);
        row.sunEl = 45.0 * std::sin(hours * M_PI / 12.0) + 5.0;
        row.sunAzValid = row.sunElValid = true;
        row.locAz = row.sunAz + error(random);
        row.locEl = row.sunEl + error(random);
        row.locAzValid = row.locElValid = true;
        table->addRow(row);
    }
    return table;
}

void BM_SunChartRedraw(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto table = recordedTable(rows);
    simpleDrawingWidget chart;
    chart.resize(800, 520); // the chart's room in the window at its start size
    sunChart::addTracks(chart, table);
    chart.updateGraph(false);
    const int before = chart.fullRenderCount();
    for (auto _ : state) {
        chart.forceRedraw();
        chart.updateGraph(false);
    }
    if (chart.fullRenderCount() - before < static_cast<int>(state.iterations()))
        state.SkipWithError("a redraw did not draw the tracks again");
    state.counters["rows"] = rows;
    state.counters["s_per_row"] = benchmark::Counter(
        static_cast<double>(rows) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SunChartRedraw)->Arg(3600)->Arg(36000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
