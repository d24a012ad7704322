#pragma once
// Base of tracking locators: a hardware component that delivers the sonde's
// raw telemetry to its registered receivers, like a tuner channel, with the
// attributes its data came with. Only what the hardware set and the meteo
// sessions use of a locator is here; the pointing, tracking and window
// controls come with the locator device.
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/telemetryReceivers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace hardware {

class hwLocatorBase : public hwComponentBase, public telemetryReceivers {
public:
    hwLocatorBase(std::string name, std::weak_ptr<zmBaseStationHardware> hardware);

    // True while the locator is connected and usable.
    virtual bool isOnline() const;

    // Zero bytes instead of the data while the telemetry is blanked.
    void distributeTelemetry(const int8_t* data, uint32_t count,
                             const kvBaseTypes::telemetryAttributes_t& attributes);

    // Set and cleared by the device while its transmitter blanks the receiver.
    std::atomic<bool> blankTelemetry{false};
};

} // namespace hardware
