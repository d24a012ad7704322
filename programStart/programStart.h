#pragma once
// The start options of the station program: its sessions, hardware sets,
// decoders, formats and archive. The program entry and the headless replay
// start the application with the same ones.
#include "appCore/kvApplication.h"
#include "archive/archiveHost.h"

#include <memory>

namespace reports {
class reportsKeeper;
}
namespace comps {
class componentsController;
}

namespace programStart {

// Weak references to the controllers the application will make, for the GUI,
// which uses them as what they are.
struct stationServices_t {
    std::shared_ptr<reports::reportsKeeper> reports;
    std::shared_ptr<std::weak_ptr<comps::componentsController>> components;
};

// hosts, when given, gets the keepers of the format and archive hosts the
// application will make, and services those of its other controllers, for the
// parts above it that use them typed.
kvApp::kvApplication::startOptions_t stationStartOptions(archive::stationHosts_t* hosts = nullptr,
                                                         stationServices_t* services = nullptr);

} // namespace programStart
