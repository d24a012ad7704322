#pragma once
// The S8 packet: the S7 layout with bytes 4 to 50 scrambled by the MD5 digest
// of the sonde's serial number text, and its own rotation of additional
// parameters.
#include "tools/sondesim/s7PacketEncoder.h"

#include <array>

namespace sondeSim {

class s8PacketEncoder : public s7PacketEncoder {
public:
    using key_t = std::array<uint8_t, 16>;
    static constexpr size_t firstScrambledByte = 4;

    // The key is the digest of identity.serial's bytes (the empty text's digest when empty).
    explicit s8PacketEncoder(const sondeIdentity_t& identity);

    void encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) override;

    static key_t scramblingKey(const std::string& serial);
    // Byte 4 + i ^= key[i mod 16] up to the end of the packet; applying it twice restores the packet.
    static void scramble(std::vector<uint8_t>& packet, const key_t& key);

private:
    key_t key_;
};

} // namespace sondeSim
