#pragma once
// Checks of the TEMP (FM 35) and BUFR messages of a flight against the
// atmosphere it flew: the standard surfaces of part AA and of the BUFR
// levels at their heights and temperatures, the tropopause near 11 km and
// the jet as a maximum wind. The BUFR file is read by ecCodes' bufr_dump.
#include "support/commandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvTest {

struct flownAtmosphere_t {
    std::function<double(double hPa)> heightOf;        // geopotential m of a pressure
    std::function<double(double m)> temperatureOf;     // °C at a geopotential height
    std::function<double(double m)> pressureOf;        // hPa at a geopotential height
    double heightTolerance = 3.0;                      // m, in BUFR and in part AA below 700 hPa
    double temperatureTolerance = 0.2;                 // °C
    double tropopauseHeight = 11000.0;
    double jetSpeed = -1.0;                            // kt of the maximum wind; below 0: not checked
};

// The groups of one part of a telegram, from its tag to its "=".
inline std::vector<std::string> partGroups(const std::string& telegram, const std::string& tag) {
    std::vector<std::string> groups;
    const size_t start = telegram.find(tag);
    if (start == std::string::npos)
        return groups;
    const size_t end = telegram.find('=', start);
    std::istringstream in(telegram.substr(start, end - start));
    for (std::string g; in >> g;)
        groups.push_back(g);
    return groups;
}

// TTT of a TEMP group: tenths of a degree, the tenths digit odd below zero.
inline double tempGroupTemperature(const std::string& ttt) {
    const int a = std::stoi(ttt);
    return (a % 2 ? -a : a) / 10.0;
}

inline void checkTempMessage(const std::string& temp, const flownAtmosphere_t& air) {
    const std::vector<std::string> aa = partGroups(temp, "TTAA");
    ASSERT_GT(aa.size(), 10u) << temp;
    size_t surfaces = 0;
    for (size_t i = 6; i + 1 < aa.size(); ++i) {
        const std::string& g = aa[i];
        if (g.substr(0, 2) == "88" || g.substr(0, 2) == "77")
            break;
        if (g.size() != 5 || !std::isdigit(static_cast<unsigned char>(g[0])) ||
            !std::isdigit(static_cast<unsigned char>(g[1])))
            continue;
        double pressure = 0;
        for (double p : {1000.0, 925.0, 850.0, 700.0, 500.0, 400.0, 300.0, 250.0, 200.0, 150.0, 100.0})
            if (std::stoi(g.substr(0, 2)) == static_cast<int>(p) % 1000 / 10)
                pressure = p;
        if (pressure == 0)
            continue;
        const double truth = air.heightOf(pressure);
        if (std::isnan(truth)) // a surface below the station, extrapolated
            continue;
        const int hhh = std::stoi(g.substr(2));
        if (pressure >= 700) {
            EXPECT_LE(std::abs(hhh - static_cast<int>(std::lround(truth)) % 1000), air.heightTolerance)
                << g << " " << truth;
        } else { // decametres
            EXPECT_LE(std::abs(hhh * 10 - static_cast<int>(std::lround(truth)) % 10000), air.heightTolerance + 5)
                << g << " " << truth;
        }
        if (aa[i + 1].substr(0, 3) != "///") {
            EXPECT_NEAR(tempGroupTemperature(aa[i + 1].substr(0, 3)), air.temperatureOf(truth),
                        air.temperatureTolerance + 0.1)
                << g;
        }
        ++surfaces;
        i += 2;
    }
    EXPECT_GE(surfaces, 10u) << temp;
    // The tropopause near 11 km and the jet as a maximum wind.
    std::string tropopause;
    std::string maxWind;
    for (size_t i = 0; i < aa.size(); ++i) {
        if (aa[i].substr(0, 2) == "88" && aa[i] != "88999" && tropopause.empty())
            tropopause = aa[i];
        if ((aa[i].substr(0, 2) == "77" || aa[i].substr(0, 2) == "66") && aa[i] != "77999" && maxWind.empty() &&
            i + 1 < aa.size())
            maxWind = aa[i] + " " + aa[i + 1];
    }
    ASSERT_FALSE(tropopause.empty()) << temp;
    EXPECT_NEAR(std::stoi(tropopause.substr(2)), air.pressureOf(air.tropopauseHeight), 8) << tropopause;
    ASSERT_FALSE(maxWind.empty()) << temp;
    EXPECT_NEAR(std::stoi(maxWind.substr(2, 3)), air.pressureOf(air.tropopauseHeight), 20) << maxWind;
    if (air.jetSpeed >= 0) {
        EXPECT_NEAR(std::stoi(maxWind.substr(9, 2)), air.jetSpeed, 3) << maxWind;
    }
}

inline void checkBufrMessage(const std::string& path, const flownAtmosphere_t& air) {
    const commandOutput_t dump = runCommand("/usr/bin/bufr_dump -jf " + path);
    ASSERT_EQ(dump.status, 0) << dump.output;
    const auto json = nlohmann::json::parse(dump.output, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << dump.output;
    std::map<std::string, std::vector<nlohmann::json>> values;
    for (const auto& e : json["messages"])
        if (e.is_object() && e.contains("key"))
            values[e["key"].get<std::string>()].push_back(e["value"]);
    const auto& heights = values["nonCoordinateGeopotentialHeight"];
    const auto& pressures = values["pressure"];
    const auto& temperatures = values["airTemperature"];
    const auto& significances = values["extendedVerticalSoundingSignificance"];
    ASSERT_EQ(heights.size(), temperatures.size());
    ASSERT_GT(pressures.size(), heights.size());
    size_t standard = 0;
    bool tropopauseLevel = false;
    for (size_t i = 0; i < heights.size(); ++i) {
        const auto bits = significances[i].get<uint32_t>();
        if (bits & 0x8000) {
            EXPECT_NEAR(heights[i].get<double>(), air.tropopauseHeight, 300);
            tropopauseLevel = true;
        }
        if (!(bits & 0x10000) || temperatures[i].is_null())
            continue;
        const double truth = air.heightOf(pressures[i].get<double>() / 100.0);
        if (std::isnan(truth))
            continue;
        EXPECT_NEAR(heights[i].get<double>(), truth, air.heightTolerance) << pressures[i];
        EXPECT_NEAR(temperatures[i].get<double>() - 273.15, air.temperatureOf(truth), air.temperatureTolerance)
            << pressures[i];
        ++standard;
    }
    EXPECT_GE(standard, 10u);
    EXPECT_TRUE(tropopauseLevel);
    // The jet as a maximum wind: a replicated wind shear entry below it.
    ASSERT_FALSE(values["delayedDescriptorReplicationFactor"].empty());
    EXPECT_GE(values["delayedDescriptorReplicationFactor"][0].get<int>(), 1);
    ASSERT_FALSE(values["absoluteWindShearIn1KmLayerBelow"].empty());
    EXPECT_NEAR(pressures[heights.size()].get<double>() / 100.0, air.pressureOf(air.tropopauseHeight), 20);
}

} // namespace kvTest
