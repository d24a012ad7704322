// Replay of session logs into the tuner channel: where playing starts, what
// each session record becomes, records skipped, and what a load rejects.
#include "hardware/simulating/simulators/zmslSimulator.h"
#include "hardware/simulating/channelSnapshots.h"
#include "hardware/simulating/simulators/simulatorFixture.h"

#include <gtest/gtest.h>

namespace {

using kvTest::zmslBuilder;
using namespace simulator;

// Copies the value's bytes in the machine's own order. The copy also works where the offset is not
// aligned, such as a double at 12. Nothing is checked: the body must already reach at + sizeof
// value.
template <typename T> void putAt(std::vector<uint8_t>& body, size_t at, T value) {
    std::memcpy(body.data() + at, &value, sizeof value);
}

// A status body of 29 bytes, one more than the 28-byte body the test expects to be ignored. Bytes
// 8 to 11, 25 and 28 have no parameter and stay 0.
std::vector<uint8_t> statusBody(int64_t frequency, double rssi, int32_t afc, uint8_t status, uint8_t switches,
                                uint8_t afcSwitch) {
    std::vector<uint8_t> body(29, 0);
    putAt(body, 0, frequency);
    putAt(body, 12, rssi);
    putAt(body, 20, afc);
    body[24] = status;
    body[26] = switches;
    body[27] = afcSwitch;
    return body;
}

// Five doubles and a 32-bit count fill the first 44 bytes, and one byte per code follows. The
// count is taken from the codes, so the two agree in every body built here.
std::vector<uint8_t> spectrumBody(double reference, double first, double last, double high, double low,
                                  const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> body(44, 0);
    putAt(body, 0, reference);
    putAt(body, 8, first);
    putAt(body, 16, last);
    putAt(body, 24, high);
    putAt(body, 32, low);
    putAt(body, 40, static_cast<int32_t>(codes.size()));
    body.insert(body.end(), codes.begin(), codes.end());
    return body;
}

class zmslSimulatorTest : public kvTest::simulatorFixture {
protected:
    // The extension is in upper case, so each replay here also needs createSimulator to accept
    // that spelling.
    std::shared_ptr<simulatorBase> replayLog(const std::vector<uint8_t>& bytes) {
        return replay(bytes, "session.ZMSL");
    }
};

} // namespace

TEST_F(zmslSimulatorTest, SessionRecordsBecomeChannelMessages) {
    auto channel = addHook("channel-0", "tunerChannel");
    zmslBuilder log;
    log.record(100, zmslKindTelemetry, {1, 2, 3});
    log.record(200, zmslKindTelemetry, {4});
    log.record(300, zmslKindTelemetryAlt, {5});
    log.record(400, zmslKindTelemetry, {6});
    log.record(500, zmslKindChannelStatus, statusBody(403500000, -85.5, 2196, 7, 0, 1)); // the fifth
    log.record(510, zmslKindTelemetryBits, {0x80, 0x00});
    log.record(520, zmslKindSpectrum, spectrumBody(403000000.0, -1000.0, 1000.0, 60000.0, 0.0, {0, 255, 51}));
    // The deflated stream loses its last 4 bytes while the record around it stays whole: the chain
    // still loads, and only this body fails when it is played.
    auto cut = kvTest::deflated({8, 8, 8, 8, 8, 8, 8, 8});
    cut.resize(cut.size() - 4);
    log.record(530, zmslKindTelemetry, {8, 8, 8, 8, 8, 8, 8, 8}, {}, &cut);
    // Here the header alone is wrong: it claims a raw length of 0xFFFFFFFF for a one-byte body.
    log.record(540, zmslKindTelemetry, {8}, {-1, -1, 0xFFFFFFFF, -1});
    log.record(550, zmslKindChannelStatus, statusBody(403600000, -90.0, 2096, 0, 1, 0));
    log.record(555, zmslKindChannelStatus, std::vector<uint8_t>(28, 0)); // too short: nothing
    log.record(560, zmslKindTelemetry, {9});
    // The padding ends in a telemetry record stamped 570, which gives the log its duration and the
    // hook its last message.
    log.padTo(2000, 570);
    auto sim = replayLog(log.bytes);
    // The six are the records at 500, 510, 520, 550 and 560 and the padding at 570. Those at 530,
    // 540 and 555 give no message, and the four before the status are not played yet.
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() == 6; }));
    EXPECT_EQ(sim->getState(), simulatorPlaying);
    EXPECT_EQ(sim->getDuration(), 570u);
    std::vector<simulatorBase::componentEntry_t> table;
    ASSERT_TRUE(sim->getComponents(table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].id, "channel-0");
    const auto messages = channel->messages();

    // Playing starts at the first channel status.
    ASSERT_EQ(messages[0].kind, channelKindStateSnapshot);
    channelStateSnapshot_t state;
    ASSERT_TRUE(decodeStateSnapshot(messages[0].bytes.data(), messages[0].bytes.size(), state));
    EXPECT_EQ(messages[0].bytes.size(), channelStateSnapshotSize);
    EXPECT_EQ(state.frequency.value, 403500000);
    EXPECT_TRUE(state.frequency.valid);
    EXPECT_FALSE(state.value.valid);
    EXPECT_FLOAT_EQ(state.signalLevel.value, -85.5f);
    // Both statuses fit (afc - 2096) / 100: 2196 gives 1.0 here, and 2096 gives 0.0 in the later
    // one.
    EXPECT_FLOAT_EQ(state.afcLevel.value, 1.0f);
    EXPECT_TRUE(state.afcLevel.valid);
    EXPECT_EQ(std::vector<uint8_t>(state.bytes, state.bytes + 4), (std::vector<uint8_t>{7, 1, 0, 0}));
    // A switches byte of 0 gives 3 for both modes; the later status has 1 there and its attMode is
    // 2.
    EXPECT_EQ(state.attMode.value, 3);
    EXPECT_EQ(state.lnaMode.value, 3);
    EXPECT_TRUE(state.afcOn.value && state.afcOn.valid);

    ASSERT_EQ(messages[1].kind, channelKindTelemetry);
    // Each bit becomes one telemetry byte, the highest bit first: a 1 gives 100 and a 0 gives 156,
    // which is -100 as a signed byte. So 0x80, 0x00 gives one 100 and fifteen 156.
    std::vector<uint8_t> bits(16, 156);
    bits[0] = 100;
    EXPECT_EQ(messages[1].bytes, bits);

    ASSERT_EQ(messages[2].kind, channelKindSpectrumSnapshot);
    hardware::tunerChannelInfo_t spectrum;
    ASSERT_TRUE(decodeSpectrumSnapshot(messages[2].bytes.data(), messages[2].bytes.size(), spectrum));
    EXPECT_EQ(spectrum.firstFrequency, -1000.0);
    EXPECT_EQ(spectrum.lastFrequency, 1000.0);
    // 403500000 from the status less the spectrum's reference of 403000000.
    EXPECT_EQ(spectrum.offsetFrequency, 500000.0); // the channel's frequency from the last status
    ASSERT_EQ(spectrum.values.size(), 3u);
    // With these limits a code is scaled by 2 / 255: 0 gives 0.0, 255 gives 2.0 and 51 gives 0.4.
    EXPECT_DOUBLE_EQ(spectrum.values[0], 0.0);
    EXPECT_DOUBLE_EQ(spectrum.values[1], 2.0);
    EXPECT_DOUBLE_EQ(spectrum.values[2], 0.4);

    // The cut body and the one too long to allocate are skipped.
    ASSERT_EQ(messages[3].kind, channelKindStateSnapshot);
    ASSERT_TRUE(decodeStateSnapshot(messages[3].bytes.data(), messages[3].bytes.size(), state));
    EXPECT_EQ(state.attMode.value, 2);
    EXPECT_FALSE(state.afcOn.value);
    EXPECT_FLOAT_EQ(state.afcLevel.value, 0.0f);
    // The short status gave nothing.
    EXPECT_EQ(messages[4].bytes, std::vector<uint8_t>{9});
    EXPECT_EQ(messages[5].kind, channelKindTelemetry);

    // Moved before the status, the first records come too.
    sim->time(0);
    // The replay runs on after the seek and more messages may follow at once, so the wait takes 7
    // or more and only the seventh message is looked at.
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() >= 7; }));
    EXPECT_EQ(channel->messages()[6].bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(zmslSimulatorTest, WithoutStatusPlayingStartsAtTheFirstRecord) {
    auto channel = addHook("channel-3", "tunerChannel"); // linked by type
    zmslBuilder log;
    log.record(100, zmslKindTelemetry, {1});
    log.padTo(1500, 200);
    // The returned pointer is dropped at once: the replay goes on only because the set holds its
    // simulator too. The two messages are the record and the padding.
    replayLog(log.bytes);
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() == 2; }));
    EXPECT_EQ(channel->messages()[0].bytes, std::vector<uint8_t>{1});
}

TEST_F(zmslSimulatorTest, LoadRejects) {
    auto channel = addHook("channel-0", "tunerChannel");
    zmslBuilder small;
    // Left without padding, so the file stays below the 1024 bytes a load asks for.
    small.record(1, zmslKindTelemetry, {1});
    zmslBuilder cut;
    cut.record(1, zmslKindTelemetry, {1}).padTo(1500, 2);
    cut.bytes.resize(cut.bytes.size() - 1);
    zmslBuilder foreign;
    foreign.padTo(1500, 1);
    // A spoilt first byte means that not even the first record is recognised, so the chain breaks
    // at byte 0.
    foreign.bytes[0] = 0;
    struct loadCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t error;
        std::string reason;
    };
    // The cut record is the second: it starts where the first (small's only one) ends.
    const std::string chainAt = "the record chain ends before the end of the file at byte ";
    const loadCase cases[] = {
        {"short", small.bytes, simulatorErrorShort, "the file is shorter than 1024 bytes"},
        {"cut", cut.bytes, simulatorErrorChain, chainAt + std::to_string(small.bytes.size())},
        {"foreign", foreign.bytes, simulatorErrorChain, chainAt + "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = replayLog(c.bytes);
        EXPECT_EQ(settledState(*sim), simulatorFailed);
        EXPECT_EQ(errorOf(*sim), c.error);
        EXPECT_EQ(sim->getErrorText(), c.reason);
    }
    // With the last simulator let go, no replay is left that could still deliver before the count
    // is read.
    hw->setSimulator(nullptr);
    EXPECT_EQ(channel->count(), 0u);
    // Without a tuner channel in the set a good log stays unlinked.
    hooks.clear();
    // The fixture's list and this pointer both own the hook. Clearing only one of them would leave
    // the channel alive and the good log would find its partner.
    channel.reset();
    zmslBuilder good;
    good.record(1, zmslKindTelemetry, {1}).padTo(1500, 2);
    EXPECT_EQ(settledState(*replayLog(good.bytes)), simulatorNotLinked);
}
