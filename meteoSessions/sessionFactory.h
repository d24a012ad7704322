#pragma once
// The session library's implementation of the application's session factory
// (kvApp::meteoSessionFactory), handed to the application by the program entry.
#include "appCore/meteoSessionFactory.h"

#include <memory>

namespace meteoSession {

std::shared_ptr<kvApp::meteoSessionFactory> makeSessionFactory();

} // namespace meteoSession
