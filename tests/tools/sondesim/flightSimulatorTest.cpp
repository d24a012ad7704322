// The whole synthesiser: one seed gives the same bytes, another seed other
// noise and other bit errors; the truth file counts the flipped bits and
// keeps its numbers locale-free; the number of packets follows the flight.
#include "tools/sondesim/flightSimulator.h"
#include "sondesimTestSupport.h"
#include "support/commaLocales.h"
#include "support/tempDir.h"

#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace sondeSim;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> splitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');)
        cells.push_back(cell);
    return cells;
}

struct runResult {
    std::vector<int8_t> samples;
    std::string truth;
    simulationSummary_t summary;
};

class FlightSimulatorTest : public ::testing::Test {
protected:
    runResult runWith(const simulationSettings_t& s) {
        flightSimulator sim(s);
        sondeSimTest::memorySink sink;
        truthCsvWriter truth;
        const std::string path = dir_.string() + "/truth" + std::to_string(runs_++) + ".csv";
        EXPECT_TRUE(truth.open(path, sim.encoder().fieldNames()));
        sim.addSampleSink(&sink);
        sim.setTruthWriter(&truth);
        runResult r;
        EXPECT_TRUE(sim.run(r.summary));
        EXPECT_TRUE(truth.close());
        r.samples = std::move(sink.data);
        r.truth = readFile(path);
        return r;
    }

    static simulationSettings_t noisy(uint64_t seed, sondeKind kind = sondeKind::s7) {
        simulationSettings_t s;
        s.kind = kind;
        s.durationSeconds = 12;
        s.noiseSigma = 20;
        s.bitErrorRate = 0.003;
        s.seed = seed;
        return s;
    }

    kvTest::tempDir dir_{"kvSondesim"};
    int runs_ = 0;
};

TEST_F(FlightSimulatorTest, SameSeedSameBytesForEverySonde) {
    for (sondeKind kind : {sondeKind::s7, sondeKind::s7Nmea, sondeKind::s8}) {
        SCOPED_TRACE(sondeKindName(kind));
        const runResult a = runWith(noisy(7, kind));
        const runResult b = runWith(noisy(7, kind));
        ASSERT_EQ(a.samples.size(), 12u * 48000u);
        EXPECT_TRUE(a.samples == b.samples);
        EXPECT_EQ(a.truth, b.truth);
        EXPECT_GT(a.summary.flippedBits, 0u);
    }
}

TEST_F(FlightSimulatorTest, OtherSeedOtherNoiseAndErrorsSamePackets) {
    const runResult a = runWith(noisy(1));
    const runResult b = runWith(noisy(2));
    ASSERT_EQ(a.samples.size(), b.samples.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        differing += a.samples[i] != b.samples[i];
    EXPECT_GT(differing, a.samples.size() / 2);

    // The packets are the model's; only where bits flipped do the lines differ.
    std::stringstream sa(a.truth), sb(b.truth);
    std::string la, lb;
    int errorColumnsDiffer = 0;
    while (std::getline(sa, la) && std::getline(sb, lb)) {
        auto ca = splitCells(la), cb = splitCells(lb);
        ASSERT_EQ(ca.size(), cb.size());
        errorColumnsDiffer += ca[6] != cb[6];
        ca[5] = cb[5] = ca[6] = cb[6] = "";
        EXPECT_EQ(ca, cb);
    }
    EXPECT_GT(errorColumnsDiffer, 0);
}

// Noise alone (below amplitude / 3.46) never flips a bit: the only damage is
// the flipped bits the truth file counts.
TEST_F(FlightSimulatorTest, TruthCountsTheFlippedBits) {
    for (uint32_t rate : {48000u, 24000u}) {
        SCOPED_TRACE(rate);
        simulationSettings_t s = noisy(3);
        s.sampleRate = rate;
        s.bitErrorRate = 0.01;
        const runResult r = runWith(s);
        flightSimulator clean(s);
        flightModel model(s.flight);
        auto encoder = makePacketEncoder(s.kind, s.identity);

        std::stringstream lines(r.truth);
        std::string line;
        std::getline(lines, line); // header
        uint64_t total = 0;
        for (uint32_t k = 0; std::getline(lines, line); ++k) {
            const auto cells = splitCells(line);
            encodedPacket_t sent;
            encoder->encode(model.sampleAt(k + encoder->measurementOffset()), k, sent);
            const auto received =
                sondeSimTest::demodulate(r.samples, clean.packetStart(k), 51, rate / 2400.0);
            const int flipped = sondeSimTest::bitDistance(received, sent.air);
            EXPECT_EQ(cells[6], kvUtils::integerText(flipped)) << k;
            EXPECT_EQ(cells[5], flipped ? "0" : "1") << k;
            total += flipped;
        }
        EXPECT_EQ(total, r.summary.flippedBits);
        EXPECT_GT(total, 20u);
    }
}

TEST_F(FlightSimulatorTest, TruthIsLocaleFreeCsv) {
    for (const char* locale : kvTest::commaLocales) {
        kvTest::scopedLocale scoped(locale);
        const runResult r = runWith(noisy(5, sondeKind::s7Nmea));
        std::stringstream lines(r.truth);
        std::string line;
        std::getline(lines, line);
        const auto header = splitCells(line);
        EXPECT_EQ(header.front(), "packet");
        EXPECT_EQ(header.back(), "model_windNorth_ms");
        int rows = 0;
        while (std::getline(lines, line)) {
            const auto cells = splitCells(line);
            ASSERT_EQ(cells.size(), header.size()) << line;
            for (size_t i = 0; i < cells.size(); ++i) {
                if (header[i] == "utc" || header[i] == "phase")
                    continue;
                size_t used = 0;
                ASSERT_TRUE(kvUtils::parseDouble(cells[i], &used).has_value())
                    << header[i] << " " << cells[i];
                ASSERT_EQ(used, cells[i].size()) << header[i] << " " << cells[i];
            }
            ++rows;
        }
        EXPECT_EQ(rows, 12);
        EXPECT_NE(r.truth.find(",2024-06-15T11:00:03.000Z,ground,"), std::string::npos);
    }
}

TEST(FlightSimulator, OnePacketASecondUntilTheLandingOrTheDuration) {
    simulationSettings_t s;
    s.flight.groundSeconds = 60;
    s.flight.ascentRate = 8;
    s.flight.burstHeight = 18000;
    flightSimulator sim(s);
    EXPECT_EQ(sim.packetCount(), static_cast<uint32_t>(std::floor(sim.model().landingTime() - 0.2)) + 1);

    // Without sinks only the truth is made: the whole flight runs fast.
    simulationSummary_t summary;
    ASSERT_TRUE(sim.run(summary));
    EXPECT_EQ(summary.packets, sim.packetCount());
    EXPECT_EQ(summary.samples, static_cast<uint64_t>(summary.packets) * 48000u);
    EXPECT_NEAR(summary.maxHeight, 18000.0, 8.0);

    s.durationSeconds = 600.5;
    EXPECT_EQ(flightSimulator(s).packetCount(), 600u);
}

} // namespace
