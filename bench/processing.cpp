// Cost of a whole sounding on the decoder thread: a 7,200-record synthetic flight fed record by
// record through the session's intake (processing chain, flight states, special points), the cost
// per record at a given record count, the whole-flight recalculation, and the penalized spline fit
// that the filters use against the plain least-squares fit and against the filters' own fit.
// And the crash-recovery saves of a whole flight in a running application, where the table is
// registered for recovery.
#include "appCore/recoverySaver.h"
#include "bench/sessionBenchApplication.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/msTelemetryProcessing/handlers/penalisedSpline.h"
#include "meteoSessions/msTelemetryProcessing/processingManager.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/sessionStateFlags.h"

#include <benchmark/benchmark.h>
#include <libalglib/interpolation.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace meteoSession;

namespace {

constexpr size_t flightRecords = 7200;
constexpr size_t groundRecords = 60;
constexpr double stationLat = 55.75, stationLon = 37.62, stationAlt = 150.0;

// The model station and its surface data, as every bench session has them.
template <class options_t> void setStation(options_t& options) {
    options.setDouble("station.pos.lat", stationLat, false);
    options.setDouble("station.pos.lon", stationLon, false);
    options.setDouble("station.pos.alt", stationAlt, false);
    options.setBool("prepare.errlim.use", false, false);
    options.setDouble("surface.pressure", 1013.0, false);
    options.setDouble("surface.height", stationAlt, false);
    options.setDouble("surface.temp", 15.0, false);
    options.setDouble("surface.humidity", 80.0, false);
}

// One record a second: 60 s on the ground, then up at the ascent rate (m/s) drifting east at
// 10 m/s, a standard atmosphere with a tropopause at 11 km, humidity falling with height, a little
// sensor noise.
std::vector<kvBaseTypes::zmTelemetryRecordStruct> makeFlight(size_t count = flightRecords,
                                                             double ascent = 5.0) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<kvBaseTypes::zmTelemetryRecordStruct> flight;
    flight.reserve(count);
    const double metrePerDegreeLat = 111320.0;
    const double metrePerDegreeLon = metrePerDegreeLat * std::cos(stationLat * M_PI / 180.0);
    for (size_t i = 0; i < count; ++i) {
        const double airborne = i < groundRecords ? 0.0 : static_cast<double>(i - groundRecords);
        const double h = stationAlt + ascent * airborne;
        kvBaseTypes::zmTelemetryRecordStruct r{};
        kvBaseTypes::Wgs84Coord_t geo{stationLat + noise(random) * 2e-6,
                                      stationLon + (10.0 * airborne) / metrePerDegreeLon +
                                          noise(random) * 2e-6,
                                      h + noise(random) * 2.0};
        geoUtils::wgs84_to_ecef(geo, r.coord.ecef);
        r.coord.ecefValid = true;
        r.referenceTime = 36000.0 + static_cast<double>(i);
        r.referenceTimeValid = true;
        const double above = h - stationAlt;
        r.humiTemp.temperatureNoRadCorr = 15.0 - 6.5 * std::min(above, 11000.0) / 1000.0 + noise(random) * 0.1;
        r.humiTemp.temperatureNoRadCorrValid = true;
        r.humiTemp.humidity = std::max(2.0, 80.0 - above / 400.0 + noise(random));
        r.humiTemp.humidityValid = true;
        flight.push_back(r);
    }
    return flight;
}

struct sessionRun {
    std::shared_ptr<kvOptions::kvOptionsHolder> holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    std::shared_ptr<MeteoSessionController> session;

    sessionRun() {
        session = std::make_shared<MeteoSessionController>("msess0", holder, nullptr, 0);
        auto options = session->getOptions();
        setStation(*options);
        session->init(session);
    }
    void feed(const kvBaseTypes::zmTelemetryRecordStruct& source) {
        auto record = source;
        session->collectDecodedData(record, nullptr);
    }
    // The operator allows the launch after the first record; the launch itself is detected.
    void allowLaunch() { session->getStateController()->switchToState("ready", 1); }
};

const std::vector<kvBaseTypes::zmTelemetryRecordStruct>& flight() {
    static const auto records = makeFlight();
    return records;
}

// Cost per record at record n: every record before a short window ending at n is fed untimed,
// then the window's records one by one as in flight; the time shown is per record.
void BM_FlightRecordAt(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const size_t window = std::min<size_t>(100, n);
    const auto& records = flight();
    for (auto _ : state) {
        sessionRun run;
        run.feed(records[0]);
        run.allowLaunch();
        for (size_t i = 1; i + window < n; ++i)
            run.feed(records[i]);
        const auto begin = std::chrono::steady_clock::now();
        for (size_t i = n - window; i < n; ++i)
            run.feed(records[i]);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(spent.count() / static_cast<double>(window));
        state.counters["state"] =
            static_cast<double>(run.session->getStateController()->stateFlags() & sessionStates::stInFlight);
    }
}
BENCHMARK(BM_FlightRecordAt)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(7200)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A whole flight of n records (3.5 m/s up: about 30 km at 8,500 records) fed into the session of a
// running application, whose table is registered for recovery, as a replay at 30 times the
// flight's pace gives it: the recovery saver writes its file every 150 records (its 5 s interval),
// asking the table for its blocks first; the session's worker runs beside. With a second argument
// of 1 the table also hands its blocks over after every record, as the worker did before.
// Time shown: the process's CPU per record, all threads; counters: CPU per record over the last
// 1,000 records, and the share of the saves (the table's hand-overs and the file writes, on the
// feeding thread) in the CPU of the whole run.
void BM_FlightWithRecoveryFiles(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool everyRecord = state.range(1) == 1;
    constexpr size_t recordsPerFile = 150;
    constexpr size_t tail = 1000;
    static const auto records = makeFlight(12000, 3.5);
    for (auto _ : state) {
        kvBench::sessionBenchApplication app(1, [](kvOptions::kvOptionsHolder& options) {
            // The bench writes the files itself, at the flight's pace rather than the clock's.
            options.setBool("app.recovery.use", false, false);
        });
        auto session = app.get().getSession(0);
        auto options = session->getOptions();
        setStation(*options);
        auto* saver = app.get().getRecoverySaver();
        auto table = session->getTelemetryData();
        double saving = 0.0;
        double tailStart = 0.0;
        const double start = processCpuSeconds();
        for (size_t i = 0; i < n; ++i) {
            if (i == n - tail)
                tailStart = processCpuSeconds();
            auto record = records[i];
            session->collectDecodedData(record, nullptr);
            if (i == 0)
                session->getStateController()->switchToState("ready", 1);
            const bool fileDue = (i + 1) % recordsPerFile == 0;
            if (!everyRecord && !fileDue)
                continue;
            const double before = threadCpuSeconds();
            if (everyRecord)
                table->saveRecoveryBlocks(noLockHeld);
            if (fileDue && saver)
                saver->saveNow();
            saving += threadCpuSeconds() - before;
        }
        const double end = processCpuSeconds();
        state.SetIterationTime((end - start) / static_cast<double>(n));
        state.counters["tail_us"] = 1e6 * (end - tailStart) / static_cast<double>(tail);
        state.counters["save_share_pct"] = 100.0 * saving / (end - start);
        state.counters["files"] = saver ? static_cast<double>(saver->filesWritten()) : 0.0;
    }
}
BENCHMARK(BM_FlightWithRecoveryFiles)
    ->ArgsProduct({{6000, 11500}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// What the crash-recovery saves cost per record once the flight holds n records: the flight up to
// there fed into the session of a running application as a 30 times replay gives it (a recovery
// file every 150 records), then a window of 300 records more, each followed by the table's
// hand-over of its blocks (as the session's worker does at its busiest) and every 150th by a file.
// Time shown: the saves' CPU per record in the window; counters: a hand-over's and a file's share.
void BM_RecoverySaveAt(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    constexpr size_t recordsPerFile = 150;
    constexpr size_t window = 2 * recordsPerFile;
    static const auto records = makeFlight(12300, 3.5);
    for (auto _ : state) {
        kvBench::sessionBenchApplication app(1, [](kvOptions::kvOptionsHolder& options) {
            options.setBool("app.recovery.use", false, false);
        });
        auto session = app.get().getSession(0);
        setStation(*session->getOptions());
        auto* saver = app.get().getRecoverySaver();
        auto table = session->getTelemetryData();
        double handOvers = 0.0;
        double files = 0.0;
        for (size_t i = 0; i < n + window; ++i) {
            auto record = records[i];
            session->collectDecodedData(record, nullptr);
            if (i == 0)
                session->getStateController()->switchToState("ready", 1);
            const bool fileDue = (i + 1) % recordsPerFile == 0;
            if (i < n) {
                if (fileDue && saver)
                    saver->saveNow();
                continue;
            }
            const double before = threadCpuSeconds();
            table->saveRecoveryBlocks(noLockHeld);
            const double handed = threadCpuSeconds();
            if (fileDue && saver)
                saver->saveNow();
            handOvers += handed - before;
            files += threadCpuSeconds() - handed;
        }
        state.SetIterationTime((handOvers + files) / static_cast<double>(window));
        state.counters["handover_us"] = 1e6 * handOvers / static_cast<double>(window);
        state.counters["file_ms"] = 1e3 * files / static_cast<double>(window / recordsPerFile);
    }
}
BENCHMARK(BM_RecoverySaveAt)
    ->Arg(1000)
    ->Arg(12000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// The delayed-task worker's recalculation of a whole flight after the start point moved.
void BM_WholeFlightRecalculation(benchmark::State& state) {
    const auto& records = flight();
    sessionRun run;
    run.feed(records[0]);
    run.allowLaunch();
    for (size_t i = 1; i < records.size(); ++i)
        run.feed(records[i]);
    auto table = run.session->getTelemetryData();
    for (auto _ : state)
        run.session->getProcessingManager().recalculateAll(*table, noLockHeld);
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_WholeFlightRecalculation)->Iterations(3)->Unit(benchmark::kMillisecond);

// The operator's recalculation with every stage requested, from the launch to the end.
void BM_WholeFlightAllStages(benchmark::State& state) {
    const auto& records = flight();
    sessionRun run;
    run.feed(records[0]);
    run.allowLaunch();
    for (size_t i = 1; i < records.size(); ++i)
        run.feed(records[i]);
    auto table = run.session->getTelemetryData();
    for (auto _ : state)
        run.session->getProcessingManager().reprocessFlightRange(*table, telemetryProcessing::everyStage,
                                                                 noLockHeld);
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_WholeFlightAllStages)->Iterations(1)->Unit(benchmark::kMillisecond);

// One filter step: a window of 120 samples fitted with as many basis functions as samples, as the
// filters do, by the penalized fit they call and by the plain least-squares fit.
alglib::real_1d_array windowAbscissas(int n = 120) {
    alglib::real_1d_array x;
    x.setlength(n);
    for (int i = 0; i < n; ++i)
        x[i] = 36000.0 + i;
    return x;
}
alglib::real_1d_array windowOrdinates(int n = 120) {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.2);
    alglib::real_1d_array y;
    y.setlength(n);
    for (int i = 0; i < n; ++i)
        y[i] = 15.0 - 0.0325 * i + noise(random);
    return y;
}

void BM_SplineFitPenalized(benchmark::State& state) {
    const auto x = windowAbscissas();
    const auto y = windowOrdinates();
    for (auto _ : state) {
        alglib::ae_int_t info = 0;
        alglib::spline1dinterpolant spline;
        alglib::spline1dfitreport report;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        alglib::spline1dfitpenalized(x, y, 120, 1.9, info, spline, report);
#pragma GCC diagnostic pop
        benchmark::DoNotOptimize(alglib::spline1dcalc(spline, 36060.0));
    }
}
BENCHMARK(BM_SplineFitPenalized)->Unit(benchmark::kMicrosecond);

// One filter window (42 points while flying, 120 in a reprocess) fitted and evaluated at every
// point: the filters' own banded fit (0) against the library's (1), in the same run.
void BM_PenalisedFit(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool library = state.range(1) != 0;
    const auto x = windowAbscissas(n);
    const auto y = windowOrdinates(n);
    telemetryProcessing::penalisedSpline own;
    for (auto _ : state) {
        double sum = 0.0;
        if (library) {
            alglib::ae_int_t info = 0;
            alglib::spline1dinterpolant spline;
            alglib::spline1dfitreport report;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            alglib::spline1dfitpenalized(x, y, n, 1.9, info, spline, report);
#pragma GCC diagnostic pop
            for (int i = 0; i < n; ++i)
                sum += alglib::spline1dcalc(spline, x[i]);
        } else {
            own.fit(x.getcontent(), y.getcontent(), static_cast<size_t>(n), 1.9);
            for (int i = 0; i < n; ++i)
                sum += own.value(x[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(library ? "library" : "own");
}
BENCHMARK(BM_PenalisedFit)->ArgsProduct({{42, 120}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_SplineFit(benchmark::State& state) {
    const auto x = windowAbscissas();
    const auto y = windowOrdinates();
    for (auto _ : state) {
        alglib::spline1dinterpolant spline;
        alglib::spline1dfitreport report;
        // The two penalties are on different scales; this times the fit, not its smoothing.
        alglib::spline1dfit(x, y, 120, std::pow(10.0, 1.9), spline, report);
        benchmark::DoNotOptimize(alglib::spline1dcalc(spline, 36060.0));
    }
}
BENCHMARK(BM_SplineFit)->Unit(benchmark::kMicrosecond);

} // namespace
