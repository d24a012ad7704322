#pragma once
// The locator device's log group ("hwLocTs"), shared by the device's sources.
#include "logControl/processLogger.h"

namespace hardware {

logGroup_t& locatorLogGroup();

} // namespace hardware

// A record of the device's group about the given object.
#define KVLOG_LOCATOR(sev, object)                                                                           \
    KVLOG_AT(::hardware::locatorLogGroup(), sev, static_cast<const void*>(object))
