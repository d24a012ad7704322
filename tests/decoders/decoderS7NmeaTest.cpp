// The S7-NMEA decoder: geodetic positions turned into earth-centred ones as
// PROJ turns them (WGS-84), the repeat filter on time, temperature, humidity
// and position only, and the packet edge cases of its own layout.
#include "decoderTestSupport.h"
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using kvTest::decoderBench;
using kvTest::framed;
using kvTest::sonde::buildS7Nmea;
using kvTest::sonde::s7nFields_t;
using zmDecoders::TelemetryDecoderS7Nmea;

namespace {

using nmeaBench = decoderBench<TelemetryDecoderS7Nmea>;

// Earth-centred coordinates of (lat, lon, height) from PROJ's cs2cs, EPSG:4979 to EPSG:4978.
std::array<double, 3> projEcef(double lat, double lon, double height) {
    // The axis order is latitude, longitude, height, as EPSG:4979 defines it. Six decimals keep
    // the packet's millionths of a degree and two keep its centimetres, so the reference gets
    // exactly the position sent. LC_ALL=C fixes the decimal point, and 2>&1 puts an error message
    // of the tool into the output, where the failure text below shows it.
    const std::string command = "printf '%s %s %s\\n' " + kvUtils::fixedText(lat, 6) + " " +
                                kvUtils::fixedText(lon, 6) + " " + kvUtils::fixedText(height, 2) +
                                " | LC_ALL=C cs2cs -f %.5f EPSG:4979 EPSG:4978 2>&1";
    // If popen fails the pointer is null: the deleter is not called, the loop is skipped, and the
    // empty output ends in the parse failure below.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe.get()))
        output += buffer;
    std::array<double, 3> xyz{};
    // Offset of the text not yet parsed; it moves past each number so that the three are read in
    // the order x, y, z.
    size_t at = 0;
    for (auto& value : xyz) {
        size_t used = 0;
        const auto parsed = kvUtils::parseDouble(std::string_view(output).substr(at), &used);
        if (!parsed) {
            // ASSERT macros need a void function, so the failure is added by hand and zeros are
            // returned.
            ADD_FAILURE() << "cs2cs (package proj-bin, installed by scripts/setup.sh) gave: " << output;
            return {};
        }
        value = *parsed;
        at += used;
    }
    return xyz;
}

} // namespace

// All points travel through one decoder in a single stream, and record i is compared with point i,
// so a lost or extra packet has to stop the test before the loop.
TEST(decoderS7Nmea, PositionEqualsProjWithinAMillimetre) {
    struct point {
        int32_t lat;
        int32_t lon;
        int32_t alt; // cm
    };
    // Latitude and longitude are in millionths of a degree. The points cover both hemispheres,
    // 0.001° from the equator beside the 180° meridian, almost the pole, and a height of -25 m.
    // None has altitude 0, which would give no position.
    const point points[] = {
        {55500000, 37500000, 100000},    {-33868820, 151209296, 5800}, {64128288, -21827774, 3000000},
        {-77846323, 166668235, 1234567}, {1000, -179999999, 100},      {89999999, 1, -2500},
    };
    nmeaBench bench;
    std::vector<kvTest::sonde::bytes_t> packets;
    for (size_t i = 0; i < std::size(points); ++i) {
        s7nFields_t fields;
        // Gives every packet its own time, 45240 + i seconds of the day, which shows below that
        // the records arrive in order.
        fields.second = static_cast<uint8_t>(i);
        fields.lat = points[i].lat;
        fields.lon = points[i].lon;
        fields.alt = points[i].alt;
        packets.push_back(buildS7Nmea(fields));
    }
    bench.feed(framed(packets));
    const auto records = bench.receiver.records();
    ASSERT_EQ(records.size(), std::size(points));
    for (size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(i);
        const auto& r = records[i];
        ASSERT_TRUE(r.coord.ecefValid);
        // The first point becomes 55.5°, 37.5° and 1000 m.
        const auto expected = projEcef(points[i].lat * 1e-6, points[i].lon * 1e-6, points[i].alt / 100.0);
        EXPECT_NEAR(r.coord.ecef.x, expected[0], 0.001);
        EXPECT_NEAR(r.coord.ecef.y, expected[1], 0.001);
        EXPECT_NEAR(r.coord.ecef.z, expected[2], 0.001);
        EXPECT_FALSE(r.ecefSpeedValid);
        EXPECT_DOUBLE_EQ(r.navi.precisionXZ, 1.2);
        EXPECT_DOUBLE_EQ(r.navi.precisionY, 2.5);
        EXPECT_TRUE(r.navi.precisionXZValid && r.navi.precisionYValid);
        // Whole seconds: the packet has no fraction.
        EXPECT_EQ(r.referenceTime, 12 * 3600 + 34 * 60 + static_cast<double>(i));
        EXPECT_TRUE(r.referenceTimeValid);
        EXPECT_EQ(r.humiTemp.temperatureNoRadCorr, -23.45);
        EXPECT_EQ(r.humiTemp.humidity, 67.89);
        EXPECT_EQ(r.pressureMeasured, 987.6);
        EXPECT_EQ(r.navi.sat0Count, 9);
        EXPECT_EQ(r.extended.type, kvBaseTypes::extendedTelemetryRecord::typeSerial);
        EXPECT_EQ(r.extended.text(), "S74321K");
    }
    // Parentheses matter here: they make six zeros, one per packet, where braces would make a list
    // of the two values 6 and 0.
    EXPECT_EQ(bench.receiver.signals(), std::vector<int>(std::size(points), 0));
}

// A repeat has the same time, temperature, humidity and position; any other
// field may differ.
TEST(decoderS7Nmea, RepeatFilterLooksAtTimeSensorsAndPositionOnly) {
    struct repeatCase {
        const char* name;
        void (*change)(s7nFields_t&);
        bool passes;
    };
    // The first four rows change fields the filter ignores, so the second packet is dropped. The
    // position rows change by a single unit, a millionth of a degree or 1 cm, so the comparison
    // has no tolerance.
    const repeatCase cases[] = {
        {"pressure", [](s7nFields_t& f) { f.pressure = 1000; }, false},
        {"additional parameter", [](s7nFields_t& f) { f.paramValue = 1; }, false},
        {"satellites and precision", [](s7nFields_t& f) { f.satellites = 4, f.hdop = 99; }, false},
        {"time flag", [](s7nFields_t& f) { f.pcktnum = 0x05; }, false},
        {"second", [](s7nFields_t& f) { f.second = 57; }, true},
        {"hour", [](s7nFields_t& f) { f.hour = 13; }, true},
        {"temperature", [](s7nFields_t& f) { f.temp = 100; }, true},
        {"humidity", [](s7nFields_t& f) { f.humid = 100; }, true},
        {"latitude", [](s7nFields_t& f) { f.lat += 1; }, true},
        {"longitude", [](s7nFields_t& f) { f.lon += 1; }, true},
        {"altitude", [](s7nFields_t& f) { f.alt += 1; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s7nFields_t second;
        c.change(second);
        // A new decoder for each case, since the filter's memory of an earlier packet would
        // otherwise affect the result.
        nmeaBench bench;
        bench.feed(framed({buildS7Nmea(s7nFields_t{}), buildS7Nmea(second)}));
        EXPECT_EQ(bench.receiver.count(), c.passes ? 2u : 1u);
    }
}

TEST(decoderS7Nmea, PacketEdgeCases) {
    // One flag, position, stands for the coordinates and both precisions, which are valid or
    // invalid together.
    struct edgeCase {
        const char* name;
        void (*change)(s7nFields_t&);
        bool position;
        int completion;
    };
    // Altitude exactly 0 means no position, while -100 (-1 m) is a real height. Setting the three
    // fields to -1 sets all their bits; only that pattern also changes the completion signal to 1.
    const edgeCase cases[] = {
        {"altitude 0", [](s7nFields_t& f) { f.alt = 0; }, false, 0},
        {"two satellites", [](s7nFields_t& f) { f.satellites = 2; }, false, 0},
        {"all-FF position ends the flight", [](s7nFields_t& f) { f.lat = f.lon = f.alt = -1; }, false, 1},
        {"negative altitude", [](s7nFields_t& f) { f.alt = -100; }, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s7nFields_t fields;
        c.change(fields);
        nmeaBench bench;
        bench.feed(framed({buildS7Nmea(fields)}));
        const auto records = bench.receiver.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].coord.ecefValid, c.position);
        EXPECT_EQ(records[0].navi.precisionXZValid, c.position);
        EXPECT_EQ(records[0].navi.precisionYValid, c.position);
        // A missing position leaves the sensor values usable, so the record is still delivered.
        EXPECT_TRUE(records[0].humiTemp.temperatureNoRadCorrValid);
        EXPECT_EQ(bench.receiver.signals(), std::vector<int>{c.completion});
    }
}

// A 48-byte frame whose CRC fails goes to the vote like an S7 frame.
TEST(decoderS7Nmea, VoteRepairsTwoDamagedCopies) {
    const auto packet = buildS7Nmea(s7nFields_t{});
    // Damage erases a bit to 0, so only bits that are 1 in the packet can be harmed. Two different
    // ones are chosen, so that each copy is intact where the other is damaged.
    const auto ones = kvTest::oneBits(packet);
    nmeaBench bench;
    bench.feed(kvTest::damagedCopy(packet, ones[2], 1));
    EXPECT_EQ(bench.receiver.count(), 0u);
    // Must go to the same bench: the vote needs the first copy, which the decoder has kept
    // although it gave no record.
    bench.feed(kvTest::damagedCopy(packet, ones[20], 2));
    EXPECT_EQ(bench.receiver.count(), 1u);
}
