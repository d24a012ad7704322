// A whole sounding through a session of the application, from the decoded
// records to the messages its archive rows ask for at the end of the flight:
// FM 35 TEMP and BUFR (the latter decoded by ecCodes) carry the standard
// surfaces of the flown atmosphere, its tropopause and its jet.
#include "archive/archiveTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/geoMath/geoUtils.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/commandOutput.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace soundingTest;

constexpr double stationHeight = 150.0; // geopotential metres
constexpr double topHeight = 17000.0;
constexpr int groundSeconds = 60;
constexpr double launchOfDay = 23 * 3600.0; // night at the station: no sun on the sensor

// The geometric altitude of a geopotential height (the inverse of the chain's conversion).
double altitudeOf(double geopotential, double latitude) {
    const double c2 = std::cos(2.0 * latitude * M_PI / 180.0);
    const double k = 9.80616 * (1.0 - 0.0026373 * c2 + 0.0000059 * c2 * c2) / 9.80665;
    const double r = 6356767.0;
    return geopotential * r / (k * r - geopotential);
}

// The flight at second s: on the ground, up at 5 m/s drifting east with the
// wind of the profile, then falling at 15 m/s. Dry air, so the pressure the
// chain integrates is the standard atmosphere's.
class flightModel {
public:
    kvBaseTypes::zmTelemetryRecordStruct next() {
        const double airborne = std::max(0, second_ - groundSeconds);
        const double ascent = (topHeight - stationHeight) / 5.0;
        double h = stationHeight + 5.0 * std::min(airborne, ascent);
        if (airborne > ascent)
            h = std::max(stationHeight, topHeight - 15.0 * (airborne - ascent));
        if (airborne > 0)
            east_ += windSpeedAt(h);
        const double metrePerDegree = 111320.0 * std::cos(stationLat * M_PI / 180.0);
        kvBaseTypes::zmTelemetryRecordStruct r;
        r.clear();
        const kvBaseTypes::Wgs84Coord_t geo{stationLat, stationLon + east_ / metrePerDegree,
                                            altitudeOf(h, stationLat)};
        geoUtils::wgs84_to_ecef(geo, r.coord.ecef);
        r.coord.ecefValid = true;
        r.referenceTime = launchOfDay + second_;
        r.referenceTimeValid = true;
        r.humiTemp.temperatureNoRadCorr = icaoTemperature(h) - 273.15;
        r.humiTemp.temperatureNoRadCorrValid = true;
        r.humiTemp.humidity = 1.0;
        r.humiTemp.humidityValid = true;
        ++second_;
        return r;
    }
    int second() const { return second_; }

private:
    int second_ = 0;
    double east_ = 0;
};

// The groups of one part of a telegram, from its tag to its "=".
std::vector<std::string> partGroups(const std::string& telegram, const std::string& tag) {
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
double temperatureOf(const std::string& ttt) {
    const int a = std::stoi(ttt);
    return (a % 2 ? -a : a) / 10.0;
}

// A geoid grid of 2.5 minutes with no undulation, its rows down to the
// station's latitude: the heights of the chain are then the ellipsoid's. The
// file is sparse: only the framing of each row is written.
void writeFlatGeoid(const fs::path& path) {
    constexpr uint32_t columns = 8640;
    constexpr uint32_t valueBytes = columns * 4;
    constexpr size_t rowBytes = valueBytes + 8;
    const auto rows = static_cast<size_t>((90.0 - stationLat) * 24.0) + 8;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const char framing[4] = {
        static_cast<char>(valueBytes & 0xFF), static_cast<char>((valueBytes >> 8) & 0xFF),
        static_cast<char>((valueBytes >> 16) & 0xFF), static_cast<char>(valueBytes >> 24)};
    for (size_t r = 0; r < rows; ++r) {
        out.seekp(static_cast<std::streamoff>(r * rowBytes));
        out.write(framing, 4);
        out.seekp(static_cast<std::streamoff>(r * rowBytes + 4 + valueBytes));
        out.write(framing, 4);
    }
}

class archivedMessages : public archiveTest::archiveFolder {};

TEST_F(archivedMessages, AFlightThroughTheSessionGivesTempAndBufrOfItsAtmosphere) {
    writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat");
    makeArchiveApp(true);
    auto session = app_->getSession(0);
    ASSERT_TRUE(session);
    auto options = session->getOptions();
    const double surfacePressure = icaoPressure(stationHeight);
    for (const auto& [key, value] :
         std::map<std::string, double>{{"station.pos.lat", stationLat},
                                       {"station.pos.lon", stationLon},
                                       {"station.pos.alt", stationHeight},
                                       {"station.launchpad.height", stationHeight},
                                       {"surface.height", stationHeight},
                                       {"surface.pressure", surfacePressure},
                                       {"surface.temp", icaoTemperature(stationHeight) - 273.15},
                                       {"surface.humidity", 1.0},
                                       {"surface.wind.speed", 2.0},
                                       {"surface.wind.dir", 270.0}})
        options->setDouble(key, value, false);
    options->setString("station.synindex", "27612", false);
    options->setBool("prepare.errlim.use", false, false);
    options->setLLong("fly.end.autocm", 1);  // by the beginning of the fall
    options->setLLong("fly.end.actions", 0); // switch by itself
    const std::map<int, std::string> rows{{0, "fm-35"}, {1, "bufr"},   {2, "storm"},
                                          {3, "layer"}, {4, "met-44"}, {5, "eol.info"}};
    options->setLLong("arch.rows", static_cast<int64_t>(rows.size()));
    for (const auto& [i, format] : rows) {
        const std::string row = "arch.cv." + std::to_string(i) + ".";
        options->setString(row + "fmtid", format, false);
        options->setString(row + "fmtcfg", "default", false);
        options->setString(row + "mask", "flight.%fmt.ext%", false);
    }
    app_->run();

    auto states = session->getStateController();
    ASSERT_TRUE(states);
    flightModel model;
    auto feed = [&] {
        auto record = model.next();
        session->collectDecodedData(record, nullptr);
    };
    feed();
    ASSERT_EQ(states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator), 0);
    const int lastSecond = groundSeconds + static_cast<int>((topHeight - stationHeight) / 5.0) + 600;
    while (model.second() < lastSecond && states->currentStateId() != "done")
        feed();
    ASSERT_EQ(states->currentStateId(), "done") << "stopped at record " << model.second();
    ASSERT_TRUE(kvTest::waitUntil([&] { return log->contains("End archiving, result: OK: 6/6"); }));

    // FM 35: the standard surfaces of part AA within 3 m and 0.2 °C of the atmosphere flown.
    const std::string temp = formatsTest::readFile(archiveDir / "flight.FM35");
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
        const double truth = icaoHeight(pressure);
        const int hhh = std::stoi(g.substr(2));
        if (pressure >= 700)
            EXPECT_LE(std::abs(hhh - static_cast<int>(truth) % 1000), 3) << g << " " << truth;
        else
            EXPECT_LE(std::abs(hhh * 10 - static_cast<int>(std::lround(truth)) % 10000), 8)
                << g << " " << truth;
        if (aa[i + 1].substr(0, 3) != "///") {
            EXPECT_NEAR(temperatureOf(aa[i + 1].substr(0, 3)), icaoTemperature(truth) - 273.15, 0.3) << g;
        }
        ++surfaces;
        i += 2;
    }
    EXPECT_GE(surfaces, 10u) << temp;
    // The tropopause near 11 km and the jet as a maximum wind with its shears.
    std::string tropopause;
    std::string maxWind;
    for (size_t i = 0; i < aa.size(); ++i) {
        if (aa[i].substr(0, 2) == "88" && aa[i] != "88999" && tropopause.empty())
            tropopause = aa[i];
        if ((aa[i].substr(0, 2) == "77" || aa[i].substr(0, 2) == "66") && aa[i] != "77999" && maxWind.empty())
            maxWind = aa[i] + " " + aa[i + 1];
    }
    ASSERT_FALSE(tropopause.empty()) << temp;
    EXPECT_NEAR(std::stoi(tropopause.substr(2)), icaoPressure(11000), 8) << tropopause;
    ASSERT_FALSE(maxWind.empty()) << temp;
    EXPECT_NEAR(std::stoi(maxWind.substr(2, 3)), icaoPressure(11000), 20) << maxWind;
    EXPECT_NEAR(std::stoi(maxWind.substr(9, 2)), 45, 3) << maxWind;

    // BUFR through ecCodes: the same surfaces, the tropopause and the jet's shear entry.
    const kvTest::commandOutput_t dump =
        kvTest::runCommand("/usr/bin/bufr_dump -jf " + (archiveDir / "flight.bufr").string());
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
    size_t standard = 0;
    bool tropopauseLevel = false;
    for (size_t i = 0; i < heights.size(); ++i) {
        const auto bits = significances[i].get<uint32_t>();
        if (bits & 0x8000) {
            EXPECT_NEAR(heights[i].get<double>(), 11000, 300);
            tropopauseLevel = true;
        }
        if (!(bits & 0x10000) || temperatures[i].is_null())
            continue;
        const double truth = icaoHeight(pressures[i].get<double>() / 100.0);
        EXPECT_NEAR(heights[i].get<double>(), truth, 3.0) << pressures[i];
        EXPECT_NEAR(temperatures[i].get<double>(), icaoTemperature(truth), 0.2) << pressures[i];
        ++standard;
    }
    EXPECT_GE(standard, 10u);
    EXPECT_TRUE(tropopauseLevel);
    ASSERT_FALSE(values["delayedDescriptorReplicationFactor"].empty());
    EXPECT_GE(values["delayedDescriptorReplicationFactor"][0].get<int>(), 1);
    const auto& shearLevels = values["absoluteWindShearIn1KmLayerBelow"];
    ASSERT_FALSE(shearLevels.empty());
    EXPECT_NEAR(pressures[heights.size()].get<double>() / 100.0, icaoPressure(11000), 20);

    // The storm telegram names the jet's lower edge, where the wind first reaches 40 m/s.
    const std::string storm = formatsTest::readFile(archiveDir / "flight.STORM");
    ASSERT_EQ(storm.substr(0, 12), "STORM 27612 ") << storm;
    const std::vector<std::string> stormGroups = partGroups(storm + "=", "STORM");
    ASSERT_EQ(stormGroups.size(), 6u) << storm;
    const double edge = 11000.0 - 2500.0 * std::sqrt(-std::log(35.0 / 40.0));
    EXPECT_NEAR(std::stoi(stormGroups[4].substr(1)) * 10.0, edge, 300) << storm;
    EXPECT_NEAR(std::stoi(stormGroups[5].substr(3)), 40, 3) << storm;
    // The layer telegram has the winds of the profile at 1.5 to 12 km, in m/s and then in km/h.
    const std::string layer = formatsTest::readFile(archiveDir / "flight.LAYERS");
    const std::vector<std::string> layerGroups = partGroups(layer, "LAYER");
    ASSERT_EQ(layerGroups.size(), 7u) << layer;
    EXPECT_EQ(layerGroups[3].substr(0, 1), "1");
    EXPECT_NEAR(std::stoi(layerGroups[6].substr(3, 2)), windSpeedAt(12000), 2) << layer;
    EXPECT_NE(layer.find("=\r\nLAYER 27612 "), std::string::npos) << layer;
    // Meteo-44 stops after the ground values: the flight ended below 24 km.
    const std::string meteo44 = formatsTest::readFile(archiveDir / "flight.m44");
    EXPECT_EQ(std::count(meteo44.begin(), meteo44.end(), '-'), 3) << meteo44;
    const std::string info = formatsTest::readFile(archiveDir / "flight.info");
    EXPECT_NE(info.find("StationSynopticIndex:\t27612\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("StationHeightAboveSeaLevel:\t150\r\n"), std::string::npos) << info;
}

} // namespace
