#include "utilities/telemetryRecord.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

namespace kvBaseTypes {

namespace {

constexpr long long secondsPerDayWhole = 86400;

void clearCoord(zmTelemetryPartCoordRecord& c) {
    c.ecefValid = false;
    c.wgs84Valid = false;
    c.heightCorrectedValid = false;
    c.geopotentialHeightValid = false;
}

void clearWind(zmTelemetryPartWindSpeed& w) {
    w.dirRadValid = false;
    w.dirGradValid = false;
    w.dirGradPlainValid = false;
    w.speedValid = false;
    w.speedNorthValid = false;
    w.speedEastValid = false;
    w.plainAngleOffset = 0;
}

void clearHumiTemp(zmTelemetryPartHumiTempStruct& h) {
    h.humidityValid = false;
    h.temperatureNoRadCorrValid = false;
    h.temperatureValid = false;
    h.dewPointValid = false;
}

using record_t = zmTelemetryRecordStruct;
using weather_t = zmLocalWeatherStationData_t;

// The bools of the images by offset: those of each part relative to the part,
// then where the parts and the remaining bools sit in each image.
constexpr size_t coordFlags[] = {
    offsetof(zmTelemetryPartCoordRecord, ecefValid), offsetof(zmTelemetryPartCoordRecord, wgs84Valid),
    offsetof(zmTelemetryPartCoordRecord, heightCorrectedValid),
    offsetof(zmTelemetryPartCoordRecord, geopotentialHeightValid)};
constexpr size_t windFlags[] = {
    offsetof(zmTelemetryPartWindSpeed, dirRadValid),   offsetof(zmTelemetryPartWindSpeed, dirGradValid),
    offsetof(zmTelemetryPartWindSpeed, dirGradPlainValid), offsetof(zmTelemetryPartWindSpeed, speedValid),
    offsetof(zmTelemetryPartWindSpeed, speedNorthValid), offsetof(zmTelemetryPartWindSpeed, speedEastValid)};
constexpr size_t humiTempFlags[] = {offsetof(zmTelemetryPartHumiTempStruct, humidityValid),
                                    offsetof(zmTelemetryPartHumiTempStruct, temperatureNoRadCorrValid),
                                    offsetof(zmTelemetryPartHumiTempStruct, temperatureValid),
                                    offsetof(zmTelemetryPartHumiTempStruct, dewPointValid)};
constexpr size_t naviFlags[] = {offsetof(naviTelemetryDatas, precisionXZValid),
                                offsetof(naviTelemetryDatas, precisionYValid)};
constexpr size_t tunerFlags[] = {offsetof(zmTelemetryPartTunerInfo, frequencyValid),
                                 offsetof(zmTelemetryPartTunerInfo, rssiValid)};
constexpr size_t single[] = {0};

struct flagGroup {
    size_t at;
    std::span<const size_t> flags;
};

const flagGroup recordFlags[] = {
    {offsetof(record_t, coord), coordFlags},
    {offsetof(record_t, coordFilt), coordFlags},
    {offsetof(record_t, wind), windFlags},
    {offsetof(record_t, windFilt), windFlags},
    {offsetof(record_t, humiTemp), humiTempFlags},
    {offsetof(record_t, humiTempFilt), humiTempFlags},
    {offsetof(record_t, navi), naviFlags},
    {offsetof(record_t, tuner), tunerFlags},
    {offsetof(record_t, referenceTimeValid), single},
    {offsetof(record_t, systemTimeValid), single},
    {offsetof(record_t, ecefSpeedValid), single},
    {offsetof(record_t, pressureCalcValid), single},
    {offsetof(record_t, pressureMeasuredValid), single},
    {offsetof(record_t, verticalVelocityValid), single},
    {offsetof(record_t, verticalVelocityFiltValid), single},
    {offsetof(record_t, raeValid), single},
    {offsetof(record_t, signalQualityValid), single},
    {offsetof(record_t, fifoLoadValid), single},
    {offsetof(record_t, flyTimeValid), single},
    {offsetof(record_t, locked), single},
};

const flagGroup weatherFlags[] = {
    {offsetof(weather_t, coord), coordFlags},
    {offsetof(weather_t, wind), windFlags},
    {offsetof(weather_t, systemTimeValid), single},
    {offsetof(weather_t, humidityValid), single},
    {offsetof(weather_t, temperatureValid), single},
    {offsetof(weather_t, pressureCalcValid), single},
    {offsetof(weather_t, pressureMeasuredValid), single},
};

template <typename Record> Record fromFlaggedImage(const void* image, std::span<const flagGroup> groups) {
    unsigned char bytes[sizeof(Record)];
    std::memcpy(bytes, image, sizeof(Record));
    for (const flagGroup& g : groups)
        for (const size_t offset : g.flags)
            bytes[g.at + offset] = bytes[g.at + offset] != 0 ? 1 : 0;
    Record r;
    std::memcpy(&r, bytes, sizeof(Record));
    return r;
}

void appendTwoDigits(std::string& out, long long part) {
    if (part < 10)
        out += '0';
    out += std::to_string(part);
}

} // namespace

bool Wgs84Coord_t::toEcef(EcefVector_t& out) const {
    // WGS-84 ellipsoid, so heights agree with every standard tool.
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    constexpr double e2 = f * (2.0 - f);
    constexpr double degToRad = 0.017453292519943295;
    const double phi = lat * degToRad;
    const double lambda = lon * degToRad;
    const double sinPhi = std::sin(phi);
    const double n = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    out.x = (n + alt) * std::cos(phi) * std::cos(lambda);
    out.y = (n + alt) * std::cos(phi) * std::sin(lambda);
    out.z = (n * (1.0 - e2) + alt) * sinPhi;
    return true;
}

void zmTelemetryRecordStruct::clear() {
    clearCoord(coord);
    clearCoord(coordFilt);
    coordFilt.heightCorrected = 0;
    referenceTimeValid = false;
    systemTimeValid = false;
    ecefSpeedValid = false;
    clearWind(wind);
    clearWind(windFilt);
    clearHumiTemp(humiTemp);
    clearHumiTemp(humiTempFilt);
    pressureCalcValid = false;
    pressureMeasuredValid = false;
    navi.sat0Count = 0;
    navi.sat1Count = 0;
    navi.precisionXZValid = false;
    navi.precisionYValid = false;
    tuner.frequencyValid = false;
    tuner.rssiValid = false;
    extended.type = extendedTelemetryRecord::typeNone;
    recalcFlags = 0;
    verticalVelocityValid = false;
    verticalVelocityFiltValid = false;
    raeValid = false;
    signalQualityValid = false;
    fifoLoadValid = false;
    addingCounter = 0;
    originFlags = 0;
    flyTimeValid = false;
    gradTemp = 0;
    gradHumi = 0;
}

zmTelemetryRecordStruct zmTelemetryRecordStruct::fromImage(const void* image) {
    return fromFlaggedImage<zmTelemetryRecordStruct>(image, recordFlags);
}

double zmTelemetryRecordStruct::sunElevation(double flyOutDate,
                                             const sunPositionFunction& sunPosition) const {
    const zmTelemetryPartCoordRecord& c = coordFilt.wgs84Valid ? coordFilt : coord;
    if (!referenceTimeValid || !c.wgs84Valid || !sunPosition)
        return -90;
    return sunPosition(c.wgs84.lat, c.wgs84.lon, flyOutDate + referenceTime, 0).second;
}

std::string zmTelemetryRecordStruct::referenceTimeText() const {
    // A non-finite or absurd time is as good as none (and must not reach the
    // integer conversion).
    if (!referenceTimeValid || !std::isfinite(referenceTime) || std::fabs(referenceTime) >= 1e15)
        return "00:00:00";
    long long s = static_cast<long long>(std::trunc(referenceTime));
    // A flight's times run on past midnight; the sonde's clock, and this text, start the day again.
    if (s >= secondsPerDayWhole)
        s %= secondsPerDayWhole;
    std::string out;
    if (s < 0) {
        out += '-';
        s = -s;
    }
    appendTwoDigits(out, s / 3600);
    out += ':';
    appendTwoDigits(out, (s / 60) % 60);
    out += ':';
    appendTwoDigits(out, s % 60);
    return out;
}

void zmLocalWeatherStationData_t::clear() {
    clearCoord(coord);
    systemTimeValid = false;
    clearWind(wind);
    humidityValid = false;
    temperatureValid = false;
    pressureCalcValid = false;
    pressureMeasuredValid = false;
}

zmLocalWeatherStationData_t zmLocalWeatherStationData_t::fromImage(const void* image) {
    return fromFlaggedImage<zmLocalWeatherStationData_t>(image, weatherFlags);
}

void zmLocalWeatherStationData_t::setSourceName(const std::string& name) {
    std::memset(sourceName, 0, sizeof(sourceName));
    std::memcpy(sourceName, name.data(), std::min(name.size(), sizeof(sourceName) - 1));
}

std::string zmLocalWeatherStationData_t::sourceNameText() const {
    return std::string(sourceName, strnlen(sourceName, sizeof(sourceName) - 1));
}

} // namespace kvBaseTypes
