#pragma once
// The devices of every hardware type the station program knows: the tracking
// locator here, the others from the hardware library.
#include "hardware/hwBaseStationHardware.h"

namespace hardware {

zmBaseStationHardware::devices_t makeStationDevices(const std::string& type, const std::string& deviceUid,
                                                    const std::weak_ptr<zmBaseStationHardware>& set);

} // namespace hardware
