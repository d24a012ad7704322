#pragma once
// A sounding as a decoder delivers it, one record a second: ground, ascent
// at 5 m/s drifting east at 8 m/s, burst at the top, fall at 15 m/s; the
// temperature of a standard atmosphere with its tropopause at 11 km.
#include "geoMath/geoUtils.h"
#include "utilities/telemetryRecord.h"

#include <algorithm>
#include <cmath>

namespace kvTest::decodedFlight {

constexpr double stationLat = 55.75, stationLon = 37.62, stationAlt = 150.0;

inline kvBaseTypes::zmTelemetryRecordStruct flightRecord(int second, int groundSeconds, double topHeight) {
    const double ascentSeconds = (topHeight - stationAlt) / 5.0;
    const double airborne = std::max(0, second - groundSeconds);
    double h = stationAlt + 5.0 * std::min(airborne, ascentSeconds);
    if (airborne > ascentSeconds)
        h = std::max(stationAlt, topHeight - 15.0 * (airborne - ascentSeconds));
    const double metrePerDegreeLon = 111320.0 * std::cos(stationLat * M_PI / 180.0);
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    const kvBaseTypes::Wgs84Coord_t geo{stationLat, stationLon + 8.0 * airborne / metrePerDegreeLon, h};
    geoUtils::wgs84_to_ecef(geo, r.coord.ecef);
    r.coord.ecefValid = true;
    r.referenceTime = 43200.0 + second;
    r.referenceTimeValid = true;
    const double above = h - stationAlt;
    r.humiTemp.temperatureNoRadCorr = 15.0 - 6.5 * std::min(above, 11000.0) / 1000.0;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.humiTemp.humidity = std::max(5.0, 85.0 - above / 150.0);
    r.humiTemp.humidityValid = true;
    return r;
}

} // namespace kvTest::decodedFlight
