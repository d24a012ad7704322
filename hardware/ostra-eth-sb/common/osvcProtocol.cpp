#include "hardware/ostra-eth-sb/common/osvcProtocol.h"

#include "hardware/ostra-eth-sb/common/stationConstants.h"
#include "utilities/numericUtils.h"

#include <cstring>

namespace osvcProtocol {

namespace {

void putU16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void putU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint32_t getU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

uint16_t frameCrc(const uint8_t* frame, size_t frameLength) {
    return kvUtils::crc16Modbus(frame, uint32_t(frameLength - 2), 0xFFFF);
}

bool buildFrame(osvcSendFrame& frame, uint16_t type, const std::vector<piece_t>& pieces) {
    frame.datagramSize = 0;
    if (pieces.empty())
        return false;
    putU32(frame.bytes, stationWord);
    uint8_t* f = frame.bytes + 4;
    putU32(f, frameMagic);
    putU16(f + 4, 0);
    putU16(f + 6, type);
    size_t payload = 0;
    for (const piece_t& p : pieces) {
        if (payload + p.second > maxPayload)
            return false;
        if (p.second)
            std::memcpy(f + 8 + payload, p.first, p.second);
        payload += p.second;
    }
    const auto length = uint16_t(payload + frameOverhead);
    putU16(f + 4, length);
    putU16(f + 8 + payload, frameCrc(f, length));
    frame.datagramSize = uint16_t(length + 4);
    return true;
}

frameCheck checkFrame(const uint8_t* data, size_t size) {
    if (size < 8 || getU32(data) != frameMagic)
        return frameMalformed;
    const size_t length = size_t(data[4] | data[5] << 8);
    if (length < frameOverhead || size < length)
        return frameMalformed;
    const uint16_t stored = uint16_t(data[length - 2] | data[length - 1] << 8);
    return frameCrc(data, length) == stored ? frameOk : frameBadCrc;
}

} // namespace osvcProtocol
