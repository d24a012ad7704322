/*
 * Builds requests for measurement channels, cuts frames out of a received byte stream and decodes
 * the values in them. Received bytes gather in a ring buffer until nextFrame finds a frame whose
 * header, end byte and checksum fit; decodeChannels tests no checksum itself. Both directions
 * share one layout: 8 header bytes, a payload counted by byte 6, then etx, a two-byte checksum and
 * a closing byte, so a frame is 12 bytes longer than its payload.
 */
#include "components/localWeatherStation/umbFrames.h"

#include <cstring>

namespace comps::umb {

namespace {

constexpr uint8_t soh = 0x01, stx = 0x02, etx = 0x03, eot = 0x04, version = 0x10;

template <typename T> T little(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value); // the station and this machine are little-endian
    return value;
}

} // namespace

// CRC-16 with the bit-reversed CCITT polynomial, low bit first and without a final inversion;
// empty input returns 0xFFFF.
uint16_t checksum(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// The length byte counts two bytes per channel plus the three fixed bytes after stx, so two
// channels give 7. Its limit of 255 allows at most 126 channels in one request.
std::vector<uint8_t> channelsRequest(uint16_t to, uint16_t from, const std::vector<uint16_t>& channels) {
    std::vector<uint8_t> frame{soh, version, static_cast<uint8_t>(to), static_cast<uint8_t>(to >> 8),
                               static_cast<uint8_t>(from), static_cast<uint8_t>(from >> 8),
                               static_cast<uint8_t>(2 * channels.size() + 3), stx, 0x2F, 0x10,
                               static_cast<uint8_t>(channels.size())};
    for (uint16_t channel : channels) {
        frame.push_back(static_cast<uint8_t>(channel));
        frame.push_back(static_cast<uint8_t>(channel >> 8));
    }
    frame.push_back(etx);
    // Covers everything up to and including etx, so it must be computed before its own bytes and
    // eot are added.
    const uint16_t crc = checksum(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(eot);
    return frame;
}

// Old values are dropped even on failure. A damaged entry ends the loop but still returns true
// with the values read so far, so true does not mean that all channels are present.
bool decodeChannels(const uint8_t* frame, size_t length, channelValues_t& values) {
    values.clear();
    if (length < 15 || frame[10] != 0 || frame[6] + 12u > length)
        return false;
    const size_t count = frame[11];
    const size_t dataLength = frame[6];
    size_t e = 2; // entry offset from frame offset 10
    for (size_t taken = 0; taken < count; ++taken) {
        // An entry ends before the end-of-text byte.
        if (e + 4 > dataLength)
            break;
        const size_t entryLength = frame[10 + e];
        // The length excludes its own byte: an entry with a 4-byte float has length 8, and the
        // next one starts 9 bytes on. Alone in a frame it needs a dataLength of 13, from 2 + 8 +
        // 3. After a length that fails here the next entry cannot be located.
        if (entryLength < 4 || entryLength > 12 || e + entryLength + 3 > dataLength)
            break;
        const uint8_t* entry = frame + 10 + e;
        if (entry[1] != 0)
            break;
        const uint16_t channel = little<uint16_t>(entry + 2);
        const uint8_t* v = entry + 5;
        const size_t room = entryLength - 4; // value bytes the entry holds
        auto fits = [room](size_t n) { return n <= room; };
        // An unknown type, or a value larger than its room, adds nothing; the breaks leave only
        // the switch, so the next entry is still reached.
        switch (entry[4]) {
        case 0x10: if (fits(1)) values.emplace_back(channel, v[0]); break;
        case 0x11: if (fits(1)) values.emplace_back(channel, static_cast<int8_t>(v[0])); break;
        case 0x12: if (fits(2)) values.emplace_back(channel, little<uint16_t>(v)); break;
        case 0x13: if (fits(2)) values.emplace_back(channel, little<int16_t>(v)); break;
        case 0x14: if (fits(4)) values.emplace_back(channel, little<uint32_t>(v)); break;
        case 0x15: if (fits(4)) values.emplace_back(channel, little<int32_t>(v)); break;
        case 0x16: if (fits(4)) values.emplace_back(channel, little<float>(v)); break;
        case 0x17: if (fits(8)) values.emplace_back(channel, little<double>(v)); break;
        default: break;
        }
        e += entryLength + 1;
    }
    return true;
}

void frameReceiver::append(const uint8_t* data, size_t length) {
    input_.write(reinterpret_cast<const char*>(data), static_cast<uint32_t>(length));
}

// The caller's buffer must hold 267 bytes, a payload of 255 plus 12, and its content counts only
// after true.
bool frameReceiver::nextFrame(uint8_t* frame) {
    while (input_.available() > 14) {
        // The header first: most foreign bytes fail here, without copying a whole frame.
        uint8_t head[9];
        input_.read(head, sizeof head, false);
        if (head[0] != soh || head[1] != version || head[7] != stx) {
            input_.skip(1);
            continue;
        }
        const size_t length = head[6] + 12u;
        // An incomplete frame stays buffered, so a later call starts again at the same header.
        if (input_.available() < length)
            return false;
        input_.read(frame, static_cast<uint32_t>(length), false);
        const size_t end = head[6] + 8u;
        if (frame[end] != etx || checksum(frame, end + 1) != little<uint16_t>(frame + end + 1)) {
            // Only one byte goes, since a real frame may begin inside the rejected bytes.
            input_.skip(1);
            continue;
        }
        input_.skip(static_cast<uint32_t>(length));
        return true;
    }
    return false;
}

} // namespace comps::umb
