// A model flight from launch to completion with no hardware: sondesim writes
// the compact flight as a base-station tuner channel's hardware log, kvreplay
// replays it through the tuner's channel into a session of the program, and
// what the session kept and archived is compared with the flight's truth.
#include "formats/formatBase.h"
#include "formats/formatsTestSupport.h"
#include "formats/fmtIOContext.h"
#include "dataContainers/telemetryDataClass.h"
#include "support/commandOutput.h"
#include "support/e2eFlight.h"
#include "support/flatGeoid.h"
#include "support/flightTruth.h"
#include "support/upperAirChecks.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

class replayEndToEnd : public formatsTest::appFolder {};

TEST_F(replayEndToEnd, ACompactFlightThroughTheTunerIsDoneAndArchived) {
    const std::string bin = KV_TEST_BIN_DIR;
    const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
    ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
    const std::string& hwbl = flight.hwbl;
    const std::string& truth = flight.truth;

    const std::string station = (dir_ / "station").string();
    // Heights without geoid undulation, as the flight was made.
    kvTest::writeFlatGeoid(dir_ / "station" / "zmSysData" / "egm2.5.dat", 45.0);
    const auto replay = kvTest::runCommand(bin + "/kvreplay --folder " + station + " --hwbl " + hwbl + " --truth " +
                                           truth + " --speed " + kvUtils::integerText(int(kvTest::e2eToolReplaySpeed)) +
                                           " --timeout 600 2>&1");
    ASSERT_EQ(replay.status, 0) << replay.output;

    // The states by the session's own rules, in order.
    std::vector<std::string> states;
    std::vector<std::string> archived;
    long sessionRecords = -1;
    long droppedSamples = -1;
    std::istringstream lines(replay.output);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("state ", 0) == 0)
            states.push_back(l.substr(6, l.find(' ', 6) - 6));
        if (l.rfind("archived ", 0) == 0)
            archived.push_back(std::filesystem::path(l.substr(9)).filename().string());
        if (l.rfind("records ", 0) == 0) {
            sessionRecords = std::atol(l.c_str() + 8);
            const size_t dropped = l.find("samples dropped ");
            if (dropped != std::string::npos)
                droppedSamples = std::atol(l.c_str() + dropped + 16);
        }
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
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    ASSERT_TRUE(format->loadFromFile(byExtension["zoro"], ctx)) << ctx.getError().text;
    // All of the session's table, as kvreplay counted it.
    EXPECT_EQ(long(table->recordCount()), sessionRecords) << replay.output;

    const kvTest::flightTruth_t truthRows = kvTest::readFlightTruth(truth);
    ASSERT_FALSE(truthRows.bySondeTime.empty());
    // What was decoded equals what was sent, at the sonde's resolution; no
    // sample was lost to a full decoder buffer (a replay waits for room);
    // every packet sent up to the flight's end was decoded, give or take 1 %.
    const kvTest::truthMatch_t m = kvTest::matchFlightTruth(*table, truthRows);
    EXPECT_EQ(droppedSamples, 0) << replay.output;
    const size_t sent = kvTest::packetsSentUntil(truthRows, m.lastSentAt);
    ASSERT_GT(sent, 2000u);
    EXPECT_GE(double(m.matched), 0.99 * double(sent)) << m.matched << " of " << sent;
    // TEMP and BUFR: the standard surfaces at the flight's heights and
    // temperatures, its tropopause near 11 km and the jet as a maximum wind.
    using level_t = kvTest::flightTruth_t::level_t;
    kvTest::flownAtmosphere_t air;
    air.heightOf = [&](double p) { return kvTest::alongAscent(truthRows, p, &level_t::pressure, &level_t::height, true); };
    air.temperatureOf = [&](double h) {
        return kvTest::alongAscent(truthRows, h, &level_t::height, &level_t::temperature);
    };
    air.pressureOf = [&](double h) { return kvTest::alongAscent(truthRows, h, &level_t::height, &level_t::pressure); };
    ASSERT_TRUE(byExtension.count("FM35")) << replay.output;
    ASSERT_TRUE(byExtension.count("bufr")) << replay.output;
    kvTest::checkTempMessage(formatsTest::readFile(byExtension["FM35"]), air);
    kvTest::checkBufrMessage(byExtension["bufr"], air);
    // The serial numbers the sonde sends among its extra values: its own (123456 by default) and
    // its sensors', one million plus its own. Fault: the tool made the session ready at the
    // sonde's first record, before the sensors' serial came, and BUFR said "S7123456K/MMMMMMM".
    const kvTest::commandOutput_t dump = kvTest::runCommand("/usr/bin/bufr_dump -jf " + byExtension["bufr"]);
    ASSERT_EQ(dump.status, 0) << dump.output;
    const auto json = nlohmann::json::parse(dump.output, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << dump.output;
    std::string serial;
    for (const auto& e : json["messages"])
        if (e.is_object() && e.value("key", std::string()) == "radiosondeSerialNumber")
            serial = e["value"].get<std::string>();
    EXPECT_EQ(serial, "S7123456K/1123456");

    std::cout << "records " << m.records << ", matched " << m.matched << " of " << sent << " sent, begin "
              << table->beginIndex() << ", end " << table->endIndex() << ", fifo max " << m.fifoMax << "\n";
}

} // namespace

namespace {

// The start of every record of a hardware log, walked by its headers: the
// stored length at +24 after the 36-byte header.
std::vector<size_t> recordStarts(const std::string& bytes) {
    std::vector<size_t> starts;
    for (size_t at = 0; bytes.size() - at >= 36;) {
        starts.push_back(at);
        uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + at + 24, 4);
        at += 36 + size_t(stored);
    }
    return starts;
}

// The first record whose header has a byte in [from, to).
size_t firstHeaderTouched(const std::vector<size_t>& starts, size_t from, size_t to) {
    for (size_t s : starts)
        if (s + 36 > from && s < to)
            return s;
    return std::string::npos;
}

} // namespace

// The model flight cut at three places and with noise over its middle: kvreplay
// refuses each and says why, naming the byte where the record chain broke.
TEST_F(replayEndToEnd, DamagedFlightLogsAreRefusedWithTheirReason) {
    const std::string bin = KV_TEST_BIN_DIR;
    const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
    ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
    const std::string whole = formatsTest::readFile(flight.hwbl);
    const std::vector<size_t> starts = recordStarts(whole);
    ASSERT_GT(starts.size(), 100u);
    ASSERT_EQ(starts.back() + 36 + [&] {
        uint32_t stored = 0;
        std::memcpy(&stored, whole.data() + starts.back() + 24, 4);
        return size_t(stored);
    }(), whole.size()) << "the flight's log is whole";

    // Where a cut at this share of the file leaves the chain: at the record it falls in.
    const auto cutAt = [&](double share) {
        size_t length = size_t(share * double(whole.size()));
        if (std::find(starts.begin(), starts.end(), length) != starts.end())
            ++length; // a cut between records leaves a whole, shorter log
        const size_t broken = *(std::upper_bound(starts.begin(), starts.end(), length) - 1);
        return std::make_pair(whole.substr(0, length), broken);
    };
    std::string noisy = whole;
    const size_t noiseFrom = whole.size() / 2;
    const size_t noiseTo = noiseFrom + 4096;
    uint32_t x = 41;
    for (size_t i = noiseFrom; i < noiseTo; ++i) {
        x = x * 1103515245u + 12345u;
        noisy[i] = char(x >> 16);
    }
    const auto early = cutAt(0.1);
    const auto middle = cutAt(0.5);
    const auto late = cutAt(0.97);
    const struct {
        const char* name;
        std::string bytes;
        size_t byte;
    } cases[] = {
        {"cut at a tenth", early.first, early.second},
        {"cut in the middle", middle.first, middle.second},
        {"cut near the end", late.first, late.second},
        {"noise in the middle", noisy, firstHeaderTouched(starts, noiseFrom, noiseTo)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path damaged = std::filesystem::absolute(dir_ / "damaged.hwbl");
        {
            std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        const auto replay = kvTest::runCommand(bin + "/kvreplay --folder " + (dir_ / "station").string() +
                                               " --hwbl " + damaged.string() + " --truth " + flight.truth +
                                               " --timeout 120 2>&1");
        EXPECT_NE(replay.status, 0) << replay.output;
        EXPECT_NE(replay.output.find("kvreplay: the replay of " + damaged.string() +
                                     " does not play: the record chain ends before the end of the file at byte " +
                                     kvUtils::integerText(c.byte)),
                  std::string::npos)
            << replay.output;
    }
}

// One recording of a daytime flight replayed with the computer's clock on
// the flight's day and half a year later: the sun of the radiation
// correction, and so every message, is the flight's, not the computer's.
TEST_F(replayEndToEnd, TheSameFlightGivesTheSameMessagesOnAnyDay) {
    const std::string bin = KV_TEST_BIN_DIR;
    const std::filesystem::path flight = std::filesystem::absolute(dir_ / "flight");
    std::filesystem::create_directories(flight);
    // 51.5 N 10.5 E at 11:00 UTC: the sun 62° high on the flight's day, 15° on 15 December.
    const auto made = kvTest::runCommand(bin + "/sondesim --compact --start 2024-06-15T11:00:00 --burst 10000" +
                                         " --noise 2 --seed 5 --hwbl " + (flight / "flight.hwbl").string() +
                                         " --truth " + (flight / "flight.csv").string() + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string clockDates[] = {"2024-06-15", "2024-12-15"};
    std::map<std::string, std::string> archived[std::size(clockDates)]; // message by extension
    for (size_t i = 0; i < std::size(clockDates); ++i) {
        const std::string& clockDate = clockDates[i];
        std::map<std::string, std::string>& messages = archived[i];
        SCOPED_TRACE(clockDate);
        const std::filesystem::path station = dir_ / ("station-" + clockDate);
        kvTest::writeFlatGeoid(station / "zmSysData" / "egm2.5.dat", 45.0);
        const auto replay = kvTest::runCommand(
            bin + "/kvreplay --folder " + station.string() + " --hwbl " + (flight / "flight.hwbl").string() +
            " --truth " + (flight / "flight.csv").string() + " --speed " +
            kvUtils::integerText(int(kvTest::e2eToolReplaySpeed)) + " --timeout 800 --clock-date " + clockDate +
            " 2>&1");
        ASSERT_EQ(replay.status, 0) << replay.output;
        std::istringstream lines(replay.output);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("archived ", 0) == 0) {
                const std::filesystem::path f = l.substr(9);
                messages[f.extension().string()] = formatsTest::readFile(station / "arch" / f.filename());
            }
        ASSERT_TRUE(messages.count(".FM35")) << replay.output;
        ASSERT_TRUE(messages.count(".bufr")) << replay.output;
    }
    EXPECT_EQ(archived[0][".FM35"], archived[1][".FM35"]);
    EXPECT_TRUE(archived[0][".bufr"] == archived[1][".bufr"]) << "the BUFR messages differ";
}
