#pragma once
// The S7-NMEA packet: 48 bytes, geodetic position (latitude, longitude,
// height above the ellipsoid), whole-second time, dilutions of precision,
// temperature, humidity, pressure and one additional parameter.
#include "tools/sondesim/additionalParameters.h"
#include "tools/sondesim/packetEncoder.h"

namespace sondeSim {

class s7NmeaPacketEncoder : public packetEncoder {
public:
    static constexpr size_t packetSize = 48;

    explicit s7NmeaPacketEncoder(const sondeIdentity_t& identity);

    size_t frameBytes() const override { return packetSize; }
    // No fraction field: the sonde measures on the whole second.
    double measurementOffset() const override { return 0.0; }
    const std::vector<std::string>& fieldNames() const override;
    void encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) override;

private:
    additionalParameters parameters_;
};

} // namespace sondeSim
