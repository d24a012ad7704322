#include "tools/sondesim/s7PacketEncoder.h"

#include "tools/sondesim/familyPacket.h"

namespace sondeSim {

namespace {
using namespace packetFields;

// Byte offsets of the fields between the head and the tail.
constexpr size_t posXAt = 9, posYAt = 13, posZAt = 17;
constexpr size_t speedXAt = 21, speedYAt = 23, speedZAt = 25;
constexpr size_t s7SatellitesAt = 27, accuracyAt = 28, accuracyVAt = 29;
constexpr packetTailLayout_t s7Tail = {30, 32, 34, 36, 40, 44, 45};

} // namespace

s7PacketEncoder::s7PacketEncoder(const sondeIdentity_t& identity)
    : s7PacketEncoder(identity, s7FamilyRotation) {}

s7PacketEncoder::s7PacketEncoder(const sondeIdentity_t& identity, const std::vector<uint8_t>& rotation)
    : parameters_(identity, rotation) {}

const std::vector<std::string>& s7PacketEncoder::fieldNames() const {
    static const std::vector<std::string> names =
        familyFieldNames(true, {"posX_m", "posY_m", "posZ_m", "speedX_ms", "speedY_ms", "speedZ_ms",
                                "sat_count", "accuracy_XYZ", "accuracy_V"});
    return names;
}

void s7PacketEncoder::encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) {
    std::vector<uint8_t> p = startPacket(packetSize);
    putPacketHead(p, index, f.utc, true, out.fields);
    const sensorReadings_t sensors = sensorReadings(f, index);
    const int32_t pos[3] = {toInt32(f.ecef.x * 100.0), toInt32(f.ecef.y * 100.0), toInt32(f.ecef.z * 100.0)};
    const int16_t speed[3] = {toInt16(f.ecefVelocity.x * 100.0), toInt16(f.ecefVelocity.y * 100.0),
                              toInt16(f.ecefVelocity.z * 100.0)};
    const size_t posAt[3] = {posXAt, posYAt, posZAt};
    const size_t speedAt[3] = {speedXAt, speedYAt, speedZAt};
    for (int i = 0; i < 3; ++i) {
        putLE32(p, posAt[i], static_cast<uint32_t>(pos[i]));
        putLE16(p, speedAt[i], static_cast<uint16_t>(speed[i]));
    }
    putU8(p, s7SatellitesAt, sensors.satellites);
    putU8(p, accuracyAt, sensors.accuracy);
    putU8(p, accuracyVAt, sensors.accuracyTenths);

    out.fields.insert(out.fields.end(),
                      {scaled(pos[0], 0.01, 2), scaled(pos[1], 0.01, 2), scaled(pos[2], 0.01, 2),
                       scaled(speed[0], 0.01, 2), scaled(speed[1], 0.01, 2), scaled(speed[2], 0.01, 2),
                       whole(sensors.satellites), whole(sensors.accuracy),
                       scaled(sensors.accuracyTenths, 0.1, 1)});
    putPacketTail(p, s7Tail, f.air, sensors, parameters_.forPacket(index, f), out.fields);
    out.plain = p;
    out.air = std::move(p);
}

} // namespace sondeSim
