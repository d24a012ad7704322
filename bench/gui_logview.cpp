// The live log view: records fed through the in-memory logger in ticks of
// 100, as a busy flight logs them, into a view that keeps every row. One tick
// (100 new rows) is timed at 10,000 and at 1,000,000 rows: the cost per
// appended row at 1,000,000 should stay within 1.5 times the one at 10,000,
// and a tick at 1,000,000 rows under 50 ms (the view's timer runs every
// 50 ms). bytesPerRow is the heap the rows take, counted by the allocator.
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "appCore/kvApplication.h"
#include "bench/benchApplication.h"
#include "bench/guiBenchMain.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "gui/widgets/textViews/logsAndDebugs/QRamLogView.h"

#include <QMetaObject>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int tickRows = 100;

// A record like the sessions' processing writes in flight.
kvLog::logRecord_t recordNumber(uint64_t n) {
    kvLog::logRecord_t record;
    record.time = std::chrono::system_clock::now();
    record.severity = 4;
    record.threadId = 7;
    record.line = 812;
    record.function = "void meteoSession::MeteoSessionController::collect(int32_t)";
    record.file = "/src/meteoSessions/MeteoSessionController.cpp";
    record.message = "Packet " + std::to_string(n) + " decoded, frame 4711, rssi -87.5 dBm, 12 satellites";
    return record;
}

// One tick: 100 records through the logger, then the view's timer event.
void tick(ramLogger& logger, QRamLogView& view, uint64_t& written) {
    for (int i = 0; i < tickRows; ++i)
        logger.write(recordNumber(written++));
    QMetaObject::invokeMethod(&view, "updTimerEvt", Qt::DirectConnection);
}

void BM_LogViewTick(benchmark::State& state) {
    const int64_t rows = state.range(0);
    kvBench::benchApplication bench("zmLogViewBench", nullptr);
    ramLogger& logger = *bench.app().getRamLogger();
    auto view = std::make_unique<QRamLogView>(bench.app(), nullptr);
    view->resize(900, 500);
    view->show();

    uint64_t written = 0;
    const size_t heapBefore = mallinfo2().uordblks;
    while (int64_t(written) < rows)
        tick(logger, *view, written);
    const size_t heapAfter = mallinfo2().uordblks;

    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < tickRows; ++i)
            logger.write(recordNumber(written++));
        state.ResumeTiming();
        QMetaObject::invokeMethod(view.get(), "updTimerEvt", Qt::DirectConnection);
    }
    state.SetItemsProcessed(state.iterations() * tickRows);
    state.counters["rows"] = double(written);
    state.counters["bytesPerRow"] = double(heapAfter - heapBefore) / double(rows);
    // The view switches the logger off when it goes.
    view.reset();
}
BENCHMARK(BM_LogViewTick)->Arg(10000)->Arg(1000000)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
