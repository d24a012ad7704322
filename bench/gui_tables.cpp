// Session tables: the live update of a shown telemetry table (the poll, its
// dataChanged and the repaint of the visible rows) per new record at 100 and
// at 7,200 records (should stay flat); the repaint of the 50 visible rows at
// 50,000 records against 1,000 (the model must not walk the table); the
// longest hold of the table's read lock during one repaint (the decoder waits
// meanwhile). Ratios are reported as counters. Runs on the offscreen platform
// unless QT_QPA_PLATFORM names another.
#include "bench/guiBenchMain.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/syntheticProfile.h"

#include <QHeaderView>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <tuple>
#include <utility>
#include <memory>
#include <vector>

namespace {

using clock_t_ = std::chrono::steady_clock;
constexpr int visibleRows = 50;
constexpr int rowHeight = 18;

// The model with each cell query timed: a cell takes the table's read lock for
// its text and its colour, and holds it no longer than the call.
class timedModel final : public qmodelTelemetryData {
public:
    timedModel() : qmodelTelemetryData(modeRecords) {}
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::BackgroundRole)
            return qmodelTelemetryData::data(index, role); // answered without the lock
        const auto start = clock_t_::now();
        QVariant value = qmodelTelemetryData::data(index, role);
        const double us = std::chrono::duration<double, std::micro>(clock_t_::now() - start).count();
        longestUs = std::max(longestUs, us);
        totalUs += us;
        ++calls;
        return value;
    }
    void resetTimes() const {
        longestUs = 0;
        totalUs = 0;
        calls = 0;
    }
    mutable double longestUs = 0;
    mutable double totalUs = 0;
    mutable long calls = 0;
};

// A detached session with a made-up ascent and its table shown with 50 rows visible.
struct tableSetup_t {
    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::unique_ptr<timedModel> model;
    std::unique_ptr<QTableView> view;
    size_t records = 0;

    explicit tableSetup_t(size_t count) : records(count) {
        auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
        session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
        session->init(session);
        kvTest::appendSyntheticRecords(*session->getTelemetryData(), 0, count);
        view = std::make_unique<QTableView>();
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        model = std::make_unique<timedModel>();
        model->setSession(session);
        model->setView(view.get());
        model->setOptionsPrefix("mtt");
        view->setModel(model.get());
        view->resize(1000, 600);
        view->show();
        QCoreApplication::processEvents();
        // 50 rows of the height the style gives them.
        view->resize(1000, view->height() - view->viewport()->height() + visibleRows * view->rowHeight(0));
        QCoreApplication::processEvents();
        view->viewport()->repaint();
    }
    void append() { kvTest::appendSyntheticRecords(*session->getTelemetryData(), records++, 1); }
    // One timer cycle of the shown table and the repaint it causes.
    void updateCycle() {
        model->onUpdTmr();
        view->viewport()->repaint();
    }
};

double medianOf(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// ---------------------------------------------------------------- live update per record

double timedUs(const std::function<void()>& call) {
    const auto start = clock_t_::now();
    call();
    return std::chrono::duration<double, std::micro>(clock_t_::now() - start).count();
}

// Two timings (each call returns its own, in microseconds) taken in turns, so
// that a machine busy with other work slows both alike; the median of each.
std::pair<double, double> alternateMedians(const std::function<double()>& first,
                                           const std::function<double()>& second, int reps) {
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < reps; ++i) {
        a.push_back(first());
        b.push_back(second());
    }
    return {medianOf(std::move(a)), medianOf(std::move(b))};
}

void BM_LiveUpdatePerRecordRatio(benchmark::State& state) {
    tableSetup_t small(100);
    tableSetup_t large(7200);
    double smallUs = 0;
    double largeUs = 0;
    // The record is appended outside the timing, as the decoder does between two ticks.
    const auto cycle = [](tableSetup_t& setup) {
        setup.append();
        return timedUs([&] { setup.updateCycle(); });
    };
    for (auto _ : state)
        std::tie(smallUs, largeUs) = alternateMedians([&] { return cycle(small); }, [&] { return cycle(large); }, 201);
    state.counters["us_at_100"] = smallUs;
    state.counters["us_at_7200"] = largeUs;
    state.counters["ratio"] = largeUs / smallUs;
}
BENCHMARK(BM_LiveUpdatePerRecordRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- repaint of the visible rows

void BM_RepaintRatio(benchmark::State& state) {
    tableSetup_t small(1000);
    tableSetup_t large(50000);
    double smallUs = 0;
    double largeUs = 0;
    for (auto _ : state)
        std::tie(smallUs, largeUs) =
            alternateMedians([&] { return timedUs([&] { small.view->viewport()->repaint(); }); },
                             [&] { return timedUs([&] { large.view->viewport()->repaint(); }); }, 201);
    state.counters["us_at_1000"] = smallUs;
    state.counters["us_at_50000"] = largeUs;
    state.counters["ratio"] = largeUs / smallUs;
    state.counters["rows_shown"] = large.view->rowAt(large.view->viewport()->height() - 1) + 1;
}
BENCHMARK(BM_RepaintRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- read-lock hold

void BM_ReadLockHold(benchmark::State& state) {
    tableSetup_t setup(static_cast<size_t>(state.range(0)));
    setup.model->resetTimes();
    for (auto _ : state) {
        setup.append();
        setup.updateCycle();
    }
    state.counters["records"] = static_cast<double>(setup.records);
    state.counters["longest_hold_us"] = setup.model->longestUs;
    state.counters["mean_hold_us"] = setup.model->calls ? setup.model->totalUs / static_cast<double>(setup.model->calls) : 0.0;
}
BENCHMARK(BM_ReadLockHold)->Arg(7200)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
