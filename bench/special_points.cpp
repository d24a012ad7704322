// Cost of the special-point rules on a 7,200-record profile, fed record by record as in flight
// (cost per record at a given record count) and once as final.
#include "dataContainers/groundInversions.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace meteoSession;

namespace {

meteoSession::vectorSpecPointRecords profile(size_t n) {
    vectorSpecPointRecords v;
    for (size_t i = 0; i < n; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct r{};
        const double h = i * 4.5;
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        const double t = 15.0 - 6.5 * std::min(h, 11000.0) / 1000.0 + 0.3 * std::sin(i * 0.01);
        r.humiTempFilt.temperature = r.humiTempFilt.temperatureNoRadCorr = t;
        r.humiTempFilt.temperatureValid = r.humiTempFilt.temperatureNoRadCorrValid = true;
        r.humiTempFilt.humidity = r.humiTemp.humidity = 60.0 + 30.0 * std::sin(i * 0.003);
        r.humiTempFilt.humidityValid = r.humiTemp.humidityValid = true;
        r.windFilt.speed = 15.0 + 10.0 * std::sin(i * 0.002);
        r.windFilt.dirGradPlain = 180.0 + 60.0 * std::sin(i * 0.0015);
        r.windFilt.speedValid = r.windFilt.dirGradPlainValid = true;
        r.pressureCalc = 1013.25 * std::pow(1.0 - h / 44330.0, 5.255);
        r.pressureCalcValid = true;
        v.records.push_back(r);
    }
    return v;
}

void runAll(vectorSpecPointRecords& v, idxSpecPointsTemp& t, idxSpecPointsHumi& h, idxSpecPointsSpd& s,
            idxSpecPointsDir& d, idxOngroundInversions& g, size_t idx, bool isFinal) {
    t.processDataToIdx(idx, isFinal);
    h.processDataToIdx(idx, isFinal);
    s.processDataToIdx(idx, isFinal);
    d.processDataToIdx(idx, isFinal);
    g.processDataToIdx(idx, isFinal);
    (void)v;
}

// Cost per record at record n: the rules are fed every record before a short window ending at n
// (untimed), then the window's records one by one as in flight; the time shown is per record.
void BM_IncrementalAt(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const size_t window = std::min<size_t>(100, n);
    auto v = profile(7200);
    for (auto _ : state) {
        idxSpecPointsTemp t(&v);
        idxSpecPointsHumi h(&v);
        idxSpecPointsSpd s(&v);
        idxSpecPointsDir d(&v);
        idxOngroundInversions g(&v);
        for (size_t i = 0; i + window < n; ++i)
            runAll(v, t, h, s, d, g, i, false);
        const auto begin = std::chrono::steady_clock::now();
        for (size_t i = n - window; i < n; ++i)
            runAll(v, t, h, s, d, g, i, false);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(spent.count() / static_cast<double>(window));
    }
}
BENCHMARK(BM_IncrementalAt)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(7200)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// The same for one rule alone.
template <typename C> void BM_OneRuleAt(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const size_t window = std::min<size_t>(100, n);
    auto v = profile(7200);
    for (auto _ : state) {
        C c(&v);
        for (size_t i = 0; i + window < n; ++i)
            c.processDataToIdx(i, false);
        const auto begin = std::chrono::steady_clock::now();
        for (size_t i = n - window; i < n; ++i)
            c.processDataToIdx(i, false);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(spent.count() / static_cast<double>(window));
    }
}
#define KV_ONE_RULE(C)                                                                                       \
    BENCHMARK_TEMPLATE(BM_OneRuleAt, C)                                                                      \
        ->Arg(100)                                                                                           \
        ->Arg(1000)                                                                                          \
        ->Arg(7200)                                                                                          \
        ->UseManualTime()                                                                                    \
        ->Iterations(10)                                                                                     \
        ->Unit(benchmark::kMicrosecond)
KV_ONE_RULE(idxSpecPointsTemp);
KV_ONE_RULE(idxSpecPointsHumi);
KV_ONE_RULE(idxSpecPointsSpd);
KV_ONE_RULE(idxSpecPointsDir);
KV_ONE_RULE(idxOngroundInversions);

void BM_WholeFlightIncremental(benchmark::State& state) {
    auto v = profile(7200);
    for (auto _ : state) {
        idxSpecPointsTemp t(&v);
        idxSpecPointsHumi h(&v);
        idxSpecPointsSpd s(&v);
        idxSpecPointsDir d(&v);
        idxOngroundInversions g(&v);
        for (size_t i = 0; i < v.records.size(); ++i)
            runAll(v, t, h, s, d, g, i, false);
    }
}
BENCHMARK(BM_WholeFlightIncremental)->Unit(benchmark::kMillisecond);

void BM_Final(benchmark::State& state) {
    auto v = profile(7200);
    for (auto _ : state) {
        idxSpecPointsTemp t(&v);
        idxSpecPointsHumi h(&v);
        idxSpecPointsSpd s(&v);
        idxSpecPointsDir d(&v);
        idxOngroundInversions g(&v);
        runAll(v, t, h, s, d, g, v.records.size() - 1, true);
    }
}
BENCHMARK(BM_Final)->Unit(benchmark::kMillisecond);

} // namespace
