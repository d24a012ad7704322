#pragma once
// The application's store of weather forecasts, one entry per place. A new
// place is announced by an application event and a notification whose "Show"
// button asks the GUI to open the forecast.
#include "application/weatherRecords.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace events {
class appEvent;
}
namespace notifications {
class notifications;
class notificationElement;
} // namespace notifications

namespace weather {

struct weatherSourceDescription_t {
    bool valid = false;
    size_t sessionIndex = 0;
    std::weak_ptr<localWeather> source;
};

struct forecastEntry_t {
    geoPointData_t geo;
    weatherRec_t current;
    std::vector<weatherRec_t> forecast;
    weatherSourceDescription_t source;
    double receivedAt = 0;
    std::weak_ptr<notifications::notificationElement> notification;
};

class weatherForecast {
public:
    static constexpr const char* trContext = "weather::weatherForecast";
    // Takes ownership of the event.
    using postEvent_t = std::function<void(events::appEvent*)>;

    weatherForecast(notifications::notifications* centre, postEvent_t post);
    weatherForecast(const weatherForecast&) = delete;
    weatherForecast& operator=(const weatherForecast&) = delete;

    void receivedForecast(const geoPointData_t& geo, const weatherRec_t& current, const weatherRec_t* steps,
                          size_t count, const weatherSourceDescription_t& source);
    // False, and nothing written, for a place without forecast; null targets are passed over.
    bool getForecast(const std::string& uid, geoPointData_t* geo, weatherRec_t* current,
                     std::vector<weatherRec_t>* steps) const;

private:
    void announce(forecastEntry_t& entry);

    notifications::notifications* const centre_;
    const postEvent_t post_;
    mutable std::mutex lock_;
    std::vector<forecastEntry_t> entries_;
};

} // namespace weather
