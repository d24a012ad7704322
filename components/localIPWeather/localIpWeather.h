#pragma once
// The internet weather provider: keeps the station position of every meteo
// session, fetches current weather and a forecast for the first session from
// OpenWeatherMap or MET Norway, feeds new OpenWeatherMap observations into
// that session's local weather table and hands every new forecast to the
// application's forecast receiver.
#include "application/weatherRecords.h"
#include "components/appComponentBase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kvUtils {
class libcurlDownloader;
}

namespace weather {

struct weatherData_t {
    std::mutex lock;
    bool valid = false;
    int64_t nextUpdateMs = 0; // the provider's clock; 0: due now
    std::vector<weatherRec_t> records;
    geoPointData_t geo;
};

struct sessionPosition_t {
    std::mutex lock;
    double lat = -5000;
    double lon = -5000;
    std::string lang = "RU";
};

struct sessionWeather_t {
    std::atomic<bool> refreshRequested{true};
    weatherData_t current;
    weatherData_t forecast;
    sessionPosition_t position;
    size_t sessionIndex = 0;
};

class localIpWeather : public comps::appComponentBase, public localWeather {
public:
    static constexpr const char* trContext = "weather::localIpWeather";
    static constexpr const char* serviceKey = "service";
    static constexpr const char* apiKeyKey = "apiKey";
    static constexpr const char* addToSessionKey = "add_to_ms_";
    static constexpr const char* defaultApiKey = "e7a1d3c0f4b6a2e8d1c7f3a9b5e0d4c6";
    // Application options holding the three request templates.
    static constexpr const char* owmWeatherUrlKey = "app.weather.owm.weatherUrl";
    static constexpr const char* owmForecastUrlKey = "app.weather.owm.forecastUrl";
    static constexpr const char* yrForecastUrlKey = "app.weather.yr.forecastUrl";
    static constexpr const char* owmWeatherUrl =
        "https://api.openweathermap.org/data/2.5/weather?appid={API}&units=metric&lat={LAT}&lon={LON}&lang={LANG}";
    static constexpr const char* owmForecastUrl =
        "https://api.openweathermap.org/data/2.5/forecast?appid={API}&units=metric&lat={LAT}&lon={LON}&lang={LANG}";
    static constexpr const char* yrForecastUrl =
        "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat={LAT}&lon={LON}";

    enum service_t : int64_t { openWeatherMap = 0, metNorway = 1 };
    // Retry and renewal delays in milliseconds.
    static constexpr int64_t currentRenewMs = 300000, currentRetryMs = 10000;
    static constexpr int64_t forecastRenewMs = 900000, forecastRetryMs = 30000;
    static constexpr int64_t yrRetryMs = 10000;

    explicit localIpWeather(kvApp::kvApplication& application);
    ~localIpWeather() override;

    static const comps::componentDescription& description();
    comps::componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override;

    bool getGeoPoint(size_t index, geoPointData_t& out) override;
    bool getCurrentWeather(size_t index, weatherRec_t& out) override;
    bool getCurrentRecords(size_t index, std::vector<weatherRec_t>& out) override;
    void requestUpdate(size_t index) override;

    // One pass on the first record, as the worker runs it each cycle.
    void updateWeather();
    // Re-reads the session's position; true when it moved.
    bool refreshPosition(sessionWeather_t& record, size_t sessionIndex);
    size_t recordsCount() const { return records_.size(); }
    sessionWeather_t& record(size_t index) { return *records_.at(index); }

    // Milliseconds of a steady clock; tests put their own.
    using clock_t = std::function<int64_t()>;
    void setClock(clock_t clock);
    int64_t nowMs() const;
    // The worker's look between cycles when nothing wakes it (5 s), and a call
    // on the worker just before each such wait; tests set them before the
    // application runs.
    void setIdleWait(std::chrono::milliseconds period, std::function<void()> beforeWait = {});

    // The requests of one cycle (each answers whether it stored new data).
    bool owm_updateWeather(sessionWeather_t& record);
    bool owm_updateForecast(sessionWeather_t& record);
    bool yr_updateWeather(sessionWeather_t& record);
    static void mergeGeoPoint(const geoPointData_t& place, sessionWeather_t& record);

private:
    // Runs copy on the current block of the record under its lock when the
    // block is valid (and holds a record, when asked).
    template <typename Copy> bool readCurrent(size_t index, bool needsRecord, Copy&& copy);
    void workerProc();
    // Wakes the worker for a new cycle: a request made while it runs one is kept.
    void wake();
    // Wakes a wait for a transfer; no new cycle.
    void notifyTransfer();
    bool isDue(weatherData_t& block) const;
    // Fills the template and fetches it; false when the transfer failed.
    bool retreiveData(std::string& reply, const std::string& urlTemplate, sessionWeather_t& record,
                      const std::string& key, const std::string& userAgent);
    // An OpenWeatherMap reply with "cod" 200; a failed transfer puts the
    // block's next update retryMs ahead.
    bool owm_fetch(nlohmann::json& reply, const char* templateKey, const char* fallback, sessionWeather_t& record,
                   weatherData_t& block, int64_t retryMs);
    std::string apiKey() const;
    std::string urlTemplate(const char* key, const char* fallback) const;
    void feedLocalWeather(const weatherRec_t& observation, const sessionWeather_t& record);

    std::atomic<bool> stop_{false};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool wakePending_ = false; // under wakeLock_, like the two below
    std::chrono::milliseconds idlePeriod_{5000};
    std::function<void()> beforeIdleWait_;
    std::vector<std::unique_ptr<sessionWeather_t>> records_;
    mutable std::mutex clockLock_;
    clock_t clock_;
    std::unique_ptr<kvUtils::libcurlDownloader> downloader_;
    std::thread worker_;
};

} // namespace weather
