// A scripted CSV export (15 values a record) of 1,000, 7,200 and 40,000
// records through the Lua scripted format, as the archiver runs it: the
// cost per record should stay flat with the flight's length.
#include "formats/fmtIOContext.h"
#include "luaFileFormat/luaScriptedFormat.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

namespace {

constexpr const char* csvExport = R"(
local d = telemetry.data
local s = result.stream
s:configureFormat(true, iostream.strFmtRN)
local fmt = string.format
for i = 0, d.size - 1 do
  local r = d[i]
  local t, w, c = r.tudp, r.wind, r.coords
  s:writeStr(fmt('%.1f;%.2f;%.2f;%.2f;%.1f;%.1f;%.2f;%.2f;%.1f;%.1f;%.1f;%.6f;%.6f;%.1f;%.1f',
    r.flyTime, r.pressure, t.temp, t.tempnc, t.humi, t.dewPoint, w.speed, w.dirGrad, c.gpHeight,
    r.liftSpeed, r.timePoint, r.relAzimuth, r.relElevation, r.signalQuality, r.fifoLoad))
end
return true
)";

std::shared_ptr<meteoSession::telemetryDataClass> makeFlight(int64_t records) {
    auto table = std::make_shared<meteoSession::telemetryDataClass>(false, false);
    for (int64_t i = 0; i < records; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct r{};
        r.clear();
        const double t = static_cast<double>(i);
        r.flyTime = t;
        r.flyTimeValid = true;
        r.pressureMeasured = 1000.0 - t * 0.02;
        r.pressureMeasuredValid = true;
        r.humiTempFilt.temperature = 15.0 - t * 0.006;
        r.humiTempFilt.temperatureValid = true;
        r.humiTempFilt.humidity = 80.0 - t * 0.001;
        r.humiTempFilt.humidityValid = true;
        r.windFilt.speed = 10.0;
        r.windFilt.speedValid = true;
        r.coordFilt.geopotentialHeight = 150.0 + 5.0 * t;
        r.coordFilt.geopotentialHeightValid = true;
        table->appendRecord(r, meteoSession::noLockHeld);
    }
    return table;
}

void BM_luaCsvExport(benchmark::State& state) {
    const auto table = makeFlight(state.range(0));
    formats::fmtBasicInfo_t info;
    info.id = "bench";
    luasf::luaScriptedFormat format(info, "bench");
    format.setExportScript(csvExport);
    for (auto _ : state) {
        std::stringstream out;
        formats::fmtIOContext_t context(nullptr, table, 0, &format, {}, "");
        if (!format.saveToStreamDefault(out, context))
            state.SkipWithError("export failed");
        benchmark::DoNotOptimize(out.str().size());
    }
    // Seconds per record.
    state.counters["per_record"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_luaCsvExport)->Arg(1000)->Arg(7200)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
