#pragma once
// Soundings built by tests and benchmarks: records once a second through
// the ICAO standard atmosphere from a station at a chosen pressure, with a
// humidity that falls with height, a jet near 11 km and a drift to the east,
// and the session attributes the writers read. The truth of each level comes
// from the same formulas.
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/specialPointFlags.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"
#include "geoMath/geoUtils.h"
#include "options/kvOptionsHolder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace soundingTest {

using meteoSession::telemetryDataClass;
using record_t = telemetryDataClass::record_t;

inline constexpr double flightDate = 1715299200.0; // 2024-05-10 00:00 UTC
inline constexpr double gOverR = 0.0341632;        // K/m: g0 / R of dry air

// ---- ICAO standard atmosphere over geopotential height (m); T in K, p in hPa

struct icaoLayer_t {
    double base;  // m
    double t;     // K at the base
    double p;     // hPa at the base
    double lapse; // K/m, positive when warming upward
};
inline constexpr icaoLayer_t icaoLayers[] = {
    {0, 288.15, 1013.25, -0.0065},
    {11000, 216.65, 226.32064, 0},
    {20000, 216.65, 54.748887, 0.001},
    {32000, 228.65, 8.6801604, 0.0028},
};

inline const icaoLayer_t& icaoLayerOfHeight(double h) {
    size_t i = 0;
    while (i + 1 < std::size(icaoLayers) && h >= icaoLayers[i + 1].base)
        ++i;
    return icaoLayers[i];
}

inline double icaoTemperature(double h) {
    const icaoLayer_t& l = icaoLayerOfHeight(h);
    return l.t + l.lapse * (h - l.base);
}

inline double icaoPressure(double h) {
    const icaoLayer_t& l = icaoLayerOfHeight(h);
    if (l.lapse == 0)
        return l.p * std::exp(-gOverR * (h - l.base) / l.t);
    return l.p * std::pow(l.t / (l.t + l.lapse * (h - l.base)), gOverR / l.lapse);
}

inline double icaoHeight(double p) {
    size_t i = 0;
    while (i + 1 < std::size(icaoLayers) && p <= icaoLayers[i + 1].p)
        ++i;
    const icaoLayer_t& l = icaoLayers[i];
    if (l.lapse == 0)
        return l.base - std::log(p / l.p) * l.t / gOverR;
    return l.base + (l.t * std::pow(p / l.p, -l.lapse / gOverR) - l.t) / l.lapse;
}

// ---- the profile of the test flights

inline double humidityAt(double h) {
    return std::max(5.0, 80.0 - 70.0 * h / 12000.0);
}

inline double windSpeedAt(double h) {
    const double x = (h - 11000.0) / 2500.0;
    return 5.0 + 40.0 * std::exp(-x * x);
}

inline constexpr double windDirection = 250.0; // degrees, everywhere
inline constexpr double stationLat = 55.75;
inline constexpr double stationLon = 37.62;

struct flight_t {
    double stationPressure = 1013.25;            // hPa; the station stands at its ICAO height
    double topPressure = 8;                      // the final record is the first at or above it
    double ascentRate = 5;                       // m/s
    double launchOfDay = 6 * 3600.0 + 30 * 60.0; // UTC seconds of the day
    double date = flightDate;
    std::string synIndex = "27612";
    std::string clouds = "71564";
};

// The station's geopotential height: the ICAO height of its pressure.
inline double stationHeightOf(const flight_t& f) {
    return f.stationPressure >= icaoLayers[0].p ? 0.0 : icaoHeight(f.stationPressure);
}

// The same station's height above sea level ("surface.height"), whose
// geopotential at the station's latitude is stationHeightOf.
inline double seaLevelHeightOf(const flight_t& f) {
    const double geopotential = stationHeightOf(f);
    double z = geopotential;
    for (int i = 0; i < 8; ++i)
        z += geopotential - geoUtils::geopotential_height(z, stationLat * M_PI / 180.0);
    return z;
}

// The record t seconds after launch.
inline record_t recordAt(const flight_t& f, double t) {
    record_t r{};
    r.clear();
    const double h = stationHeightOf(f) + f.ascentRate * t;
    const double temp = icaoTemperature(h) - 273.15;
    const double rh = humidityAt(h);
    const double speed = windSpeedAt(h);
    const double rad = windDirection * M_PI / 180.0;
    for (auto* c : {&r.coord, &r.coordFilt}) {
        c->geopotentialHeight = h;
        c->geopotentialHeightValid = true;
        c->heightCorrected = h;
        c->heightCorrectedValid = true;
        c->wgs84 = {stationLat + t * 1e-6, stationLon + t * 2e-5, h + 14.0};
        c->wgs84Valid = true;
    }
    for (auto* ht : {&r.humiTemp, &r.humiTempFilt}) {
        ht->temperature = ht->temperatureNoRadCorr = temp;
        ht->temperatureValid = ht->temperatureNoRadCorrValid = true;
        ht->humidity = rh;
        ht->humidityValid = true;
        ht->dewPoint = meteoSession::calcDewPoint(temp, rh);
        ht->dewPointValid = true;
    }
    for (auto* w : {&r.wind, &r.windFilt}) {
        w->speed = speed;
        w->speedValid = true;
        w->dirGrad = windDirection;
        w->dirGradValid = true;
        w->dirRad = rad;
        w->dirRadValid = true;
        w->speedNorth = speed * std::cos(rad);
        w->speedNorthValid = true;
        w->speedEast = speed * std::sin(rad);
        w->speedEastValid = true;
    }
    r.pressureCalc = icaoPressure(h);
    r.pressureCalcValid = true;
    r.referenceTime = f.launchOfDay + t;
    r.referenceTimeValid = true;
    r.flyTime = t;
    r.flyTimeValid = true;
    r.tuner.frequency = 403.5e6;
    r.tuner.frequencyValid = true;
    return r;
}

inline std::shared_ptr<kvOptions::kvOptionsHolder> makeAttributes(const flight_t& f) {
    auto a = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    const double h = stationHeightOf(f);
    a->setString("station.synindex", f.synIndex, false);
    a->setDouble("station.pos.lat", stationLat, false);
    a->setDouble("station.pos.lon", stationLon, false);
    a->setDouble("station.pos.alt", h, false);
    a->setDouble("surface.height", seaLevelHeightOf(f), false);
    a->setDouble("surface.pressure", f.stationPressure, false);
    a->setDouble("surface.temp", icaoTemperature(h) - 273.15, false);
    a->setDouble("surface.humidity", humidityAt(h), false);
    a->setDouble("surface.wind.speed", 3.0, false);
    a->setDouble("surface.wind.dir", 240.0, false);
    a->setString("surface.clouds", f.clouds, false);
    a->setDouble("raw.flyoutDate", f.date, false);
    a->setDouble("vozu.flytb", f.launchOfDay, false);
    return a;
}

// The whole flight from the ground to the top pressure, begin and final index set.
inline std::shared_ptr<telemetryDataClass> makeSounding(const flight_t& f) {
    auto table = std::make_shared<telemetryDataClass>(true, true);
    table->setOptions(makeAttributes(f), meteoSession::noLockHeld);
    auto lock = table->lockWrite();
    auto& records = table->telemetry().records();
    const double top = icaoHeight(f.topPressure);
    const auto count = static_cast<size_t>(std::ceil((top - stationHeightOf(f)) / f.ascentRate)) + 1;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        records.push_back(recordAt(f, static_cast<double>(i)));
    table->startIndex(0, &lock);
    table->setEndIndex(static_cast<int32_t>(count - 1), &lock);
    return table;
}

// The record whose height is nearest h.
inline size_t recordNear(const telemetryDataClass& table, double h) {
    const auto& records = table.telemetry().records();
    size_t best = 0;
    for (size_t i = 1; i < records.size(); ++i)
        if (std::fabs(records[i].coordFilt.geopotentialHeight - h) <
            std::fabs(records[best].coordFilt.geopotentialHeight - h))
            best = i;
    return best;
}

// One significant level of the fixture.
struct point_t {
    double height;
    enum list_t { temp, humi, speed, dir } list;
    int32_t type = meteoSession::spAutomatic;
};

// A flight to the top pressure with the special points a real sounding has below it:
// temperature levels every kilometre, a tropopause and the jet's maximum wind at
// 11 km, humidity and wind levels, a level without temperature, a wind too weak
// to report and a second maximum above 100 hPa.
inline std::shared_ptr<telemetryDataClass> makeSoundingWithPoints(const flight_t& flight) {
    auto table = makeSounding(flight);
    const double top = table->telemetry().records().back().coordFilt.geopotentialHeight;
    auto& records = table->telemetry().records();
    // A humidity level where the temperature sensor gave nothing.
    const size_t noTemp = recordNear(*table, 7300);
    for (auto* ht : {&records[noTemp].humiTemp, &records[noTemp].humiTempFilt})
        ht->temperatureValid = ht->temperatureNoRadCorrValid = false;
    // A wind level too weak to be reported.
    const size_t calm = recordNear(*table, 800);
    records[calm].windFilt.speed = records[calm].wind.speed = 1.9;
    // A second, weaker maximum above 100 hPa.
    const size_t upperJet = recordNear(*table, 24000);
    records[upperJet].windFilt.speed = records[upperJet].wind.speed = 30.0;

    std::vector<point_t> points;
    for (double h = 500; h < 10000; h += 1000)
        points.push_back({h, point_t::temp});
    points.push_back({11000, point_t::temp, meteoSession::spAutomatic | meteoSession::spTropopause});
    points.push_back({4000, point_t::humi});
    points.push_back({7300, point_t::humi});
    points.push_back({800, point_t::speed});
    points.push_back({3000, point_t::speed});
    points.push_back({6000, point_t::dir});
    points.push_back({11000, point_t::speed, meteoSession::spMaximumWind});
    points.push_back({14000, point_t::dir});
    points.push_back({20000, point_t::temp});
    points.push_back({22000, point_t::humi});
    points.push_back({22000, point_t::dir});
    points.push_back({24000, point_t::speed, meteoSession::spMaximumWind});
    for (const point_t& p : points) {
        if (p.height > top)
            continue;
        const size_t x = recordNear(*table, p.height);
        switch (p.list) {
        case point_t::temp:
            table->specPointsTemp()->setPoint(x, p.type);
            break;
        case point_t::humi:
            table->specPointsHumi()->setPoint(x, p.type);
            break;
        case point_t::speed:
            table->specPointsSpd()->setPoint(x, p.type);
            break;
        case point_t::dir:
            table->specPointsDir()->setPoint(x, p.type);
            break;
        }
    }
    return table;
}

} // namespace soundingTest
