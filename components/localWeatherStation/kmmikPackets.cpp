/*
 * Finds checksummed weather packets in a byte stream and turns their fields into a station
 * reading. Appended bytes gather in a ring buffer; nextPacket looks for the start mark, tries the
 * known layouts against the checksum and decodes the first match. The layout table drives both
 * steps, so a new packet size needs a row there and, beyond 48 bytes, a larger local buffer.
 */
#include "components/localWeatherStation/kmmikPackets.h"

#include "utilities/numericUtils.h"

#include <cstring>

namespace comps::kmmik {

namespace {

constexpr uint8_t start[4] = {'M', 'A', 'M', 'S'};

// Byte offsets from the start mark. The checksum covers everything before crc, and its 4 bytes end
// the packet, as in 44 + 4 = 48.
struct layout_t {
    size_t size, speed, direction, temperature, humidity, pressure, hundredths, crc;
};
constexpr layout_t layouts[] = {
    {48, 14, 16, 24, 26, 28, 30, 44},
    {47, 15, 17, 23, 25, 27, 29, 43},
    {33, 15, 17, 19, 21, 23, 25, 29},
};

template <typename T> T little(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

const layout_t* layoutOf(size_t size) {
    for (const auto& layout : layouts)
        if (layout.size == size)
            return &layout;
    return nullptr;
}

} // namespace

uint32_t checksum(const uint8_t* data, size_t length) {
    // The usual CRC-32C starts from and inverts with all ones; this one does neither.
    return ~kvUtils::crc32c(0xFFFFFFFFu, data, static_cast<uint32_t>(length));
}

// Checks neither mark nor checksum; nextPacket does that first. An unknown size gives a packet
// whose size is 0.
packet_t decode(const uint8_t* p, size_t size) {
    packet_t packet;
    const layout_t* layout = layoutOf(size);
    if (!layout)
        return packet;
    packet.size = size;
    packet.shortPacket = size == 33;
    packet.reading.windSpeed = little<uint16_t>(p + layout->speed) * 0.01;
    packet.reading.windDirection = little<uint16_t>(p + layout->direction) * 0.01;
    packet.reading.temperature = little<int16_t>(p + layout->temperature) * 0.01;
    packet.reading.humidity = little<uint16_t>(p + layout->humidity) * 0.01;
    // Whole units and hundredths travel apart: 1013 and 25 give 1013.25.
    packet.reading.pressure = little<uint16_t>(p + layout->pressure) + p[layout->hundredths] * 0.01;
    return packet;
}

void packetCutter::append(const uint8_t* data, size_t length) {
    input_.write(reinterpret_cast<const char*>(data), static_cast<uint32_t>(length));
}

bool packetCutter::nextPacket(packet_t& packet) {
    uint8_t bytes[48];
    while (input_.available() >= 32) {
        if (input_.read(bytes, sizeof start, false) < sizeof start || std::memcmp(bytes, start, sizeof start) != 0) {
            // Moving on by a single byte keeps a mark that begins inside a false one: in "MAMAMS"
            // it is found at the third byte.
            input_.skip(1);
            continue;
        }
        const uint32_t held = input_.read(bytes, sizeof bytes, false);
        // The sizes that the bytes held allow, longest first.
        for (const auto& layout : layouts) {
            if (layout.size > held)
                continue;
            if (checksum(bytes, layout.crc) != little<uint32_t>(bytes + layout.crc))
                continue;
            input_.skip(static_cast<uint32_t>(layout.size));
            packet = decode(bytes, layout.size);
            return true;
        }
        input_.skip(1);
    }
    return false;
}

} // namespace comps::kmmik
