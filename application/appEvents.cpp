#include "application/appEvents.h"

namespace events {

sessionStateChanged::sessionStateChanged(std::shared_ptr<eventSession> session)
    : appEvent(sessionStateChangedType), session_(std::move(session)) {}

telemetryCollected::telemetryCollected(std::shared_ptr<eventSession> session)
    : appEvent(telemetryCollectedType), session_(std::move(session)) {}

weatherForecastAction::weatherForecastAction(std::string uid, int32_t action)
    : appEvent(weatherForecastActionType), uid_(std::move(uid)), action_(action) {}

eventReceiver::eventReceiver(eventReceiverRegistry& registry) : registry_(registry) {
    joinEvents();
}

eventReceiver::eventReceiver(eventReceiverRegistry& registry, listLater_t) : registry_(registry) {}

eventReceiver::~eventReceiver() {
    leaveEvents();
}

bool eventReceiver::receiveMessage(const appEvent&) {
    return true;
}

void eventReceiver::joinEvents() {
    if (listed_)
        return;
    registry_.registerEventReceiver(this);
    listed_ = true;
}

void eventReceiver::leaveEvents() {
    if (!listed_)
        return;
    listed_ = false;
    registry_.unregisterEventReceiver(this);
}

} // namespace events
