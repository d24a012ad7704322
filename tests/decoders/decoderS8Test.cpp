// The S8 decoder: frames scrambled with the MD5 digest of the sonde's serial
// number decode only with that "sonde.serial", a corrected serial is taken at
// the next key check (at most 2 s later), and the S8's additional parameters.
#include "decoderTestSupport.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

using kvBaseTypes::extendedTelemetryRecord;
using kvTest::decoderBench;
using kvTest::framed;
using kvTest::sonde::buildS7;
using kvTest::sonde::s7Fields_t;
using kvTest::sonde::scrambleS8;
using zmDecoders::TelemetryDecoderS8;

namespace {

using s8Bench = decoderBench<TelemetryDecoderS8>;

std::array<uint8_t, 16> keyFromHex(const char* hex) {
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return key;
}

// From md5sum: printf 123456 | md5sum, printf '' | md5sum.
const auto key123456 = keyFromHex("e10adc3949ba59abbe56e057f20f883e");
const auto keyEmpty = keyFromHex("d41d8cd98f00b204e9800998ecf8427e");

std::vector<int8_t> s8Signal(const std::array<uint8_t, 16>& key, uint8_t second, int rate = 48000) {
    s7Fields_t fields;
    fields.second = second;
    return framed({scrambleS8(buildS7(fields), key)}, rate);
}

} // namespace

TEST(decoderS8, DecodesOnlyWithTheSerialOfTheScramblingKey) {
    struct serialCase {
        const char* name;
        const char* serial; // null: the option is not set
        const std::array<uint8_t, 16>* key;
        bool decodes;
    };
    const serialCase cases[] = {
        {"the serial", "123456", &key123456, true},
        {"one digit off", "123457", &key123456, false},
        {"longer", "1234560", &key123456, false},
        {"empty serial, empty digest", "", &keyEmpty, true},
        {"no serial, empty digest", nullptr, &keyEmpty, true},
        {"empty serial, serial's digest", "", &key123456, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s8Bench bench;
        if (c.serial)
            bench.session.options->setString("sonde.serial", c.serial, false);
        // The decoder was made before the option was set: its first key check takes it.
        for (uint8_t s = 0; s < 3; ++s)
            bench.feed(s8Signal(*c.key, s));
        EXPECT_EQ(bench.receiver.count(), c.decodes ? 3u : 0u);
        EXPECT_EQ(bench.decoder.getDecoderStatus(),
                  c.decodes ? zmDecoders::decoderPackets : zmDecoders::decoderFrameStarts);
    }
}

TEST(decoderS8, DescrambledRecordIsTheS7Record) {
    for (const int rate : {48000, 24000}) {
        SCOPED_TRACE(rate);
        s8Bench bench;
        bench.session.options->setString("sonde.serial", "123456", false);
        bench.feed(s8Signal(key123456, 56, rate), rate);
        const auto records = bench.receiver.records();
        ASSERT_EQ(records.size(), 1u);
        const s7Fields_t fields;
        const auto& r = records[0];
        EXPECT_TRUE(r.coord.ecefValid);
        EXPECT_EQ(r.coord.ecef.x, fields.posX / 100.0);
        EXPECT_EQ(r.coord.ecef.z, fields.posZ / 100.0);
        EXPECT_EQ(r.ecefSpeed.x, fields.speedX / 100.0);
        EXPECT_EQ(r.referenceTime, 12 * 3600 + 34 * 60 + 56 + 0.5);
        EXPECT_TRUE(r.referenceTimeValid);
        EXPECT_EQ(r.humiTemp.temperatureNoRadCorr, -23.45);
        EXPECT_EQ(r.pressureMeasured, 987.6);
        EXPECT_EQ(r.extended.type, extendedTelemetryRecord::typeBatVoltage);
        EXPECT_DOUBLE_EQ(r.extended.number(), 2048 * 6.6 / 4095);
        EXPECT_EQ(bench.receiver.signals(), std::vector<int>{0});
    }
}

// Frames demodulated before the next key check keep the old key; the check
// comes at most 2 s after the previous one.
TEST(decoderS8, CorrectedSerialIsTakenAtTheNextKeyCheck) {
    s8Bench bench;
    bench.session.options->setString("sonde.serial", "123457", false);
    bench.feed(s8Signal(key123456, 0)); // first check: the wrong serial stays
    EXPECT_EQ(bench.receiver.count(), 0u);
    bench.session.options->setString("sonde.serial", "123456", false);
    bench.clock += 1999;
    bench.feed(s8Signal(key123456, 1));
    EXPECT_EQ(bench.receiver.count(), 0u);
    bench.clock += 2;
    bench.feed(s8Signal(key123456, 2));
    EXPECT_EQ(bench.receiver.count(), 1u);
    // Back to a wrong serial: the next check drops the key again.
    bench.session.options->setString("sonde.serial", "654321", false);
    bench.clock += 2001;
    bench.feed(s8Signal(key123456, 3));
    EXPECT_EQ(bench.receiver.count(), 1u);
}

TEST(decoderS8, CompletionIsSignalledOncePerUniquePacket) {
    s8Bench bench;
    bench.session.options->setString("sonde.serial", "123456", false);
    s7Fields_t fields;
    fields.posX = fields.posY = fields.posZ = -1;
    const auto packet = scrambleS8(buildS7(fields), key123456);
    bench.feed(framed({packet, packet}));
    const auto records = bench.receiver.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].coord.ecefValid);
    EXPECT_FALSE(records[0].ecefSpeedValid);
    EXPECT_EQ(bench.receiver.signals(), std::vector<int>{1});
}

TEST(decoderS8, AdditionalParameters) {
    using ext = extendedTelemetryRecord;
    struct paramCase {
        uint8_t id;
        uint32_t w;
        uint16_t type;
        double number;    // number types
        const char* text; // text and date types (dates as "dd.mm.yy")
    };
    const uint32_t quarter = std::bit_cast<uint32_t>(-0.25f);
    const paramCase cases[] = {
        {1, quarter, ext::typeCoeffA, -0.25, nullptr},
        {3, quarter, ext::typeCoeffC, -0.25, nullptr},
        {10, 4095, ext::typeBatVoltage, 6.6, nullptr},
        {10, 0x01000FFF, ext::typeBatVoltage, 0x01000FFF * 6.6 / 4095, nullptr}, // no selector here
        {13, 42, ext::typeSerial, 0, "000042"},
        {13, 1234567, ext::typeSerial, 0, "1234567"},
        {14, 42, ext::typeSensorSerial, 0, "42"},
        {15, 251120, ext::typeManufDate, 0, "25.11.20"},
        {16, 10324, ext::typeNowDate, 0, "01.03.24"},
        {0, 1, ext::typeNone, 0, nullptr},
        {4, 1, ext::typeNone, 0, nullptr},
        {9, 1, ext::typeNone, 0, nullptr},
        {11, 1, ext::typeNone, 0, nullptr},
        {12, 1, ext::typeNone, 0, nullptr},
        {17, 1, ext::typeNone, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " / " + std::to_string(c.w));
        ext got;
        zmDecoders::ovkS8::additionalParameter(c.id, c.w, got);
        EXPECT_EQ(got.type, c.type);
        if (c.text) {
            EXPECT_EQ(got.toText(), c.text);
        } else if (c.type != ext::typeNone) {
            EXPECT_DOUBLE_EQ(got.number(), c.number);
        }
    }
    EXPECT_NEAR(0x01000FFF * 6.6 / 4095, 27046.8, 0.1);
}
