#include "tools/sondesim/additionalParameters.h"

#include "tools/sondesim/packetFields.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <cmath>

namespace sondeSim {

namespace {
constexpr double batteryScale = 4095.0 / 6.6;
constexpr double mcuVoltsAtZero = 1.43;
constexpr double mcuVoltsPerDegree = 0.0043;
constexpr double mcuAdcScale = 4095.0 / 3.3;
constexpr uint32_t sensorSerialBase = 1000000;

// The board warms itself: it follows the air only partly.
double mcuTemperature(const flightSample_t& f) {
    return 20.0 + 0.4 * f.air.temperatureC;
}
} // namespace

const std::vector<uint8_t> s7FamilyRotation = {
    addParam::serial,         addParam::battery,         addParam::firmware,    addParam::currentDate,
    addParam::mcuTemperature, addParam::manufactureDate, addParam::sensorSerial};

additionalParameters::additionalParameters(const sondeIdentity_t& identity,
                                           const std::vector<uint8_t>& rotation)
    : identity_(identity) {
    if (const auto n = kvUtils::parseInteger(identity.serial); n && !identity.serial.empty())
        serialNumber_ = static_cast<uint32_t>(*n);
    for (uint8_t id : rotation)
        if (!identity.serial.empty() || (id != addParam::serial && id != addParam::sensorSerial))
            rotation_.push_back(id);
}

additionalValue_t additionalParameters::forPacket(uint32_t index, const flightSample_t& f) const {
    if (rotation_.empty())
        return {};
    const uint8_t id = rotation_[index % rotation_.size()];
    return {id, valueOf(id, f)};
}

uint32_t additionalParameters::dateValue(double utc) {
    kvUtils::timeParts_t parts;
    if (!kvUtils::timeToParts(std::floor(utc), parts))
        return 0;
    return parts.day * 10000u + parts.month * 100u + static_cast<uint32_t>(parts.year % 100);
}

uint32_t additionalParameters::valueOf(uint8_t id, const flightSample_t& f) const {
    switch (id) {
    case addParam::battery: {
        const double volts = identity_.batteryVolts - identity_.batteryDrainPerHour * f.t / 3600.0;
        return static_cast<uint32_t>(packetFields::toUInt16(volts * batteryScale));
    }
    case addParam::mcuTemperature:
        return packetFields::toUInt16((mcuVoltsAtZero - mcuVoltsPerDegree * mcuTemperature(f)) * mcuAdcScale);
    case addParam::firmware:
        return (static_cast<uint32_t>(identity_.firmwareMajor) << 24) |
               (static_cast<uint32_t>(identity_.firmwareMinor) << 16) | identity_.firmwareBuild;
    case addParam::serial:
        return serialNumber_;
    case addParam::sensorSerial:
        return sensorSerialBase + serialNumber_ % sensorSerialBase;
    case addParam::manufactureDate:
        return dateValue(f.utc - f.t - identity_.manufacturedDaysBefore * 86400.0);
    case addParam::currentDate:
        return dateValue(f.utc);
    default:
        return 0;
    }
}

} // namespace sondeSim
