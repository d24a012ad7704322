// The prepared sounding table, FM 35 TEMP and BUFR of flights of 1,800 and
// 7,200 records (cost per record), and the BUFR encoding of the 7,200-record
// ascent's levels side by side with ecCodes' own encoder on the same levels.
#include "formats/bufr/bufrFileFormat.h"
#include "formats/bufr/bufrSignificance.h"
#include "formats/fm35/fm35FileFormat.h"
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "formats/telegramTextWriter.h"
#include "tests/support/soundingFlight.h"

#include <benchmark/benchmark.h>
#include <eccodes.h>

#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using soundingTest::telemetryDataClass;

// A flight of n records, one a second at 5 m/s, with its special points.
std::shared_ptr<telemetryDataClass> flightOf(size_t n) {
    static std::map<size_t, std::shared_ptr<telemetryDataClass>> flights;
    auto& flight = flights[n];
    if (!flight) {
        soundingTest::flight_t f;
        f.topPressure = soundingTest::icaoPressure(5.0 * static_cast<double>(n - 1));
        flight = soundingTest::makeSoundingWithPoints(f);
    }
    return flight;
}

std::unique_ptr<formats::tae3::tae3Table> tableOf(const std::shared_ptr<telemetryDataClass>& flight,
                                                  uint32_t kind) {
    formats::fmtPreparedDataRequest_t request;
    request.kind = kind;
    request.excludeStartPoint = true;
    request.maxWindCount = 3;
    return std::make_unique<formats::tae3::tae3Table>(nullptr, nullptr, flight, request);
}

void BM_PreparedTable(benchmark::State& state) {
    const auto flight = flightOf(static_cast<size_t>(state.range(0)));
    const auto lock = flight->lockRead();
    for (auto _ : state)
        benchmark::DoNotOptimize(tableOf(flight, formats::tableFM35));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A whole message of the format, its table included.
template <class format_t> void BM_Message(benchmark::State& state) {
    const auto flight = flightOf(static_cast<size_t>(state.range(0)));
    format_t format;
    formats::fmtIOContext_t context(nullptr, flight, 0, &format, {}, "default");
    for (auto _ : state) {
        std::stringstream out;
        if (!format.saveToStreamDefault(out, context))
            state.SkipWithError("no message");
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Our BUFR encoding of the levels of a prepared table.
void BM_BufrEncode(benchmark::State& state) {
    const auto flight = flightOf(7200);
    const auto lock = flight->lockRead();
    const auto table = tableOf(flight, formats::tableBufr);
    formats::bufrFileFormat format;
    formats::fmtIOContext_t context(nullptr, flight, 0, &format, {}, "default");
    for (auto _ : state)
        benchmark::DoNotOptimize(format.encode(*table, context));
    state.counters["levels"] = static_cast<double>(table->levels.size());
}

// The same levels through ecCodes: a BUFR4 sample, the descriptors, every
// value of the levels and the maximum winds, packed.
void BM_BufrEncodeEcCodes(benchmark::State& state) {
    const auto flight = flightOf(7200);
    const auto lock = flight->lockRead();
    const auto table = tableOf(flight, formats::tableBufr);
    const auto& levels = table->levels;
    const size_t n = levels.size();
    std::vector<const formats::fmtMaxWindItem_t*> maxWinds;
    for (const auto* list : {table->lowerMaxWinds.get(), table->upperMaxWinds.get()})
        for (const auto& item : list->items)
            if (item.isMaxWind)
                maxWinds.push_back(&item);
    const size_t m = maxWinds.size();
    const double lat0 = levels.front().latitude.value;
    const double lon0 = levels.front().longitude.value;
    auto orMissing = [](const formats::fmtPreparedLevel_t::value_t& v, double value) {
        return v.valid ? value : CODES_MISSING_DOUBLE;
    };
    std::vector<double> time, significance, pressure, height, lat, lon, temperature, dewPoint, direction,
        speed;
    for (const auto& l : levels) {
        time.push_back(orMissing(l.flightTime, l.flightTime.value));
        significance.push_back(formats::bufrFileFormat::levelSignificance(l.flags));
        pressure.push_back(l.pressure * 100.0);
        height.push_back(l.height);
        lat.push_back(orMissing(l.latitude, l.latitude.value - lat0));
        lon.push_back(orMissing(l.longitude, l.longitude.value - lon0));
        temperature.push_back(orMissing(l.temperature, l.temperature.value + 273.15));
        dewPoint.push_back(l.temperature.valid && l.dewPointDeficit.valid
                               ? l.temperature.value - l.dewPointDeficit.value + 273.15
                               : CODES_MISSING_DOUBLE);
        double s = l.windSpeed.valid ? l.windSpeed.value : 0;
        double d = l.windDirection.valid ? l.windDirection.value : 0;
        formats::roundWind(s, d, 1, 0);
        direction.push_back(orMissing(l.windDirection, d));
        speed.push_back(orMissing(l.windSpeed, s));
    }
    std::vector<double> below, above;
    for (const auto* item : maxWinds) {
        const auto& l = levels[item->levelIndex];
        time.push_back(orMissing(l.flightTime, l.flightTime.value));
        significance.push_back(formats::bufrSignificance::maxWind | formats::bufrSignificance::wind);
        pressure.push_back(l.pressure * 100.0);
        lat.push_back(orMissing(l.latitude, l.latitude.value - lat0));
        lon.push_back(orMissing(l.longitude, l.longitude.value - lon0));
        below.push_back(orMissing(item->shearBelow, item->shearBelow.value));
        above.push_back(orMissing(item->shearAbove, item->shearAbove.value));
    }
    const long descriptors[] = {301128, 7007, 2102, 201133, 25065, 25066, 201000, 309052};
    const std::pair<const char*, long> header[] = {
        {"bufrHeaderCentre", 4}, {"masterTablesVersionNumber", 27},
        {"dataCategory", 2},     {"internationalDataSubCategory", 4},
        {"numberOfSubsets", 1},  {"observedData", 1},
        {"compressedData", 0}};
    const std::pair<const char*, long> scalars[] = {
        {"blockNumber", 27}, {"stationNumber", 612}, {"year", 2024},    {"month", 5}, {"day", 10},
        {"hour", 6},         {"minute", 30},         {"cloudAmount", 7}};
    const std::pair<const char*, const std::vector<double>*> arrays[] = {
        {"timePeriod", &time},
        {"extendedVerticalSoundingSignificance", &significance},
        {"pressure", &pressure},
        {"nonCoordinateGeopotentialHeight", &height},
        {"latitudeDisplacement", &lat},
        {"longitudeDisplacement", &lon},
        {"airTemperature", &temperature},
        {"dewpointTemperature", &dewPoint},
        {"windDirection", &direction},
        {"windSpeed", &speed},
        {"absoluteWindShearIn1KmLayerBelow", &below},
        {"absoluteWindShearIn1KmLayerAbove", &above}};
    for (auto _ : state) {
        codes_handle* h = codes_bufr_handle_new_from_samples(nullptr, "BUFR4");
        const long extended = static_cast<long>(n);
        const long delayed = static_cast<long>(m);
        codes_set_long_array(h, "inputExtendedDelayedDescriptorReplicationFactor", &extended, 1);
        codes_set_long_array(h, "inputDelayedDescriptorReplicationFactor", &delayed, 1);
        for (const auto& [key, value] : header)
            codes_set_long(h, key, value);
        codes_set_long_array(h, "unexpandedDescriptors", descriptors, std::size(descriptors));
        codes_set_string(h, "radiosondeSerialNumber", "K1234567/S89", nullptr);
        codes_set_double(h, "latitude", lat0);
        codes_set_double(h, "longitude", lon0);
        for (const auto& [key, value] : scalars)
            codes_set_long(h, key, value);
        for (const auto& [key, values] : arrays)
            codes_set_double_array(h, key, values->data(), values->size());
        if (codes_set_long(h, "pack", 1) != CODES_SUCCESS)
            state.SkipWithError("ecCodes did not pack the message");
        const void* message = nullptr;
        size_t size = 0;
        codes_get_message(h, &message, &size);
        benchmark::DoNotOptimize(size);
        codes_handle_delete(h);
    }
    state.counters["levels"] = static_cast<double>(n);
}

} // namespace

BENCHMARK(BM_PreparedTable)->Arg(1800)->Arg(7200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Message<formats::fm35FileFormat>)->Arg(1800)->Arg(7200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Message<formats::bufrFileFormat>)->Arg(1800)->Arg(7200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufrEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BufrEncodeEcCodes)->Unit(benchmark::kMicrosecond);
