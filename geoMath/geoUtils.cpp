#include "geoMath/geoUtils.h"

#include "logControl/processLogger.h"
#include "utilities/timeUtils.h"

#include <cmath>

KV_LOG_GROUP("geoUtils", "GEO math utilites", 4);

namespace geoUtils {

namespace {
// WGS-84 ellipsoid, the same one the record's own conversion uses.
constexpr double semiMajor = 6378137.0;
constexpr double flattening = 1.0 / 298.257223563;
constexpr double oneMinusF = 1.0 - flattening;
constexpr double eccSq = flattening * (2.0 - flattening);
constexpr double eccSqA = eccSq * semiMajor;

constexpr double twoPi = 6.283185307179586;

constexpr double gravity45 = 9.80616;
constexpr double gravityStd = 9.80665;
constexpr double earthRadius = 6356767.0;

constexpr double minTimeStep = 0.0001;

void clearWindFlags(kvBaseTypes::zmTelemetryPartWindSpeed& w) {
    w.speedValid = false;
    w.dirRadValid = false;
    w.dirGradValid = false;
    w.speedNorthValid = false;
    w.speedEastValid = false;
}

void writeWind(double north, double east, kvBaseTypes::zmTelemetryPartWindSpeed& w) {
    double dir = std::atan2(east, north);
    if (dir < 0)
        dir += twoPi;
    w.dirRad = dir;
    w.dirRadValid = true;
    w.speed = std::hypot(north, east);
    w.speedValid = true;
    w.speedEast = east;
    w.speedEastValid = true;
    w.speedNorth = north;
    w.speedNorthValid = true;
    w.dirGrad = dir * radToDeg;
    w.dirGradValid = true;
}
} // namespace

bool ecef_to_wgs84(const kvBaseTypes::EcefVector_t& in, kvBaseTypes::Wgs84Coord_t& out) {
    const double x = in.x;
    const double y = in.y;
    const double z = in.z;
    // A damaged position must not come out as a valid geodetic one.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    const double p = std::hypot(x, y);
    const double r = std::hypot(p, z);
    if (p < 1.0 || r < 1.0)
        return false;

    const double u = std::atan((eccSqA / r + oneMinusF) * z / p);
    const double sinU = std::sin(u);
    const double cosU = std::cos(u);
    const double phi = std::atan((eccSqA * sinU * sinU * sinU + z * oneMinusF) /
                                 (oneMinusF * (p - eccSqA * cosU * cosU * cosU)));
    double lon = std::atan(y / x) * radToDeg;
    if (x < 0)
        lon += 180.0;
    if (lon > 180.0)
        lon -= 360.0;

    // Height from the closed-form latitude, which is accurate to far below a
    // millimetre; iterating on the geocentric latitude to a 1e-4 rad limit
    // leaves errors of several centimetres.
    const double heightLat = phi;
    const double sinH = std::sin(heightLat);
    const double w = 1.0 - eccSq * sinH * sinH;

    out.lat = phi * radToDeg;
    out.lon = lon;
    out.alt = z * sinH + p * std::cos(heightLat) - semiMajor * std::sqrt(w);
    return true;
}

bool wgs84_to_ecef(const kvBaseTypes::Wgs84Coord_t& in, kvBaseTypes::EcefVector_t& out) {
    return in.toEcef(out);
}

double geopotential_height(double height, double latitudeRad) {
    const double c2 = std::cos(2.0 * latitudeRad);
    const double g = gravity45 * (1.0 - 0.0026373 * c2 + 0.0000059 * c2 * c2);
    return g * height * earthRadius / (gravityStd * (height + earthRadius));
}

bool wind_from_positions(const kvBaseTypes::EcefVector_t& prevEcef, bool prevEcefValid,
                         const kvBaseTypes::EcefVector_t& curEcef, bool curEcefValid,
                         const kvBaseTypes::Wgs84Coord_t& curWgs, bool curWgsValid, double prevTime,
                         bool prevTimeValid, double curTime, bool curTimeValid,
                         kvBaseTypes::zmTelemetryPartWindSpeed& out) {
    if (!prevEcefValid || !curEcefValid || !curWgsValid || !prevTimeValid || !curTimeValid ||
        !(std::fabs(prevTime - curTime) > minTimeStep)) {
        clearWindFlags(out);
        return false;
    }
    const double dt = curTime - prevTime;
    const double vx = (curEcef.x - prevEcef.x) / dt;
    const double vy = (curEcef.y - prevEcef.y) / dt;
    const double vz = (curEcef.z - prevEcef.z) / dt;
    const double phi = curWgs.lat * degToRad;
    const double lambda = curWgs.lon * degToRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    // Components of the direction the wind comes from: the negated local
    // northward and eastward velocities of the sonde.
    const double north = vx * sinPhi * cosLambda + vy * sinPhi * sinLambda - vz * cosPhi;
    const double east = vx * sinLambda - vy * cosLambda;
    // Damaged positions give no wind rather than a valid NaN or infinite one.
    if (!std::isfinite(north) || !std::isfinite(east)) {
        clearWindFlags(out);
        return false;
    }
    writeWind(north, east, out);
    return true;
}

bool blend_surface_wind(double surfaceSpeed, double surfaceDirection, double t0, double t, double t1,
                        const kvBaseTypes::zmTelemetryPartWindSpeed& src,
                        kvBaseTypes::zmTelemetryPartWindSpeed& dst) {
    if (!src.speedValid || !src.dirRadValid || !dst.speedValid || !dst.dirRadValid)
        return false;
    const double dirRad = surfaceDirection * degToRad;
    const double northS = surfaceSpeed * std::cos(dirRad);
    const double eastS = surfaceSpeed * std::sin(dirRad);
    const double northR = src.speedNorthValid ? src.speedNorth : src.speed * std::cos(src.dirRad);
    const double eastR = src.speedEastValid ? src.speedEast : src.speed * std::sin(src.dirRad);
    auto blend = [&](double ys, double yr) {
        if (t1 == t0)
            return (ys + yr) / 2.0;
        return ys + (t - t0) / (t1 - t0) * (yr - ys);
    };
    writeWind(blend(northS, northR), blend(eastS, eastR), dst);
    return true;
}

double vector_length(double x, double y, double z) {
    return std::sqrt(z * z + x * x + y * y);
}

void rae_to_ecef(const kvBaseTypes::EcefVector_t& station, const kvBaseTypes::Wgs84Coord_t& stationGeo,
                 const kvBaseTypes::RaeVector_t& rae, kvBaseTypes::EcefVector_t& out) {
    const double phi = stationGeo.lat * degToRad;
    const double lambda = stationGeo.lon * degToRad;
    const double az = rae.azimuth * degToRad;
    const double el = rae.elevation * degToRad;
    const double range = rae.range;

    const double south = -range * std::cos(el) * std::cos(az);
    const double east = range * std::cos(el) * std::sin(az);
    const double zenith = range * std::sin(el);

    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    // Read all inputs before writing: out may alias station.
    const double x = station.x + sinPhi * cosLambda * south - sinLambda * east + cosPhi * cosLambda * zenith;
    const double y = station.y + sinPhi * sinLambda * south + cosLambda * east + cosPhi * sinLambda * zenith;
    const double z = station.z - cosPhi * south + sinPhi * zenith;
    const kvBaseTypes::EcefVector_t st = station;
    out.x = x;
    out.y = y;
    out.z = z;

    KVLOG_V << "rae_to_ecef -- RAE="
            << "  STATION lat=" << stationGeo.lat << ", lon=" << stationGeo.lon << "  STAT_ECEF X=" << st.x
            << ", Y=" << st.y << ", Z=" << st.z << "  AZ=" << rae.azimuth << ", EL=" << rae.elevation
            << ", RG=" << rae.range << "  ECEF X=" << out.x << ", Y=" << out.y << ", Z=" << out.z
            << "   SOUTH=" << south << ", EAST=" << east << ", ZENITH=" << zenith;
}

double days_since_j2000(double year, double month, double day, double hours) {
    return 367.0 * year - std::floor(1.75 * (year + std::floor((month + 9.0) / 12.0))) +
           std::floor(275.0 * month / 9.0) + day - 730531.5 + hours / 24.0;
}

void calcSunPosition(double out[2], double lat, double lon, double time, double tzOffset) {
    kvUtils::timeParts_t parts;
    double year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (kvUtils::timeToParts(time, parts)) {
        year = parts.year;
        month = parts.month;
        day = parts.day;
        hour = parts.hour;
        minute = parts.minute;
        second = parts.seconds;
    }
    const double hours = hour - tzOffset / 3600.0 + (minute + second / 60.0) / 60.0;
    const double d = days_since_j2000(year, month, day, hours);
    const double T = d / 36525.0;

    const double meanAnomaly =
        std::fmod(357.5291 + 35999.0503 * T - 0.0001559 * T * T - 0.00000045 * T * T * T, 360.0);
    const double meanLongitude = std::fmod(280.46645 + 36000.76983 * T + 0.0003032 * T * T, 360.0);
    const double m = meanAnomaly * degToRad;
    const double centre = (1.9146 - 0.004817 * T - 0.000014 * T * T) * std::sin(m) +
                          (0.019993 - 0.000101 * T) * std::sin(2.0 * m) + 0.00029 * std::sin(3.0 * m);
    const double eclLon = (meanLongitude + centre) * degToRad;

    const double obliquity = (23.43999 - 0.013 * T) * degToRad;
    const double declination = std::asin(std::sin(obliquity) * std::sin(eclLon));
    const double rightAsc = std::fmod(
        std::atan2(std::cos(obliquity) * std::sin(eclLon), std::cos(eclLon)) * radToDeg + 360.0, 360.0);

    const double sidereal = std::fmod(
        280.46061837 + 360.98564736629 * d + 0.000387933 * T * T - T * T * T / 3.871e7 + 360.0, 360.0);
    const double hourAngle = (sidereal + lon - rightAsc) * degToRad;
    const double phi = lat * degToRad;

    const double elevation = std::asin(std::sin(declination) * std::sin(phi) +
                                       std::cos(declination) * std::cos(phi) * std::cos(hourAngle)) *
                             radToDeg;
    double azimuth = std::atan2(std::sin(hourAngle),
                                std::sin(phi) * std::cos(hourAngle) - std::cos(phi) * std::tan(declination)) *
                     radToDeg;
    if (azimuth < 0)
        azimuth += 360.0;
    azimuth = std::fmod(azimuth + 180.0, 360.0);

    out[0] = azimuth;
    out[1] = elevation;
}

} // namespace geoUtils
