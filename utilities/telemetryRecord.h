#pragma once
// The telemetry record shared by decoders, processing, tables, formats and
// scripts, and the local weather reading. Both are binary images kept in data
// files and recovery data: the layout below must not change.
//
// Validity: a value that can be absent is followed by its own bool flag; a
// group produced together (ECEF x/y/z, WGS-84 lat/lon/alt, locator range/
// azimuth/elevation) shares one flag after the group. A value whose flag is
// false is undefined.
#include "utilities/extendedTelemetry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace kvBaseTypes {

// Earth-centred earth-fixed vector (position in m or velocity in m/s).
struct EcefVector_t {
    double x = 0;
    double y = 0;
    double z = 0;

    EcefVector_t() = default;
    EcefVector_t(double x, double y, double z) : x(x), y(y), z(z) {}
};

// WGS-84 geodetic coordinate: degrees, degrees, metres above the ellipsoid.
struct Wgs84Coord_t {
    double lat = 0;
    double lon = 0;
    double alt = 0;

    // Geodetic to earth-centred; always succeeds.
    bool toEcef(EcefVector_t& out) const;
};

// Locator measurement: metres, degrees, degrees.
struct RaeVector_t {
    double range = 0;
    double azimuth = 0;
    double elevation = 0;
};

struct zmTelemetryPartCoordRecord {
    EcefVector_t ecef;
    bool ecefValid = false;
    Wgs84Coord_t wgs84;
    bool wgs84Valid = false;
    double heightCorrected = 0; // geoid-corrected height
    bool heightCorrectedValid = false;
    double geopotentialHeight = 0;
    bool geopotentialHeightValid = false;
};

struct zmTelemetryPartWindSpeed {
    double dirRad = 0;
    bool dirRadValid = false;
    double dirGrad = 0;
    bool dirGradValid = false;
    double dirGradPlain = 0;
    bool dirGradPlainValid = false;
    double speed = 0;
    bool speedValid = false;
    double speedNorth = 0;
    bool speedNorthValid = false;
    double speedEast = 0;
    bool speedEastValid = false;
    double plainAngleOffset = 0; // always meaningful, no flag
};

struct zmTelemetryPartHumiTempStruct {
    double humidity = 0;
    bool humidityValid = false;
    double temperatureNoRadCorr = 0;
    bool temperatureNoRadCorrValid = false;
    double temperature = 0;
    bool temperatureValid = false;
    double dewPoint = 0;
    bool dewPointValid = false;
};

struct naviTelemetryDatas {
    int8_t sat0Type = 0;
    int8_t sat0Count = 0;
    int8_t sat1Type = 0;
    int8_t sat1Count = 0;
    double precisionXZ = 0;
    bool precisionXZValid = false;
    double precisionY = 0;
    bool precisionYValid = false;
};

struct zmTelemetryPartTunerInfo {
    double frequency = 0;
    bool frequencyValid = false;
    double rssi = 0; // dBm
    bool rssiValid = false;
};

// Azimuth and elevation of the sun in degrees for (latitude, longitude, time in
// seconds, zone offset in seconds); the geodesy module provides it.
using sunPositionFunction = std::function<std::pair<double, double>(double, double, double, double)>;

// Bit of a record's origin flags ("orig"): range, azimuth and elevation came
// from the tracking locator, which gave the position too.
inline constexpr int32_t originLocatorRae = 0x1;

struct zmTelemetryRecordStruct {
    zmTelemetryPartCoordRecord coord;     // as received and converted
    zmTelemetryPartCoordRecord coordFilt; // after the coordinate filter
    double referenceTime = 0;             // s from the session's fly-out date
    bool referenceTimeValid = false;
    double systemTime = 0; // station clock at reception, s since 1970
    bool systemTimeValid = false;
    EcefVector_t ecefSpeed; // unfiltered
    bool ecefSpeedValid = false;
    zmTelemetryPartWindSpeed wind;
    zmTelemetryPartWindSpeed windFilt;
    zmTelemetryPartHumiTempStruct humiTemp;
    zmTelemetryPartHumiTempStruct humiTempFilt;
    double pressureCalc = 0;
    bool pressureCalcValid = false;
    double pressureMeasured = 0;
    bool pressureMeasuredValid = false;
    naviTelemetryDatas navi;
    zmTelemetryPartTunerInfo tuner;
    double spare = 0; // copied with the record, read by no one
    extendedTelemetryRecord extended;
    int32_t recalcFlags = 0;
    double verticalVelocity = 0;
    bool verticalVelocityValid = false;
    double verticalVelocityFilt = 0;
    bool verticalVelocityFiltValid = false;
    RaeVector_t rae; // locator measurement
    bool raeValid = false;
    double signalQuality = 0;
    bool signalQualityValid = false;
    double fifoLoad = 0; // decoder input buffer fill when the frame was decoded
    bool fifoLoadValid = false;
    int32_t addingCounter = 0;
    int32_t originFlags = 0;
    double flyTime = 0;
    bool flyTimeValid = false;
    double gradTemp = 0;
    double gradHumi = 0;
    bool locked = false; // kept by the telemetry table from its data locks

    // Every flag off and the counters, gradients, offsets and extended type
    // zeroed; other values keep their bytes. Spare value and locked mark stay.
    void clear();

    // The record a binary image holds (recovery data, data files). A flag
    // byte other than 0 reads as set: a damaged image must not put a value
    // other than false or true into a bool.
    static zmTelemetryRecordStruct fromImage(const void* image);

    // Sun elevation in degrees at the record's absolute time (fly-out date plus
    // reference time), or -90 without a usable time or position.
    double sunElevation(double flyOutDate, const sunPositionFunction& sunPosition) const;

    // The reference time as "HH:MM:SS"; "00:00:00" when absent.
    std::string referenceTimeText() const;
};

struct zmLocalWeatherStationData_t {
    static constexpr size_t sourceNameSize = 48; // text of at most 47 chars and NUL

    zmTelemetryPartCoordRecord coord;
    double systemTime = 0;
    bool systemTimeValid = false;
    zmTelemetryPartWindSpeed wind;
    double humidity = 0;
    bool humidityValid = false;
    double temperature = 0;
    bool temperatureValid = false;
    double pressureCalc = 0;
    bool pressureCalcValid = false;
    double pressureMeasured = 0;
    bool pressureMeasuredValid = false;
    char sourceName[sourceNameSize] = {}; // its column uses the measured pressure's flag

    void clear();

    // As zmTelemetryRecordStruct::fromImage.
    static zmLocalWeatherStationData_t fromImage(const void* image);

    // Stores at most 47 characters, always NUL-terminated.
    void setSourceName(const std::string& name);
    std::string sourceNameText() const;
};

static_assert(std::is_standard_layout_v<zmTelemetryRecordStruct>);
static_assert(std::is_trivially_copyable_v<zmTelemetryRecordStruct>);
static_assert(std::is_standard_layout_v<zmLocalWeatherStationData_t>);
static_assert(std::is_trivially_copyable_v<zmLocalWeatherStationData_t>);

static_assert(sizeof(EcefVector_t) == 24 && sizeof(Wgs84Coord_t) == 24 && sizeof(RaeVector_t) == 24);
static_assert(sizeof(zmTelemetryPartCoordRecord) == 96);
static_assert(offsetof(zmTelemetryPartCoordRecord, wgs84) == 32);
static_assert(offsetof(zmTelemetryPartCoordRecord, heightCorrected) == 64);
static_assert(offsetof(zmTelemetryPartCoordRecord, geopotentialHeightValid) == 88);
static_assert(sizeof(zmTelemetryPartWindSpeed) == 104);
static_assert(offsetof(zmTelemetryPartWindSpeed, plainAngleOffset) == 96);
static_assert(sizeof(zmTelemetryPartHumiTempStruct) == 64);
static_assert(sizeof(naviTelemetryDatas) == 40);
static_assert(offsetof(naviTelemetryDatas, precisionXZ) == 8);
static_assert(sizeof(zmTelemetryPartTunerInfo) == 32);

static_assert(sizeof(zmTelemetryRecordStruct) == 872);
static_assert(offsetof(zmTelemetryRecordStruct, coordFilt) == 96);
static_assert(offsetof(zmTelemetryRecordStruct, referenceTime) == 192);
static_assert(offsetof(zmTelemetryRecordStruct, systemTime) == 208);
static_assert(offsetof(zmTelemetryRecordStruct, ecefSpeed) == 224);
static_assert(offsetof(zmTelemetryRecordStruct, wind) == 256);
static_assert(offsetof(zmTelemetryRecordStruct, windFilt) == 360);
static_assert(offsetof(zmTelemetryRecordStruct, humiTemp) == 464);
static_assert(offsetof(zmTelemetryRecordStruct, humiTempFilt) == 528);
static_assert(offsetof(zmTelemetryRecordStruct, pressureCalc) == 592);
static_assert(offsetof(zmTelemetryRecordStruct, pressureMeasured) == 608);
static_assert(offsetof(zmTelemetryRecordStruct, navi) == 624);
static_assert(offsetof(zmTelemetryRecordStruct, tuner) == 664);
static_assert(offsetof(zmTelemetryRecordStruct, spare) == 696);
static_assert(offsetof(zmTelemetryRecordStruct, extended) == 704);
static_assert(offsetof(zmTelemetryRecordStruct, recalcFlags) == 724);
static_assert(offsetof(zmTelemetryRecordStruct, verticalVelocity) == 728);
static_assert(offsetof(zmTelemetryRecordStruct, verticalVelocityFilt) == 744);
static_assert(offsetof(zmTelemetryRecordStruct, rae) == 760);
static_assert(offsetof(zmTelemetryRecordStruct, raeValid) == 784);
static_assert(offsetof(zmTelemetryRecordStruct, signalQuality) == 792);
static_assert(offsetof(zmTelemetryRecordStruct, fifoLoad) == 808);
static_assert(offsetof(zmTelemetryRecordStruct, addingCounter) == 820);
static_assert(offsetof(zmTelemetryRecordStruct, originFlags) == 824);
static_assert(offsetof(zmTelemetryRecordStruct, flyTime) == 832);
static_assert(offsetof(zmTelemetryRecordStruct, gradTemp) == 848);
static_assert(offsetof(zmTelemetryRecordStruct, gradHumi) == 856);
static_assert(offsetof(zmTelemetryRecordStruct, locked) == 864);

static_assert(sizeof(zmLocalWeatherStationData_t) == 328);
static_assert(offsetof(zmLocalWeatherStationData_t, systemTime) == 96);
static_assert(offsetof(zmLocalWeatherStationData_t, wind) == 112);
static_assert(offsetof(zmLocalWeatherStationData_t, humidity) == 216);
static_assert(offsetof(zmLocalWeatherStationData_t, temperature) == 232);
static_assert(offsetof(zmLocalWeatherStationData_t, pressureCalc) == 248);
static_assert(offsetof(zmLocalWeatherStationData_t, pressureMeasured) == 264);
static_assert(offsetof(zmLocalWeatherStationData_t, pressureMeasuredValid) == 272);
static_assert(offsetof(zmLocalWeatherStationData_t, sourceName) == 273);

} // namespace kvBaseTypes
