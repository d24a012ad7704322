#include "tools/sondesim/familyPacket.h"

#include <cmath>

namespace sondeSim {

using namespace packetFields;

namespace {
constexpr size_t counterAt = 4, hourAt = 5, minuteAt = 6, secondAt = 7, fractionAt = 8;
} // namespace

std::vector<std::string> familyFieldNames(bool withFraction, std::initializer_list<const char*> own) {
    std::vector<std::string> n = {"pcktnum", "hour", "minute", "second"};
    if (withFraction)
        n.push_back("millisecond");
    n.push_back("refTime_s");
    n.insert(n.end(), own.begin(), own.end());
    n.insert(n.end(), {"temp_C", "humid_pct", "pressure_hPa", "tempADC", "humidADC", "add_param_id",
                       "add_param_val", "crc16"});
    return n;
}

packetTime_t putPacketHead(std::vector<uint8_t>& p, uint32_t index, double utc, bool withFraction,
                           std::vector<std::string>& fields) {
    const packetTime_t time = packetTime(utc, withFraction);
    const uint8_t counter = static_cast<uint8_t>(timeValidFlag | (index & packetNumberMask));
    putU8(p, counterAt, counter);
    putU8(p, hourAt, time.hour);
    putU8(p, minuteAt, time.minute);
    putU8(p, secondAt, time.second);
    fields = {whole(counter), whole(time.hour), whole(time.minute), whole(time.second)};
    if (withFraction) {
        putU8(p, fractionAt, time.fraction);
        fields.push_back(whole(time.fraction));
        fields.push_back(
            scaled(std::llround(time.secondsOfDay * fractionsPerSecond), 1.0 / fractionsPerSecond, 3));
    } else {
        fields.push_back(whole(std::llround(time.secondsOfDay)));
    }
    return time;
}

void putPacketTail(std::vector<uint8_t>& p, const packetTailLayout_t& layout, const airState_t& air,
                   const sensorReadings_t& sensors, const additionalValue_t& param,
                   std::vector<std::string>& fields) {
    const int16_t temperature = temperatureField(air.temperatureC);
    const uint16_t humidity = humidityField(air.humidityPct);
    const uint16_t pressure = pressureField(air.pressureHpa);
    putLE16(p, layout.temperature, static_cast<uint16_t>(temperature));
    putLE16(p, layout.humidity, humidity);
    putLE16(p, layout.pressure, pressure);
    putLE32(p, layout.temperatureAdc, static_cast<uint32_t>(sensors.temperatureCounts));
    putLE32(p, layout.humidityAdc, static_cast<uint32_t>(sensors.humidityCounts));
    putU8(p, layout.paramId, param.id);
    putLE32(p, layout.paramValue, param.value);
    closePacket(p);
    fields.insert(fields.end(),
                  {scaled(temperature, 0.01, 2), scaled(humidity, 0.01, 2), scaled(pressure, 0.1, 1),
                   whole(sensors.temperatureCounts), whole(sensors.humidityCounts), whole(param.id),
                   whole(param.value), whole(getLE16(p, p.size() - 2))});
}

} // namespace sondeSim
