#include "utilities/telemetryRecordCheck.h"

#include "utilities/numberText.h"

#include <cmath>
#include <initializer_list>

namespace kvBaseTypes {

namespace {

// The bounds start from physical limits and leave room for what a sensor or
// a position fix can give when it fails, so that no real sounding is refused:
// - pressure: never below 0; 1084 hPa is the highest ever measured at sea
//   level, and a 16-bit count in tenths reaches 6553.5 hPa;
// - temperature and dew point: no air is colder than absolute zero or
//   hotter than about 60 degrees C, and a failed sensor's 16-bit count in
//   hundredths reads at most +-327.68 degrees C;
// - humidity: 0 to 100 %, and the same counts read up to 655.35 %;
// - height: the Dead Sea shore lies at -430 m and no balloon has passed
//   53 km; a bad position fix may be off by some kilometres;
// - wind: the fastest jet streams measured are near 110 m/s; the raw wind is
//   the difference of two fixes a fraction of a second apart and spikes
//   with a bad one, but not to 10 km/s.
struct bounds_t {
    double low;
    double high;
};
constexpr bounds_t pressureHpa{0.0, 10000.0};
constexpr bounds_t temperatureC{-500.0, 500.0};
constexpr bounds_t humidityPercent{-500.0, 1000.0};
constexpr bounds_t heightM{-20000.0, 200000.0};
constexpr bounds_t windMs{-10000.0, 10000.0};
constexpr bounds_t unbounded{-INFINITY, INFINITY};

struct value_t {
    const char* quantity;
    double value;
    bool valid;
    bounds_t bounds;
};

std::string firstImpossible(std::initializer_list<value_t> values) {
    for (const value_t& v : values)
        if (v.valid && !(std::isfinite(v.value) && v.value >= v.bounds.low && v.value <= v.bounds.high))
            return std::string(v.quantity) + " " + kvUtils::generalText(v.value);
    return {};
}

std::string impossibleCoordinate(const zmTelemetryPartCoordRecord& c) {
    return firstImpossible({
        {"ECEF x", c.ecef.x, c.ecefValid, unbounded},
        {"ECEF y", c.ecef.y, c.ecefValid, unbounded},
        {"ECEF z", c.ecef.z, c.ecefValid, unbounded},
        {"latitude", c.wgs84.lat, c.wgs84Valid, unbounded},
        {"longitude", c.wgs84.lon, c.wgs84Valid, unbounded},
        {"height", c.wgs84.alt, c.wgs84Valid, heightM},
        {"corrected height", c.heightCorrected, c.heightCorrectedValid, heightM},
        {"geopotential height", c.geopotentialHeight, c.geopotentialHeightValid, heightM},
    });
}

std::string impossibleWind(const zmTelemetryPartWindSpeed& w) {
    return firstImpossible({
        {"wind direction", w.dirRad, w.dirRadValid, unbounded},
        {"wind direction", w.dirGrad, w.dirGradValid, unbounded},
        {"wind direction", w.dirGradPlain, w.dirGradPlainValid, unbounded},
        {"wind speed", w.speed, w.speedValid, windMs},
        {"north wind", w.speedNorth, w.speedNorthValid, windMs},
        {"east wind", w.speedEast, w.speedEastValid, windMs},
    });
}

std::string impossibleHumiTemp(const zmTelemetryPartHumiTempStruct& h) {
    return firstImpossible({
        {"humidity", h.humidity, h.humidityValid, humidityPercent},
        {"temperature", h.temperatureNoRadCorr, h.temperatureNoRadCorrValid, temperatureC},
        {"temperature", h.temperature, h.temperatureValid, temperatureC},
        {"dew point", h.dewPoint, h.dewPointValid, temperatureC},
    });
}

} // namespace

std::string impossibleValue(const zmTelemetryRecordStruct& r) {
    for (const std::string& found :
         {impossibleCoordinate(r.coord), impossibleCoordinate(r.coordFilt), impossibleWind(r.wind),
          impossibleWind(r.windFilt), impossibleHumiTemp(r.humiTemp), impossibleHumiTemp(r.humiTempFilt)})
        if (!found.empty())
            return found;
    return firstImpossible({
        {"pressure", r.pressureCalc, r.pressureCalcValid, pressureHpa},
        {"pressure", r.pressureMeasured, r.pressureMeasuredValid, pressureHpa},
        {"reference time", r.referenceTime, r.referenceTimeValid, unbounded},
        {"system time", r.systemTime, r.systemTimeValid, unbounded},
        {"ECEF speed", r.ecefSpeed.x, r.ecefSpeedValid, unbounded},
        {"ECEF speed", r.ecefSpeed.y, r.ecefSpeedValid, unbounded},
        {"ECEF speed", r.ecefSpeed.z, r.ecefSpeedValid, unbounded},
        {"position precision", r.navi.precisionXZ, r.navi.precisionXZValid, unbounded},
        {"height precision", r.navi.precisionY, r.navi.precisionYValid, unbounded},
        {"tuner frequency", r.tuner.frequency, r.tuner.frequencyValid, unbounded},
        {"signal level", r.tuner.rssi, r.tuner.rssiValid, unbounded},
        {"vertical speed", r.verticalVelocity, r.verticalVelocityValid, unbounded},
        {"vertical speed", r.verticalVelocityFilt, r.verticalVelocityFiltValid, unbounded},
        {"slant range", r.rae.range, r.raeValid, unbounded},
        {"azimuth", r.rae.azimuth, r.raeValid, unbounded},
        {"elevation", r.rae.elevation, r.raeValid, unbounded},
        {"signal quality", r.signalQuality, r.signalQualityValid, unbounded},
        {"decoder load", r.fifoLoad, r.fifoLoadValid, unbounded},
        {"flight time", r.flyTime, r.flyTimeValid, unbounded},
    });
}

std::string impossibleValue(const zmLocalWeatherStationData_t& w) {
    for (const std::string& found : {impossibleCoordinate(w.coord), impossibleWind(w.wind)})
        if (!found.empty())
            return found;
    return firstImpossible({
        {"system time", w.systemTime, w.systemTimeValid, unbounded},
        {"humidity", w.humidity, w.humidityValid, humidityPercent},
        {"temperature", w.temperature, w.temperatureValid, temperatureC},
        {"pressure", w.pressureCalc, w.pressureCalcValid, pressureHpa},
        {"pressure", w.pressureMeasured, w.pressureMeasuredValid, pressureHpa},
    });
}

} // namespace kvBaseTypes
