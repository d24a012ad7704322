#include "hardware/hwLocatorBase.h"

#include "hardware/hwComponents/hwComponentTypes.h"

#include <vector>

namespace hardware {

hwLocatorBase::hwLocatorBase(std::string name, std::weak_ptr<zmBaseStationHardware> hardware)
    : hwComponentBase(std::move(hardware), std::move(name), componentTypeTuner) {}

bool hwLocatorBase::isOnline() const {
    return false;
}

void hwLocatorBase::distributeTelemetry(const int8_t* data, uint32_t count,
                                        const kvBaseTypes::telemetryAttributes_t& attributes) {
    if (!blankTelemetry.load()) {
        deliverToReceivers(data, count, attributes);
        return;
    }
    const std::vector<int8_t> blank(count, 0);
    deliverToReceivers(blank.data(), count, attributes);
}

} // namespace hardware
