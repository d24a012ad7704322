#pragma once
// The S7 packet: 51 bytes, earth-centred position and velocity, time to
// 1/250 s, temperature, humidity, pressure and one additional parameter.
#include "tools/sondesim/additionalParameters.h"
#include "tools/sondesim/packetEncoder.h"

namespace sondeSim {

class s7PacketEncoder : public packetEncoder {
public:
    static constexpr size_t packetSize = 51;
    // Where the model measures within its second: the fraction field is used.
    static constexpr double measurementDelay = 0.2;

    explicit s7PacketEncoder(const sondeIdentity_t& identity);

    size_t frameBytes() const override { return packetSize; }
    double measurementOffset() const override { return measurementDelay; }
    const std::vector<std::string>& fieldNames() const override;
    void encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) override;

protected:
    s7PacketEncoder(const sondeIdentity_t& identity, const std::vector<uint8_t>& rotation);

private:
    additionalParameters parameters_;
};

} // namespace sondeSim
