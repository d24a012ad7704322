#pragma once
// The reports' view of the application: the reports library declares what it
// reads of the application and its sessions, and the program entry, which
// links both, builds it.
#include "appCore/kvApplication.h"
#include "reports/reportsController.h"

#include <memory>

namespace programStart {

// The options, configuration, format services and meteo sessions of the
// application, for the reports it makes.
reports::reportsAppServices_t reportsAppServicesOf(kvApp::kvApplication& application);

// The startOptions_t reports factory: the controller over the application's
// services, kept by keeper for the GUI.
decltype(kvApp::kvApplication::startOptions_t::reportsFactory)
reportsFactoryOf(std::shared_ptr<reports::reportsKeeper> keeper, reports::reportsHosts_t hosts);

} // namespace programStart
