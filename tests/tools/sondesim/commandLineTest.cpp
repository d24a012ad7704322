// The synthesiser's options: defaults, the compact flight and its overrides,
// and the values it refuses.
#include "tools/sondesim/commandLine.h"

#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace sondeSim;

commandLine_t parsed(const std::vector<std::string>& args) {
    commandLine_t c;
    std::string error;
    EXPECT_TRUE(parseCommandLine(args, c, error)) << error;
    return c;
}

TEST(SondesimCommandLine, Defaults) {
    const commandLine_t c = parsed({});
    const flightParameters_t& f = c.settings.flight;
    EXPECT_EQ(f.groundSeconds, 120.0);
    EXPECT_EQ(f.ascentRate, 5.0);
    EXPECT_EQ(f.burstHeight, 30000.0);
    EXPECT_EQ(f.startTime, kvUtils::dateToTime(2024, 6, 15) + 11 * 3600);
    EXPECT_EQ(c.settings.kind, sondeKind::s7);
    EXPECT_EQ(c.settings.identity.serial, "123456");
    EXPECT_EQ(c.settings.sampleRate, 48000u);
    EXPECT_TRUE(c.rawPath.empty());
    EXPECT_TRUE(c.truthPath.empty());
}

TEST(SondesimCommandLine, CompactFlightWhereverItStandsAndOverrides) {
    for (const auto& args : {std::vector<std::string>{"--compact", "--burst", "20000"},
                             std::vector<std::string>{"--burst", "20000", "--compact"}}) {
        const flightParameters_t f = parsed(args).settings.flight;
        EXPECT_EQ(f.groundSeconds, 60.0);
        EXPECT_EQ(f.ascentRate, 8.0);
        EXPECT_EQ(f.burstHeight, 20000.0);
        EXPECT_EQ(f.startTime, kvUtils::dateToTime(2024, 6, 15) + 1800); // 00:30 UTC
    }
}

TEST(SondesimCommandLine, EveryOption) {
    const commandLine_t c = parsed({"--sonde",
                                    "s8",
                                    "--serial",
                                    "",
                                    "--station",
                                    "-33.9,18.6,42",
                                    "--surface-pressure",
                                    "1002.5",
                                    "--start",
                                    "2025-12-31T23:59:00Z",
                                    "--ground",
                                    "30",
                                    "--ascent",
                                    "6.5",
                                    "--fall",
                                    "7",
                                    "--duration",
                                    "600",
                                    "--rate",
                                    "24000",
                                    "--amplitude",
                                    "100",
                                    "--noise",
                                    "0",
                                    "--ber",
                                    "1e-4",
                                    "--seed",
                                    "18446744",
                                    "--raw",
                                    "-",
                                    "--truth",
                                    "t.csv",
                                    "--geoid",
                                    "egm2.5.dat"});
    const simulationSettings_t& s = c.settings;
    EXPECT_EQ(s.kind, sondeKind::s8);
    EXPECT_EQ(s.identity.serial, "");
    EXPECT_EQ(s.flight.stationLat, -33.9);
    EXPECT_EQ(s.flight.stationLon, 18.6);
    EXPECT_EQ(s.flight.stationHeight, 42.0);
    EXPECT_EQ(s.flight.surfacePressureHpa, 1002.5);
    EXPECT_EQ(s.flight.startTime, kvUtils::dateToTime(2025, 12, 31) + 86340);
    EXPECT_EQ(s.flight.groundSeconds, 30.0);
    EXPECT_EQ(s.flight.ascentRate, 6.5);
    EXPECT_EQ(s.flight.fallRate, 7.0);
    EXPECT_EQ(s.durationSeconds, 600.0);
    EXPECT_EQ(s.sampleRate, 24000u);
    EXPECT_EQ(s.amplitude, 100.0);
    EXPECT_EQ(s.noiseSigma, 0.0);
    EXPECT_EQ(s.bitErrorRate, 1e-4);
    EXPECT_EQ(s.seed, 18446744u);
    EXPECT_EQ(c.rawPath, "-");
    EXPECT_EQ(c.truthPath, "t.csv");
    EXPECT_EQ(c.geoidPath, "egm2.5.dat");
}

TEST(SondesimCommandLine, RefusedValues) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--seed"},
        {"--sonde", "rs41"},
        {"--serial", "12a"},
        {"--serial", "4294967296"},
        {"--station", "51.5,10.5"},
        {"--station", "91,10.5,100"},
        {"--start", "2024-02-30T00:00:00"},
        {"--start", "2024-06-15 25:00:00"},
        {"--start", "15.06.2024"},
        {"--rate", "4000"},
        {"--rate", "48000.5"},
        {"--ascent", "0"},
        {"--ascent", "5,5"},
        {"--ber", "2"},
        {"--seed", "-1"},
        {"--burst", "150", "--station", "0,0,100"},
        {"--raw", ""},
    };
    for (const auto& args : bad) {
        commandLine_t c;
        std::string error;
        EXPECT_FALSE(parseCommandLine(args, c, error)) << args.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(SondesimCommandLine, UtcTimes) {
    double t = 0;
    ASSERT_TRUE(parseUtcTime("2024-02-29T12:34:56", t));
    EXPECT_EQ(t, kvUtils::dateToTime(2024, 2, 29) + 12 * 3600 + 34 * 60 + 56);
    ASSERT_TRUE(parseUtcTime("2024-02-29 12:34:56Z", t));
    EXPECT_FALSE(parseUtcTime("2023-02-29T00:00:00", t));
    EXPECT_FALSE(parseUtcTime("2024-1-01T00:00:00", t));
    EXPECT_FALSE(parseUtcTime("2024-01-01T00:00:60", t));
}

TEST(SondesimCommandLine, HelpStopsTheParse) {
    commandLine_t c;
    std::string error;
    EXPECT_TRUE(parseCommandLine({"--help", "--bogus"}, c, error));
    EXPECT_TRUE(c.help);
    EXPECT_NE(usageText().find("--compact"), std::string::npos);
}

} // namespace
