// The flight synthesiser's 5QT frames decode: every type in its turn, type 1
// in its air byte order, with the sensor values the synthesiser put in.
#include "decoderTestSupport.h"
#include "decoders/decQuilm5QT/decDecoderTelemetry5QT.h"
#include "tools/sondesim/qt5PacketEncoder.h"
#include "tools/sondesim/sondeKinds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Eight frames make two rounds of the four types, encoded from one flight sample whose temperature
// moves on, then decoded in one run and compared by index.
TEST(qt5SimulatorTest, SynthesisedFramesDecode) {
    ASSERT_EQ(sondeSim::sondeKindFromName("5qt"), sondeSim::sondeKind::qt5);
    auto encoder = sondeSim::makePacketEncoder(sondeSim::sondeKind::qt5, {});
    sondeSim::flightSample_t f;
    f.air.temperatureC = -12.34;
    f.air.humidityPct = 56.78;
    std::vector<kvTest::sonde::bytes_t> frames;
    std::vector<size_t> sizes;
    for (uint32_t index = 0; index < 8; ++index) {
        sondeSim::encodedPacket_t out;
        encoder->encode(f, index, out);
        ASSERT_EQ(out.fields.size(), encoder->fieldNames().size());
        sizes.push_back(out.air.size());
        frames.push_back(out.air);
        f.air.temperatureC += 0.5; // every frame differs
    }
    // By length the order is type 1, 2, 5, 3, then the same again.
    EXPECT_EQ(sizes, (std::vector<size_t>{34, 41, 24, 8, 34, 41, 24, 8}));
    kvTest::decoderBench<zmDecoders::TelemetryDecoder5QT> bench;
    bench.feed(kvTest::framed(frames));
    const auto records = bench.receiver.records();
    // Must hold before the loop, which uses a record's index to look up its frame's size.
    ASSERT_EQ(records.size(), 8u);
    double expected = -12.34;
    // The expected value advances for 8-byte frames too, as the encoder's input did: record 4
    // expects -12.34 + 4 * 0.5 = -10.34.
    for (size_t i = 0; i < records.size(); ++i, expected += 0.5) {
        // The 8-byte frames, indexes 3 and 7, have no room for sensor fields, so their temperature
        // must be marked invalid.
        const bool sensors = sizes[i] != 8;
        EXPECT_EQ(records[i].humiTemp.temperatureNoRadCorrValid, sensors) << i;
        if (sensors) {
            EXPECT_NEAR(records[i].humiTemp.temperatureNoRadCorr, expected, 0.006) << i;
            EXPECT_NEAR(records[i].humiTemp.humidity, 56.78, 0.006) << i;
        }
    }
}

} // namespace
