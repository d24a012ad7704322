#pragma once
// Processed sounding records made up for the views' tests and benchmarks: a
// standard-atmosphere temperature with a tropopause at 11 km, humidity waves,
// a jet near the tropopause and a veering wind, one record a second at a
// steady ascent, every value the views read marked valid.
#include "dataContainers/telemetryDataClass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace kvTest {

struct profileLevel_t {
    double height;
    double temperature;
    double humidity;
    double windSpeed;
    double windDirection; // continuous, may leave 0 .. 360
    double pressure;
};

// The made-up atmosphere at record i of an ascent of `rate` m/s from 150 m.
inline profileLevel_t syntheticLevel(size_t i, double rate = 4.5) {
    profileLevel_t l{};
    const double t = static_cast<double>(i);
    l.height = 150.0 + rate * t + 3.0 * std::sin(t * 0.05);
    const double h = l.height;
    l.temperature = h < 11000 ? 15.0 - 6.5 * h / 1000 : (h < 20000 ? -56.5 : -56.5 + (h - 20000) / 1000);
    l.temperature += 1.5 * std::sin(h / 700.0);
    l.humidity = std::clamp(75.0 - h / 400.0 + 18.0 * std::sin(h / 1300.0), 2.0, 100.0);
    l.windSpeed = 5.0 + 35.0 * std::exp(-std::pow((h - 11500.0) / 3000.0, 2)) + 3.0 * std::sin(h / 900.0);
    l.windDirection = 200.0 + h / 150.0 + 15.0 * std::sin(h / 2100.0);
    l.pressure = h < 11000 ? 1013.25 * std::pow(1 - 2.25577e-5 * h, 5.25588)
                           : 226.32 * std::exp(-(h - 11000.0) / 6341.6);
    return l;
}

inline kvBaseTypes::zmTelemetryRecordStruct profileRecord(const profileLevel_t& l, double time) {
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    r.referenceTime = time;
    r.referenceTimeValid = true;
    r.coordFilt.geopotentialHeight = l.height;
    r.coordFilt.geopotentialHeightValid = true;
    r.humiTempFilt.temperature = l.temperature;
    r.humiTempFilt.temperatureValid = true;
    r.humiTempFilt.temperatureNoRadCorr = l.temperature;
    r.humiTempFilt.temperatureNoRadCorrValid = true;
    r.humiTempFilt.humidity = l.humidity;
    r.humiTempFilt.humidityValid = true;
    r.windFilt.speed = l.windSpeed;
    r.windFilt.speedValid = true;
    r.windFilt.dirGradPlain = l.windDirection;
    r.windFilt.dirGradPlainValid = true;
    r.windFilt.dirGrad = std::fmod(l.windDirection + 36000.0, 360.0);
    r.windFilt.dirGradValid = true;
    r.pressureCalc = l.pressure;
    r.pressureCalcValid = true;
    return r;
}

// Appends records first .. first + count - 1 of the made-up ascent.
inline void appendSyntheticRecords(meteoSession::telemetryDataClass& table, size_t first, size_t count,
                                   double rate = 4.5) {
    const auto lock = table.lockWrite();
    for (size_t i = first; i < first + count; ++i)
        table.appendRecord(profileRecord(syntheticLevel(i, rate), static_cast<double>(i)), &lock);
}

// A table of count records of the made-up ascent; with findPoints, the
// special points its lists find over the whole of it.
inline std::shared_ptr<meteoSession::telemetryDataClass> makeSyntheticTable(size_t count, bool findPoints,
                                                                             double rate = 4.5) {
    auto table = std::make_shared<meteoSession::telemetryDataClass>(true, true);
    appendSyntheticRecords(*table, 0, count, rate);
    if (findPoints && count > 0)
        table->indexDataProcessDataToIdx(count - 1, true, meteoSession::noLockHeld);
    return table;
}

} // namespace kvTest
