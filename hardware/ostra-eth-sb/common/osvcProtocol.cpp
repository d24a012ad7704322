/*
 * Packs a packet type and payload pieces into one osvc frame, and tests received bytes for the
 * same layout. Both directions use frameCrc, so checkFrame recomputes exactly what buildFrame
 * wrote.
 */
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"

#include "hardware/ostra-eth-sb/common/stationConstants.h"
#include "utilities/numericUtils.h"

#include <cstring>

namespace osvcProtocol {


uint16_t frameCrc(const uint8_t* frame, size_t frameLength) {
    return kvUtils::crc16Modbus(frame, uint32_t(frameLength - 2), 0xFFFF);
}

bool buildFrame(osvcSendFrame& frame, uint16_t type, const std::vector<piece_t>& pieces) {
    frame.datagramSize = 0;
    if (pieces.empty())
        return false;
    putLe(frame.bytes, stationWord, 4);
    uint8_t* f = frame.bytes + 4;
    putLe(f, frameMagic, 4);
    putLe(f + 4, 0, 2);
    putLe(f + 6, type, 2);
    size_t payload = 0;
    for (const piece_t& p : pieces) {
        if (payload + p.second > maxPayload)
            return false;
        if (p.second)
            std::memcpy(f + 8 + payload, p.first, p.second);
        payload += p.second;
    }
    const auto length = uint16_t(payload + frameOverhead);
    putLe(f + 4, length, 2);
    // The checksum covers the length field, so that is set first. A 3-byte payload gives length
    // 13, a CRC over 11 bytes and a 17-byte datagram.
    putLe(f + 8 + payload, frameCrc(f, length), 2);
    frame.datagramSize = uint16_t(length + 4);
    return true;
}

frameCheck checkFrame(const uint8_t* data, size_t size) {
    if (size < 8 || getLe32(data) != frameMagic)
        return frameMalformed;
    const size_t length = size_t(data[4] | data[5] << 8);
    // Checked before length - 2 is used as an index; bytes beyond the frame are ignored.
    if (length < frameOverhead || size < length)
        return frameMalformed;
    const uint16_t stored = uint16_t(data[length - 2] | data[length - 1] << 8);
    return frameCrc(data, length) == stored ? frameOk : frameBadCrc;
}

} // namespace osvcProtocol
