#pragma once
// The records every weather value of the program travels in: one observation
// or forecast step, the place it belongs to, and the interface of a source
// that keeps them per meteo session. Negative defaults mark absent values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace weather {

enum weatherType_t : int32_t {
    wcUnknown = 0,
    wcClearSky = 1,
    wcFewClouds = 2,
    wcMoreClouds = 3,
    wcFogOrMist = 4,
    wcRain = 5,
    wcSnow = 6,
    wcThunderstorm = 7,
};

struct weatherRec_t {
    std::string description;
    std::string icon;     // the service's icon code, or the address of its icon
    std::string iconPath; // a resource path, or the data cache's id of the downloaded icon
    int32_t type = wcUnknown;
    double temp = -100;
    double tempMin = -100;
    double tempMax = -100;
    double feelsLike = -100;
    double pressure = -1;
    double pressureSeaLevel = -1;
    double humidity = -1;
    double windSpeed = -1;
    double windDir = -1; // degrees the wind blows from
    double clouds = -1;
    uint64_t time = 0; // seconds since 1970 UTC; 0: none
    bool night = false;
};

struct geoPointData_t {
    std::string uid; // the place's key: its name
    std::string name;
    std::string country;
    int32_t population = -1;
    int64_t sunrise = 0;
    int64_t sunset = 0;
    double timezone = -100000; // offset of the place's time from UTC in seconds
    double lat = -200;
    double lon = -200;
};

// A weather source's data per meteo session record; false for an index it
// has no data for.
class localWeather {
public:
    virtual bool getGeoPoint(size_t index, geoPointData_t& out) = 0;
    virtual bool getCurrentWeather(size_t index, weatherRec_t& out) = 0;
    virtual bool getCurrentRecords(size_t index, std::vector<weatherRec_t>& out) = 0;
    virtual void requestUpdate(size_t index) = 0;

protected:
    ~localWeather() = default;
};

} // namespace weather
