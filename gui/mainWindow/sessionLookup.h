#pragma once
// The application's meteo sessions as the main window sees them. A live
// session is one the application holds that is not terminated (started
// disabled with "--disable-ms").
#include <cstddef>
#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}

size_t liveSessionsCount(const kvApp::kvApplication& application);
// The session with the uid, live or not; empty when there is none.
std::shared_ptr<meteoSession::MeteoSessionController> findSession(const kvApp::kvApplication& application,
                                                                  const std::string& uid);
// True when some live session is linked to a hardware set.
bool hasSessionWithHardware(const kvApp::kvApplication& application);
