#include "components/localIPWeather/weatherReplies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using weather::weatherRec_t;

TEST(weatherReplies, OpenWeatherMapObjects) {
    weatherRec_t r;
    EXPECT_FALSE(weather::parseWeatherRec_t(r, json::parse(R"({"main":{"temp":5},"dt":100})")));
    EXPECT_TRUE(r.description.empty());
    EXPECT_EQ(r.temp, 5);

    weatherRec_t rain;
    EXPECT_TRUE(weather::parseWeatherRec_t(rain, json::parse(R"({"main":{"temp":1},"dt":100,
        "weather":[{"description":"rain","icon":"10d"},{"description":"drizzle","icon":"09d"}],
        "wind":{"speed":2},"clouds":{"all":75}})")));
    EXPECT_EQ(rain.description, "drizzle");
    EXPECT_EQ(rain.iconPath, ":/weatherIcons/owIcons/09d.png");
    EXPECT_EQ(rain.type, weather::wcRain) << "09 is no known prefix: the first element's type stays";
    EXPECT_EQ(rain.windSpeed, 2);
    EXPECT_EQ(rain.windDir, -1);
    EXPECT_EQ(rain.clouds, 75);

    weatherRec_t drizzle;
    weather::parseWeatherRec_t(drizzle, json::parse(R"({"weather":[{"icon":"09n"}]})"));
    EXPECT_EQ(drizzle.type, weather::wcUnknown);
    EXPECT_EQ(drizzle.temp, -100);

    EXPECT_TRUE(weather::isReplyOk(json::parse(R"({"cod":"200"})")));
    EXPECT_TRUE(weather::isReplyOk(json::parse(R"({"cod":200.0})")));
    EXPECT_FALSE(weather::isReplyOk(json::parse(R"({"cod":401})")));
    EXPECT_FALSE(weather::isReplyOk(json::parse(R"([200])")));

    weather::geoPointData_t place;
    EXPECT_TRUE(weather::parseGeoPoint(place, json::parse(R"({"coord":{"lat":55.7},"name":"M","timezone":10800})")));
    EXPECT_EQ(place.lon, -1);
    EXPECT_EQ(place.timezone, 10800);
    EXPECT_FALSE(weather::parseGeoPoint(place, json::parse(R"({"name":"M"})")));
    EXPECT_EQ(place.lat, -200);
}

TEST(weatherReplies, MetNorwayPoints) {
    std::string icon, cacheId;
    weather::yrContext_t context{[](const std::string& t) { return "tr:" + t; },
                                 [&](const std::string& url, const std::string& id) {
                                     icon = url;
                                     cacheId = id;
                                 },
                                 {}};
    weatherRec_t r;
    ASSERT_TRUE(weather::parseYrNoPointRec_t(r, json::parse(R"({"time":"2026-06-01T12:00:00Z","data":{
        "instant":{"details":{"air_pressure_at_sea_level":1010,"wind_speed":4}},
        "next_1_hours":{"summary":{"symbol_code":"clearsky_night"}}}})"), context));
    EXPECT_EQ(r.temp, -1000);
    EXPECT_EQ(r.tempMin, -1000);
    EXPECT_EQ(r.pressure, 1010);
    EXPECT_TRUE(r.night);
    EXPECT_EQ(r.type, weather::wcClearSky);
    EXPECT_EQ(r.description, "tr:Clear sky");
    EXPECT_NE(r.icon.find("clearsky_night.svg"), std::string::npos);
    EXPECT_EQ(icon, r.icon);
    EXPECT_NE(cacheId.find("clearsky_night"), std::string::npos);
    EXPECT_EQ(r.time, 1780315200u);

    // "next_1_hours" without a summary: no fall-back to "next_6_hours".
    weatherRec_t plain;
    std::string missing;
    context.noSymbol = [&](const std::string& time) { missing = time; };
    ASSERT_TRUE(weather::parseYrNoPointRec_t(plain, json::parse(R"({"time":"2026-06-01T13:00:00Z","data":{
        "instant":{"details":{}},"next_1_hours":{},"next_6_hours":{"summary":{"symbol_code":"rain"}}}})"), context));
    EXPECT_EQ(plain.type, weather::wcUnknown);
    EXPECT_EQ(missing, "2026-06-01T13:00:00Z");
    EXPECT_FALSE(weather::parseYrNoPointRec_t(plain, json::parse(R"({"time":"","data":{"instant":{"details":{}}}})"),
                                              context));
}

// The time texts are UTC whatever the local zone does (here: the change to summer time).
TEST(weatherReplies, TimesAcrossTheChangeToSummerTimeStayUtc) {
    const char* old = std::getenv("TZ");
    const std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    uint64_t before = 0, after = 0;
    EXPECT_TRUE(weather::parseUtcTime("2026-03-29T00:30:00Z", before));
    EXPECT_TRUE(weather::parseUtcTime("2026-03-29T01:30:00Z", after));
    if (previous)
        ::setenv("TZ", previous->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(before, 1774744200u);
    EXPECT_EQ(after, 1774747800u);
}

TEST(weatherReplies, Interpolation) {
    weatherRec_t a, b;
    a.time = 100;
    a.temp = 10;
    a.windDir = 350;
    a.description = "a";
    b.time = 200;
    b.temp = 20;
    b.windDir = 10;
    b.description = "b";
    const weatherRec_t early = weather::interpolateRec(a, b, 120);
    EXPECT_DOUBLE_EQ(early.temp, 12);
    EXPECT_DOUBLE_EQ(early.windDir, 282);
    EXPECT_EQ(early.description, "a");
    EXPECT_EQ(early.time, 120u);
    EXPECT_EQ(weather::interpolateRec(a, b, 150).description, "b");
    EXPECT_EQ(weather::interpolateRec(a, b, 50).time, 100u);
    b.time = 100;
    EXPECT_EQ(weather::interpolateRec(a, b, 150).description, "b");
}

} // namespace
