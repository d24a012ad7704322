#include "tools/sondesim/sensorReadings.h"

#include "tools/sondesim/packetFields.h"

namespace sondeSim {

sensorReadings_t sensorReadings(const flightSample_t& f, uint32_t index) {
    sensorReadings_t r;
    r.satellites = static_cast<uint8_t>(8 + (index / 40) % 5);
    r.accuracy = static_cast<uint8_t>(2 + (index / 23) % 3);
    r.accuracyTenths = static_cast<uint8_t>(25 + (index / 17) % 20);
    r.dilutionTenths = static_cast<uint8_t>(8 + (index / 29) % 5);
    r.temperatureCounts = packetFields::toInt32(500000.0 - 1500.0 * f.air.temperatureC);
    r.humidityCounts = packetFields::toInt32(200000.0 + 3000.0 * f.air.humidityPct);
    return r;
}

} // namespace sondeSim
