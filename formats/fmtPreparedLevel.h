#pragma once
// One level of the prepared sounding table, the request a writer builds the
// table with, and the conversions behind the levels: a telemetry record to a
// level, and the interpolation of records and levels between two sides.
#include "utilities/telemetryRecord.h"
#include "utilities/validatableValue.h"

#include <cstdint>
#include <string>

namespace formats {

// What a writer asks of the prepared table (kinds: preparedTableType).
struct fmtPreparedDataRequest_t {
    uint32_t kind = 0;
    bool excludeStartPoint = false; // the surface level stands for a special point at the first used record
    bool blankAfter100hPa = false;  // a blank line after the 100 hPa level instead of marking it
    int32_t pressureDecimals = 1;
    uint32_t maxWindCount = 0; // entries kept per maximum-wind list (FM 35 only)
    bool stopAt100hPa = false; // no level above 100 hPa (a preliminary message)
    double pressureFactor = 1; // set by the table: 10 ^ pressureDecimals

    // The three switches from the scripts' bit set (preparedRequestFlags).
    void setFlags(uint32_t flags);
};

struct fmtPreparedLevel_t {
    using value_t = kvBaseTypes::validatableValue<double>;

    double height = 0;            // geopotential metres, rounded; 0 when no source height is valid
    double unroundedHeight = 0;   // before that rounding
    double pressure = 0;          // hPa, rounded to the request's decimals; 0 when none is valid
    double unroundedPressure = 0; // before that rounding: what a coded group rounds once
    double codedPressure = 0;     // FM 35: whole hPa from 100 hPa, tenths above (merge only)
    value_t temperature;          // degrees Celsius
    value_t humidity;             // percent
    value_t windDirection;        // degrees
    value_t windSpeed;            // m/s
    value_t dewPointDeficit;      // temperature minus dew point
    value_t lapseRate;            // degrees per 100 m, positive when cooling upward
    value_t latitude;
    value_t longitude;
    value_t flightTime; // seconds since launch
    uint64_t recordIndex = 0;
    bool hasRecord = false; // recordIndex names the telemetry record the level comes from
    uint32_t flags = 0;     // preparedLevelFlags
    uint32_t spare = 0;     // carried along, read by nobody

    // A valued property as scripts see it ("temp", "humi", "windSpeed",
    // "windDir", "dewPointDef", "tempGrad", "flyTime", "lat", "lon"): the
    // value, or a quiet NaN when it is missing or the name is unknown.
    double scriptValue(const std::string& property) const;
};

// The level of one record: each value from its first valid source (filtered
// before raw, radiation-corrected before not); no flags, no record index.
fmtPreparedLevel_t levelFromRecord(const kvBaseTypes::zmTelemetryRecordStruct& record);

// The record between a (at coordinate x0) and b (at x1) at coordinate x:
// temperatures, humidities, dew points, pressures, heights, both positions,
// flight and reference time and both winds; everything else of out is missing.
// A value valid on one side only is taken from that side.
void interpolateRecord(const kvBaseTypes::zmTelemetryRecordStruct& a,
                       const kvBaseTypes::zmTelemetryRecordStruct& b,
                       kvBaseTypes::zmTelemetryRecordStruct& out, double x0, double x1, double x);
// The same, only when wanted; false (out untouched) otherwise.
bool interpolateRecordIf(bool wanted, const kvBaseTypes::zmTelemetryRecordStruct& a,
                         const kvBaseTypes::zmTelemetryRecordStruct& b,
                         kvBaseTypes::zmTelemetryRecordStruct& out, double x0, double x1, double x);
// The level between a and b: values as records, height and pressure from
// the side above 0 when the other is not; record link from a, no flags.
fmtPreparedLevel_t interpolateLevel(const fmtPreparedLevel_t& a, const fmtPreparedLevel_t& b, double x0,
                                    double x1, double x);

} // namespace formats
