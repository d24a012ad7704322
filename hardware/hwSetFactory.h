#pragma once
// The hardware library's implementation of the application's hardware-set
// factory (kvApp::hardwareSetFactory), handed to the application by the
// program entry.
#include "appCore/hardwareSetFactory.h"
#include "hardware/hwBaseStationHardware.h"

#include <memory>

namespace hardware {

// Without a device maker each set makes the devices of the known types.
std::shared_ptr<kvApp::hardwareSetFactory>
makeHardwareSetFactory(zmBaseStationHardware::deviceMaker_t deviceMaker = {});

} // namespace hardware
