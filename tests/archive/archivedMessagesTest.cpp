// A whole sounding through a session of the application, from the decoded
// records to the messages its archive rows ask for at the end of the flight:
// FM 35 TEMP and BUFR (the latter decoded by ecCodes) carry the standard
// surfaces of the flown atmosphere, its tropopause and its jet.
#include "archive/archiveTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/flatGeoid.h"
#include "support/soundingFlight.h"
#include "support/upperAirChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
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



class archivedMessages : public archiveTest::archiveFolder {};

TEST_F(archivedMessages, AFlightThroughTheSessionGivesTempAndBufrOfItsAtmosphere) {
    kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", stationLat);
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

    // FM 35 and BUFR (through ecCodes): the standard surfaces within 3 m and
    // 0.2 °C of the atmosphere flown, the tropopause near 11 km and the jet.
    kvTest::flownAtmosphere_t air;
    air.heightOf = icaoHeight;
    air.temperatureOf = [](double h) { return icaoTemperature(h) - 273.15; };
    air.pressureOf = icaoPressure;
    air.jetSpeed = 45;
    kvTest::checkTempMessage(formatsTest::readFile(archiveDir / "flight.FM35"), air);
    kvTest::checkBufrMessage((archiveDir / "flight.bufr").string(), air);

    // The storm telegram names the jet's lower edge, where the wind first reaches 40 m/s.
    const std::string storm = formatsTest::readFile(archiveDir / "flight.STORM");
    ASSERT_EQ(storm.substr(0, 12), "STORM 27612 ") << storm;
    const std::vector<std::string> stormGroups = kvTest::partGroups(storm + "=", "STORM");
    ASSERT_EQ(stormGroups.size(), 6u) << storm;
    const double edge = 11000.0 - 2500.0 * std::sqrt(-std::log(35.0 / 40.0));
    EXPECT_NEAR(std::stoi(stormGroups[4].substr(1)) * 10.0, edge, 300) << storm;
    EXPECT_NEAR(std::stoi(stormGroups[5].substr(3)), 40, 3) << storm;
    // The layer telegram has the winds of the profile at 1.5 to 12 km, in m/s and then in km/h.
    const std::string layer = formatsTest::readFile(archiveDir / "flight.LAYERS");
    const std::vector<std::string> layerGroups = kvTest::partGroups(layer, "LAYER");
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
