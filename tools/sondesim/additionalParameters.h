#pragma once
// The sonde's additional parameter: one (id, 32-bit value) pair per packet,
// taking the parameters of its rotation in turn. Values are encoded as the
// S7 family's decoders read them.
#include "tools/sondesim/flightModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sondeSim {

// Identifiers of the additional parameters.
namespace addParam {
constexpr uint8_t battery = 10;         // volts * 4095 / 6.6 (selector bits 24-27: 0)
constexpr uint8_t mcuTemperature = 11;  // (1.43 - T * 0.0043) * 4095 / 3.3
constexpr uint8_t firmware = 12;        // major << 24 | minor << 16 | build
constexpr uint8_t serial = 13;          // the serial number
constexpr uint8_t sensorSerial = 14;    // the sensor boom's serial number
constexpr uint8_t manufactureDate = 15; // day * 10000 + month * 100 + year - 2000
constexpr uint8_t currentDate = 16;     // the UTC date of the packet, as above
} // namespace addParam

// The parameters an S7 or S7-NMEA sonde sends in turn.
extern const std::vector<uint8_t> s7FamilyRotation;

struct sondeIdentity_t {
    std::string serial = "123456"; // decimal digits, or empty for none
    uint8_t firmwareMajor = 2;
    uint8_t firmwareMinor = 5;
    uint16_t firmwareBuild = 1234;
    double batteryVolts = 3.6;          // at the start; it sinks by batteryDrainPerHour
    double batteryDrainPerHour = 0.15;  // volts
    double manufacturedDaysBefore = 45; // before the start date
};

struct additionalValue_t {
    uint8_t id = 0;
    uint32_t value = 0;
};

class additionalParameters {
public:
    // The ids sent in turn, one per packet; the serial numbers are left out of
    // the rotation when the identity has no serial.
    additionalParameters(const sondeIdentity_t& identity, const std::vector<uint8_t>& rotation);

    additionalValue_t forPacket(uint32_t index, const flightSample_t& f) const;
    uint32_t valueOf(uint8_t id, const flightSample_t& f) const;

    // day * 10000 + month * 100 + year - 2000 of the UTC date of time.
    static uint32_t dateValue(double utc);
    // The serial's number; 0 for an empty serial.
    uint32_t serialNumber() const { return serialNumber_; }

private:
    sondeIdentity_t identity_;
    std::vector<uint8_t> rotation_;
    uint32_t serialNumber_ = 0;
};

} // namespace sondeSim
