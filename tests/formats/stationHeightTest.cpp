// The station's height above sea level in the messages that report one: BUFR
// 0 07 030, the meteo messages' reference height 0, TEMP MOBIL's h0h0h0h0 and
// the EOL radar line, from the station's WGS-84 height through the geoid the
// session uses. The geoid heights come from PROJ's cs2cs with the EGM96 grid.
#include "messageTestSupport.h"
#include "support/commandOutput.h"
#include "appCore/kvAppConfiguration.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace messageTest;

struct station_t {
    const char* name;
    double lat;
    double lon;
    double seaLevel; // metres above sea level
};

// Places with the geoid above and below the ellipsoid, at sea level and high up.
const station_t stations[] = {
    {"Colombo, sea level, geoid far below", 6.90, 79.87, 7},
    {"Keflavik, sea level, geoid above", 63.97, -22.60, 50},
    {"Lhasa, high, geoid below", 29.65, 91.13, 3650},
    {"Fairbanks, the round tenths", 64.80, -147.70, 133},
    {"El Alto, high, southern hemisphere", -16.51, -68.19, 4100},
    {"Astrakhan, below sea level", 46.35, 48.04, -22},
};

// A height in a four-digit group of the meteo messages and TEMP MOBIL: whole
// metres, a height below sea level as 5000 plus its depth.
std::string heightGroup(double metres) {
    const long h = std::lround(metres);
    char group[24];
    std::snprintf(group, sizeof group, "%04ld", h < 0 ? 5000 - h : h);
    return group;
}

constexpr double stepDegrees = 2.5 / 60.0;
constexpr int columns = 8640;
constexpr int lastRow = 4320;

// PROJ's geoid undulations (EGM96) at the given places, in metres.
std::vector<double> projUndulations(const std::vector<std::pair<double, double>>& places) {
    std::ostringstream input;
    input.imbue(std::locale::classic());
    input.precision(12);
    for (const auto& [lat, lon] : places)
        input << lat << ' ' << lon << " 0\n";
    const std::string file = (std::filesystem::current_path() / "places.txt").string();
    {
        std::ofstream f(file);
        f << input.str();
    }
    const kvTest::commandOutput_t out =
        kvTest::runCommand("LC_ALL=C cs2cs -f %.6f EPSG:4979 EPSG:4326+5773 < " + file);
    EXPECT_EQ(out.status, 0) << out.output;
    std::istringstream in(out.output);
    in.imbue(std::locale::classic());
    std::vector<double> values;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        l.imbue(std::locale::classic());
        double lat = 0, lon = 0, h = 0;
        if (l >> lat >> lon >> h)
            values.push_back(-h); // an ellipsoidal height 0 lies -N above the geoid
    }
    EXPECT_EQ(values.size(), places.size()) << out.output;
    return values;
}

// A geoid grid as the application reads it, PROJ's values at the nodes
// around each station and nothing elsewhere.
void writeGeoid(const std::filesystem::path& path) {
    std::vector<std::pair<int, int>> nodes;
    std::vector<std::pair<double, double>> places;
    for (const auto& s : stations) {
        const int row = static_cast<int>((90.0 - s.lat) / stepDegrees);
        const int column = static_cast<int>((s.lon < 0 ? s.lon + 360.0 : s.lon) / stepDegrees);
        for (int r = row - 1; r <= row + 2; ++r)
            for (int c = column - 1; c <= column + 2; ++c) {
                nodes.emplace_back(r, c);
                const double lon = c * stepDegrees;
                places.emplace_back(90.0 - r * stepDegrees, lon > 180.0 ? lon - 360.0 : lon);
            }
    }
    const std::vector<double> values = projUndulations(places);
    ASSERT_EQ(values.size(), nodes.size());
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    constexpr uint32_t valueBytes = columns * 4;
    constexpr std::streamoff rowBytes = valueBytes + 8;
    const auto putLE = [&out](std::streamoff at, const void* value) {
        char bytes[4];
        const auto* p = static_cast<const unsigned char*>(value);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(p[i]); // the machine is little-endian, as the file
        out.seekp(at);
        out.write(bytes, 4);
    };
    for (int r = 0; r <= lastRow; ++r) {
        putLE(r * rowBytes, &valueBytes);
        putLE(r * rowBytes + 4 + valueBytes, &valueBytes);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        const float v = static_cast<float>(values[i]);
        putLE(nodes[i].first * rowBytes + 4 + nodes[i].second * 4, &v);
    }
}

class stationHeight : public writerFixture {
protected:
    void SetUp() override {
        if (!kvTest::runCommand("command -v cs2cs").output.size() ||
            !std::filesystem::exists("/usr/share/proj/egm96_15.gtx"))
            GTEST_SKIP() << "PROJ's cs2cs with the EGM96 grid (proj-bin, proj-data) is not installed";
        appFolder::SetUp();
        writeGeoid(dir_ / "zmSysData" / "egm2.5.dat");
        makeApp();
    }

    double bufrGroundHeight(const std::shared_ptr<telemetryDataClass>& table) {
        const std::filesystem::path file = dir_ / "message.bufr";
        formatsTest::writeFile(file, write("bufr", table));
        const kvTest::commandOutput_t dump = kvTest::runCommand("/usr/bin/bufr_dump -jf " + file.string());
        EXPECT_EQ(dump.status, 0) << dump.output;
        const auto json = nlohmann::json::parse(dump.output, nullptr, false);
        if (!json.is_discarded() && json.contains("messages"))
            for (const auto& e : json["messages"])
                if (e.is_object() && e.value("key", "") == "heightOfStationGroundAboveMeanSeaLevel" &&
                    e["value"].is_number())
                    return e["value"].get<double>();
        ADD_FAILURE() << dump.output;
        return NAN;
    }
};

TEST_F(stationHeight, MessagesGiveTheHeightAboveSeaLevel) {
    std::vector<std::pair<double, double>> places;
    for (const auto& s : stations)
        places.emplace_back(s.lat, s.lon);
    const std::vector<double> undulations = projUndulations(places);
    ASSERT_EQ(undulations.size(), std::size(stations));
    bool above = false;
    bool below = false;
    for (size_t i = 0; i < std::size(stations); ++i) {
        const station_t& s = stations[i];
        const double n = undulations[i];
        SCOPED_TRACE(std::string(s.name) + ", N " + std::to_string(n));
        above = above || n > 10;
        below = below || n < -10;
        const auto table = makeFixture(flight_t{});
        auto a = table->options();
        a->setDouble("station.pos.lat", s.lat, false);
        a->setDouble("station.pos.lon", s.lon, false);
        a->setDouble("station.pos.alt", s.seaLevel + n, false); // WGS-84
        a->setDouble("surface.height", s.seaLevel - 12, false);

        EXPECT_NEAR(bufrGroundHeight(table), s.seaLevel, 0.1);
        // The station height group of the meteo messages: whole metres, four digits.
        for (const char* format : {"met-44", "met-11", "met-ac", "met-sn"}) {
            const std::string meteo = write(format, table);
            EXPECT_NE(meteo.find(" - " + heightGroup(s.seaLevel) + " - "), std::string::npos)
                << format << "\n" << meteo;
        }
        // TEMP MOBIL's h0h0h0h0im: the surface observation's height, in metres (im 1).
        setConfig("fm-35", "tempType", int64_t{1});
        const std::string temp = write("fm-35", table);
        EXPECT_NE(temp.find(" " + heightGroup(s.seaLevel - 12) + "1 "), std::string::npos) << temp;
        // The radar stands 12 m above the surface observation's height.
        const std::string eol = write("eol.info", table);
        EXPECT_NE(eol.find("RadarAboveStationExeeding:\t12\r\n"), std::string::npos) << eol;
        // A radar a few tenths below the surface observation's height stands at 0, not "-0".
        a->setDouble("surface.height", s.seaLevel + 0.4, false);
        const std::string level = write("eol.info", table);
        EXPECT_NE(level.find("RadarAboveStationExeeding:\t0\r\n"), std::string::npos) << level;
    }
    EXPECT_TRUE(above && below) << "the stations cover both signs of the undulation";
    EXPECT_LT(stations[std::size(stations) - 1].seaLevel, 0) << "and a station below sea level";
}

// The option the operator types the station's height into says which height
// it holds, and the page beside it shows the height above sea level the
// messages report.
TEST_F(stationHeight, OptionPageShowsTheSeaLevelHeightBesideTheEllipsoidHeight) {
    app_.reset();
    parts_t parts;
    parts.sessions = true;
    auto& app = makeApp(parts);
    const auto session = app.getSession(0);
    ASSERT_TRUE(session);
    const auto descriptors =
        app.getConfiguration()->getDescriptorsByUid(session->getUid(), kvOptions::ownerMeteoSession);
    ASSERT_TRUE(descriptors);
    std::shared_ptr<kvOptions::kvOptionDescriptor> ellipsoid, seaLevel;
    for (const auto& d : descriptors->snapshot()) {
        if (d->shortKey() == "station.pos.alt")
            ellipsoid = d;
        if (d->shortKey() == "station.pos.sealevel")
            seaLevel = d;
    }
    ASSERT_TRUE(ellipsoid && seaLevel);
    EXPECT_NE(ellipsoid->caption().find("WGS-84"), std::string::npos) << ellipsoid->caption();
    EXPECT_NE(ellipsoid->description().find("sea level"), std::string::npos) << ellipsoid->description();
    EXPECT_NE(seaLevel->caption().find("sea level"), std::string::npos) << seaLevel->caption();
    EXPECT_TRUE(seaLevel->isReadOnly());
    std::vector<std::pair<double, double>> places;
    for (const auto& s : stations)
        places.emplace_back(s.lat, s.lon);
    const std::vector<double> undulations = projUndulations(places);
    ASSERT_EQ(undulations.size(), std::size(stations));
    auto options = session->getOptions();
    for (size_t i = 0; i < std::size(stations); ++i) {
        const station_t& s = stations[i];
        SCOPED_TRACE(s.name);
        options->setDouble("station.pos.lat", s.lat, false);
        options->setDouble("station.pos.lon", s.lon, false);
        options->setDouble("station.pos.alt", s.seaLevel + undulations[i], false);
        const std::string shown = descriptors->getValueText(seaLevel.get());
        const auto value = kvUtils::parseDouble(shown);
        ASSERT_TRUE(value) << shown;
        EXPECT_NEAR(*value, s.seaLevel, 0.15) << shown;
    }
}

} // namespace
