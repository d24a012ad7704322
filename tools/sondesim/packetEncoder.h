#pragma once
// A sonde model's packet encoder: turns the flight at one second into the
// bytes the sonde sends, with the packet's fields as the truth file shows them.
#include "tools/sondesim/flightModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sondeSim {

struct encodedPacket_t {
    std::vector<uint8_t> plain;      // the packet as its fields lay it out, checksum included
    std::vector<uint8_t> air;        // what goes on the air (scrambled where the model scrambles)
    std::vector<std::string> fields; // one text per fieldNames() entry, at the field's resolution
};

class packetEncoder {
public:
    virtual ~packetEncoder() = default;

    virtual size_t frameBytes() const = 0;
    // Seconds after the whole second of packet n's slot at which the packet's
    // measurement (and its time fields) are taken.
    virtual double measurementOffset() const = 0;
    virtual const std::vector<std::string>& fieldNames() const = 0;
    // The model time whose flight state packet index reports.
    virtual double measurementTime(uint32_t index) const { return index + measurementOffset(); }
    // Packet number index (counting from 0 at the start) of the flight state f.
    virtual void encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) = 0;
    // A sonde that sends a signal of its own instead of frames fills the
    // levels of n samples from stream sample firstSample; false: it sends frames.
    virtual bool fillLevels(int8_t* /*levels*/, size_t /*n*/, uint64_t /*firstSample*/, uint32_t /*sampleRate*/,
                            flightModel& /*model*/) {
        return false;
    }
};

} // namespace sondeSim
