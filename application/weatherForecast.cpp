#include "application/weatherForecast.h"

#include "application/appEvents.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "logControl/processLogger.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>

KV_LOG_GROUP("weatfc", "Weather forecast", 6);

namespace weather {

weatherForecast::weatherForecast(notifications::notifications* centre, postEvent_t post)
    : centre_(centre), post_(std::move(post)) {}

void weatherForecast::receivedForecast(const geoPointData_t& geo, const weatherRec_t& current,
                                       const weatherRec_t* steps, size_t count,
                                       const weatherSourceDescription_t& source) {
    if (geo.uid.empty()) {
        KVLOGO_E << "Geo UID is empty! ";
        return;
    }
    std::lock_guard guard(lock_);
    auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.geo.uid == geo.uid; });
    const bool isNew = entry == entries_.end();
    if (isNew)
        entry = entries_.insert(entries_.end(), forecastEntry_t{});
    entry->geo = geo;
    entry->current = current;
    entry->forecast.assign(steps, steps + (steps ? count : 0));
    entry->source = source;
    entry->receivedAt = kvUtils::timeNowRaw();
    if (isNew)
        announce(*entry);
}

void weatherForecast::announce(forecastEntry_t& entry) {
    if (post_)
        post_(new events::weatherForecastAction(entry.geo.uid,
                                                events::weatherForecastAction::forecastReceived));
    if (!entry.notification.expired() || !centre_)
        return;
    notifications::notificationElement* element = centre_->create();
    if (!element)
        return;
    entry.notification = centre_->findElement(element->getId());
    auto actions = std::make_shared<notifications::notifiActions>();
    notifications::notifiAction_t show{
        KV_TR("weather::weatherForecast", "Show"), std::string(1, '1'),
        [post = post_, uid = entry.geo.uid](notifications::notifiAction_t*,
                                            notifications::notificationElement*) {
            if (post)
                post(new events::weatherForecastAction(uid, events::weatherForecastAction::showForecast));
            return static_cast<int>(notifications::resultNothing);
        },
        true, -1};
    notifications::notifiAction_t hide{
        KV_TR("weather::weatherForecast", "Hide"), std::string(1, '2'),
        [](notifications::notifiAction_t*, notifications::notificationElement*) {
            return static_cast<int>(notifications::resultDone);
        },
        false, -1};
    actions->push_back(std::move(show));
    actions->push_back(std::move(hide));
    element->setContext(trContext)
        .setTitle(KV_TRANSLATE_NOOP("weather::weatherForecast", "Weather forecast"))
        .setText(KV_TRANSLATE_NOOP("weather::weatherForecast", "Available weather forecast for \"%1\""))
        .setTextArg(entry.geo.name)
        .setKind({0, 6})
        .setPriority(50)
        .setSticky(true)
        .setActions(actions)
        .setVisible(true, false);
}

bool weatherForecast::getForecast(const std::string& uid, geoPointData_t* geo, weatherRec_t* current,
                                  std::vector<weatherRec_t>* steps) const {
    std::lock_guard guard(lock_);
    auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.geo.uid == uid; });
    if (entry == entries_.end())
        return false;
    if (geo)
        *geo = entry->geo;
    if (current)
        *current = entry->current;
    if (steps)
        *steps = entry->forecast;
    return true;
}

} // namespace weather
