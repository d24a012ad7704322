#include "components/localIPWeather/localIpWeather.h"

#include "application/cacheController.h"
#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "application/weatherForecast.h"
#include "components/localIPWeather/weatherReplies.h"
#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/networkProxy.h"
#include "options/secretKeys.h"
#include "utilities/buildInfo.h"
#include "utilities/jsonAccess.h"
#include "utilities/libcurlDownloader.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

KV_LOG_GROUP("locipwea", "Local weather data IP source", 6);

namespace weather {

namespace {

constexpr long transferTimeoutMs = 5000;
constexpr const char* yrServiceName = "MET Norway";

nlohmann::json parseReply(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false);
}

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

localIpWeather::localIpWeather(kvApp::kvApplication& application) : appComponentBase(application) {
    kvOptions::addSecretKeySuffix(std::string(".") + apiKeyKey, "compOpts.");
    for (size_t i = 0; i < application.sessionsCount(); ++i) {
        auto record = std::make_unique<sessionWeather_t>();
        record->sessionIndex = i;
        refreshPosition(*record, i);
        records_.push_back(std::move(record));
    }
    downloader_ = std::make_unique<kvUtils::libcurlDownloader>(
        [app = &application] {
            kvApp::cfgNetworkSettings* network = app->getNetworkSettings();
            return network ? network->getSettings() : kvApp::proxySettings_t{};
        },
        1);
    worker_ = std::thread([this] { workerProc(); });
}

localIpWeather::~localIpWeather() {
    stop_.store(true);
    wake();
    if (worker_.joinable())
        worker_.join();
    // Waits for a transfer still running and its callback, which wakes this object.
    downloader_.reset();
}

const comps::componentDescription& localIpWeather::description() {
    static const comps::componentDescription d{dt::trString("Local weather internet provider", trContext),
                                               comps::componentDescription::creatable, "comp.locWeath"};
    return d;
}

bool localIpWeather::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    KVLOGO_I << "buildConfigDescriptors for collection " << getOptions()->name() << " ...";
    std::weak_ptr<appComponentBase> weak = weak_from_this();
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(serviceKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(trContext)
        .setDefaultLLong(openWeatherMap)
        .setOrder(10)
        .addChoice("0", "OpenWeatherMap")
        .addChoice("1", "MET Norway")
        .setCaption("Provider service")
        .setChangeHandler([weak](kvOptions::kvOptionDescriptor&) {
            if (auto self = std::dynamic_pointer_cast<localIpWeather>(weak.lock())) {
                for (auto& record : self->records_)
                    record->refreshRequested.store(true);
                self->wake();
            }
            return 0;
        });
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(apiKeyKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setDefaultString(defaultApiKey)
        .setOrder(20)
        .setPassword(true)
        .setCaption("OpenWeatherMap API key");
    kvApp::kvApplication& app = getApplication();
    for (size_t i = 0; i < app.sessionsCount(); ++i) {
        auto session = app.getSession(i);
        if (!session)
            continue;
        set->newDescriptor()
            ->setPage("Basic")
            .setKey(addToSessionKey + session->getUid())
            .setValueType(kvOptions::dvtBool)
            .setGroup("Add data to local weather table")
            .setOwnerClass(trContext)
            .setDefaultBool(true)
            .setOrder(30 + static_cast<int32_t>(i))
            .setCaption(app.translateText(session->getTitle()));
    }
    return true;
}

void localIpWeather::setClock(clock_t clock) {
    std::lock_guard guard(clockLock_);
    clock_ = std::move(clock);
}

int64_t localIpWeather::nowMs() const {
    std::lock_guard guard(clockLock_);
    return clock_ ? clock_() : steadyMs();
}

void localIpWeather::setIdleWait(std::chrono::milliseconds period, std::function<void()> beforeWait) {
    std::lock_guard guard(wakeLock_);
    idlePeriod_ = period;
    beforeIdleWait_ = std::move(beforeWait);
}

void localIpWeather::wake() {
    {
        // Set under the lock, so the worker cannot look and then miss the wake-up.
        std::lock_guard guard(wakeLock_);
        wakePending_ = true;
    }
    wake_.notify_all();
}

void localIpWeather::notifyTransfer() {
    { std::lock_guard guard(wakeLock_); }
    wake_.notify_all();
}

std::string localIpWeather::apiKey() const {
    const auto options = getOptions();
    return options ? options->getString(apiKeyKey, std::string(defaultApiKey)) : std::string(defaultApiKey);
}

std::string localIpWeather::urlTemplate(const char* key, const char* fallback) const {
    auto options = getApplication().getOptions();
    return options ? options->getString(key, std::string(fallback)) : std::string(fallback);
}

// ---- The interface ---------------------------------------------------------------

template <typename Copy> bool localIpWeather::readCurrent(size_t index, bool needsRecord, Copy&& copy) {
    if (index >= records_.size())
        return false;
    weatherData_t& block = records_[index]->current;
    std::lock_guard guard(block.lock);
    if (!block.valid || (needsRecord && block.records.empty()))
        return false;
    copy(block);
    return true;
}

bool localIpWeather::getGeoPoint(size_t index, geoPointData_t& out) {
    return readCurrent(index, false, [&](const weatherData_t& block) { out = block.geo; });
}

bool localIpWeather::getCurrentWeather(size_t index, weatherRec_t& out) {
    return readCurrent(index, true, [&](const weatherData_t& block) { out = block.records.front(); });
}

bool localIpWeather::getCurrentRecords(size_t index, std::vector<weatherRec_t>& out) {
    return readCurrent(index, true, [&](const weatherData_t& block) { out = block.records; });
}

void localIpWeather::requestUpdate(size_t index) {
    if (index >= records_.size())
        return;
    records_[index]->refreshRequested.store(true);
    wake();
}

// ---- The worker ------------------------------------------------------------------

void localIpWeather::workerProc() {
    kvApp::taskControl* tasks = getApplication().getTaskControl();
    auto task = tasks ? tasks->createTask(KV_TR("weather::localIpWeather", "Local weather internet provider"))
                      : nullptr;
    if (!task || !task->waitRun([this] { return stop_.load(); }))
        return;
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query) {
            stop_.store(true);
            wake();
        }
        return true;
    });
    while (!stop_.load() && !tasks->isShuttingDown()) {
        {
            // Wake-ups given from here on ask for the next cycle; this one looks at the requests so far.
            std::lock_guard guard(wakeLock_);
            wakePending_ = false;
        }
        bool changed = false;
        for (size_t i = 0; i < records_.size(); ++i) {
            sessionWeather_t& record = *records_[i];
            const bool moved = refreshPosition(record, i);
            if (moved || record.refreshRequested.exchange(false)) {
                record.refreshRequested.store(false);
                for (weatherData_t* block : {&record.forecast, &record.current}) {
                    std::lock_guard guard(block->lock);
                    block->nextUpdateMs = 0;
                }
                changed = true;
            }
        }
        updateWeather();
        if (changed)
            continue;
        std::unique_lock guard(wakeLock_);
        if (const std::function<void()> beforeWait = beforeIdleWait_) {
            guard.unlock();
            beforeWait();
            guard.lock();
        }
        task->heartbeat(kvApp::taskElement::idle, 0);
        wake_.wait_for(guard, idlePeriod_, [this] { return wakePending_ || stop_.load(); });
        task->heartbeat(kvApp::taskElement::working, 100);
    }
    task->setStopCallback({});
}

bool localIpWeather::refreshPosition(sessionWeather_t& record, size_t sessionIndex) {
    auto session = getApplication().getSession(sessionIndex);
    auto options = session ? session->getOptions() : nullptr;
    if (!options)
        return false;
    std::lock_guard guard(record.position.lock);
    bool moved = false;
    for (auto [key, value] : {std::pair{"station.pos.lat", &record.position.lat},
                              std::pair{"station.pos.lon", &record.position.lon}}) {
        const double stored = *value; // a const default: the other overload reports presence
        const double read = options->getDouble(key, stored);
        if (std::fabs(read - *value) > 0.00001) {
            *value = read;
            moved = true;
        }
    }
    return moved;
}

bool localIpWeather::isDue(weatherData_t& block) const {
    std::lock_guard guard(block.lock);
    return !block.valid || block.nextUpdateMs == 0 || nowMs() > block.nextUpdateMs;
}

void localIpWeather::updateWeather() {
    if (records_.empty())
        return;
    sessionWeather_t& record = *records_.front();
    const auto options = getOptions();
    const int64_t service = options ? options->getLLong(serviceKey, int64_t(openWeatherMap)) : openWeatherMap;
    bool delivered = false;
    if (isDue(record.forecast) && (service == openWeatherMap || service == metNorway)) {
        if (service == openWeatherMap) {
            delivered = owm_updateForecast(record);
            if (isDue(record.current))
                owm_updateWeather(record);
        } else {
            delivered = yr_updateWeather(record);
            if (isDue(record.current))
                yr_updateWeather(record);
        }
    } else if (isDue(record.current)) {
        if (service == openWeatherMap)
            owm_updateWeather(record);
        else if (service == metNorway)
            yr_updateWeather(record);
    }
    if (!delivered)
        return;
    geoPointData_t place;
    weatherRec_t current;
    {
        std::lock_guard guard(record.current.lock);
        if (!record.current.valid || record.current.records.size() != 1)
            return;
        place = record.current.geo;
        current = record.current.records.front();
    }
    std::vector<weatherRec_t> steps;
    {
        std::lock_guard guard(record.forecast.lock);
        if (!record.forecast.valid)
            return;
        steps = record.forecast.records;
    }
    weatherSourceDescription_t source;
    source.valid = true;
    source.sessionIndex = record.sessionIndex;
    if (auto self = weak_from_this().lock())
        source.source = std::shared_ptr<localWeather>(self, static_cast<localWeather*>(this));
    if (weatherForecast* receiver = getApplication().getWeatherForecast())
        receiver->receivedForecast(place, current, steps.data(), steps.size(), source);
}

// ---- The requests ----------------------------------------------------------------

bool localIpWeather::retreiveData(std::string& reply, const std::string& urlTemplate,
                                  sessionWeather_t& record, const std::string& key,
                                  const std::string& userAgent) {
    std::string url = kvUtils::replaceAll(urlTemplate, "{API}", key);
    {
        std::lock_guard guard(record.position.lock);
        url = kvUtils::replaceAll(url, "{LAT}", kvUtils::fixedText(record.position.lat, 6));
        url = kvUtils::replaceAll(url, "{LON}", kvUtils::fixedText(record.position.lon, 6));
        url = kvUtils::replaceAll(url, "{LANG}", record.position.lang);
    }
    auto download = std::make_shared<kvUtils::libcurlDownload>(
        url, [this](const kvUtils::libcurlDownload&) { notifyTransfer(); });
    if (!key.empty())
        download->setSecret(key);
    download->setUserAgent(userAgent);
    download->setTimeoutMs(transferTimeoutMs);
    downloader_->addDownload(download);
    {
        std::unique_lock guard(wakeLock_);
        wake_.wait(guard, [&] { return !download->isPending() || stop_.load(); });
    }
    if (download->state() != kvUtils::libcurlDownload::done) {
        KVLOGO_E << "Curle error on getting  [" << download->loggableUrl()
                 << "] ret: " << download->resultCode();
        return false;
    }
    const auto& data = download->data();
    reply.append(data.begin(), data.end());
    return true;
}

void localIpWeather::mergeGeoPoint(const geoPointData_t& p, sessionWeather_t& r) {
    geoPointData_t& geo = r.current.geo;
    if (!p.name.empty())
        geo.name = p.name;
    if (!p.country.empty()) {
        geo.country = p.country;
        std::lock_guard guard(r.position.lock);
        if (r.position.lang != p.country) {
            r.position.lang = p.country;
            r.refreshRequested.store(true);
        }
    }
    if (!geo.name.empty())
        geo.uid = geo.name;
    if (p.population > 0)
        geo.population = p.population;
    if (p.sunrise != 0)
        geo.sunrise = p.sunrise;
    if (p.sunset != 0)
        geo.sunset = p.sunset;
    if (p.timezone > -100000)
        geo.timezone = p.timezone;
    if (p.lat > -200)
        geo.lat = p.lat;
    if (p.lon > -200)
        geo.lon = p.lon;
}

bool localIpWeather::owm_fetch(nlohmann::json& reply, const char* templateKey, const char* fallback,
                               sessionWeather_t& r, weatherData_t& block, int64_t retryMs) {
    std::string text;
    if (!retreiveData(text, urlTemplate(templateKey, fallback), r, apiKey(), std::string())) {
        std::lock_guard guard(block.lock);
        block.nextUpdateMs = nowMs() + retryMs;
        return false;
    }
    reply = parseReply(text);
    return reply.is_object() && isReplyOk(reply);
}

bool localIpWeather::owm_updateWeather(sessionWeather_t& r) {
    nlohmann::json reply;
    if (!owm_fetch(reply, owmWeatherUrlKey, owmWeatherUrl, r, r.current, currentRetryMs))
        return false;
    weatherRec_t observation;
    geoPointData_t place;
    if (!parseWeatherRec_t(observation, reply) || !parseGeoPoint(place, reply))
        return false;
    std::lock_guard guard(r.current.lock);
    mergeGeoPoint(place, r);
    const bool isNew = r.current.records.empty() || r.current.records.front().time != observation.time;
    r.current.records.assign(1, observation);
    r.current.valid = true;
    r.current.nextUpdateMs = nowMs() + currentRenewMs;
    if (isNew)
        feedLocalWeather(observation, r);
    return isNew;
}

void localIpWeather::feedLocalWeather(const weatherRec_t& w, const sessionWeather_t& r) {
    auto session = getApplication().getSession(r.sessionIndex);
    const auto options = getOptions();
    if (!session || !options || !options->getBool(addToSessionKey + session->getUid(), true))
        return;
    kvBaseTypes::zmLocalWeatherStationData_t reading;
    reading.clear();
    if (w.humidity >= 0) {
        reading.humidity = w.humidity;
        reading.humidityValid = true;
    }
    if (w.temp > -200) {
        reading.temperature = w.temp;
        reading.temperatureValid = true;
    }
    if (w.pressure > 0) {
        reading.pressureMeasured = w.pressure;
        reading.pressureMeasuredValid = true;
    }
    if (w.windDir >= 0 && w.windSpeed >= 0) {
        reading.wind.dirGrad = w.windDir;
        reading.wind.dirGradValid = true;
        reading.wind.speed = w.windSpeed;
        reading.wind.speedValid = true;
    }
    // UTC, as the weather stations store their readings.
    reading.systemTime = static_cast<double>(w.time);
    reading.systemTimeValid = true;
    session->putLocalWeather(reading, userDescription());
}

bool localIpWeather::owm_updateForecast(sessionWeather_t& r) {
    nlohmann::json reply;
    if (!owm_fetch(reply, owmForecastUrlKey, owmForecastUrl, r, r.forecast, forecastRetryMs))
        return false;
    const nlohmann::json* city = kvUtils::jsonFindKey(reply, "city");
    geoPointData_t place;
    if (!city || !parseGeoPoint(place, *city))
        return false;
    std::vector<weatherRec_t> steps;
    kvUtils::jsonForEachArrayElement(reply, "list", [&](const nlohmann::json& element) {
        weatherRec_t step;
        if (!parseWeatherRec_t(step, element))
            return false;
        steps.push_back(std::move(step));
        return true;
    });
    if (steps.empty())
        return false;
    {
        std::lock_guard guard(r.current.lock);
        mergeGeoPoint(place, r);
    }
    std::lock_guard guard(r.forecast.lock);
    r.forecast.records = std::move(steps);
    r.forecast.valid = true;
    r.forecast.geo = place;
    r.forecast.nextUpdateMs = nowMs() + forecastRenewMs;
    return true;
}

bool localIpWeather::yr_updateWeather(sessionWeather_t& r) {
    bool lookUpPlace;
    {
        std::lock_guard guard(r.forecast.lock);
        lookUpPlace = !r.forecast.valid || r.forecast.geo.name.empty();
    }
    if (lookUpPlace) {
        // The place's name comes from the other service's forecast.
        sessionWeather_t probe;
        {
            std::lock_guard forecastGuard(r.forecast.lock);
            std::lock_guard positionGuard(r.position.lock);
            probe.position.lang = r.position.lang;
            probe.position.lat = r.position.lat;
            probe.position.lon = r.position.lon;
            probe.sessionIndex = r.sessionIndex;
            probe.refreshRequested.store(r.refreshRequested.load());
        }
        if (owm_updateForecast(probe) && !probe.current.geo.name.empty()) {
            std::lock_guard guard(r.current.lock);
            mergeGeoPoint(probe.current.geo, r);
        }
    }
    std::string text;
    if (!retreiveData(text, urlTemplate(yrForecastUrlKey, yrForecastUrl), r, std::string(),
                      "kv " + kvUtils::buildDateText())) {
        const int64_t retry = nowMs() + yrRetryMs;
        std::lock_guard forecastGuard(r.forecast.lock);
        r.forecast.nextUpdateMs = retry;
        std::lock_guard currentGuard(r.current.lock);
        r.current.nextUpdateMs = retry;
        return false;
    }
    const nlohmann::json reply = parseReply(text);
    const nlohmann::json* properties =
        reply.is_object() ? kvUtils::jsonFindKey(reply, "properties") : nullptr;
    if (!properties) {
        KVLOGO_E << yrServiceName << ": properties field does not exist";
        return false;
    }
    if (!kvUtils::jsonFindKey(*properties, "meta") || !kvUtils::jsonFindKey(*properties, "timeseries")) {
        KVLOGO_E << yrServiceName << ": invalid root content";
        return false;
    }
    kvApp::kvApplication& app = getApplication();
    yrContext_t context;
    context.translate = [&app](const std::string& text) { return app.translateInContext(text, trContext); };
    context.requestIcon = [&app](const std::string& url, const std::string& id) {
        if (cache::controller* cache = app.getDataCache())
            cache->requestFile(url, id);
    };
    context.noSymbol = [this](const std::string& time) { KVLOGO_W << "Weather without type! time=" << time; };
    std::vector<weatherRec_t> steps;
    kvUtils::jsonForEachArrayElement(*properties, "timeseries", [&](const nlohmann::json& point) {
        weatherRec_t step;
        if (!parseYrNoPointRec_t(step, point, context))
            return false;
        steps.push_back(std::move(step));
        return true;
    });
    if (steps.empty())
        return false;
    geoPointData_t place;
    {
        std::lock_guard guard(r.current.lock);
        place = r.current.geo;
    }
    std::lock_guard forecastGuard(r.forecast.lock);
    r.forecast.records = std::move(steps);
    r.forecast.valid = true;
    r.forecast.geo = place;
    r.forecast.nextUpdateMs = nowMs() + forecastRenewMs;
    const auto& series = r.forecast.records;
    if (series.size() >= 2) {
        const uint64_t now = static_cast<uint64_t>(kvUtils::timeNowRaw());
        std::lock_guard currentGuard(r.current.lock);
        r.current.records.clear();
        r.current.valid = false;
        for (size_t i = 1; i < series.size(); ++i)
            if (series[i].time >= now) {
                r.current.records.assign(1, interpolateRec(series[i - 1], series[i], now));
                r.current.valid = true;
                r.current.nextUpdateMs = r.forecast.nextUpdateMs;
                break;
            }
    }
    return true;
}

} // namespace weather
