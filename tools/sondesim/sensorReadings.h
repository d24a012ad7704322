#pragma once
// What the sonde's own instruments and receiver report besides the model's
// truth: satellite count, accuracies and the raw sensor counts. Made up but
// plausible, and the same for the same packet number.
#include "tools/sondesim/flightModel.h"

#include <cstdint>

namespace sondeSim {

struct sensorReadings_t {
    uint8_t satellites = 0;
    uint8_t accuracy = 0;       // as the receiver sends it
    uint8_t accuracyTenths = 0; // a tenths-scaled accuracy or dilution
    uint8_t dilutionTenths = 0; // a second one
    int32_t temperatureCounts = 0;
    int32_t humidityCounts = 0;
};

sensorReadings_t sensorReadings(const flightSample_t& f, uint32_t index);

} // namespace sondeSim
