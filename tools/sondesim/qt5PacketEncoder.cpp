#include "tools/sondesim/qt5PacketEncoder.h"

#include "tools/sondesim/packetFields.h"

#include <algorithm>
#include <cmath>

namespace sondeSim {

namespace {
using namespace packetFields;

struct layout_t {
    size_t temperature, humidity, parameter; // 0: the type has none
};

layout_t layoutOf(uint8_t type) {
    switch (type) {
    case 1:
        return {21, 23, 27};
    case 2:
        return {5, 9, 29};
    case 5:
        return {5, 7, 17};
    default:
        return {0, 0, 0};
    }
}

// Battery voltage, processor temperature and firmware version in turn.
void parameterOf(uint32_t index, const flightSample_t& f, uint8_t& id, uint32_t& value) {
    switch (index / 4 % 3) {
    case 0:
        id = 10;
        value = static_cast<uint32_t>(std::lround(3.9 * 4095 / 6.6));
        break;
    case 1: {
        // The processor warms a little over the air.
        const double mcu = std::clamp(f.air.temperatureC + 30.0, -40.0, 60.0);
        id = 11;
        value = static_cast<uint32_t>(std::lround((1.43 - (mcu - 25) * 0.0043) * 4095 / 3.3));
        break;
    }
    default:
        id = 12;
        value = 0x0102000A;
        break;
    }
}

} // namespace

const std::vector<std::string>& qt5PacketEncoder::fieldNames() const {
    static const std::vector<std::string> names = {"type", "temp", "humid", "add_param_id", "add_param_val",
                                                   "crc16"};
    return names;
}

uint8_t qt5PacketEncoder::typeOf(uint32_t index) {
    static constexpr uint8_t order[4] = {1, 2, 5, 3};
    return order[index % 4];
}

size_t qt5PacketEncoder::bytesOf(uint8_t type) {
    switch (type) {
    case 1:
        return 34;
    case 2:
        return 41;
    case 3:
        return 8;
    case 5:
        return 24;
    default:
        return 0;
    }
}

void qt5PacketEncoder::swapTypeOne(std::vector<uint8_t>& p) {
    if (p.size() < 34 || (p[4] & 0x0F) != 1)
        return;
    for (size_t at : {5, 9, 13, 17, 28})
        std::reverse(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + 4));
    for (size_t at : {21, 23, 25, 32})
        std::reverse(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + 2));
}

void qt5PacketEncoder::encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) {
    const uint8_t type = typeOf(index);
    std::vector<uint8_t> p = startPacket(bytesOf(type));
    putU8(p, 4, type);
    const layout_t l = layoutOf(type);
    out.fields = {whole(type)};
    if (l.temperature) {
        const int16_t temperature = temperatureField(f.air.temperatureC);
        const uint16_t humidity = humidityField(f.air.humidityPct);
        uint8_t id = 0;
        uint32_t value = 0;
        parameterOf(index, f, id, value);
        putLE16(p, l.temperature, static_cast<uint16_t>(temperature));
        putLE16(p, l.humidity, humidity);
        putU8(p, l.parameter, id);
        putLE32(p, l.parameter + 1, value);
        out.fields.insert(out.fields.end(), {scaled(temperature, 0.01, 2), scaled(humidity, 0.01, 2), whole(id),
                                             whole(value)});
    } else {
        out.fields.insert(out.fields.end(), {"", "", "", ""});
    }
    closePacket(p);
    out.fields.push_back(whole(getLE16(p, p.size() - 2)));
    out.plain = p;
    swapTypeOne(p);
    out.air = std::move(p);
}

} // namespace sondeSim
