#include "tools/sondesim/s7NmeaPacketEncoder.h"

#include "geoMath/geoUtils.h"
#include "tools/sondesim/familyPacket.h"

#include <cmath>

namespace sondeSim {

namespace {
using namespace packetFields;

// Byte offsets of the fields between the head and the tail.
constexpr size_t latAt = 8, lonAt = 12, altAt = 16, speedAt = 20, courseAt = 22;
constexpr size_t nmeaSatellitesAt = 24, hdopAt = 25, vdopAt = 26;
constexpr packetTailLayout_t nmeaTail = {27, 29, 31, 33, 37, 41, 42};

constexpr double microDegrees = 1e6;
constexpr int16_t tenthsInCircle = 3600;

} // namespace

s7NmeaPacketEncoder::s7NmeaPacketEncoder(const sondeIdentity_t& identity)
    : parameters_(identity, s7FamilyRotation) {}

const std::vector<std::string>& s7NmeaPacketEncoder::fieldNames() const {
    static const std::vector<std::string> names = familyFieldNames(
        false, {"lat_deg", "lon_deg", "alt_m", "speedXY_ms", "course_deg", "sat_count", "HDOP", "VDOP"});
    return names;
}

void s7NmeaPacketEncoder::encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) {
    std::vector<uint8_t> p = startPacket(packetSize);
    putPacketHead(p, index, f.utc, false, out.fields);
    const sensorReadings_t sensors = sensorReadings(f, index);
    const int32_t lat = toInt32(f.lat * microDegrees);
    const int32_t lon = toInt32(f.lon * microDegrees);
    const int32_t alt = toInt32(f.heightEllipsoid * 100.0);
    // Ground speed in cm/s and the course over ground (towards) in tenths of a degree.
    const uint16_t speed = toUInt16(std::hypot(f.velocityEast, f.velocityNorth) * 100.0);
    double course = std::atan2(f.velocityEast, f.velocityNorth) * geoUtils::radToDeg;
    if (course < 0)
        course += 360.0;
    const int16_t courseTenths = static_cast<int16_t>(toInt16(course * 10.0) % tenthsInCircle);

    putLE32(p, latAt, static_cast<uint32_t>(lat));
    putLE32(p, lonAt, static_cast<uint32_t>(lon));
    putLE32(p, altAt, static_cast<uint32_t>(alt));
    putLE16(p, speedAt, speed);
    putLE16(p, courseAt, static_cast<uint16_t>(courseTenths));
    putU8(p, nmeaSatellitesAt, sensors.satellites);
    putU8(p, hdopAt, sensors.dilutionTenths);
    putU8(p, vdopAt, sensors.accuracyTenths);

    out.fields.insert(out.fields.end(),
                      {scaled(lat, 1.0 / microDegrees, 6), scaled(lon, 1.0 / microDegrees, 6),
                       scaled(alt, 0.01, 2), scaled(speed, 0.01, 2), scaled(courseTenths, 0.1, 1),
                       whole(sensors.satellites), scaled(sensors.dilutionTenths, 0.1, 1),
                       scaled(sensors.accuracyTenths, 0.1, 1)});
    putPacketTail(p, nmeaTail, f.air, sensors, parameters_.forPacket(index, f), out.fields);
    out.plain = p;
    out.air = std::move(p);
}

} // namespace sondeSim
