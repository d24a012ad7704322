#pragma once
// The 5QT frame: no position of its own (a locator tracks the sonde), types
// 1, 2, 5 and 3 in turn, of 34, 41, 24 and 8 bytes, named by byte 4. Type 1
// goes on the air most significant byte first, the others little-endian.
#include "tools/sondesim/packetEncoder.h"

#include <cstdint>

namespace sondeSim {

class qt5PacketEncoder : public packetEncoder {
public:
    static constexpr size_t longestFrame = 41;

    size_t frameBytes() const override { return longestFrame; }
    double measurementOffset() const override { return 0.0; }
    const std::vector<std::string>& fieldNames() const override;
    void encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) override;

    // The type of packet index (1, 2, 5, 3 in turn) and its length.
    static uint8_t typeOf(uint32_t index);
    static size_t bytesOf(uint8_t type);
    // Type 1's multi-byte fields, CRC included, between little-endian and
    // the air's order (its own inverse); other types unchanged.
    static void swapTypeOne(std::vector<uint8_t>& frame);
};

} // namespace sondeSim
