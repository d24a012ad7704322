/*
 * Turns parsed JSON from two weather services into the program's weather and place records, and
 * blends two records into one for a moment between them. For OpenWeatherMap there is a status
 * check plus separate readers for weather and place objects. A MET Norway point goes through one
 * reader, which uses the time parser for its timestamp and the symbol table for its condition. The
 * functions keep no state: results go into the caller's record, and translation and icon downloads
 * go through callbacks. A reader that returns false may already have overwritten part of the
 * record.
 */
#include "components/localIPWeather/weatherReplies.h"

#include "utilities/jsonAccess.h"
#include "utilities/numberText.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <ctime>
#include <string_view>

#include <nlohmann/json.hpp>

namespace weather {

namespace {

using kvUtils::jsonFindKey;
using kvUtils::jsonGetDouble;
using kvUtils::jsonGetInt;
using kvUtils::jsonValueText;

// The member when it is an object, else null.
const nlohmann::json* objectMember(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* member = jsonFindKey(value, key);
    return member && member->is_object() ? member : nullptr;
}

// One row turns a MET Norway symbol code, already cut before its underscore, into a condition type
// and an English text. The text is also what the translate callback receives, so a changed
// spelling here changes what that callback is asked to translate.
struct symbol_t {
    const char* code;
    int32_t type;
    const char* text;
};

// Two codes carry a double "s" as the service sends them.
constexpr symbol_t symbols[] = {
    {"clearsky", wcClearSky, "Clear sky"},
    {"fair", wcFewClouds, "Few clouds"},
    {"fog", wcFogOrMist, "Fog"},
    {"cloudy", wcMoreClouds, "Cloudy"},
    {"partlycloudy", wcMoreClouds, "Partly cloudy"},
    {"rain", wcRain, "Rain"},
    {"lightrain", wcRain, "Light rain"},
    {"heavyrain", wcRain, "Heavy rain"},
    {"heavyrainshowers", wcRain, "Heavy rain showers"},
    {"rainandthunder", wcThunderstorm, "Rain and thunder"},
    {"rainshowers", wcRain, "Rain showers"},
    {"rainshowersandthunder", wcThunderstorm, "Rain showers and thunder"},
    {"lightrainandthunder", wcThunderstorm, "Light rain and thunder"},
    {"lightrainshowers", wcRain, "Light rain showers"},
    {"lightrainshowersandthunder", wcThunderstorm, "Light rain showers and thunder"},
    {"heavyrainshowersandthunder", wcThunderstorm, "Heavy rain showers and thunder"},
    {"snow", wcSnow, "Snow"},
    {"snowshowers", wcSnow, "Snow showers"},
    {"snowandthunder", wcThunderstorm, "Snow and thunder"},
    {"snowshowersandthunder", wcThunderstorm, "Snow showers and thunder"},
    {"sleet", wcSnow, "Sleet"},
    {"sleetandthunder", wcThunderstorm, "Sleet and thunder"},
    {"sleetshowers", wcSnow, "Sleet showers"},
    {"sleetshowersandthunder", wcThunderstorm, "Sleet showers and thunder"},
    {"heavysleet", wcSnow, "Heavy sleet"},
    {"heavysleetandthunder", wcThunderstorm, "Heavy sleet and thunder"},
    {"heavysleetshowers", wcSnow, "Heavy sleet showers"},
    {"heavysleetshowersandthunder", wcThunderstorm, "Heavy sleet showers and thunder"},
    {"heavysnow", wcSnow, "Heavy snow"},
    {"heavysnowandthunder", wcThunderstorm, "Heavy snow and thunder"},
    {"heavysnowshowers", wcSnow, "Heavy snow showers"},
    {"heavysnowshowersandthunder", wcThunderstorm, "Heavy snow showers and thunder"},
    {"lightsleet", wcSnow, "Light sleet"},
    {"lightsleetandthunder", wcThunderstorm, "Light sleet and thunder"},
    {"lightsleetshowers", wcSnow, "Light sleet showers"},
    {"lightsnow", wcSnow, "Light snow"},
    {"lightsnowandthunder", wcThunderstorm, "Light snow and thunder"},
    {"lightsnowshowers", wcSnow, "Light snow showers"},
    {"lightssleetshowersandthunder", wcThunderstorm, "Light sleet showers and thunder"},
    {"lightssnowshowersandthunder", wcThunderstorm, "Light snow showers and thunder"},
    {"heavyrainandthunder", wcThunderstorm, "Heavy rain and thunder"},
};

// The first two characters choose the condition and the rest is ignored, so "10d" and "10n" both
// give wcRain. An unlisted prefix returns current, which leaves the caller's type as it was.
int32_t typeOfIcon(const std::string& icon, int32_t current) {
    const std::string prefix = icon.substr(0, 2);
    if (prefix == "01")
        return wcClearSky;
    if (prefix == "02")
        return wcFewClouds;
    if (prefix == "03" || prefix == "04")
        return wcMoreClouds;
    if (prefix == "50")
        return wcFogOrMist;
    if (prefix == "10")
        return wcRain;
    if (prefix == "13")
        return wcSnow;
    if (prefix == "11")
        return wcThunderstorm;
    return current;
}

} // namespace

// Tests the JSON type before each get, because nlohmann's get throws on a mismatch and the readers
// must not throw. A number is compared as double, so 200 and 200.0 both pass; a missing code
// counts as failure.
bool isReplyOk(const nlohmann::json& reply) {
    const nlohmann::json* cod = jsonFindKey(reply, "cod");
    if (!cod)
        return false;
    if (cod->is_number())
        return cod->get<double>() == 200.0;
    return cod->is_string() && cod->get<std::string>() == "200";
}

// Fills the record even when parts are missing, but returns true only with a "main" object, at
// least one "weather" element and a nonzero "dt". Absent wind or clouds do not fail it; they leave
// -1. Temperatures use -100 as their mark instead, since -1 is a possible temperature.
bool parseWeatherRec_t(weatherRec_t& r, const nlohmann::json& object) {
    bool ok = true;
    if (const nlohmann::json* wind = objectMember(object, "wind")) {
        r.windDir = jsonGetDouble(*wind, "deg", -1);
        r.windSpeed = jsonGetDouble(*wind, "speed", -1);
    } else {
        r.windDir = r.windSpeed = -1;
    }
    if (const nlohmann::json* main = objectMember(object, "main")) {
        r.temp = jsonGetDouble(*main, "temp", -100);
        r.feelsLike = jsonGetDouble(*main, "feels_like", -100);
        r.tempMax = jsonGetDouble(*main, "temp_max", -100);
        r.tempMin = jsonGetDouble(*main, "temp_min", -100);
        r.pressure = jsonGetDouble(*main, "pressure", -100);
        r.pressureSeaLevel = -1;
        r.humidity = jsonGetDouble(*main, "humidity", -1);
    } else {
        r.temp = r.feelsLike = r.tempMax = r.tempMin = r.pressure = -100;
        r.pressureSeaLevel = -1;
        ok = false;
    }
    size_t elements = 0;
    // Each element overwrites the texts of the one before. The type changes only for an icon
    // longer than two characters with a known prefix; otherwise the type already in the record
    // stays, also when the array is empty.
    kvUtils::jsonForEachArrayElement(object, "weather", [&](const nlohmann::json& element) {
        ++elements;
        r.description = jsonValueText(element, "description");
        r.icon = jsonValueText(element, "icon");
        r.iconPath = r.icon.empty() ? std::string() : ":/weatherIcons/owIcons/" + r.icon + ".png";
        if (r.icon.size() > 2)
            r.type = typeOfIcon(r.icon, r.type);
        return true;
    });
    if (elements == 0) {
        r.description.clear();
        r.icon.clear();
        r.iconPath.clear();
        ok = false;
    }
    const nlohmann::json* clouds = objectMember(object, "clouds");
    r.clouds = clouds ? jsonGetDouble(*clouds, "all", -1) : -1;
    r.time = static_cast<uint64_t>(jsonGetInt(object, "dt", 0));
    return ok && r.time != 0;
}

// Without a "coord" object both coordinates become -200, outside the range of real ones, and the
// result is false, though the other members are still filled. A missing timezone becomes -100000
// because zero and negative offsets are real values.
bool parseGeoPoint(geoPointData_t& p, const nlohmann::json& object) {
    p.timezone = jsonGetDouble(object, "timezone", -100000);
    p.name = jsonValueText(object, "name");
    p.country = jsonValueText(object, "country");
    p.sunrise = jsonGetInt(object, "sunrise", 0);
    p.sunset = jsonGetInt(object, "sunset", 0);
    p.population = static_cast<int32_t>(jsonGetInt(object, "population", -1));
    const nlohmann::json* coord = objectMember(object, "coord");
    if (!coord) {
        p.lat = p.lon = -200;
        return false;
    }
    p.lat = jsonGetDouble(*coord, "lat", -1);
    p.lon = jsonGetDouble(*coord, "lon", -1);
    return p.lat > -200 && p.lon > -200;
}

bool parseUtcTime(const std::string& text, uint64_t& seconds) {
    // "YYYY-MM-DDTHH:MM:SSZ": six numbers, each followed by its separator.
    std::tm parts{};
    int* const fields[] = {&parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec};
    const char separators[] = {'-', '-', 'T', ':', ':', 'Z'};
    std::string_view rest = text;
    // Each pass reads one number from the front, demands its separator right behind it and drops
    // both. For "2024-03-01T06:00:00Z" the first pass uses 4 characters, finds '-' and leaves
    // "03-01T06:00:00Z". The size test comes before the index, so text that ends early returns
    // false instead of being read past its end. Fractional seconds fail too, as '.' is not 'Z'.
    for (size_t i = 0; i < std::size(fields); ++i) {
        size_t used = 0;
        const std::optional<int64_t> value = kvUtils::parseInteger(rest, 10, &used);
        if (!value || used >= rest.size() || rest[used] != separators[i] || *value < 0 || *value > 9999)
            return false;
        *fields[i] = static_cast<int>(*value);
        rest.remove_prefix(used + 1);
    }
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // The text is UTC: no local time, no daylight saving in between.
    const time_t t = ::timegm(&parts);
    // timegm reports failure as -1, so this rejects that along with moments before 1970, which the
    // unsigned result could not hold.
    if (t < 0)
        return false;
    seconds = static_cast<uint64_t>(t);
    return true;
}

// Without a details object the result is false and the record stays untouched; without a readable
// time it is false with the measurements already written. The one air temperature also fills the
// minimum, maximum and felt ones.
bool parseYrNoPointRec_t(weatherRec_t& r, const nlohmann::json& point, const yrContext_t& context) {
    const nlohmann::json* data = objectMember(point, "data");
    const nlohmann::json* instant = data ? objectMember(*data, "instant") : nullptr;
    const nlohmann::json* details = instant ? objectMember(*instant, "details") : nullptr;
    if (!details)
        return false;
    r.pressure = r.pressureSeaLevel = jsonGetDouble(*details, "air_pressure_at_sea_level", 0);
    r.temp = r.tempMin = r.tempMax = r.feelsLike = jsonGetDouble(*details, "air_temperature", -1000);
    r.humidity = jsonGetDouble(*details, "relative_humidity", -1000);
    r.clouds = jsonGetDouble(*details, "cloud_area_fraction", -1000);
    r.windDir = jsonGetDouble(*details, "wind_from_direction", -1000);
    r.windSpeed = jsonGetDouble(*details, "wind_speed", -1000);
    const std::string time = jsonValueText(point, "time");
    if (time.empty())
        return false;
    uint64_t seconds = 0;
    if (!parseUtcTime(time, seconds))
        return false;
    r.time = seconds;

    std::string code;
    // The one-hour outlook is preferred. The six-hour one is used only when the first key is not
    // found, not when the first lacks a summary or a symbol.
    const nlohmann::json* next = jsonFindKey(*data, "next_1_hours");
    if (!next)
        next = jsonFindKey(*data, "next_6_hours");
    if (next && next->is_object())
        if (const nlohmann::json* summary = objectMember(*next, "summary"))
            code = jsonValueText(*summary, "symbol_code");
    // The measurements are usable without a symbol, so the point counts as read; icon, type,
    // description and night keep what the record held before.
    if (code.empty()) {
        if (context.noSymbol)
            context.noSymbol(time);
        return true;
    }
    // The icon address and cache id need the whole code, so they are built before the cut below.
    // For "partlycloudy_night" the icon keeps that full name, night becomes true, and the table is
    // searched for "partlycloudy", giving wcMoreClouds.
    r.icon = std::string(yrIconHost) + "/images/weathericons/svg/" + code + ".svg";
    r.iconPath = "!_yr_cacheid" + code;
    if (context.requestIcon)
        context.requestIcon(r.icon, r.iconPath);
    // A code without an underscore leaves night unchanged. The night test must precede the resize,
    // which removes the suffix it looks for.
    if (const size_t cut = code.find('_'); cut != std::string::npos) {
        r.night = code.find("_night") != std::string::npos;
        code.resize(cut);
    }
    // A code not in the table leaves description and type unchanged, and the reading still
    // succeeds.
    for (const auto& symbol : symbols)
        if (code == symbol.code) {
            r.description = context.translate ? context.translate(symbol.text) : symbol.text;
            r.type = symbol.type;
            break;
        }
    return true;
}

// Moments at or beyond either end return that end's record whole, with no extrapolation. These
// early returns also keep the unsigned differences below from wrapping and the divisor from being
// zero.
weatherRec_t interpolateRec(const weatherRec_t& a, const weatherRec_t& b, uint64_t t) {
    if (a.time >= t)
        return a;
    if (t >= b.time)
        return b;
    // Fields that are not mixed below, such as the texts, icon and type, come from the record
    // nearer in time; an exact middle takes b.
    weatherRec_t r = (t - a.time < b.time - t) ? a : b;
    // a.time < t < b.time here.
    const double share = static_cast<double>(t - a.time) / static_cast<double>(b.time - a.time);
    // With records three hours apart and t one hour after a, share is 1/3, so temperatures 9 and
    // 12 give about 10.
    auto mix = [&](double weatherRec_t::*field) { r.*field = share * (b.*field - a.*field) + a.*field; };
    for (auto field : {&weatherRec_t::clouds, &weatherRec_t::humidity, &weatherRec_t::pressure,
                       &weatherRec_t::pressureSeaLevel, &weatherRec_t::feelsLike, &weatherRec_t::temp,
                       &weatherRec_t::tempMax, &weatherRec_t::tempMin, &weatherRec_t::windSpeed,
                       &weatherRec_t::windDir})
        mix(field);
    r.time = t;
    return r;
}

} // namespace weather
