// The locator's hardware-log records: each kind read back gives what was
// written, its payload has the length its documented layout adds up to, and
// a record cut anywhere short is not handed on.
#include "hwLocatorTesseline/locatorRecording.h"
#include "hardware/simulating/hwLogFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace hardware;

namespace {

// Keeps what the replay hands on; count says how many records came.
struct capturingTarget : locatorReplayTarget {
    int count = 0;
    int32_t rate = 0;
    std::vector<int8_t> samples;
    std::vector<uint8_t> first, second, data, levels;
    lcp::dataWindowHeader_t header;
    lcp::cfgType_t tree = lcp::operational;
    uint16_t id = 0, listId = 0, index = 0;
    std::shared_ptr<lcp::parameterDescription> description;
    lcp::listItem_t item;
    double spectrum[4] = {};

    void replayTelemetry(int32_t sampleRate, const int8_t* s, uint32_t n) override {
        ++count;
        rate = sampleRate;
        samples.assign(s, s + n);
    }
    void replayWindow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                      const lcp::dataWindowHeader_t& h) override {
        ++count;
        first = a;
        second = b;
        header = h;
    }
    void replayParameterValue(lcp::cfgType_t t, uint16_t i, const std::vector<uint8_t>& d) override {
        ++count;
        tree = t;
        id = i;
        data = d;
    }
    void replayParameterDescription(lcp::cfgType_t t, std::shared_ptr<lcp::parameterDescription> d) override {
        ++count;
        tree = t;
        description = std::move(d);
    }
    void replayListItem(lcp::cfgType_t t, uint16_t list, uint16_t i, lcp::listItem_t it) override {
        ++count;
        tree = t;
        listId = list;
        index = i;
        item = std::move(it);
    }
    void replaySpectrum(double start, double stop, double minLevel, double maxLevel, const uint8_t* l,
                        uint16_t n) override {
        ++count;
        spectrum[0] = start;
        spectrum[1] = stop;
        spectrum[2] = minLevel;
        spectrum[3] = maxLevel;
        levels.assign(l, l + n);
    }
};

// Every shorter prefix of a whole record is dropped; the whole is taken.
void expectOnlyWholeIsTaken(uint32_t kind, const std::vector<uint8_t>& payload) {
    for (size_t cut = 0; cut < payload.size(); ++cut) {
        capturingTarget t;
        EXPECT_FALSE(replayLocatorRecord(kind, payload.data(), cut, t)) << "cut at " << cut;
        EXPECT_EQ(t.count, 0) << "cut at " << cut;
    }
}

} // namespace

TEST(LocatorRecords, TelemetryRoundTrip) {
    const std::vector<int8_t> samples = {-128, -1, 0, 1, 127};
    const auto payload = locatorRecords::telemetry(24000, samples.data(), samples.size());
    EXPECT_EQ(payload.size(), 4u + 4u + samples.size()); // rate, count, samples
    capturingTarget t;
    ASSERT_TRUE(replayLocatorRecord(simulator::locatorKindTelemetry, payload.data(), payload.size(), t));
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.rate, 24000);
    EXPECT_EQ(t.samples, samples);
    expectOnlyWholeIsTaken(simulator::locatorKindTelemetry, payload);
}

TEST(LocatorRecords, WindowRoundTrip) {
    lcp::dataWindowHeader_t header;
    header.marker = 11;
    header.start = 65000;
    header.stop = 300;
    header.highlightBegin = 2;
    header.highlightEnd = 5;
    header.points = 3;
    const std::vector<uint8_t> first = {1, 2, 3}, second = {9, 8};
    const auto payload = locatorRecords::window(header, first, second);
    // Block length, the 32-byte block, then each block behind its length.
    EXPECT_EQ(payload.size(), 4u + 32u + 4u + first.size() + 4u + second.size());
    capturingTarget t;
    ASSERT_TRUE(replayLocatorRecord(simulator::locatorKindWindow, payload.data(), payload.size(), t));
    EXPECT_EQ(t.first, first);
    EXPECT_EQ(t.second, second);
    EXPECT_EQ(t.header.marker, 11);
    EXPECT_EQ(t.header.start, 65000);
    EXPECT_EQ(t.header.stop, 300);
    EXPECT_EQ(t.header.highlightBegin, 2);
    EXPECT_EQ(t.header.highlightEnd, 5);
    EXPECT_EQ(t.header.points, 3);
    expectOnlyWholeIsTaken(simulator::locatorKindWindow, payload);
}

TEST(LocatorRecords, SpectrumRoundTrip) {
    const std::vector<uint8_t> levels = {0, 128, 255};
    const auto payload = locatorRecords::spectrum(400.5e6, 406e6, -120.25, -20, levels.data(), 3);
    EXPECT_EQ(payload.size(), 4 * 8u + 2u + levels.size());
    capturingTarget t;
    ASSERT_TRUE(replayLocatorRecord(simulator::locatorKindSpectrum, payload.data(), payload.size(), t));
    EXPECT_EQ(t.spectrum[0], 400.5e6);
    EXPECT_EQ(t.spectrum[1], 406e6);
    EXPECT_EQ(t.spectrum[2], -120.25);
    EXPECT_EQ(t.spectrum[3], -20);
    EXPECT_EQ(t.levels, levels);
    expectOnlyWholeIsTaken(simulator::locatorKindSpectrum, payload);
}

TEST(LocatorRecords, ParameterValueRoundTrip) {
    const std::vector<uint8_t> data = {0x2A, 0, 0, 0x80};
    const auto payload = locatorRecords::parameterValue(lcp::configuration, 513, data);
    EXPECT_EQ(payload.size(), 2u + 2u + 4u + data.size());
    capturingTarget t;
    ASSERT_TRUE(replayLocatorRecord(simulator::locatorKindParameterValue, payload.data(), payload.size(), t));
    EXPECT_EQ(t.tree, lcp::configuration);
    EXPECT_EQ(t.id, 513);
    EXPECT_EQ(t.data, data);
    expectOnlyWholeIsTaken(simulator::locatorKindParameterValue, payload);
}

TEST(LocatorRecords, ParameterDescriptionRoundTrip) {
    const uint8_t minimum[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t maximum[8] = {0xF0, 0, 0, 0, 0, 0, 0, 0x7F};
    const lcp::parameterDescription d("Angle_auto_track", "Angle auto tracking", 77, 12,
                                      lcp::valueType::listChoice, 1, 5, minimum, maximum, false);
    const auto payload = locatorRecords::parameterDescription(lcp::configuration, d);
    // Tree, id, type, list, size, parent, caption and name behind their
    // lengths, the two 8-byte limits.
    EXPECT_EQ(payload.size(), 2u + 2u + 2u + 2u + 1u + 2u + (2u + 19u) + (2u + 16u) + 8u + 8u);
    capturingTarget t;
    ASSERT_TRUE(
        replayLocatorRecord(simulator::locatorKindParameterDescription, payload.data(), payload.size(), t));
    ASSERT_TRUE(t.description);
    EXPECT_EQ(t.tree, lcp::configuration);
    EXPECT_EQ(t.description->getId(), 77);
    EXPECT_EQ(t.description->getParentId(), 12);
    EXPECT_EQ(t.description->getValueType(), lcp::valueType::listChoice);
    EXPECT_EQ(t.description->getValueSize(), 1);
    EXPECT_EQ(t.description->getListId(), 5);
    EXPECT_EQ(t.description->getName(), "Angle_auto_track");
    EXPECT_EQ(t.description->getDescription(), "Angle auto tracking");
    EXPECT_EQ(0, std::memcmp(t.description->getMin().data(), minimum, 8));
    EXPECT_EQ(0, std::memcmp(t.description->getMax().data(), maximum, 8));
    expectOnlyWholeIsTaken(simulator::locatorKindParameterDescription, payload);
}

TEST(LocatorRecords, ListItemRoundTrip) {
    const auto payload =
        locatorRecords::listItem(lcp::operational, 5, 2, lcp::listItem_t(40000, "far", "Far zone"));
    EXPECT_EQ(payload.size(), 2u + 2u + 2u + (2u + 3u) + 2u + (2u + 8u));
    capturingTarget t;
    ASSERT_TRUE(replayLocatorRecord(simulator::locatorKindListItem, payload.data(), payload.size(), t));
    EXPECT_EQ(t.tree, lcp::operational);
    EXPECT_EQ(t.listId, 5);
    EXPECT_EQ(t.index, 2);
    EXPECT_EQ(t.item.getValue(), 40000);
    EXPECT_EQ(t.item.getName(), "far");
    EXPECT_EQ(t.item.getLabel(), "Far zone");
}

TEST(LocatorRecords, OtherKindsAreIgnored) {
    const std::vector<uint8_t> payload(64, 0);
    for (uint32_t kind : {simulator::channelKindTelemetry, simulator::channelKindStatus, 11u, 13u}) {
        capturingTarget t;
        EXPECT_FALSE(replayLocatorRecord(kind, payload.data(), payload.size(), t)) << kind;
        EXPECT_EQ(t.count, 0) << kind;
    }
}
