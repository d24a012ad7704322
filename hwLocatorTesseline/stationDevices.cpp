#include "hwLocatorTesseline/stationDevices.h"

#include "hwLocatorTesseline/hwLocatorTesseline.h"

namespace hardware {

zmBaseStationHardware::devices_t makeStationDevices(const std::string& type, const std::string& deviceUid,
                                                    const std::weak_ptr<zmBaseStationHardware>& set) {
    if (type == hwLocatorTesseline::locatorTypeName) {
        // One object is both the set's tuner and its locator.
        auto device = hwLocatorTesseline::create(set);
        return {device, device};
    }
    return zmBaseStationHardware::makeKnownDevices(type, deviceUid, set);
}

} // namespace hardware
