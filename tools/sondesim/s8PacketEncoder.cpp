#include "tools/sondesim/s8PacketEncoder.h"

#include "utilities/md5.h"

namespace sondeSim {

namespace {
const std::vector<uint8_t> s8Rotation = {addParam::serial, addParam::battery, addParam::currentDate,
                                         addParam::manufactureDate, addParam::sensorSerial};
} // namespace

s8PacketEncoder::s8PacketEncoder(const sondeIdentity_t& identity)
    : s7PacketEncoder(identity, s8Rotation), key_(scramblingKey(identity.serial)) {}

void s8PacketEncoder::encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) {
    s7PacketEncoder::encode(f, index, out);
    scramble(out.air, key_);
}

s8PacketEncoder::key_t s8PacketEncoder::scramblingKey(const std::string& serial) {
    kvUtils::md5Context_t context;
    kvUtils::md5Init(context);
    kvUtils::md5Update(context, serial.data(), static_cast<uint32_t>(serial.size()));
    key_t key;
    kvUtils::md5Final(key.data(), context);
    return key;
}

void s8PacketEncoder::scramble(std::vector<uint8_t>& packet, const key_t& key) {
    for (size_t i = firstScrambledByte; i < packet.size(); ++i)
        packet[i] ^= key[(i - firstScrambledByte) % key.size()];
}

} // namespace sondeSim
