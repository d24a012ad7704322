// The locator base: its defaults, the geographic conversions through the
// device's, the data window with its markers and change counter, the status
// texts, the blanked delivery, and the keyed status text table itself.
#include "hardware/hwLocatorBase.h"
#include "tests/support/testLocator.h"
#include "utilities/keyedTextTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using hardware::hwLocatorBase;
using zmDecoders::keyedTextTable;

TEST(keyedTextTableTest, CounterMovesOnEveryWriteAndReaderSeesChanges) {
    keyedTextTable table;
    int32_t seen = 0;
    EXPECT_FALSE(table.changedSince(seen));
    table.setText(2, "T 20.0");
    EXPECT_TRUE(table.changedSince(seen));
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(table.changedSince(seen));

    table.setText(2, "T 20.0");
    table.setText(2, "T 21.0");
    EXPECT_EQ(table.changeCounter(), 3);
    table.setText(1, "U 50");
    ASSERT_EQ(table.entries().size(), 2u);
    EXPECT_EQ(table.entries()[0].first, 2); // order of first insertion
    std::string text = "previous";
    EXPECT_TRUE(table.getText(2, text));
    EXPECT_EQ(text, "T 21.0");
    EXPECT_FALSE(table.getText(7, text));
    EXPECT_EQ(text, "T 21.0");

    keyedTextTable empty;
    empty.clear();
    EXPECT_EQ(empty.changeCounter(), 1);
    table.clear();
    EXPECT_TRUE(table.entries().empty());
    EXPECT_EQ(table.changeCounter(), 5);
}

TEST(hwLocatorBaseTest, BaseAnswersDefaults) {
    hwLocatorBase locator("loc0", {});
    EXPECT_EQ(locator.getName(), "tuner.loc0");
    EXPECT_EQ(locator.getTypeName(), "tunerbase");
    EXPECT_FALSE(locator.isOnline());
    for (const auto& v : {locator.getAzimuth(), locator.getTargetAzimuth(), locator.getElevation(),
                          locator.getTargetElevation(), locator.getGeoAzimuth(), locator.getGeoElevation(),
                          locator.range(), locator.deviceToGeoAzimuth(10, 0), locator.deviceToGeoElevation(10),
                          locator.geoToDeviceAzimuth(10), locator.geoToDeviceElevation(10), locator.getEsaX(),
                          locator.getEsaY(), locator.getEsaMax()})
        EXPECT_FALSE(v.valid);
    struct limit_t {
        hwLocatorBase::vDouble value;
        double expected;
    };
    for (const limit_t& c : {limit_t{locator.getAzimuthMin(), -360}, limit_t{locator.getAzimuthMax(), 360},
                             limit_t{locator.getElevationMin(), -100}, limit_t{locator.getElevationMax(), 100}}) {
        EXPECT_TRUE(c.value.valid);
        EXPECT_EQ(c.value.value, c.expected);
    }
    EXPECT_TRUE(locator.getPhasesCount().valid);
    EXPECT_EQ(locator.getPhasesCount().value, 0);
    EXPECT_FALSE(locator.getPhase(0).valid);
    EXPECT_FALSE(locator.getPhaseRange().valid);
    EXPECT_FALSE(locator.getTransmitterPower().valid);
    EXPECT_FALSE(locator.getAutoTracking().valid);
    EXPECT_FALSE(locator.getSwitch(1).valid);
    EXPECT_FALSE(locator.setSwitch(1, 1));
    EXPECT_FALSE(locator.setTargetAzimuth(1));
    EXPECT_FALSE(locator.setTargetElevation(1));
    EXPECT_FALSE(locator.setTargetGeo(1, 1));
    EXPECT_FALSE(locator.executeCommand(3));
    EXPECT_FALSE(locator.hasExtendedControl());
    EXPECT_EQ(locator.getParametersTree(0, false), nullptr);
    kvBaseTypes::RaeVector_t rae{1, 2, 3};
    EXPECT_FALSE(locator.getRae(rae));
    EXPECT_EQ(rae.range, 1);
}

TEST(hwLocatorBaseTest, GeographicAnglesGoThroughTheDeviceConversions) {
    kvTest::testLocator locator;
    kvBaseTypes::RaeVector_t rae{-1, -1, -1};
    // Range and azimuth valid, no conversion yet: no geographic angles, no vector.
    locator.setMeasured(1500.0, 350.0, std::nullopt);
    EXPECT_FALSE(locator.getGeoAzimuth().valid);
    EXPECT_FALSE(locator.getRae(rae));
    locator.setOffsets(20.0, -0.5);
    EXPECT_TRUE(locator.getGeoAzimuth().valid);
    EXPECT_DOUBLE_EQ(locator.getGeoAzimuth().value, 10.0);
    EXPECT_FALSE(locator.getGeoElevation().valid);
    EXPECT_FALSE(locator.getRae(rae));
    EXPECT_EQ(rae.range, -1);

    locator.setMeasured(1500.0, 350.0, 12.5);
    ASSERT_TRUE(locator.getRae(rae));
    EXPECT_DOUBLE_EQ(rae.range, 1500.0);
    EXPECT_DOUBLE_EQ(rae.azimuth, 10.0);
    EXPECT_DOUBLE_EQ(rae.elevation, 12.0);
}

class recordingReceiver : public kvBaseTypes::telemetryReceiver {
public:
    int receiveTelemetry(const int8_t* bytes, uint32_t count, kvBaseTypes::telemetryAttributes_t* a) override {
        if (count)
            received.insert(received.end(), bytes, bytes + count);
        rates.push_back(a->sampleRate);
        return 0;
    }
    std::vector<int8_t> received;
    std::vector<int32_t> rates;
};

TEST(hwLocatorBaseTest, BlankingSendsZerosOfTheSameLength) {
    hwLocatorBase locator("loc0", {});
    recordingReceiver a, b;
    locator.addTelemetryReceiver(&a);
    locator.addTelemetryReceiver(&b);
    const int8_t bytes[3] = {7, -8, 9};
    locator.distributeTelemetry(bytes, 3, {48000, 0, 0});
    locator.blanking = true;
    locator.distributeTelemetry(bytes, 3, {48000, 0, 0});
    locator.distributeTelemetry(bytes, 0, {48000, 0, 0});
    for (const recordingReceiver* r : {&a, &b}) {
        EXPECT_EQ(r->received, (std::vector<int8_t>{7, -8, 9, 0, 0, 0}));
        EXPECT_EQ(r->rates.size(), 3u);
    }
}

lcp::dataWindowHeader_t window100() {
    lcp::dataWindowHeader_t h;
    h.start = 0;
    h.stop = 990; // axis value of index i is i
    h.highlightBegin = 2;
    h.highlightEnd = 10;
    h.points = 100;
    return h;
}

TEST(hwLocatorBaseTest, DataWindowCounterAndMarkers) {
    hwLocatorBase locator("loc0", {});
    std::vector<uint8_t> a, b;
    lcp::dataWindowHeader_t header;
    int32_t seen = 0;
    EXPECT_FALSE(locator.getOscilloscopeData(a, b, header, seen));
    // The default two-point header: markers move only within its (empty) axis.
    locator.setWindowStart(5);
    EXPECT_FALSE(locator.getOscilloscopeData(a, b, header, seen));

    locator.setOscilloscopeData({1, 2, 3}, {4, 5}, window100());
    ASSERT_TRUE(locator.getOscilloscopeData(a, b, header, seen));
    EXPECT_EQ(a, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(b, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(header.points, 100);
    EXPECT_FALSE(locator.getOscilloscopeData(a, b, header, seen));

    locator.setWindowStart(5);
    ASSERT_TRUE(locator.getOscilloscopeData(a, b, header, seen));
    EXPECT_EQ(header.highlightBegin, 5);
    EXPECT_EQ(header.highlightEnd, 13);

    locator.setWindowStart(95); // the end is held at the last point
    ASSERT_TRUE(locator.getOscilloscopeData(a, b, header, seen));
    EXPECT_EQ(header.highlightBegin, 95);
    EXPECT_EQ(header.highlightEnd, 99);

    locator.setWindowStart(120); // outside the axis: nothing changes
    locator.setWindowWidth(-3);
    EXPECT_FALSE(locator.getOscilloscopeData(a, b, header, seen));

    locator.setWindowStart(10);
    locator.setWindowWidth(20);
    ASSERT_TRUE(locator.getOscilloscopeData(a, b, header, seen));
    EXPECT_EQ(header.highlightBegin, 10);
    EXPECT_EQ(header.highlightEnd, 30);
    locator.setWindowWidth(95); // start + 95 beyond the points: unchanged
    EXPECT_FALSE(locator.getOscilloscopeData(a, b, header, seen));

    lcp::dataWindowHeader_t none = window100();
    none.points = 0;
    locator.setOscilloscopeData({}, {}, none);
    ASSERT_TRUE(locator.getOscilloscopeData(a, b, header, seen));
    locator.setWindowStart(5);
    EXPECT_FALSE(locator.getOscilloscopeData(a, b, header, seen));
}

TEST(hwLocatorBaseTest, StatusTextsAreCopiedAndPolled) {
    hwLocatorBase locator("loc0", {});
    keyedTextTable out;
    int32_t seen = 0;
    EXPECT_FALSE(locator.getStatusTexts(out, seen));
    keyedTextTable texts;
    texts.setText(0, "F 1.2 Hz");
    texts.setText(2, "T 21.5");
    locator.setStatusTexts(texts);
    ASSERT_TRUE(locator.getStatusTexts(out, seen));
    std::string text;
    EXPECT_TRUE(out.getText(2, text));
    EXPECT_EQ(text, "T 21.5");
    EXPECT_FALSE(locator.getStatusTexts(out, seen));
    locator.clearStatusTexts();
    ASSERT_TRUE(locator.getStatusTexts(out, seen));
    EXPECT_TRUE(out.entries().empty());
}

TEST(hwLocatorBaseTest, HexPairsText) {
    const uint8_t bytes[8] = {0x00, 0x0A, 0xFF, 0x10, 0x7e, 0x01, 0x9B, 0xC3};
    const std::string text = hwLocatorBase::hexPairsText(bytes, ':');
    EXPECT_EQ(text, "00:0A:FF:10:7E:01:9B:C3");
    EXPECT_EQ(text.size(), 23u);
    EXPECT_EQ(hwLocatorBase::hexPairsText(bytes, ' '), "00 0A FF 10 7E 01 9B C3");
}

} // namespace
