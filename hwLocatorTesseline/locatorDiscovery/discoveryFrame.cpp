#include "hwLocatorTesseline/locatorDiscovery/discoveryFrame.h"

#include "utilities/numericUtils.h"

#include <cstring>

namespace lfinder {

namespace {

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

uint16_t get16(const uint8_t* at) {
    return uint16_t(at[0] | (at[1] << 8));
}

uint32_t get32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

std::string addressText(const uint8_t* value, size_t n) {
    if (n != 4 || (value[0] | value[1] | value[2] | value[3]) == 0)
        return {};
    return std::to_string(value[0]) + "." + std::to_string(value[1]) + "." + std::to_string(value[2]) + "." +
           std::to_string(value[3]);
}

std::string hexText(const uint8_t* value, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            text += ':';
        text += digits[value[i] >> 4];
        text += digits[value[i] & 15];
    }
    return text;
}

} // namespace

discoveryFrame::discoveryFrame(uint16_t type, uint16_t sequence) {
    const uint32_t m = magic;
    std::memcpy(bytes, &m, 4); // the host is little-endian like the wire
    put16(bytes + 6, 0xFFFF);
    put16(bytes + 8, type);
    put16(bytes + 10, sequence);
}

bool discoveryFrame::append(const void* data, size_t n) {
    if (finished || length - headerSize + n > maxPayload)
        return false;
    std::memcpy(bytes + length, data, n);
    length += n;
    return true;
}

bool discoveryFrame::appendRecord(uint8_t type, const void* value, uint8_t n) {
    if (finished || length - headerSize + 2 + n > maxPayload)
        return false;
    const uint8_t head[2] = {type, n};
    append(head, 2);
    return append(value, n);
}

void discoveryFrame::finish() {
    put16(bytes + 4, uint16_t(length));
    put16(bytes + 6, kvUtils::crc16Modbus(bytes + 8, uint32_t(length - 8), 0xFFFF));
    finished = true;
}

bool discoveryFrame::check(const void* datagram, size_t size, uint16_t* type, uint16_t* sequence,
                           size_t* frameLength) {
    const auto* b = static_cast<const uint8_t*>(datagram);
    if (size < headerSize || size > maxFrameSize || get32(b) != magic)
        return false;
    const size_t n = get16(b + 4);
    if (n < headerSize || n > size)
        return false;
    if (kvUtils::crc16Modbus(b + 8, uint32_t(n - 8), 0xFFFF) != get16(b + 6))
        return false;
    *type = get16(b + 8);
    *sequence = get16(b + 10);
    *frameLength = n;
    return true;
}

locaterFinded_t discoveryFrame::parseReply(const uint8_t* payload, size_t remaining) {
    locaterFinded_t r;
    while (remaining >= 2) {
        const uint8_t type = payload[0];
        const size_t n = payload[1];
        if (remaining < 2 + n)
            break;
        const uint8_t* v = payload + 2;
        const std::string text(reinterpret_cast<const char*>(v), n);
        switch (type) {
        case recIp:
            r.ip = addressText(v, n);
            break;
        case recIp2:
            r.ip2 = addressText(v, n);
            break;
        case recIp3:
            r.ip3 = addressText(v, n);
            break;
        case recIp4:
            r.ip4 = addressText(v, n);
            break;
        case recHex5:
            r.hex5 = hexText(v, n);
            break;
        case recUid:
            r.uid = hexText(v, n);
            break;
        case recName:
            r.name = text;
            break;
        case recFamily:
            r.family = text;
            break;
        case recSerial:
            r.serial = text;
            break;
        case recText10:
            r.text10 = text;
            break;
        case recByte11:
            r.byte11 = n == 1 ? v[0] : 0;
            break;
        case recTcpPort:
            r.tcpPort = n == 2 ? get16(v) : 0;
            break;
        case recUptime:
            r.uptime = n == 4 ? get32(v) : 0;
            break;
        default:
            break;
        }
        payload += 2 + n;
        remaining -= 2 + n;
    }
    return r;
}

bool discoveryFrame::isComplete(const locaterFinded_t& r) {
    return !r.ip.empty() && !r.ip2.empty() && !r.hex5.empty() && !r.uid.empty() && !r.name.empty() &&
           !r.family.empty() && !r.serial.empty() && !r.text10.empty() && r.tcpPort != 0 && r.uptime != 0;
}

} // namespace lfinder
