#include "formats/fmtPreparedLevel.h"

#include "formats/preparedDataFlags.h"
#include "dataContainers/sessionAttributes.h"
#include "utilities/numericUtils.h"

#include <cmath>
#include <limits>

namespace formats {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using value_t = fmtPreparedLevel_t::value_t;

constexpr double degToRad = 0.017453292519943295;
constexpr double radToDeg = 57.29577951308232;

// Where between the two sides the result lies.
struct axis_t {
    double x0;
    double x1;
    double x;

    double at(double y0, double y1) const { return kvUtils::linearInterpolate(x0, x1, y0, y1, x); }
};

// A value with its flag: both sides valid give the interpolation, one side its value, none a missing one.
void interpolateField(double& value, bool& valid, double a, bool aValid, double b, bool bValid,
                      const axis_t& axis) {
    if (aValid && bValid) {
        value = axis.at(a, b);
        valid = true;
    } else if (aValid || bValid) {
        value = aValid ? a : b;
        valid = true;
    } else {
        valid = false;
    }
}

value_t interpolateValue(const value_t& a, const value_t& b, const axis_t& axis) {
    value_t out;
    interpolateField(out.value, out.valid, a.value, a.valid, b.value, b.valid, axis);
    return out;
}

void interpolatePosition(kvBaseTypes::Wgs84Coord_t& out, bool& valid, const kvBaseTypes::Wgs84Coord_t& a,
                         bool aValid, const kvBaseTypes::Wgs84Coord_t& b, bool bValid, const axis_t& axis) {
    if (aValid && bValid) {
        out.lat = axis.at(a.lat, b.lat);
        out.lon = axis.at(a.lon, b.lon);
        out.alt = axis.at(a.alt, b.alt);
        valid = true;
    } else if (aValid || bValid) {
        out = aValid ? a : b;
        valid = true;
    } else {
        valid = false;
    }
}

struct wind_t {
    value_t speed;
    value_t direction;
};

// Speed and direction as one vector when both sides have both; otherwise the
// speed as a plain value and the direction of the first side that has one.
wind_t interpolateWind(const wind_t& a, const wind_t& b, const axis_t& axis) {
    wind_t out;
    if (a.speed.valid && b.speed.valid && a.direction.valid && b.direction.valid) {
        const double north = axis.at(a.speed.value * std::cos(a.direction.value * degToRad),
                                     b.speed.value * std::cos(b.direction.value * degToRad));
        const double east = axis.at(a.speed.value * std::sin(a.direction.value * degToRad),
                                    b.speed.value * std::sin(b.direction.value * degToRad));
        double direction = std::atan2(east, north) * radToDeg;
        if (direction < 0)
            direction += 360.0;
        out.speed = value_t(std::hypot(north, east));
        out.direction = value_t(direction);
        return out;
    }
    out.speed = interpolateValue(a.speed, b.speed, axis);
    out.direction = a.direction.valid ? a.direction : b.direction;
    return out;
}

void interpolateRecordWind(kvBaseTypes::zmTelemetryPartWindSpeed& out,
                           const kvBaseTypes::zmTelemetryPartWindSpeed& a,
                           const kvBaseTypes::zmTelemetryPartWindSpeed& b, const axis_t& axis) {
    const wind_t w =
        interpolateWind({value_t(a.speed, a.speedValid), value_t(a.dirGrad, a.dirGradValid)},
                        {value_t(b.speed, b.speedValid), value_t(b.dirGrad, b.dirGradValid)}, axis);
    out.speed = w.speed.value;
    out.speedValid = w.speed.valid;
    out.dirGrad = w.direction.value;
    out.dirGradValid = w.direction.valid;
}

void interpolateHumiTemp(kvBaseTypes::zmTelemetryPartHumiTempStruct& out,
                         const kvBaseTypes::zmTelemetryPartHumiTempStruct& a,
                         const kvBaseTypes::zmTelemetryPartHumiTempStruct& b, const axis_t& axis) {
    interpolateField(out.temperature, out.temperatureValid, a.temperature, a.temperatureValid, b.temperature,
                     b.temperatureValid, axis);
    interpolateField(out.temperatureNoRadCorr, out.temperatureNoRadCorrValid, a.temperatureNoRadCorr,
                     a.temperatureNoRadCorrValid, b.temperatureNoRadCorr, b.temperatureNoRadCorrValid, axis);
    interpolateField(out.humidity, out.humidityValid, a.humidity, a.humidityValid, b.humidity,
                     b.humidityValid, axis);
    interpolateField(out.dewPoint, out.dewPointValid, a.dewPoint, a.dewPointValid, b.dewPoint,
                     b.dewPointValid, axis);
}

void interpolateCoords(kvBaseTypes::zmTelemetryPartCoordRecord& out,
                       const kvBaseTypes::zmTelemetryPartCoordRecord& a,
                       const kvBaseTypes::zmTelemetryPartCoordRecord& b, const axis_t& axis) {
    interpolateField(out.geopotentialHeight, out.geopotentialHeightValid, a.geopotentialHeight,
                     a.geopotentialHeightValid, b.geopotentialHeight, b.geopotentialHeightValid, axis);
    interpolateField(out.heightCorrected, out.heightCorrectedValid, a.heightCorrected, a.heightCorrectedValid,
                     b.heightCorrected, b.heightCorrectedValid, axis);
    interpolatePosition(out.wgs84, out.wgs84Valid, a.wgs84, a.wgs84Valid, b.wgs84, b.wgs84Valid, axis);
}

// The first valid of the candidates, with its validity.
value_t firstValid(std::initializer_list<value_t> candidates) {
    for (const value_t& v : candidates)
        if (v.valid)
            return v;
    return {};
}

} // namespace

void fmtPreparedDataRequest_t::setFlags(uint32_t flags) {
    excludeStartPoint = (flags & flagExcludeStartPoint) != 0;
    blankAfter100hPa = (flags & flagAdditional100HPALine) != 0;
    stopAt100hPa = (flags & flagPartialMode) != 0;
}

double fmtPreparedLevel_t::scriptValue(const std::string& property) const {
    struct entry_t {
        const char* name;
        value_t fmtPreparedLevel_t::*member;
    };
    static constexpr entry_t properties[] = {
        {"temp", &fmtPreparedLevel_t::temperature},
        {"humi", &fmtPreparedLevel_t::humidity},
        {"windSpeed", &fmtPreparedLevel_t::windSpeed},
        {"windDir", &fmtPreparedLevel_t::windDirection},
        {"dewPointDef", &fmtPreparedLevel_t::dewPointDeficit},
        {"tempGrad", &fmtPreparedLevel_t::lapseRate},
        {"flyTime", &fmtPreparedLevel_t::flightTime},
        {"lat", &fmtPreparedLevel_t::latitude},
        {"lon", &fmtPreparedLevel_t::longitude},
    };
    for (const entry_t& p : properties)
        if (property == p.name) {
            const value_t& v = this->*p.member;
            return v.valid ? v.value : std::numeric_limits<double>::quiet_NaN();
        }
    return std::numeric_limits<double>::quiet_NaN();
}

fmtPreparedLevel_t levelFromRecord(const record_t& r) {
    fmtPreparedLevel_t level;
    const auto& t = r.humiTemp;
    const auto& tf = r.humiTempFilt;
    level.temperature =
        firstValid({value_t(tf.temperature, tf.temperatureValid), value_t(t.temperature, t.temperatureValid),
                    value_t(tf.temperatureNoRadCorr, tf.temperatureNoRadCorrValid),
                    value_t(t.temperatureNoRadCorr, t.temperatureNoRadCorrValid)});
    level.humidity =
        firstValid({value_t(tf.humidity, tf.humidityValid), value_t(t.humidity, t.humidityValid)});
    level.windDirection = firstValid(
        {value_t(r.windFilt.dirGrad, r.windFilt.dirGradValid), value_t(r.wind.dirGrad, r.wind.dirGradValid)});
    level.windSpeed = firstValid(
        {value_t(r.windFilt.speed, r.windFilt.speedValid), value_t(r.wind.speed, r.wind.speedValid)});
    const auto& position = r.coordFilt.wgs84Valid ? r.coordFilt : r.coord;
    if (position.wgs84Valid) {
        level.latitude = value_t(position.wgs84.lat);
        level.longitude = value_t(position.wgs84.lon);
    }
    const value_t height =
        firstValid({value_t(r.coordFilt.geopotentialHeight, r.coordFilt.geopotentialHeightValid),
                    value_t(r.coord.geopotentialHeight, r.coord.geopotentialHeightValid),
                    value_t(r.coordFilt.heightCorrected, r.coordFilt.heightCorrectedValid),
                    value_t(r.coord.heightCorrected, r.coord.heightCorrectedValid),
                    value_t(r.coordFilt.wgs84.alt, r.coordFilt.wgs84Valid),
                    value_t(r.coord.wgs84.alt, r.coord.wgs84Valid)});
    level.height = height.valid ? height.value : 0.0;
    level.unroundedHeight = level.height;
    const value_t pressure = firstValid(
        {value_t(r.pressureMeasured, r.pressureMeasuredValid), value_t(r.pressureCalc, r.pressureCalcValid)});
    level.pressure = pressure.valid ? pressure.value : 0.0;
    level.flightTime = value_t(r.flyTime, r.flyTimeValid);
    if (level.temperature.valid && level.humidity.valid)
        level.dewPointDeficit =
            value_t(level.temperature.value -
                    meteoSession::calcDewPoint(level.temperature.value, level.humidity.value));
    level.hasRecord = true;
    return level;
}

void interpolateRecord(const record_t& a, const record_t& b, record_t& out, double x0, double x1, double x) {
    const axis_t axis{x0, x1, x};
    out = record_t{};
    out.clear();
    interpolateHumiTemp(out.humiTemp, a.humiTemp, b.humiTemp, axis);
    interpolateHumiTemp(out.humiTempFilt, a.humiTempFilt, b.humiTempFilt, axis);
    interpolateField(out.pressureCalc, out.pressureCalcValid, a.pressureCalc, a.pressureCalcValid,
                     b.pressureCalc, b.pressureCalcValid, axis);
    interpolateField(out.pressureMeasured, out.pressureMeasuredValid, a.pressureMeasured,
                     a.pressureMeasuredValid, b.pressureMeasured, b.pressureMeasuredValid, axis);
    interpolateCoords(out.coord, a.coord, b.coord, axis);
    interpolateCoords(out.coordFilt, a.coordFilt, b.coordFilt, axis);
    interpolateField(out.flyTime, out.flyTimeValid, a.flyTime, a.flyTimeValid, b.flyTime, b.flyTimeValid,
                     axis);
    interpolateField(out.referenceTime, out.referenceTimeValid, a.referenceTime, a.referenceTimeValid,
                     b.referenceTime, b.referenceTimeValid, axis);
    interpolateRecordWind(out.windFilt, a.windFilt, b.windFilt, axis);
    interpolateRecordWind(out.wind, a.wind, b.wind, axis);
}

bool interpolateRecordIf(bool wanted, const record_t& a, const record_t& b, record_t& out, double x0,
                         double x1, double x) {
    if (wanted)
        interpolateRecord(a, b, out, x0, x1, x);
    return wanted;
}

fmtPreparedLevel_t interpolateLevel(const fmtPreparedLevel_t& a, const fmtPreparedLevel_t& b, double x0,
                                    double x1, double x) {
    const axis_t axis{x0, x1, x};
    fmtPreparedLevel_t out;
    out.temperature = interpolateValue(a.temperature, b.temperature, axis);
    out.humidity = interpolateValue(a.humidity, b.humidity, axis);
    out.latitude = interpolateValue(a.latitude, b.latitude, axis);
    out.longitude = interpolateValue(a.longitude, b.longitude, axis);
    out.flightTime = interpolateValue(a.flightTime, b.flightTime, axis);
    out.dewPointDeficit = interpolateValue(a.dewPointDeficit, b.dewPointDeficit, axis);
    out.lapseRate = interpolateValue(a.lapseRate, b.lapseRate, axis);
    const wind_t wind = interpolateWind({a.windSpeed, a.windDirection}, {b.windSpeed, b.windDirection}, axis);
    out.windSpeed = wind.speed;
    out.windDirection = wind.direction;
    auto either = [&axis](double va, double vb) {
        if (va > 0 && vb > 0)
            return axis.at(va, vb);
        return va > 0 ? va : vb;
    };
    out.height = either(a.height, b.height);
    out.unroundedHeight = out.height;
    out.pressure = either(a.pressure, b.pressure);
    out.recordIndex = a.recordIndex;
    out.hasRecord = a.hasRecord;
    return out;
}

} // namespace formats
