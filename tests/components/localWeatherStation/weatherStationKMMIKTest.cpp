#include "components/localWeatherStation/kmmikPackets.h"
#include "components/localWeatherStation/weatherStationKMMIK.h"
#include "components/componentsTestSupport.h"
#include "stationTestSupport.h"
#include "utilities/numericUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using bytes_t = std::vector<uint8_t>;

struct layout_t {
    size_t size, speed, direction, temperature, humidity, pressure, hundredths, crc;
};
constexpr layout_t full48{48, 14, 16, 24, 26, 28, 30, 44};
constexpr layout_t full47{47, 15, 17, 23, 25, 27, 29, 43};
constexpr layout_t short33{33, 15, 17, 19, 21, 23, 25, 29};

void put16(bytes_t& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A packet with wind 5.10 m/s from 270.00 degrees, -1.00 degrees, 45.50 %, 1001.50 hPa.
bytes_t packet(const layout_t& l) {
    bytes_t p(l.size, 0x11);
    std::memcpy(p.data(), "MAMS", 4);
    put16(p, l.speed, 510);
    put16(p, l.direction, 27000);
    p[l.temperature] = 0x9C;
    p[l.temperature + 1] = 0xFF;
    put16(p, l.humidity, 4550);
    p[l.pressure] = 0xE9;
    p[l.pressure + 1] = 0x03;
    p[l.hundredths] = 0x32;
    const uint32_t crc = comps::kmmik::checksum(p.data(), l.crc);
    std::memcpy(p.data() + l.crc, &crc, 4);
    return p;
}

TEST(kmmikPackets, Checksum) {
    const char* check = "123456789";
    EXPECT_EQ(comps::kmmik::checksum(reinterpret_cast<const uint8_t*>(check), 9), 0x58E3FA20u);
}

TEST(kmmikPackets, EveryPacketSizeDecodes) {
    for (const auto* layout : {&full48, &full47, &short33}) {
        SCOPED_TRACE(layout->size);
        // Noise before, and the first bytes of the next transmission after.
        bytes_t input{0x4D, 0x41, 0x00, 0x4D};
        const bytes_t p = packet(*layout);
        input.insert(input.end(), p.begin(), p.end());
        input.insert(input.end(), {0x4D, 0x41, 0x4D, 0x53, 1, 2, 3});
        comps::kmmik::packetCutter cutter;
        cutter.append(input.data(), input.size());
        std::vector<comps::kmmik::packet_t> found;
        cutter.process([&](const comps::kmmik::packet_t& packet) { found.push_back(packet); });
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].size, layout->size);
        EXPECT_EQ(found[0].shortPacket, layout->size == 33);
        const auto& r = found[0].reading;
        EXPECT_DOUBLE_EQ(*r.temperature, -1.0);
        EXPECT_DOUBLE_EQ(*r.pressure, 1001.5);
        EXPECT_DOUBLE_EQ(*r.humidity, 45.5);
        EXPECT_DOUBLE_EQ(*r.windSpeed, 5.1);
        EXPECT_DOUBLE_EQ(*r.windDirection, 270.0);
    }
}

TEST(kmmikPackets, UsualCrc32cPacketIsRefused) {
    bytes_t p = packet(full48);
    const uint32_t usual = kvUtils::crc32c(0, p.data(), 44); // starts from and inverts with all ones
    std::memcpy(p.data() + 44, &usual, 4);
    comps::kmmik::packetCutter cutter;
    cutter.append(p.data(), p.size());
    int found = 0;
    cutter.process([&](const comps::kmmik::packet_t&) { ++found; });
    EXPECT_EQ(found, 0);
    EXPECT_LT(cutter.buffered(), 32u);
}

class testKmmik : public comps::weatherStationKMMIK {
public:
    using weatherStationKMMIK::pollStep;
    using weatherStationKMMIK::weatherStationKMMIK;
};

class kmmikTest : public kvTest::componentsAppTest {};

TEST_F(kmmikTest, PacketsAreCutAfterThreeQuietRounds) {
    makeApp();
    auto station = std::make_shared<testKmmik>(*app_);
    ASSERT_TRUE(station->setUidLoadConfig("K1"));
    kvTest::memoryEndpoint port;
    const bytes_t first = packet(full48);
    const bytes_t second = packet(short33);
    // One packet in two pieces, the next right behind it.
    port.deviceWrite(first.data(), 20);
    station->pollStep(port, true);
    port.deviceWrite(first.data() + 20, first.size() - 20);
    port.deviceWrite(second.data(), second.size());
    station->pollStep(port, false);
    station->pollStep(port, false);
    station->pollStep(port, false);
    EXPECT_TRUE(kvTest::localWeatherOf(*app_->getSession(0)).empty()) << "cut before the line was quiet";
    station->pollStep(port, false);
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(0)).size(), 2u);
    EXPECT_TRUE(port.writes.empty());
    // The fourth quiet round writes one empty block; a long silence nothing more.
    for (int i = 0; i < 10; ++i)
        station->pollStep(port, false);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_TRUE(port.writes[0].empty());
}

} // namespace
