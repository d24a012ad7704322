// A model flight from launch to completion with no hardware: sondesim writes
// the compact flight as a base-station tuner channel's hardware log, kvreplay
// replays it through the tuner's channel into a session of the program, and
// what the session kept and archived is compared with the flight's truth.
#include "formats/formatBase.h"
#include "formats/formatsTestSupport.h"
#include "formats/fmtIOContext.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "support/commandOutput.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

// The compact flight ends (by the beginning of its fall) about 2,300 s after
// its start. Under the sanitizers the S7 decoder takes about 1/30 of a
// second of one core per second of signal: at 30 times the pace it would need
// a whole core to itself, which a loaded machine does not give it. At 15 the
// decoder keeps half its core in reserve and the replay still ends within
// 3 minutes.
constexpr double replaySpeed = 15.0;

struct truthRow_t {
    double temperature;
    double pressure;
    double humidity;
    double x, y, z;
};

// Packets of the truth file by their sonde time (ms of the day).
std::map<int64_t, truthRow_t> readTruth(const std::string& path, std::vector<double>& packetTimes) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    {
        std::istringstream s(line);
        for (std::string c; std::getline(s, c, ',');)
            names.push_back(c);
    }
    const auto column = [&](const char* name) {
        return size_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const size_t ref = column("refTime_s"), t = column("temp_C"), p = column("pressure_hPa"),
                 h = column("humid_pct"), x = column("posX_m"), y = column("posY_m"), z = column("posZ_m"),
                 ts = column("t_s");
    std::map<int64_t, truthRow_t> rows;
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::istringstream s(line);
        for (std::string c; std::getline(s, c, ',');)
            v.push_back(kvUtils::parseDouble(c).value_or(NAN));
        if (v.size() <= std::max({ref, t, p, h, x, y, z, ts}))
            continue;
        rows[std::llround(v[ref] * 1000)] = {v[t], v[p], v[h], v[x], v[y], v[z]};
        packetTimes.push_back(v[ts]);
    }
    return rows;
}

class replayEndToEnd : public formatsTest::appFolder {};

TEST_F(replayEndToEnd, ACompactFlightThroughTheTunerIsDoneAndArchived) {
    const std::string bin = KV_TEST_BIN_DIR;
    const std::string hwbl = (dir_ / "flight.hwbl").string();
    const std::string truth = (dir_ / "flight.csv").string();
    const auto made = kvTest::runCommand(bin + "/sondesim --compact --noise 2 --seed 5 --hwbl " + hwbl + " --truth " +
                                         truth + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    const std::string station = (dir_ / "station").string();
    const auto replay = kvTest::runCommand(bin + "/kvreplay --folder " + station + " --hwbl " + hwbl + " --truth " +
                                           truth + " --speed " + kvUtils::integerText(int(replaySpeed)) +
                                           " --timeout 600 2>&1");
    ASSERT_EQ(replay.status, 0) << replay.output;

    // The states by the session's own rules, in order.
    std::vector<std::string> states;
    std::vector<std::string> archived;
    std::istringstream lines(replay.output);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("state ", 0) == 0)
            states.push_back(l.substr(6, l.find(' ', 6) - 6));
        if (l.rfind("archived ", 0) == 0)
            archived.push_back(std::filesystem::path(l.substr(9)).filename().string());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"prep", "ready", "flyup", "done"})) << replay.output;

    // Archived at "done" under the flight's time: native file, raw text, TEMP and BUFR.
    std::map<std::string, std::string> byExtension;
    const std::regex name(R"(^(\d{8}_\d{4})\.([A-Za-z0-9]+)$)");
    for (const std::string& f : archived) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(f, m, name)) << f;
        EXPECT_EQ(m[1].str().substr(0, 8), "20240615") << f;
        byExtension[m[2].str()] = (std::filesystem::path(station) / "arch" / f).string();
    }
    ASSERT_TRUE(byExtension.count("zoro")) << replay.output;
    EXPECT_TRUE(byExtension.count("txt")) << replay.output;

    // The native file loads in full.
    makeApp();
    configure("zoro");
    auto format = registry().makeFormat("zoro");
    ASSERT_TRUE(format);
    auto table = formatsTest::makeTable(0, "loaded");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_.get(), "default");
    ASSERT_TRUE(format->loadFromFile(byExtension["zoro"], ctx)) << ctx.getError().text;

    std::vector<double> packetTimes;
    const auto truthRows = readTruth(truth, packetTimes);
    ASSERT_FALSE(truthRows.empty());

    // What was decoded equals what was sent, at the sonde's resolution; no
    // packet was lost to a full decoder buffer.
    size_t matched = 0;
    double lastTime = 0;
    double fifoMax = 0;
    const int32_t count = int32_t(table->recordCount());
    for (int32_t i = 0; i < count; ++i) {
        meteoSession::telemetryDataClass::record_t r;
        r.clear();
        ASSERT_TRUE(table->getRecord(r, i, meteoSession::noLockHeld));
        if (r.fifoLoadValid)
            fifoMax = std::max(fifoMax, r.fifoLoad);
        if (!r.referenceTimeValid)
            continue;
        const auto it = truthRows.find(std::llround(std::fmod(r.referenceTime, 86400.0) * 1000));
        if (it == truthRows.end())
            continue;
        const truthRow_t& t = it->second;
        ++matched;
        lastTime = std::max(lastTime, r.referenceTime);
        EXPECT_NEAR(r.humiTemp.temperatureNoRadCorr, t.temperature, 0.0051) << i;
        if (r.pressureMeasuredValid)
            EXPECT_NEAR(r.pressureMeasured, t.pressure, 0.051) << i;
        if (r.coord.ecefValid) {
            EXPECT_NEAR(r.coord.ecef.x, t.x, 0.0051) << i;
            EXPECT_NEAR(r.coord.ecef.y, t.y, 0.0051) << i;
            EXPECT_NEAR(r.coord.ecef.z, t.z, 0.0051) << i;
        }
    }
    EXPECT_LT(fifoMax, 0.9);
    // Every packet sent up to the flight's end was decoded, give or take 1 %.
    const double firstRef = truthRows.begin()->first / 1000.0;
    const double sentUntil = std::fmod(lastTime, 86400.0) - firstRef;
    const size_t sent = size_t(std::count_if(packetTimes.begin(), packetTimes.end(),
                                             [&](double t) { return t - packetTimes.front() <= sentUntil; }));
    ASSERT_GT(sent, 2000u);
    EXPECT_GE(double(matched), 0.99 * double(sent)) << matched << " of " << sent;
    std::cout << "records " << count << ", matched " << matched << " of " << sent << " sent, begin "
              << table->beginIndex() << ", end " << table->endIndex() << ", fifo max " << fifoMax << "\n";
}

} // namespace
