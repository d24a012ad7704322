#pragma once
// The start options of the station program: its sessions, hardware sets,
// decoders, formats and archive. The program entry and the headless replay
// start the application with the same ones.
#include "application/core/kvApplication.h"
#include "archive/archiveHost.h"

namespace programStart {

// hosts, when given, gets the keepers of the format and archive hosts the
// application will make, for the parts above it that use them typed.
kvApp::kvApplication::startOptions_t stationStartOptions(archive::stationHosts_t* hosts = nullptr);

} // namespace programStart
