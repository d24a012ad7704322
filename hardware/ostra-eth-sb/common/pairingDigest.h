#pragma once
// The station key derived from a board's pairing answer: the board computes
// the same value from its hash, its uid, its uptime, its key report and the
// station's challenge, so a matching key report proves the pairing.
#include <array>
#include <cstdint>
#include <vector>

namespace bsOstraEth {

using block16_t = std::array<uint8_t, 16>;

// The 128-bit block, first byte most significant, rotated right by bits.
void rotateRightBits(block16_t& block, unsigned bits);
// The first byte moved to the end, bytes times.
void rotateLeftBytes(block16_t& block, unsigned bytes);
// Seed ^ odd bytes, XOR of all bytes, CRC-16/MODBUS (never 0).
uint32_t pairingDigest(const block16_t& block);
// hash must hold 32 bytes.
uint32_t derivePairingKey(const uint8_t* hash, const std::vector<uint8_t>& uidBytes, uint64_t uptime,
                          uint32_t reportedKey, const block16_t& challenge);

} // namespace bsOstraEth
