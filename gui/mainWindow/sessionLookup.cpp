#include "gui/mainWindow/sessionLookup.h"

#include "appCore/kvApplication.h"
#include "meteoSessions/MeteoSessionController.h"

size_t liveSessionsCount(const kvApp::kvApplication& application) {
    size_t live = 0;
    for (size_t i = 0; i < application.sessionsCount(); ++i)
        if (const auto session = application.getSession(i); session && !session->isTerminated())
            ++live;
    return live;
}

std::shared_ptr<meteoSession::MeteoSessionController> findSession(const kvApp::kvApplication& application,
                                                                  const std::string& uid) {
    for (size_t i = 0; i < application.sessionsCount(); ++i)
        if (auto session = application.getSession(i); session && session->getUid() == uid)
            return session;
    return {};
}

bool hasSessionWithHardware(const kvApp::kvApplication& application) {
    for (size_t i = 0; i < application.sessionsCount(); ++i)
        if (const auto session = application.getSession(i);
            session && !session->isTerminated() && session->getHardware())
            return true;
    return false;
}
