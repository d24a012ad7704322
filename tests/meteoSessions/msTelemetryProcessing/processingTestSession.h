#pragma once
// A meteo session without an application, for handlers that read session options.
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <memory>
#include <string>

inline std::shared_ptr<meteoSession::MeteoSessionController>
makeTestSession(const std::string& uid = "msess0") {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app", nullptr);
    auto session = std::make_shared<meteoSession::MeteoSessionController>(uid, holder, nullptr, 0);
    session->init(session);
    return session;
}
