// Manchester timing: half-bit edges at the exact rate for 48, 24 and 44.1 kHz,
// the levels of each bit, and frames in their slots of the synthesised stream.
#include "tools/sondesim/manchesterModulator.h"
#include "sondesimTestSupport.h"
#include "tools/sondesim/flightSimulator.h"

#include <gtest/gtest.h>

namespace {

using namespace sondeSim;

struct rateCase {
    uint32_t rate;
    double samplesPerHalfBit;
    size_t frameSamples51; // an S7 or S8 frame
    size_t frameSamples48; // an S7-NMEA frame
};

const rateCase rateCases[] = {
    {48000, 20.0, 16320, 15360},
    {24000, 10.0, 8160, 7680},
    {44100, 18.375, 14994, 14112}, // edges fall between samples: floor(j * 18.375)
};

TEST(ManchesterModulator, HalfBitEdgesAtTheExactRate) {
    for (const auto& c : rateCases) {
        SCOPED_TRACE(c.rate);
        const manchesterModulator m(c.rate);
        for (size_t j = 0; j <= 816; ++j)
            ASSERT_EQ(m.halfBitStart(j), static_cast<size_t>(std::floor(j * c.samplesPerHalfBit))) << j;
        EXPECT_EQ(m.samplesFor(51), c.frameSamples51);
        EXPECT_EQ(m.samplesFor(48), c.frameSamples48);
    }
}

// A 1 is high then low, a 0 low then high, most significant bit first.
TEST(ManchesterModulator, LevelsOfEachBit) {
    const uint8_t bytes[] = {0xAA, 0x35, 0x00, 0xFF};
    for (const auto& c : rateCases) {
        SCOPED_TRACE(c.rate);
        const manchesterModulator m(c.rate);
        std::vector<int8_t> levels(m.samplesFor(sizeof bytes), 0);
        m.modulate(bytes, sizeof bytes, levels.data());
        for (size_t i = 0; i < levels.size(); ++i) {
            size_t half = 0;
            while (m.halfBitStart(half + 1) <= i)
                ++half;
            const bool one = bytes[half / 16] & (0x80 >> ((half / 2) % 8));
            const bool firstHalf = half % 2 == 0;
            ASSERT_EQ(levels[i], one == firstHalf ? 1 : -1) << "sample " << i;
        }
    }
}

// Each packet's frame starts a quarter second into its one-second slot and
// demodulates back to the packet; the rest of the slot is silence.
TEST(ManchesterModulator, FramesInTheirSlots) {
    for (uint32_t rate : {48000u, 24000u}) {
        SCOPED_TRACE(rate);
        simulationSettings_t s;
        s.sampleRate = rate;
        s.durationSeconds = 4;
        s.noiseSigma = 0;
        flightSimulator sim(s);
        sondeSimTest::memorySink sink;
        sim.addSampleSink(&sink);
        simulationSummary_t summary;
        ASSERT_TRUE(sim.run(summary));
        ASSERT_EQ(sink.data.size(), 4u * rate);
        EXPECT_EQ(summary.samples, 4u * rate);

        flightModel model(s.flight);
        auto encoder = makePacketEncoder(s.kind, s.identity);
        const size_t frame = sim.modulator().samplesFor(51);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint64_t start = sim.packetStart(k);
            EXPECT_EQ(start, k * rate + rate / 4);
            encodedPacket_t expected;
            encoder->encode(model.sampleAt(k + encoder->measurementOffset()), k, expected);
            EXPECT_EQ(sondeSimTest::demodulate(sink.data, start, 51, rate / 2400.0), expected.air) << k;
            EXPECT_EQ(sink.data[start], 80);        // the first bit of the sync word is a 1: high first
            EXPECT_EQ(sink.data[start - 1], 0);     // silence before
            EXPECT_EQ(sink.data[start + frame], 0); // and after
            EXPECT_NE(sink.data[start + frame - 1], 0);
        }
    }
}

} // namespace
