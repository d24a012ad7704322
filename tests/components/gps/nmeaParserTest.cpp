#include "components/gps/gpsGlonassNmeaAdapterComponent.h"
#include "components/gps/nmeaParser.h"
#include "components/componentsTestSupport.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using comps::gps::nmeaParser;

// "$" + body + "*" + the XOR of the body.
std::string sentence(const std::string& body, char start = '$') {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return start + body + tail;
}

TEST(nmeaParser, GllFix) {
    nmeaParser parser;
    EXPECT_TRUE(parser.parseLine(sentence("GPGLL,4916.45,N,12311.12,W,225444.00,A") + "\r\n"));
    auto fix = parser.fix();
    EXPECT_NEAR(fix.latitude, 49.2741667, 1e-7);
    EXPECT_NEAR(fix.longitude, -123.1853333, 1e-7);
    EXPECT_DOUBLE_EQ(fix.time, 82484);
    EXPECT_TRUE(fix.timeValid);
    EXPECT_TRUE(fix.statusValid);

    // Status V: stored, not valid; a malformed latitude: NaN, the rest stored.
    EXPECT_TRUE(parser.parseLine(sentence("GNGLL,491645,S,03730.00,E,123519.50,V")));
    fix = parser.fix();
    EXPECT_FALSE(fix.statusValid);
    EXPECT_TRUE(std::isnan(fix.latitude));
    EXPECT_DOUBLE_EQ(fix.longitude, 37.5);
    EXPECT_DOUBLE_EQ(fix.time, 45319.5);

    // Five fields, a wrong checksum: nothing changes.
    EXPECT_FALSE(parser.parseLine(sentence("GPGLL,4916.45,N,12311.12,W")));
    std::string bad = sentence("GPGLL,5530.00,N,03730.00,E,000000.00,A");
    bad.back() = bad.back() == '0' ? '1' : '0';
    EXPECT_FALSE(parser.parseLine(bad));
    EXPECT_DOUBLE_EQ(parser.fix().longitude, 37.5);
}

TEST(nmeaParser, SentenceChecks) {
    struct lineCase_t {
        std::string line;
        bool checks;
        bool parsed;
    };
    const std::string gga = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const lineCase_t cases[] = {
        {gga, true, false},
        {gga + "\r\n", true, false},
        {gga + "\n", true, false},
        {gga + "\r", true, false},
        {sentence("GPRMC,1,2"), true, false},
        {sentence("GLVTG,1"), true, false},
        {sentence("GPGSA,A,3"), true, false},
        {sentence("GPGSV,1,1,00"), true, false},
        {sentence("AIVDM,1,1,,A,1", '!'), true, false},
        {sentence("GPXY"), false, false}, // 8 characters
        {"GPGLL,1*00", false, false},
        {"", false, false},
    };
    nmeaParser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        size_t length = 0;
        EXPECT_EQ(nmeaParser::checkSentence(c.line, length), c.checks);
        EXPECT_EQ(parser.parseLine(c.line), c.parsed);
    }
    EXPECT_DOUBLE_EQ(comps::gps::nmeaDegrees("5530.00"), 55.5);
}

class nmeaAdapterTest : public kvTest::componentsAppTest {};

TEST_F(nmeaAdapterTest, ReaderParsesWhatTheSourceHolds) {
    makeApp();
    kvTest::tempDir dir("kvNmea");
    const std::string path = (dir.path() / "gps.txt").string();
    std::ofstream(path) << "noise\n\n" << sentence("GPGLL,5530.00,N,03730.00,E,120000.00,A") << "\r\n";
    auto adapter = std::make_shared<comps::gps::gpsGlonassNmeaAdapterComponent>(*app_);
    adapter->setSource((dir.path() / "missing.txt").string(), true);
    EXPECT_FALSE(adapter->isSourceOpen());
    adapter->setSource(path, true);
    EXPECT_TRUE(adapter->isSourceOpen());
    ASSERT_TRUE(kvTest::waitUntil([&] { return adapter->fix().statusValid; }, 30));
    EXPECT_DOUBLE_EQ(adapter->fix().latitude, 55.5);
    // Lines appended later are read too.
    std::ofstream(path, std::ios::app) << sentence("GPGLL,5600.00,N,03730.00,E,120001.00,A") << "\n";
    ASSERT_TRUE(kvTest::waitUntil([&] { return adapter->fix().latitude == 56.0; }, 30));
}

} // namespace
