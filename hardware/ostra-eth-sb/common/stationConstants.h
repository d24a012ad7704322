#pragma once
// The fixed numbers the station and the board agree on beyond the frame
// layout: the station word in front of every datagram the station sends and
// the constants of the pairing exchange. The board stand-in of the tests
// carries a copy of this header's values; change both together.
#include <cstdint>

namespace osvcProtocol {

// First four bytes of every datagram from the station; not part of the frame.
inline constexpr uint32_t stationWord = 0x4B565354; // "TSVK" on the wire

// Pairing request: marker words at offsets 44 and 50.
inline constexpr uint32_t pairingMarker1 = 0x50414952;
inline constexpr uint32_t pairingMarker2 = 0x4B45594E;

// Pairing digest: rotation counts are taken modulo this number.
inline constexpr uint32_t pairingRotationModulus = 13;
// Top byte seed, the CRC's start value and the value that replaces a CRC of 0.
inline constexpr uint8_t pairingSeedByte = 0xA5;
inline constexpr uint32_t pairingCrcStart = 0x1D0F;
inline constexpr uint16_t pairingZeroCrcReplacement = 0x5A5A;

} // namespace osvcProtocol
