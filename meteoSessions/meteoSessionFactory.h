#pragma once
// The session library's side of the application's session factory.
#include "application/core/meteoSessionFactory.h"

#include <memory>

namespace meteoSession {

std::shared_ptr<kvApp::meteoSessionFactory> makeSessionFactory();

} // namespace meteoSession
