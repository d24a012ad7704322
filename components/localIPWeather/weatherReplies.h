#pragma once
// Readers of the weather services' JSON replies into the program's weather
// records: OpenWeatherMap current weather, forecast and place objects, MET
// Norway time-series points, and the record between two forecast steps.
// Readers never throw: missing members give the defaults and a false result.
#include "application/weatherRecords.h"

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace weather {

// The reply is an object whose "cod" is 200 (number or text).
bool isReplyOk(const nlohmann::json& reply);
bool parseWeatherRec_t(weatherRec_t& record, const nlohmann::json& object);
bool parseGeoPoint(geoPointData_t& place, const nlohmann::json& object);

// What reading a MET Norway point needs of the program.
struct yrContext_t {
    // Text translated in the context "weather::localIpWeather".
    std::function<std::string(const std::string& text)> translate;
    // Starts the download of an icon into the data cache; does not wait.
    std::function<void(const std::string& url, const std::string& cacheId)> requestIcon;
    // Told about a point without a weather symbol (its time text).
    std::function<void(const std::string& time)> noSymbol;
};
bool parseYrNoPointRec_t(weatherRec_t& record, const nlohmann::json& point, const yrContext_t& context);

// "YYYY-MM-DDThh:mm:ssZ" as seconds since 1970 UTC; false when it does not read.
bool parseUtcTime(const std::string& text, uint64_t& seconds);

// The record at moment t between a (earlier) and b (later).
weatherRec_t interpolateRec(const weatherRec_t& a, const weatherRec_t& b, uint64_t t);

// The MET Norway host of icon addresses.
inline constexpr const char* yrIconHost = "https://api.met.no";

} // namespace weather
