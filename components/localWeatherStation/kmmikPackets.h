#pragma once
// Measurement packets of the KM-MIK weather station: 48, 47 or 33 bytes
// starting with "MAMS" and ending in a CRC-32C computed from 0 without the
// final inversion, cut out of the bytes gathered during one transmission.
#include "components/localWeatherStation/weatherStationBase.h"
#include "utilities/ringBuffer.h"

#include <cstddef>
#include <cstdint>

namespace comps::kmmik {

uint32_t checksum(const uint8_t* data, size_t length);

struct packet_t {
    stationReading_t reading;
    size_t size = 0;
    bool shortPacket = false;
};

// The reading of a whole packet of that size (48, 47 or 33 bytes).
packet_t decode(const uint8_t* packet, size_t size);

class packetCutter {
public:
    static constexpr uint32_t inputSize = 1024;

    packetCutter() : input_(inputSize) {}

    void append(const uint8_t* data, size_t length);
    // Calls onPacket for every packet found, in order; foreign bytes are
    // dropped one at a time; fewer than 32 bytes wait for more.
    template <typename F> void process(F&& onPacket) {
        packet_t packet;
        while (nextPacket(packet))
            onPacket(packet);
    }
    size_t buffered() const { return input_.available(); }

private:
    bool nextPacket(packet_t& packet);

    kvUtils::ringBuffer input_;
};

} // namespace comps::kmmik
