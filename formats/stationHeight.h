#pragma once
// The station's height above mean sea level, for the messages that report
// one. "station.pos.alt" is the station's WGS-84 (ellipsoid) height, as the
// sonde's fix and the geodesy set it; the messages take it through the geoid
// the processing takes the sonde's heights with, so the station and the
// flight share one sea level.
#include <string>

namespace egm2008 {
class correctorInterpolator;
}
namespace kvOptions {
class optionsInterface;
}

namespace formats {

class fmtIOContext_t;

// "station.pos.alt" (default 0) less the geoid undulation at "station.pos.lat"
// and "station.pos.lon". Without a geoid, or where its grid gives no value,
// the WGS-84 height as it is, as the processing then takes heights.
double stationSeaLevelHeight(kvOptions::optionsInterface& options,
                             const egm2008::correctorInterpolator* geoid);

// The same with the context's geoid (fmtIOContext_t::getGeoid).
double stationSeaLevelHeight(kvOptions::optionsInterface& options, const fmtIOContext_t& context);

// The four digits of a station height group (TEMP MOBIL's h0h0h0h0, the meteo
// messages' station height) for a height in whole metres: below sea level
// 5000 plus its depth, as the three-digit groups give a negative height as
// 500 plus its depth.
std::string stationHeightDigits(long long metres);

} // namespace formats
