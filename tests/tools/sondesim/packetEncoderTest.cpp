// Packet bytes against the field tables of the S7, S7-NMEA and S8 packets,
// built here by hand from known values, the checksum, the additional
// parameters in turn and the S8 scrambling.
#include "tools/sondesim/s7NmeaPacketEncoder.h"
#include "tools/sondesim/s7PacketEncoder.h"
#include "tools/sondesim/s8PacketEncoder.h"

#include "utilities/numericUtils.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

using namespace sondeSim;
using bytes = std::vector<uint8_t>;

// 2024-06-15 11:22:33.2 UTC, 100.2 s after the start, with round values.
flightSample_t knownSample() {
    // The fields below are expected as scaled integers, so values with digits beyond a field's
    // resolution show the rounding: the x position 3912099.144 m goes out as 391209914 cm, and the
    // pressure 850.26 hPa as 8503 tenths.
    flightSample_t f;
    f.t = 100.2;
    f.utc = kvUtils::dateToTime(2024, 6, 15) + 11 * 3600 + 22 * 60 + 33 + 0.2;
    f.lat = 51.5;
    f.lon = 10.5;
    f.heightEllipsoid = 12345.67;
    f.ecef = {3912099.144, 725064.719, 4968456.370};
    f.ecefVelocity = {1.234, -4.567, 5.0};
    // East 3 and north 4 give exactly 5 m/s over the ground, and a course of atan2(3, 4) = 36.87
    // degrees from north, which the S7-NMEA test checks.
    f.velocityEast = 3.0;
    f.velocityNorth = 4.0;
    f.air.temperatureC = -12.344;
    f.air.humidityPct = 56.78;
    f.air.pressureHpa = 850.26;
    return f;
}

// p must hold at least from + n bytes, as the iterators are not checked.
bytes slice(const bytes& p, size_t from, size_t n) {
    return bytes(p.begin() + from, p.begin() + from + n);
}

// Runs the checksum from behind the four sync bytes to the end of the packet, the stored checksum
// included. As that is stored low byte first, an intact packet leaves 0, whatever its length. p
// must be longer than four bytes, or the size wraps.
uint16_t residue(const bytes& p) {
    return kvUtils::crc16Modbus(p.data() + 4, static_cast<uint32_t>(p.size() - 4), 0xFFFF);
}

// Reads four bytes, the lowest first. The top byte is widened before the shift because a value of
// 0x80 or more would not fit a signed int when moved up by 24 bits.
uint32_t wordAt(const bytes& p, size_t at) {
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}

// High nibble first and in lower case, to compare directly with the text md5sum prints.
std::string hex(const std::array<uint8_t, 16>& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(S7Packet, FieldsAtTheirOffsets) {
    // The default identity carries a serial, so the two serial numbers take part in the rotation
    // and packet 5 falls on ID 15.
    s7PacketEncoder encoder{sondeIdentity_t{}};
    encodedPacket_t out;
    encoder.encode(knownSample(), 5, out);
    const bytes& p = out.plain;
    // An assertion that ends the test, since the lines below index into the packet.
    ASSERT_EQ(p.size(), 51u);
    EXPECT_EQ(out.air, out.plain);
    EXPECT_EQ(slice(p, 0, 4), (bytes{0xAA, 0xAA, 0xBF, 0x35}));
    EXPECT_EQ(p[4], 0x85); // time valid, packet 5
    // Hour, minute and second take a byte each. The fourth holds the fraction: 0.2 s is sent as
    // 50, which makes a step 4 ms.
    EXPECT_EQ(slice(p, 5, 4), (bytes{11, 22, 33, 50}));
    // Three signed 32-bit words in centimetres, lowest byte first: ba 63 51 17 is 0x175163ba =
    // 391209914, or 3912099.14 m.
    EXPECT_EQ(slice(p, 9, 12),
              (bytes{0xba, 0x63, 0x51, 0x17, 0x68, 0x5c, 0x52, 0x04, 0x45, 0x43, 0x9d, 0x1d}));
    // Three signed 16-bit words in cm/s: 0x007b = 123, 0xfe37 = -457 and 0x01f4 = 500. The -4.567
    // m/s is rounded to the nearest step, not cut off to -456.
    EXPECT_EQ(slice(p, 21, 6), (bytes{0x7b, 0x00, 0x37, 0xfe, 0xf4, 0x01}));
    EXPECT_EQ(slice(p, 30, 6), (bytes{0x2e, 0xfb, 0x2e, 0x16, 0x37, 0x21})); // -12.34, 56.78, 850.3
    EXPECT_EQ(p[44], 15); // packet 5 of the rotation: the manufacture date
    EXPECT_EQ(slice(p, 45, 4), (bytes{0x1c, 0x29, 0x00, 0x00})); // 01.05.24, 45 days before the start
    EXPECT_EQ(residue(p), 0);
    // The checksum covers the 45 bytes 4 to 48 and so leaves out both the sync word and itself.
    EXPECT_EQ(p[49] | (p[50] << 8), kvUtils::crc16Modbus(p.data() + 4, 45, 0xFFFF));
    EXPECT_GT(p[27], 2); // enough satellites for a position

    // The truth texts say the same at the fields' resolution.
    std::map<std::string, std::string> fields;
    // Pairs each column name with the value at the same index; at() throws when the encoder gave
    // fewer values than names.
    for (size_t i = 0; i < encoder.fieldNames().size(); ++i)
        fields[encoder.fieldNames()[i]] = out.fields.at(i);
    EXPECT_EQ(fields["refTime_s"], "40953.200");
    EXPECT_EQ(fields["posX_m"], "3912099.14");
    EXPECT_EQ(fields["speedY_ms"], "-4.57");
    EXPECT_EQ(fields["temp_C"], "-12.34");
    EXPECT_EQ(fields["humid_pct"], "56.78");
    EXPECT_EQ(fields["pressure_hPa"], "850.3");
    // The date is a plain number, so 01.05.24 loses its leading zero and reads 10524.
    EXPECT_EQ(fields["add_param_val"], "10524");
}

TEST(S7Packet, ValuesBeyondAFieldAreHeldAtItsLimits) {
    s7PacketEncoder encoder{sondeIdentity_t{}};
    flightSample_t f = knownSample();
    f.ecefVelocity = {400.0, -400.0, 0.0};
    f.air.pressureHpa = 7000.0; // above what 0.1 hPa in 16 bits holds: never the "no pressure" word
    encodedPacket_t out;
    encoder.encode(f, 0, out);
    // 400 m/s would be 40000 cm/s, beyond a signed 16-bit word. It is held at 32767 (ff 7f) and
    // the negative one at -32768 (00 80), where wrapping would turn the sign round.
    EXPECT_EQ(slice(out.plain, 21, 4), (bytes{0xff, 0x7f, 0x00, 0x80}));
    // 7000 hPa is 70000 tenths, above 65535. The limit is 0xfffe, one below the top, which keeps
    // 0xffff free for a missing pressure.
    EXPECT_EQ(slice(out.plain, 34, 2), (bytes{0xfe, 0xff}));
}

TEST(S7Packet, PacketNumberWrapsBelowTheTimeFlag) {
    s7PacketEncoder encoder{sondeIdentity_t{}};
    encodedPacket_t out;
    // Both sides of the wrap: 127 gives 0xff, 128 starts again at 0x80, and 300 gives 0x80 | 44 =
    // 0xac. The top bit stays set throughout.
    for (uint32_t index : {0u, 127u, 128u, 300u}) {
        encoder.encode(knownSample(), index, out);
        EXPECT_EQ(out.plain[4], 0x80 | (index & 0x7F)) << index;
    }
}

// The rotation, and each value decoded as the decoders' table reads it.
TEST(S7Packet, AdditionalParametersInTurn) {
    s7PacketEncoder encoder{sondeIdentity_t{}};
    flightSample_t f = knownSample();
    f.t = 0.2;
    f.air.temperatureC = -50.0;
    std::vector<std::pair<uint8_t, uint32_t>> sent;
    encodedPacket_t out;
    // Fourteen packets go twice through the seven parameters, so the step from the last ID back to
    // the first is checked too.
    for (uint32_t i = 0; i < 14; ++i) {
        encoder.encode(f, i, out);
        sent.emplace_back(out.plain[44], wordAt(out.plain, 45));
    }
    const uint8_t ids[] = {13, 10, 12, 16, 11, 15, 14};
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].first, ids[i % 7]) << i;

    EXPECT_EQ(sent[0].second, 123456u);                        // serial: "S7123456K"
    // The word is a 12-bit reading with 6.6 V at 4095. 3.6 V falls at about 2233.6, between two
    // counts, so one count of tolerance is allowed.
    EXPECT_NEAR(sent[1].second * 6.6 / 4095, 3.6, 6.6 / 4095); // battery, selector 0
    EXPECT_EQ(sent[1].second >> 24, 0u);
    // Major and minor version take the two upper bytes and the build the lower 16 bits: 2.5 build
    // 1234 is 0x020504d2.
    EXPECT_EQ(sent[2].second >> 24, 2u); // firmware 2.5 build 1234
    EXPECT_EQ((sent[2].second >> 16) & 0xFF, 5u);
    EXPECT_EQ(sent[2].second & 0xFFFF, 1234u);
    // The date is the decimal number ddmmyy, here 150624, taken apart by division and remainder.
    const uint32_t today = sent[3].second; // 15.06.24
    EXPECT_EQ((today / 10000) % 100, 15u);
    EXPECT_EQ((today / 100) % 100, 6u);
    EXPECT_EQ(today % 100, 24u);
    // Turns the 12-bit reading back to volts (3.3 V at 4095) and then to degrees, with 1.43 V at 0
    // degrees and 4.3 mV a degree. One count is about 0.19 degrees, so the tolerance of 0.2 is
    // just over one count.
    const double mcu = (1.43 - sent[4].second * 3.3 / 4095) / 0.0043;
    EXPECT_NEAR(mcu, 0.0, 0.2);          // the board at 20 + 0.4 * (-50)
    EXPECT_EQ(sent[6].second, 1123456u); // sensor serial
}

TEST(S7Packet, DateFollowsTheUtcDayAndEmptySerialLeavesTheSerialsOut) {
    sondeIdentity_t noSerial;
    // Without a serial, IDs 13 and 14 drop out and the others move up, so the rotation is five
    // long and packet 2 carries the date (ID 16) instead of the firmware.
    noSerial.serial.clear();
    s7PacketEncoder encoder{noSerial};
    flightSample_t f = knownSample();
    encodedPacket_t out;
    std::vector<uint8_t> ids;
    for (uint32_t i = 0; i < 5; ++i) {
        encoder.encode(f, i, out);
        ids.push_back(out.plain[44]);
    }
    EXPECT_EQ(ids, (std::vector<uint8_t>{10, 12, 16, 11, 15}));

    f.utc = kvUtils::dateToTime(2024, 6, 15) + 86399.2; // 23:59:59.2
    // Index 2 is used on both sides of midnight to get the date parameter each time. Date and
    // clock must change in the same packet, or a receiver would be a day off.
    encoder.encode(f, 2, out);
    EXPECT_EQ(wordAt(out.plain, 45), 150624u);
    EXPECT_EQ(slice(out.plain, 5, 4), (bytes{23, 59, 59, 50}));
    f.utc += 1.0; // 00:00:00.2 of the next day
    encoder.encode(f, 2, out);
    EXPECT_EQ(wordAt(out.plain, 45), 160624u);
    EXPECT_EQ(slice(out.plain, 5, 4), (bytes{0, 0, 0, 50}));
}

TEST(S7NmeaPacket, FieldsAtTheirOffsets) {
    s7NmeaPacketEncoder encoder{sondeIdentity_t{}};
    EXPECT_EQ(encoder.measurementOffset(), 0.0);
    flightSample_t f = knownSample();
    // This packet has no byte for a fraction of a second: the position follows the seconds
    // directly. The sample is therefore put on the whole second, in line with the measurement
    // offset of 0.
    f.utc = std::floor(f.utc);
    encodedPacket_t out;
    encoder.encode(f, 9, out);
    const bytes& p = out.plain;
    ASSERT_EQ(p.size(), 48u);
    EXPECT_EQ(out.air, out.plain);
    EXPECT_EQ(slice(p, 0, 4), (bytes{0xAA, 0xAA, 0xBF, 0x35}));
    EXPECT_EQ(slice(p, 4, 4), (bytes{0x89, 11, 22, 33}));
    // Latitude and longitude in millionths of a degree, then the height in centimetres: 0x0311d3e0
    // = 51500000, 0x00a037a0 = 10500000 and 0x0012d687 = 1234567.
    EXPECT_EQ(slice(p, 8, 12),
              (bytes{0xe0, 0xd3, 0x11, 0x03, 0xa0, 0x37, 0xa0, 0x00, 0x87, 0xd6, 0x12, 0x00}));
    EXPECT_EQ(slice(p, 20, 2), (bytes{0xf4, 0x01})); // 5.00 m/s over the ground
    // 0x0171 = 369, so the course is in tenths of a degree.
    EXPECT_EQ(slice(p, 22, 2), (bytes{0x71, 0x01})); // towards 36.9 degrees
    EXPECT_EQ(slice(p, 27, 6), (bytes{0x2e, 0xfb, 0x2e, 0x16, 0x37, 0x21}));
    EXPECT_EQ(p[41], 12); // packet 9, the third of the rotation: the firmware
    EXPECT_EQ(residue(p), 0);
    // The same checksum as in the S7 packet, over 42 bytes here because this packet is three bytes
    // shorter.
    EXPECT_EQ(p[46] | (p[47] << 8), kvUtils::crc16Modbus(p.data() + 4, 42, 0xFFFF));
}

TEST(S8Packet, ScrambledWithTheDigestOfTheSerialText) {
    // md5sum of the texts "123456" and "" (echo -n ... | md5sum).
    EXPECT_EQ(hex(s8PacketEncoder::scramblingKey("123456")), "e10adc3949ba59abbe56e057f20f883e");
    EXPECT_EQ(hex(s8PacketEncoder::scramblingKey("")), "d41d8cd98f00b204e9800998ecf8427e");

    struct serialCase {
        const char* serial;
        const char* digest;
    };
    for (const serialCase c : {serialCase{"123456", "e10adc3949ba59abbe56e057f20f883e"},
                               serialCase{"", "d41d8cd98f00b204e9800998ecf8427e"}}) {
        SCOPED_TRACE(c.serial);
        sondeIdentity_t id;
        id.serial = c.serial;
        s8PacketEncoder encoder{id};
        encodedPacket_t out;
        encoder.encode(knownSample(), 3, out);
        ASSERT_EQ(out.air.size(), 51u);
        EXPECT_EQ(residue(out.plain), 0);
        EXPECT_EQ(slice(out.air, 0, 4), (bytes{0xAA, 0xAA, 0xBF, 0x35})); // the sync word stays
        for (size_t i = 4; i < 51; ++i) {
            // The 16 key bytes repeat, counted from the first byte after the sync word: bytes 4,
            // 20 and 36 all take the first digest byte. Each key byte is two hex digits of the
            // text.
            const std::string two = std::string(c.digest).substr(((i - 4) % 16) * 2, 2);
            const uint8_t key = static_cast<uint8_t>(std::stoul(two, nullptr, 16));
            ASSERT_EQ(out.air[i], out.plain[i] ^ key) << i;
        }
        // The checksum bytes are scrambled with the rest, so a receiver can tell from the residue
        // that the packet is not plain.
        EXPECT_NE(residue(out.air), 0);
    }
}

TEST(S8Packet, OnlyTheRightKeyRestoresTheChecksum) {
    sondeIdentity_t id;
    id.serial = "123456";
    s8PacketEncoder encoder{id};
    encodedPacket_t out;
    encoder.encode(knownSample(), 0, out);

    bytes right = out.air;
    // Scrambling is an exclusive or in place, so a second pass with the same key undoes the first.
    // The copy leaves out.air as it was for the wrong key below.
    s8PacketEncoder::scramble(right, s8PacketEncoder::scramblingKey("123456"));
    EXPECT_EQ(right, out.plain);
    EXPECT_EQ(residue(right), 0);

    bytes wrong = out.air;
    s8PacketEncoder::scramble(wrong, s8PacketEncoder::scramblingKey("123457"));
    EXPECT_NE(residue(wrong), 0);
}

TEST(S8Packet, ItsOwnRotationOnTheS7Layout) {
    sondeIdentity_t id;
    id.serial = "42";
    s8PacketEncoder encoder{id};
    s7PacketEncoder s7{id};
    encodedPacket_t s8Out, s7Out;
    // Five parameters instead of seven: IDs 12 and 11 are not sent.
    const uint8_t ids[] = {13, 10, 16, 15, 14};
    for (uint32_t i = 0; i < 5; ++i) {
        encoder.encode(knownSample(), i, s8Out);
        s7.encode(knownSample(), i, s7Out);
        EXPECT_EQ(s8Out.plain[44], ids[i]) << i;
        // Both encoders get the same sample and index, so the first 44 bytes must agree, packet
        // number included. From byte 44 on the parameters, and with them the checksums, may
        // differ.
        EXPECT_EQ(slice(s8Out.plain, 0, 44), slice(s7Out.plain, 0, 44)) << i; // same fields, same places
    }
    encoder.encode(knownSample(), 0, s8Out);
    EXPECT_EQ(wordAt(s8Out.plain, 45), 42u); // shown by a station as "000042"
}

} // namespace
