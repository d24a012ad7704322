#pragma once
// Helpers of the locator control protocol tests: frames built by hand from the
// wire layout (not through the library's writers), packets passed through a
// real adapter and parser, and payload byte texts.
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/proto/packet.h"
#include "utilities/md5.h"
#include "utilities/numericUtils.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lcpTest {

using bytes_t = std::vector<uint8_t>;

// ---- Payload building, little-endian as the wire has it --------------------

inline void putU8(bytes_t& b, uint8_t v) {
    b.push_back(v);
}
inline void putU16(bytes_t& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putU32(bytes_t& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putStr(bytes_t& b, const std::string& s) {
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
inline uint16_t getU16(const bytes_t& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}
inline uint32_t getU32(const bytes_t& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

// A whole frame: magic, CRC-16/MODBUS over command to end, command, id,
// length, payload.
inline bytes_t frame(uint16_t command, uint16_t requestId, const bytes_t& payload) {
    bytes_t f = {0xFF, 0x55, 0x55, 0xFA, 0, 0};
    putU16(f, command);
    putU16(f, requestId);
    putU16(f, uint16_t(12 + payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    const uint16_t crc = kvUtils::crc16Modbus(f.data() + 6, uint32_t(f.size() - 6), 0xFFFF);
    f[4] = uint8_t(crc);
    f[5] = uint8_t(crc >> 8);
    return f;
}

inline std::string hexText(const uint8_t* data, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        s += buf;
    }
    return s;
}
inline std::string hexText(const bytes_t& b) {
    return hexText(b.data(), b.size());
}

// The payload bytes of a packet as written.
inline bytes_t payloadOf(const lcp::packet& p) {
    const bytes_t& all = p.getBytes();
    return all.size() > 12 ? bytes_t(all.begin() + 12, all.end()) : bytes_t();
}

// Passes raw bytes through a FIFO adapter and parses one packet from them,
// as a connection receives it.
inline lcp::packet parsedFrom(const bytes_t& raw) {
    lcp::fifoBasedIoAdapter adapter(1 << 16);
    adapter.pushInput(raw.data(), raw.size());
    lcp::packet p;
    for (int i = 0; i < 100 && p.doParse(adapter) != lcp::packet::parsed; ++i) {
    }
    return p;
}

// A frame of the given payload, received.
inline lcp::packet received(uint16_t command, const bytes_t& payload, uint16_t requestId = 9) {
    return parsedFrom(frame(command, requestId, payload));
}

// A written packet sent through an adapter and received again.
inline lcp::packet roundTrip(lcp::packet written) {
    lcp::fifoBasedIoAdapter adapter(1 << 16);
    written.putToOut(adapter);
    bytes_t raw(adapter.readOutput(nullptr, 0, false));
    adapter.readOutput(raw.data(), raw.size(), true);
    return parsedFrom(raw);
}

// ---- Frames read back by hand ---------------------------------------------

struct rawFrame {
    uint16_t command = 0;
    uint16_t requestId = 0;
    bytes_t payload;
};

// Takes every whole frame off the front of a byte stream; a frame that is
// not well formed (magic, length, checksum) is a test failure, reported
// through `bad`.
inline std::vector<rawFrame> takeFrames(bytes_t& stream, bool* bad = nullptr) {
    std::vector<rawFrame> frames;
    size_t at = 0;
    while (stream.size() - at >= 12) {
        const uint16_t length = getU16(stream, at + 10);
        const bool magic =
            stream[at] == 0xFF && stream[at + 1] == 0x55 && stream[at + 2] == 0x55 && stream[at + 3] == 0xFA;
        if (!magic || length < 12 || length > 16384) {
            if (bad)
                *bad = true;
            at = stream.size();
            break;
        }
        if (stream.size() - at < length)
            break;
        const uint16_t crc = kvUtils::crc16Modbus(stream.data() + at + 6, uint32_t(length - 6), 0xFFFF);
        if (crc != getU16(stream, at + 4) && bad)
            *bad = true;
        frames.push_back({getU16(stream, at + 6), getU16(stream, at + 8),
                          bytes_t(stream.begin() + long(at) + 12, stream.begin() + long(at) + length)});
        at += length;
    }
    stream.erase(stream.begin(), stream.begin() + long(at));
    return frames;
}

// Everything an adapter has to send, as frames.
inline std::vector<rawFrame> outputFrames(lcp::ioAdapter& adapter, bool* bad = nullptr) {
    bytes_t raw(adapter.readOutput(nullptr, 0, false));
    adapter.readOutput(raw.data(), raw.size(), true);
    return takeFrames(raw, bad);
}

// The station's login response, computed here from the protocol's
// definition: the first 6 bytes of MD5(MD5(challenge + key) + challenge).
inline std::string loginResponse(const std::string& challenge, const std::string& key) {
    uint8_t first[16], second[16];
    kvUtils::md5Context_t md5;
    const std::string inner = challenge + key;
    kvUtils::md5Init(md5);
    kvUtils::md5Update(md5, inner.data(), uint32_t(inner.size()));
    kvUtils::md5Final(first, md5);
    kvUtils::md5Init(md5);
    kvUtils::md5Update(md5, first, 16);
    kvUtils::md5Update(md5, challenge.data(), uint32_t(challenge.size()));
    kvUtils::md5Final(second, md5);
    return std::string(reinterpret_cast<const char*>(second), 6);
}

} // namespace lcpTest
