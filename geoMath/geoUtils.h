#pragma once
// Stateless geodesy and astronomy helpers of the sounding session. Angles are
// degrees unless a name says radians, lengths metres, times seconds. All
// functions are reentrant and allocate nothing.
#include "utilities/telemetryRecord.h"

namespace geoUtils {

// Radians per degree, and degrees per radian.
inline constexpr double degToRad = 0.017453292519943295;
inline constexpr double radToDeg = 57.29577951308232;

// ECEF to WGS-84 geodetic; longitude in (-180, 180]. False, out untouched,
// for a point within 1 m of the polar axis or of the centre, or not finite.
bool ecef_to_wgs84(const kvBaseTypes::EcefVector_t& in, kvBaseTypes::Wgs84Coord_t& out);

// WGS-84 geodetic to ECEF; always true.
bool wgs84_to_ecef(const kvBaseTypes::Wgs84Coord_t& in, kvBaseTypes::EcefVector_t& out);

// Geopotential height of a geoid-corrected height at a latitude in radians.
double geopotential_height(double height, double latitudeRad);

// Wind from two consecutive sonde positions. Fills speed, direction (radians
// and degrees), north and east components of the from-direction and returns
// true; with an invalid or non-finite input or reference times within 0.0001 s
// clears those five flags and returns false. The plain angle and its offset stay untouched.
bool wind_from_positions(const kvBaseTypes::EcefVector_t& prevEcef, bool prevEcefValid,
                         const kvBaseTypes::EcefVector_t& curEcef, bool curEcefValid,
                         const kvBaseTypes::Wgs84Coord_t& curWgs, bool curWgsValid, double prevTime,
                         bool prevTimeValid, double curTime, bool curTimeValid,
                         kvBaseTypes::zmTelemetryPartWindSpeed& out);

// Linear blend in time from the surface wind (speed m/s, from-direction in
// degrees) at t0 to the source wind at t1, written into dst. False, dst
// untouched, when src or dst lacks a valid speed or direction in radians.
bool blend_surface_wind(double surfaceSpeed, double surfaceDirection, double t0, double t, double t1,
                        const kvBaseTypes::zmTelemetryPartWindSpeed& src,
                        kvBaseTypes::zmTelemetryPartWindSpeed& dst);

double vector_length(double x, double y, double z);

// Locator measurement (range, azimuth, elevation) seen from the station to ECEF.
void rae_to_ecef(const kvBaseTypes::EcefVector_t& station, const kvBaseTypes::Wgs84Coord_t& stationGeo,
                 const kvBaseTypes::RaeVector_t& rae, kvBaseTypes::EcefVector_t& out);

// Sun position for a time in seconds since 1970 UTC and a zone offset in
// seconds: out[0] azimuth (0 north, clockwise, [0, 360)), out[1] elevation.
void calcSunPosition(double out[2], double lat, double lon, double time, double tzOffset);

// Days since J2000.0 for a calendar date and decimal hours.
double days_since_j2000(double year, double month, double day, double hours);

} // namespace geoUtils
