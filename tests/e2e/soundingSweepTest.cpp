// Model flights for stations the other tests do not use, processed headless
// through a session into TEMP and BUFR: every standard surface between the
// surface and the top once in parts AA and CC and in BUFR, the standard
// heights against a hypsometric integration of the model's atmosphere (done
// in Python, independently of the program), BUFR as ecCodes decodes it
// against the TEMP, and the dates and times as full UTC instants. One of the
// flights is also made by sondesim and replayed through kvreplay.
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/commandOutput.h"
#include "support/e2eFlight.h"
#include "support/flatGeoid.h"
#include "support/modelFlightSession.h"
#include "support/upperAirChecks.h"
#include "tools/sondesim/flightModel.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double standardSurfaces[] = {1000, 925, 850, 700, 500, 400, 300, 250,
                                       200,  150, 100, 70,  50,  30,  20,  10};

// One row per station: where it stands, its surface pressure (0: the
// standard atmosphere's at its height) and the launch, UTC.
struct station_t {
    const char* name;
    double lat;
    double lon;
    double height; // m above sea level
    double surfacePressure;
    const char* launch; // YYYY-MM-DDTHH:MM:SS
};

const station_t stations[] = {
    {"sea level north-east, high pressure", 59.95, 30.70, 4.0, 1028.0, "2024-06-15T11:00:00"},
    {"sea level south-west, low pressure, new year's eve", -34.82, -58.53, 20.0, 986.0,
     "2023-12-31T23:50:00"},
    {"above 3,000 m south-west, leap day", -16.51, -68.19, 3650.0, 0.0, "2024-02-29T23:50:00"},
    {"north-west, last day of April", 39.77, -104.87, 1611.0, 0.0, "2024-04-30T23:45:00"},
    {"south-east, last day of August", -37.69, 144.95, 113.0, 1005.0, "2024-08-31T23:55:00"},
    {"far north-east", 64.73, 177.50, 40.0, 0.0, "2024-03-10T11:15:00"},
};

constexpr double groundSeconds = 60;
constexpr double ascentRate = 10;
constexpr double burstHeight = 27500;

double utcOf(const std::string& text) {
    const auto number = [&](size_t at, size_t n) {
        return int(kvUtils::parseInteger(text.substr(at, n)).value_or(0));
    };
    return kvUtils::dateToTime(uint16_t(number(0, 4)), uint8_t(number(5, 2)), uint8_t(number(8, 2))) +
           number(11, 2) * 3600.0 + number(14, 2) * 60.0 + number(17, 2);
}

// The launch moved to its synoptic hour: back at 22 minutes past or less.
double synopticHourOf(double launch) {
    const double start = std::floor(launch / 3600.0) * 3600.0;
    return launch - start < 23 * 60 ? start : start + 3600.0;
}

sondeSim::flightParameters_t parametersOf(const station_t& s) {
    sondeSim::flightParameters_t p;
    p.stationLat = s.lat;
    p.stationLon = s.lon;
    p.stationHeight = s.height;
    p.surfacePressureHpa = s.surfacePressure;
    p.startTime = utcOf(s.launch) - groundSeconds;
    p.groundSeconds = groundSeconds;
    p.ascentRate = ascentRate;
    p.burstHeight = burstHeight;
    return p;
}

// The standard heights of the model's atmosphere by the test's own integration.
std::map<double, double> hypsometricHeights(const sondeSim::flightModel& model, double stationGeopotential,
                                            const std::filesystem::path& folder) {
    const std::filesystem::path profile = folder / "profile.csv";
    {
        std::ofstream out(profile);
        out << "h,t,rh\n";
        for (double h = stationGeopotential; h < burstHeight; h += 10) {
            const auto air = model.weather().at(h);
            out << kvUtils::fixedText(h, 3) << ',' << kvUtils::fixedText(air.temperatureC, 4) << ','
                << kvUtils::fixedText(air.humidityPct, 3) << '\n';
        }
    }
    const double p0 = model.weather().at(stationGeopotential).pressureHpa;
    const auto run =
        kvTest::runCommand("/usr/bin/python3 " KV_SOURCE_DIR "/tests/e2e/data/hypsometricHeights.py " +
                           profile.string() + " " + kvUtils::fixedText(p0, 4));
    EXPECT_EQ(run.status, 0) << run.output;
    std::map<double, double> heights;
    std::istringstream lines(run.output);
    for (std::string p, h; lines >> p >> h;)
        heights[kvUtils::parseDouble(p).value_or(NAN)] = kvUtils::parseDouble(h).value_or(NAN);
    return heights;
}

// A TEMP standard surface as written: the groups PPhhh TTTDD dddff.
struct tempSurface_t {
    std::string height;
    std::string temperature;
    std::string wind;
};

// The standard surfaces of part AA or CC, each pressure with every group set written for it.
std::multimap<double, tempSurface_t> tempSurfaces(const std::string& temp, const std::string& tag,
                                                  bool partC) {
    std::multimap<double, tempSurface_t> out;
    const std::vector<std::string> g = kvTest::partGroups(temp, tag);
    // Part AA has the surface's groups first; part CC starts with its surfaces.
    for (size_t i = partC ? 3 : 6; i + 2 < g.size(); i += 3) {
        if (g[i].size() != 5 || g[i].substr(0, 2) == "88" || g[i].substr(0, 2) == "77" || g[i] == "NIL")
            break;
        const int pp = std::stoi(g[i].substr(0, 2));
        double pressure = 0;
        for (const double p : standardSurfaces)
            if ((partC ? p < 100 : p >= 100) && (partC ? int(p) : int(p) % 1000 / 10) == pp)
                pressure = p;
        EXPECT_NE(pressure, 0) << tag << " " << g[i];
        out.insert({pressure, {g[i].substr(2), g[i + 1], g[i + 2]}});
    }
    return out;
}

struct bufrLevel_t {
    double pressure = 0; // hPa
    double height = 0;
    uint32_t significance = 0;
    nlohmann::json temperature, dewPoint, direction, speed;
};

struct bufrMessage_t {
    double typicalTime = 0;            // section 1's date and time
    std::map<std::string, int> launch; // year .. second of the launch
    std::vector<bufrLevel_t> levels;
};

bufrMessage_t decodeBufr(const std::string& path) {
    bufrMessage_t m;
    const auto dump = kvTest::runCommand("/usr/bin/bufr_dump -jf " + path);
    EXPECT_EQ(dump.status, 0) << dump.output;
    const auto json = nlohmann::json::parse(dump.output, nullptr, false);
    if (json.is_discarded()) {
        ADD_FAILURE() << dump.output;
        return m;
    }
    std::map<std::string, std::vector<nlohmann::json>> values;
    for (const auto& e : json["messages"])
        if (e.is_object() && e.contains("key"))
            values[e["key"].get<std::string>()].push_back(e["value"]);
    // Section 1's date and time are no data: ecCodes' bufr_get reads them.
    const auto header = kvTest::runCommand("/usr/bin/bufr_get -p typicalDate,typicalTime " + path);
    EXPECT_EQ(header.status, 0) << header.output;
    std::istringstream typical(header.output);
    std::string date, time;
    typical >> date >> time;
    const auto part = [](const std::string& t, size_t at, size_t n) {
        return int(kvUtils::parseInteger(t.substr(at, n)).value_or(0));
    };
    if (date.size() == 8 && time.size() == 6)
        m.typicalTime = kvUtils::dateToTime(uint16_t(part(date, 0, 4)), uint8_t(part(date, 4, 2)),
                                            uint8_t(part(date, 6, 2))) +
                        part(time, 0, 2) * 3600.0 + part(time, 2, 2) * 60.0 + part(time, 4, 2);
    else
        ADD_FAILURE() << header.output;
    for (const char* key : {"year", "month", "day", "hour", "minute", "second"})
        if (!values[key].empty())
            m.launch[key] = values[key][0].get<int>();
    const auto& heights = values["nonCoordinateGeopotentialHeight"];
    for (size_t i = 0; i < heights.size(); ++i) {
        bufrLevel_t l;
        l.height = heights[i].get<double>();
        const auto& pressure = values["pressure"].at(i);
        l.pressure = pressure.is_null() ? 0.0 : pressure.get<double>() / 100.0;
        l.significance = values["extendedVerticalSoundingSignificance"].at(i).get<uint32_t>();
        l.temperature = values["airTemperature"].at(i);
        l.dewPoint = values["dewpointTemperature"].at(i);
        l.direction = values["windDirection"].at(i);
        l.speed = values["windSpeed"].at(i);
        m.levels.push_back(l);
    }
    return m;
}

double bufrLaunch(const std::map<std::string, int>& t) {
    const auto at = [&](const char* key) {
        const auto it = t.find(key);
        return it == t.end() ? -1 : it->second;
    };
    return kvUtils::dateToTime(uint16_t(at("year")), uint8_t(at("month")), uint8_t(at("day"))) +
           at("hour") * 3600.0 + at("minute") * 60.0 + at("second");
}

// TTT of a TEMP group: tenths of a degree, the tenths digit odd below zero.
double tempTemperature(const std::string& ttt) {
    const int a = std::stoi(ttt);
    return (a % 2 ? -a : a) / 10.0;
}

// What every flight's messages must show, whichever way they were made.
struct expected_t {
    std::string name;
    double launch = 0;          // UTC of the model's launch
    double end = 0;             // UTC of the table's final record
    double surfacePressure = 0; // hPa, as entered for the station
    double topPressure = 0;     // hPa of the final record
    double groundGeopotential = 0;
    std::map<double, double> heights; // the hypsometric standard heights
};

void checkMessages(const expected_t& e, const std::string& temp, const std::string& bufrPath) {
    SCOPED_TRACE(e.name);
    // Every standard surface between the surface and the top exactly once;
    // below the ground only the computed 1000 hPa line of a station between
    // 900 and 1000 hPa.
    auto surfaces = tempSurfaces(temp, "TTAA", false);
    const auto upper = tempSurfaces(temp, "TTCC", true);
    surfaces.insert(upper.begin(), upper.end());
    for (const double p : standardSurfaces) {
        const bool inside = p < e.surfacePressure && p > e.topPressure;
        const bool computed = p == 1000 && e.surfacePressure > 900 && e.surfacePressure < 1000;
        EXPECT_EQ(surfaces.count(p), inside || computed ? 1u : 0u) << p << "\n" << temp;
    }
    const bufrMessage_t bufr = decodeBufr(bufrPath);
    ASSERT_FALSE(bufr.levels.empty());
    std::map<double, const bufrLevel_t*> bufrStandard;
    for (const auto& l : bufr.levels) {
        if (!(l.significance & 0x10000))
            continue;
        EXPECT_FALSE(bufrStandard.count(l.pressure)) << "twice in BUFR: " << l.pressure;
        bufrStandard[l.pressure] = &l;
    }
    for (const double p : standardSurfaces) {
        const bool inside = p < e.surfacePressure && p > e.topPressure;
        if (inside) {
            EXPECT_TRUE(bufrStandard.count(p)) << "missing in BUFR: " << p;
        }
    }
    // Nothing below the ground but that computed line.
    for (const auto& l : bufr.levels) {
        if (l.significance & 0x20000) {
            EXPECT_NEAR(l.height, e.groundGeopotential, 0.5);
            EXPECT_NEAR(l.pressure, e.surfacePressure, 0.06);
            continue;
        }
        if (l.pressure == 1000 && e.surfacePressure < 1000)
            continue;
        EXPECT_GE(l.height, std::round(e.groundGeopotential)) << l.pressure;
        EXPECT_LE(l.pressure, e.surfacePressure) << l.height;
    }
    // The heights: BUFR within 1 gpm of the integration, the TEMP as BUFR's
    // height coded, temperatures and winds the same.
    for (const auto& [p, truth] : e.heights) {
        SCOPED_TRACE(p);
        const auto it = bufrStandard.find(p);
        if (it == bufrStandard.end())
            continue;
        const bufrLevel_t& b = *it->second;
        EXPECT_NEAR(b.height, truth, 1.0);
        const auto t = surfaces.find(p);
        if (t == surfaces.end())
            continue;
        const int hhh = std::stoi(t->second.height);
        if (p >= 700) {
            EXPECT_EQ(hhh, int(std::lround(b.height)) % 1000);
        } else {
            EXPECT_LE(std::abs(hhh * 10 - int(std::lround(b.height)) % 10000), 5);
        }
        ASSERT_FALSE(b.temperature.is_null());
        EXPECT_NEAR(tempTemperature(t->second.temperature.substr(0, 3)), b.temperature.get<double>() - 273.15,
                    0.21);
        if (!b.speed.is_null() && t->second.wind != "/////") {
            const double speed = b.speed.get<double>();
            const int ff = std::stoi(t->second.wind.substr(3));
            const int ddd = std::stoi(t->second.wind.substr(0, 3));
            EXPECT_LE(std::fabs(ff - speed), 0.56) << t->second.wind;
            if (speed >= 1) {
                const double d = std::fabs(std::remainder(ddd - b.direction.get<double>(), 360.0));
                EXPECT_LE(d, 3.01) << t->second.wind;
            }
        }
    }
    // Dates and times: the launch's synoptic hour in TEMP and in section 1,
    // the launch itself in BUFR and in part BB, all full UTC instants.
    const double hour = synopticHourOf(e.launch);
    const std::vector<std::string> aa = kvTest::partGroups(temp, "TTAA");
    ASSERT_GT(aa.size(), 1u);
    EXPECT_EQ(aa[1].substr(0, 4), kvUtils::timeFormat("%d%H", hour));
    EXPECT_EQ(bufr.typicalTime, hour);
    EXPECT_NEAR(bufrLaunch(bufr.launch), e.launch, 15.0);
    const std::vector<std::string> bb = kvTest::partGroups(temp, "TTBB");
    const auto launchGroup = std::find(bb.begin(), bb.end(), "31313");
    ASSERT_NE(launchGroup, bb.end());
    ASSERT_LT(launchGroup + 2, bb.end());
    const double bbLaunch = bufrLaunch(bufr.launch);
    EXPECT_EQ(*(launchGroup + 2), "8" + kvUtils::timeFormat("%H%M", bbLaunch));
}

class soundingSweep : public formatsTest::appFolder {
protected:
    // The flight fed record by record into a session as its decoder would,
    // from the ground until the session finds the fall.
    std::shared_ptr<meteoSession::MeteoSessionController> fly(const station_t& s,
                                                              sondeSim::flightModel& model, expected_t& e) {
        // In an application of its own, which declares what the session
        // keeps for the sounding; heights without geoid undulation, as the
        // model flies.
        app_.reset();
        kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", -90.0);
        parts_t parts;
        parts.sessions = true;
        makeApp(parts);
        auto session = app_->getSession(0);
        EXPECT_TRUE(session);
        if (!session)
            return session;
        const sondeSim::flightSample_t pad = model.sampleAt(0);
        e.surfacePressure = pad.air.pressureHpa;
        e.groundGeopotential = pad.heightGeopotential;
        kvTest::setModelStation(*session->getOptions(), s.lat, s.lon, s.height, pad, "85201");
        app_->run();
        auto states = session->getStateController();
        EXPECT_TRUE(states);
        if (!states)
            return session;

        const double start = model.parameters().startTime;
        const double last = model.burstTime() + 600;
        for (double t = 0; t <= last && states->currentStateId() != "done"; t += 1) {
            kvBaseTypes::zmTelemetryRecordStruct r =
                kvTest::decodedSample(t == 0 ? pad : model.sampleAt(t), start, t);
            session->collectDecodedData(r, nullptr);
            if (t == 0) {
                EXPECT_EQ(states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator), 0);
            }
        }
        EXPECT_EQ(states->currentStateId(), "done");
        auto table = session->getTelemetryData();
        auto lock = table->lockRead();
        const auto& records = table->telemetry().records();
        const int32_t end = table->endIndex();
        EXPECT_GE(end, 0);
        if (end >= 0 && size_t(end) < records.size()) {
            // One record a second from the start: the final record's instant.
            e.end = start + end;
            e.topPressure = records[size_t(end)].pressureCalc;
        }
        lock.release();
        // What the sonde's date record gives the session.
        meteoSession::sessionAttributes(*table).flyOutDateBySonde(kvUtils::dayStart(e.launch), false);
        return session;
    }

    std::string write(const std::string& id,
                      const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                      const std::filesystem::path& path) {
        auto format = registry().makeFormat(id);
        formats::fmtIOContext_t ctx(meteoSession::sourceOfSession(session), session->getTelemetryData(), 0,
                                    format.get(), app_->formatIO(), "default");
        std::stringstream out;
        EXPECT_TRUE(format->saveToStream(out, ctx, nullptr)) << id << " " << ctx.getError().text;
        std::ofstream(path, std::ios::binary) << out.str();
        return out.str();
    }
};

TEST_F(soundingSweep, StationsOfBothHemispheresAtTheirEdges) {
    for (const station_t& s : stations) {
        SCOPED_TRACE(s.name);
        sondeSim::flightModel model(parametersOf(s));
        expected_t e;
        e.name = s.name;
        e.launch = utcOf(s.launch);
        const auto session = fly(s, model, e);
        ASSERT_TRUE(session);
        ASSERT_GT(e.end, e.launch);
        e.heights = hypsometricHeights(model, e.groundGeopotential, dir_);
        ASSERT_FALSE(e.heights.empty());
        const std::filesystem::path bufr = dir_ / "sweep.bufr";
        const std::string temp = write("fm-35", session, dir_ / "sweep.FM35");
        write("bufr", session, bufr);
        checkMessages(e, temp, bufr.string());
        // The table's end, past midnight too.
        const std::string tae3 = write("tae3", session, dir_ / "sweep.TAE3");
        EXPECT_NE(tae3.find("КОНЕЦ НАБЛЮДЕНИЙ : " + kvUtils::timeFormat("%d.%m.%Y %H:%M", e.end)),
                  std::string::npos)
            << tae3.substr(0, 400);
    }
}

// The leap day's high station once more, made by sondesim as a tuner's
// hardware log and replayed into the program by kvreplay.
TEST_F(soundingSweep, TheHighStationsFlightReplayedThroughKvreplay) {
    const station_t& s = stations[2];
    const std::string bin = KV_TEST_BIN_DIR;
    const std::filesystem::path flight = dir_ / "flight";
    std::filesystem::create_directories(flight);
    const sondeSim::flightParameters_t p = parametersOf(s);
    const std::string station = kvUtils::fixedText(s.lat, 2) + "," + kvUtils::fixedText(s.lon, 2) + "," +
                                kvUtils::fixedText(s.height, 0);
    const auto made = kvTest::runCommand(
        bin + "/sondesim --station " + station + " --start " +
        kvUtils::timeFormat("%Y-%m-%dT%H:%M:%S", p.startTime) + " --ground " +
        kvUtils::fixedText(groundSeconds, 0) + " --ascent " + kvUtils::fixedText(ascentRate, 0) +
        " --burst " + kvUtils::fixedText(burstHeight, 0) + " --noise 2 --hwbl " +
        (flight / "flight.hwbl").string() + " --truth " + (flight / "flight.csv").string());
    ASSERT_EQ(made.status, 0) << made.output;
    const std::filesystem::path folder = dir_ / "station";
    kvTest::writeFlatGeoid(folder / "zmSysData" / "egm2.5.dat", s.lat - 1);
    const auto replay = kvTest::runCommand(
        bin + "/kvreplay --folder " + folder.string() + " --hwbl " + (flight / "flight.hwbl").string() +
        " --truth " + (flight / "flight.csv").string() + " --speed " +
        kvUtils::integerText(int(kvTest::e2eToolReplaySpeed)) + " --timeout 800");
    ASSERT_EQ(replay.status, 0) << replay.output;
    std::map<std::string, std::string> archived;
    std::istringstream lines(replay.output);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("archived ", 0) == 0) {
            const std::filesystem::path f = l.substr(9);
            archived[f.extension().string()] = (folder / "arch" / f.filename()).string();
        }
    ASSERT_TRUE(archived.count(".FM35")) << replay.output;
    ASSERT_TRUE(archived.count(".bufr")) << replay.output;

    sondeSim::flightModel model(p);
    expected_t e;
    e.name = "replayed";
    e.launch = utcOf(s.launch);
    const sondeSim::flightSample_t pad = model.sampleAt(0);
    e.surfacePressure = pad.air.pressureHpa;
    e.groundGeopotential = pad.heightGeopotential;
    e.heights = hypsometricHeights(model, e.groundGeopotential, dir_);
    // The top: the final standard surface the flight passed, from the TEMP's own
    // part CC indicator is what is checked; here the model's pressure at the burst.
    e.topPressure = model.weather().at(model.sampleAt(model.burstTime()).heightGeopotential).pressureHpa;
    checkMessages(e, formatsTest::readFile(archived[".FM35"]), archived[".bufr"]);
}

} // namespace
