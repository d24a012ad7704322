#pragma once
// The start options of the station program: its sessions, hardware sets,
// decoders, formats and archive. The program entry and the headless replay
// start the application with the same ones.
#include "application/core/kvApplication.h"

namespace programStart {

kvApp::kvApplication::startOptions_t stationStartOptions();

} // namespace programStart
