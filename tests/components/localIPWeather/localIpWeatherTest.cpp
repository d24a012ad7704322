#include "application/weatherForecast.h"
#include "components/componentsTestSupport.h"
#include "components/localIPWeather/localIpWeather.h"
#include "components/localWeatherStation/stationTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/commaLocales.h"
#include "support/httpTestServer.h"
#include "support/tempDir.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace {

namespace fs = std::filesystem;

// A port on which nothing listens.
uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

size_t appendText(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

constexpr const char* currentReply = R"({"cod":200,"dt":1700000000,"name":"Moscow","timezone":10800,
    "coord":{"lat":55.75,"lon":37.6},"main":{"temp":-150,"humidity":0,"pressure":0},
    "wind":{"speed":3,"deg":-1},"weather":[{"description":"clear","icon":"01d"}]})";
constexpr const char* forecastReply = R"({"cod":"200","city":{"name":"Oslo","country":"NO",
    "coord":{"lat":59.9,"lon":10.7},"population":600000},"list":[
    {"dt":1700003600,"main":{"temp":1},"weather":[{"icon":"13d"}]},
    {"dt":1700007200,"main":{"temp":2},"weather":[{"icon":"13d"}]},
    {"dt":1700010800,"weather":[{"icon":"13d"}]},
    {"dt":1700014400,"main":{"temp":4},"weather":[{"icon":"13d"}]}]})";
constexpr const char* pastSeries = R"({"type":"Feature","properties":{"meta":{},"timeseries":[
    {"time":"2020-01-01T00:00:00Z","data":{"instant":{"details":{"air_temperature":1}}}},
    {"time":"2020-01-01T01:00:00Z","data":{"instant":{"details":{"air_temperature":2}}}}]}})";

class localIpWeatherTest : public kvTest::componentsAppTest {
protected:
    void TearDown() override {
        provider.reset();
        componentsAppTest::TearDown();
    }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start({"--files", files.path().string()}, error)) << error;
        write("/owm/data/2.5/weather", currentReply);
        write("/owm/data/2.5/forecast", forecastReply);
        write("/weatherapi/locationforecast/2.0/compact", pastSeries);
    }

    void write(const std::string& path, const std::string& text) {
        const fs::path file = files.path().string() + path + ".json";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // Templates on the test server; the position 55.75 N 37.6 E.
    std::vector<std::pair<std::string, std::string>> templates(const std::string& base) {
        return {{weather::localIpWeather::owmWeatherUrlKey,
                 base + "/owm/data/2.5/weather?appid={API}&units=metric&lat={LAT}&lon={LON}&lang={LANG}"},
                {weather::localIpWeather::owmForecastUrlKey,
                 base + "/owm/data/2.5/forecast?appid={API}&units=metric&lat={LAT}&lon={LON}&lang={LANG}"},
                {weather::localIpWeather::yrForecastUrlKey,
                 base + "/weatherapi/locationforecast/2.0/compact?lat={LAT}&lon={LON}"}};
    }

    void makeProvider(const std::string& base) {
        makeApp(1, templates(base));
        auto options = app_->getSession(0)->getOptions();
        options->setDouble("station.pos.lat", 55.75, false);
        options->setDouble("station.pos.lon", 37.6, false);
        provider = std::make_shared<weather::localIpWeather>(*app_);
        ASSERT_TRUE(provider->setUidLoadConfig("W1"));
        provider->setClock([this] { return clock.load(); });
    }

    std::string requested() {
        std::string text;
        CURL* curl = curl_easy_init();
        const std::string url = server.url("/log");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendText);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        return text;
    }

    kvTest::tempDir files{"kvWeatherFiles"};
    kvTest::httpTestServer server;
    std::shared_ptr<weather::localIpWeather> provider;
    std::atomic<int64_t> clock{1000000};
};

TEST_F(localIpWeatherTest, CurrentWeatherFeedsTheSessionInUtc) {
    makeProvider(server.url(""));
    auto& record = provider->record(0);
    {
        kvTest::scopedLocale comma(kvTest::commaLocales[0]);
        EXPECT_TRUE(provider->owm_updateWeather(record));
    }
    EXPECT_NE(requested().find("lat=55.750000&lon=37.600000&lang=RU"), std::string::npos) << requested();
    auto weather = kvTest::localWeatherOf(*app_->getSession(0));
    ASSERT_EQ(weather.size(), 1u);
    EXPECT_TRUE(weather[0].humidityValid);
    EXPECT_EQ(weather[0].humidity, 0);
    EXPECT_TRUE(weather[0].temperatureValid);
    EXPECT_EQ(weather[0].temperature, -150);
    EXPECT_FALSE(weather[0].pressureMeasuredValid);
    EXPECT_FALSE(weather[0].wind.speedValid);
    EXPECT_EQ(weather[0].systemTime, 1700000000.0) << "UTC, not the place's local time";
    EXPECT_EQ(record.current.nextUpdateMs, clock.load() + 300000);

    // The same observation again: renewed, not stored twice.
    clock += 1000;
    EXPECT_FALSE(provider->owm_updateWeather(record));
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(0)).size(), 1u);
    EXPECT_EQ(record.current.nextUpdateMs, clock.load() + 300000);
    weather::geoPointData_t place;
    ASSERT_TRUE(provider->getGeoPoint(0, place));
    EXPECT_EQ(place.uid, "Moscow");
    EXPECT_FALSE(provider->getGeoPoint(1, place));
    weather::weatherRec_t now;
    ASSERT_TRUE(provider->getCurrentWeather(0, now));
    EXPECT_EQ(now.temp, -150);
    std::vector<weather::weatherRec_t> records;
    ASSERT_TRUE(provider->getCurrentRecords(0, records));
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(provider->getCurrentRecords(1, records));

    // A session that does not take the data.
    provider->getOptions()->setBool("add_to_ms_msess0", false, false);
    write("/owm/data/2.5/weather", std::string(currentReply).replace(std::string(currentReply).find("1700000000"), 10,
                                                                 "1700000600"));
    EXPECT_TRUE(provider->owm_updateWeather(record));
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(0)).size(), 1u);
}

TEST_F(localIpWeatherTest, RefusedRepliesAreAskedForAgainNextCycle) {
    write("/owm/data/2.5/weather", R"({"cod":401,"message":"Invalid API key"})");
    makeProvider(server.url(""));
    auto& record = provider->record(0);
    EXPECT_FALSE(provider->owm_updateWeather(record));
    EXPECT_FALSE(record.current.valid);
    EXPECT_EQ(record.current.nextUpdateMs, 0);
    provider->updateWeather();
    provider->updateWeather();
    const std::string log = requested();
    size_t asked = 0;
    for (size_t at = log.find("/owm/data/2.5/weather"); at != std::string::npos; at = log.find("/owm/data/2.5/weather", at + 1))
        ++asked;
    EXPECT_EQ(asked, 3u);
}

TEST_F(localIpWeatherTest, ForecastStepsAndTheCountrysLanguage) {
    makeProvider(server.url(""));
    auto& record = provider->record(0);
    record.refreshRequested.store(false);
    EXPECT_TRUE(provider->owm_updateForecast(record));
    ASSERT_EQ(record.forecast.records.size(), 2u) << "the third step has no \"main\"";
    EXPECT_EQ(record.forecast.nextUpdateMs, clock.load() + 900000);
    EXPECT_EQ(record.position.lang, "NO");
    EXPECT_TRUE(record.refreshRequested.load());
    EXPECT_EQ(record.current.geo.uid, "Oslo");
    EXPECT_EQ(record.current.geo.population, 600000);
}

TEST_F(localIpWeatherTest, WhollyPastSeriesLeavesNoCurrentWeather) {
    makeProvider(server.url(""));
    auto& record = provider->record(0);
    EXPECT_TRUE(provider->yr_updateWeather(record));
    EXPECT_TRUE(record.forecast.valid);
    EXPECT_EQ(record.forecast.records.size(), 2u);
    EXPECT_EQ(record.forecast.geo.name, "Oslo");
    EXPECT_FALSE(record.current.valid);
    EXPECT_TRUE(record.current.records.empty());
    EXPECT_TRUE(kvTest::localWeatherOf(*app_->getSession(0)).empty()) << "this service never feeds the table";
}

TEST_F(localIpWeatherTest, FailedTransfersRetryLaterAndHideTheKey) {
    kvTest::traceLog trace({"locipwea", "lcurlDwlr"});
    makeProvider("http://127.0.0.1:" + std::to_string(closedPort()));
    auto& record = provider->record(0);
    EXPECT_FALSE(provider->owm_updateWeather(record));
    EXPECT_EQ(record.current.nextUpdateMs, clock.load() + 10000);
    EXPECT_FALSE(provider->owm_updateForecast(record));
    EXPECT_EQ(record.forecast.nextUpdateMs, clock.load() + 30000);
    EXPECT_FALSE(provider->yr_updateWeather(record));
    EXPECT_EQ(record.current.nextUpdateMs, clock.load() + 10000);
    EXPECT_EQ(record.forecast.nextUpdateMs, clock.load() + 10000);
    EXPECT_TRUE(trace.has("Curle error on getting  ["));
    EXPECT_TRUE(trace.has("appid=***"));
    EXPECT_FALSE(trace.has(weather::localIpWeather::defaultApiKey));
}

TEST_F(localIpWeatherTest, SelfSignedServiceIsRefused) {
    kvTest::tempDir certificates("kvWeatherTls");
    kvTest::httpTestServer tls;
    std::string error;
    ASSERT_TRUE(tls.start({"--files", files.path().string(), "--tls", certificates.path().string()}, error)) << error;
    makeProvider("https://127.0.0.1:" + std::to_string(tls.port()));
    EXPECT_FALSE(provider->owm_updateWeather(provider->record(0)));
    EXPECT_FALSE(provider->record(0).current.valid);
}

// A refresh asked for after the worker's last look and before its wait is
// not lost: with an idle period of an hour, only the kept wake-up brings the
// next cycle, which asks the service again.
TEST_F(localIpWeatherTest, RefreshAskedForBeforeTheWorkerWaitsIsNotLost) {
    makeProvider(server.url(""));
    std::mutex lock;
    std::vector<size_t> askedAtWait; // weather requests the server saw at each idle wait
    provider->setIdleWait(std::chrono::hours(1), [&] {
        const std::string log = requested();
        size_t asked = 0;
        for (size_t at = log.find("/owm/data/2.5/weather"); at != std::string::npos;
             at = log.find("/owm/data/2.5/weather", at + 1))
            ++asked;
        std::lock_guard guard(lock);
        askedAtWait.push_back(asked);
        if (askedAtWait.size() == 1)
            provider->requestUpdate(0);
    });
    app_->run();
    EXPECT_TRUE(kvTest::waitUntil([&] {
        std::lock_guard guard(lock);
        return askedAtWait.size() >= 2;
    }, 60)) << "the refresh waited for the idle period";
    std::lock_guard guard(lock);
    ASSERT_GE(askedAtWait.size(), 2u);
    EXPECT_GE(askedAtWait[0], 1u);
    EXPECT_EQ(askedAtWait[1], askedAtWait[0] + 1) << "the refresh asks for the current weather once more";
}

// The whole road: the provider made from the component table fills the
// session's table and hands its forecast to the application's receiver.
TEST_F(localIpWeatherTest, ProviderFromTheTableFillsTheSession) {
    makeApp(1, templates(server.url("")));
    setRows({{"comp.locWeath", "W1", "internet weather"}});
    app_->run();
    ASSERT_TRUE(kvTest::waitUntil([&] { return !kvTest::localWeatherOf(*app_->getSession(0)).empty(); }, 60));
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(0))[0].sourceNameText(), "internet weather");
    ASSERT_TRUE(kvTest::waitUntil(
        [&] { return app_->getWeatherForecast()->getForecast("Moscow", nullptr, nullptr, nullptr); }, 60));
}

} // namespace
