#include "hardware/ostra-eth-sb/common/pairingDigest.h"

#include "hardware/ostra-eth-sb/common/stationConstants.h"
#include "utilities/numericUtils.h"

namespace bsOstraEth {

void rotateRightBits(block16_t& block, unsigned bits) {
    for (unsigned step = 0; step < bits; ++step) {
        const uint8_t carry = block[15] & 1;
        for (size_t i = 15; i > 0; --i)
            block[i] = uint8_t(block[i] >> 1 | (block[i - 1] & 1) << 7);
        block[0] = uint8_t(block[0] >> 1 | carry << 7);
    }
}

void rotateLeftBytes(block16_t& block, unsigned bytes) {
    for (unsigned step = 0; step < bytes; ++step) {
        const uint8_t first = block[0];
        for (size_t i = 0; i < 15; ++i)
            block[i] = block[i + 1];
        block[15] = first;
    }
}

uint32_t pairingDigest(const block16_t& block) {
    uint8_t top = osvcProtocol::pairingSeedByte;
    uint8_t all = 0;
    for (size_t i = 0; i < 16; ++i) {
        if (i % 2)
            top ^= block[i];
        all ^= block[i];
    }
    uint16_t crc = kvUtils::crc16Modbus(block.data(), 16, osvcProtocol::pairingCrcStart);
    if (crc == 0)
        crc = osvcProtocol::pairingZeroCrcReplacement;
    return uint32_t(top) << 24 | uint32_t(all) << 16 | crc;
}

uint32_t derivePairingKey(const uint8_t* hash, const std::vector<uint8_t>& uidBytes, uint64_t uptime,
                          uint32_t reportedKey, const block16_t& challenge) {
    const uint32_t m = osvcProtocol::pairingRotationModulus;
    block16_t w;
    for (size_t i = 0; i < 16; ++i)
        w[i] = hash[16 + i];
    for (size_t i = 0; i < uidBytes.size(); ++i) {
        const uint8_t u = uidBytes[i];
        rotateRightBits(w, unsigned((i + uptime + u) % m));
        const uint32_t shifted = i < 32 ? reportedKey >> i : 0;
        rotateLeftBytes(w, unsigned((u + shifted) % m));
        rotateRightBits(w, unsigned((challenge[i % 16] + challenge[(i + 7) % 16]) % m));
        w[i % 16] ^= u;
    }
    block16_t x;
    for (size_t i = 0; i < 16; ++i)
        x[i] = uint8_t(hash[i] ^ w[i]);
    return pairingDigest(x);
}

} // namespace bsOstraEth
