// The meteo messages, the telegrams and the EOL files on flights of 1,800
// and 7,200 records to 35 km (cost per record: the writers are linear), and the
// meteo-average message of a flight that stops at 20 km, continued from
// three earlier flights whose calculators are warm in the data cache, side
// by side with meteo-44 on the same flight and with the cold write that
// builds those calculators first.
#include "bench/benchApplication.h"
#include "formats/fmtIOContext.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/memoryArchive.h"
#include "tests/support/soundingFlight.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

using soundingTest::telemetryDataClass;

constexpr double launch = soundingTest::flightDate + 6 * 3600.0 + 30 * 60.0;

// A flight of n records, one a second, to the top height, with its special
// points: flights of any length cover the same heights, so every writer has
// the same levels to write from more or fewer records.
std::shared_ptr<telemetryDataClass> flightOf(size_t n, double top = 35000,
                                             double date = soundingTest::flightDate,
                                             double launchOfDay = 6 * 3600.0 + 30 * 60.0) {
    soundingTest::flight_t f;
    f.ascentRate = top / static_cast<double>(n - 1);
    f.topPressure = soundingTest::icaoPressure(top);
    f.date = date;
    f.launchOfDay = launchOfDay;
    auto table = soundingTest::makeSoundingWithPoints(f);
    table->options()->setDouble("station.launchpad.az", 10, false);
    table->options()->setDouble("station.launchpad.el", 1, false);
    table->options()->setDouble("station.launchpad.sr", 20, false);
    for (auto& r : table->telemetry().records()) {
        r.rae = {r.coordFilt.geopotentialHeight * 2, 30, 20};
        r.raeValid = true;
    }
    return table;
}

// The formats with an archive of three earlier flights.
kvBench::benchApplication& environment() {
    static const auto archive = [] {
        auto a = std::make_shared<kvTest::memoryArchive>();
        for (const double hoursBefore : {6.0, 12.0, 18.0}) {
            const double begin = launch - hoursBefore * 3600.0;
            const double date = std::floor(begin / 86400.0) * 86400.0;
            a->add("earlier" + std::to_string(static_cast<int>(hoursBefore)), begin,
                   flightOf(6600, 33000, date, begin - date));
        }
        return a;
    }();
    static kvBench::benchApplication e("kvMeteoBench",
                                       [](kvApp::kvApplication&, const std::string&) { return archive; });
    return e;
}

// The flight of a writer: the storm search walks every record, its storm
// waiting at the last one it looks at.
std::shared_ptr<telemetryDataClass> writerFlight(const std::string& id, size_t n) {
    static std::map<std::pair<std::string, size_t>, std::shared_ptr<telemetryDataClass>> flights;
    const std::string kind = id == "storm" ? id : std::string();
    auto& flight = flights[{kind, n}];
    if (!flight) {
        flight = flightOf(n);
        if (id == "storm") {
            flight->options()->setDouble("storm.speed", 1000, false);
            flight->options()->setDouble("storm.height", 1e9, false);
            auto& records = flight->telemetry().records();
            records[records.size() - 2].windFilt.speed = 1000;
        }
    }
    return flight;
}

bool writeOnce(const std::string& id, const std::shared_ptr<telemetryDataClass>& flight,
               const std::string& configId) {
    auto format = environment().registry().makeFormat(id);
    formats::fmtIOContext_t context(nullptr, flight, 0, format.get(), environment().app().formatIO(), configId);
    context.setNonInteractive(true);
    std::stringstream out;
    const bool written = format->saveToStreamDefault(out, context);
    benchmark::DoNotOptimize(out.tellp());
    return written;
}

void BM_Writer(benchmark::State& state, const std::string& id) {
    const auto flight = writerFlight(id, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        if (!writeOnce(id, flight, "default"))
            state.SkipWithError("nothing written");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A flight that stops at 20 km: meteo-average continues it from the archive.
std::shared_ptr<telemetryDataClass> shortFlight() {
    static const auto flight = flightOf(4000, 20000);
    return flight;
}

void BM_Meteo44Short(benchmark::State& state) {
    for (auto _ : state)
        if (!writeOnce("met-44", shortFlight(), "default"))
            state.SkipWithError("nothing written");
}

void BM_Meteo11Warm(benchmark::State& state) {
    environment().app().getOptions()->setBool("fmtc.met-11.warm.extrapolate", true, false);
    writeOnce("met-11", shortFlight(), "warm");
    for (auto _ : state)
        if (!writeOnce("met-11", shortFlight(), "warm"))
            state.SkipWithError("nothing written");
}

// Each write under a new configuration: the earlier flights' calculators are built again.
void BM_Meteo11Cold(benchmark::State& state) {
    int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string configId = "cold" + std::to_string(++round);
        environment().app().getOptions()->setBool("fmtc.met-11." + configId + ".extrapolate", true, false);
        state.ResumeTiming();
        if (!writeOnce("met-11", shortFlight(), configId))
            state.SkipWithError("nothing written");
    }
}

const bool registered = [] {
    for (const char* id : {"met-44", "met-ac", "met-sn", "met-11", "storm", "layer", "glayer", "eol.crd",
                           "eol.info", "eol.tu"})
        benchmark::RegisterBenchmark((std::string("BM_Writer/") + id).c_str(), BM_Writer, std::string(id))
            ->Arg(1800)
            ->Arg(7200)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace

BENCHMARK(BM_Meteo44Short)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Meteo11Warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Meteo11Cold)->Unit(benchmark::kMicrosecond)->Iterations(20);
