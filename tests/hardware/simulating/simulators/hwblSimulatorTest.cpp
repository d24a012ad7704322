// Replay of hardware logs: what a load rejects, how recorded components find
// their partners, the pace of the replay, telemetry bits due together handed
// on as one stream, seeking, the speed, bodies that cannot be inflated, and a
// replay whose last owner lets go on its own thread.
#include "hardware/simulating/simulators/hwblSimulator.h"

#include "application/taskControl.h"
#include "application/taskElement.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorFixture.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

using kvTest::hwblBuilder;
using namespace simulator;

class hwblSimulatorTest : public kvTest::simulatorFixture {
protected:
    // A channel component record and data records of kind 1 at these times,
    // each payload one byte: its position.
    static hwblBuilder channelLog(const std::vector<uint64_t>& times, uint64_t start = 1000000) {
        hwblBuilder log;
        log.data(start, runIdComponentIndex, runIdRecordKind, {0, 0});
        log.component(start, "tunerChannel", "channel-0", 0);
        for (size_t i = 0; i < times.size(); ++i)
            log.data(start + times[i], 0, 1, {static_cast<uint8_t>(i)}, i % 2 == 1);
        return log;
    }
    static std::vector<uint8_t> payloads(const kvTest::recordingComponent& hook) {
        std::vector<uint8_t> seen;
        for (const auto& m : hook.messages())
            seen.insert(seen.end(), m.bytes.begin(), m.bytes.end());
        return seen;
    }
};

} // namespace

TEST_F(hwblSimulatorTest, LoadRejects) {
    addHook("channel-0", "tunerChannel");
    const auto valid = channelLog({0, 10}).padTo(2000, 1000010).bytes;
    auto spoiltSecond = [](kvTest::spoil_t spoil, bool compress = false) {
        hwblBuilder log;
        log.data(7, runIdComponentIndex, runIdRecordKind, {0, 0});
        log.record(hwLogDataRecord, 8, hwblBuilder::dataBody(0, 1, std::vector<uint8_t>(300, 1)), compress,
                   spoil);
        return log.padTo(2000, 9).bytes;
    };
    struct loadCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t error;
    };
    std::vector<uint8_t> cut = valid;
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> tail = valid;
    tail.insert(tail.end(), {0xFA, 0xFA, 0x34});
    const loadCase cases[] = {
        {"1023 bytes of valid records", std::vector<uint8_t>(valid.begin(), valid.begin() + 1023), 2},
        {"wrong second offset", spoiltSecond({-1, 5, -1, -1}), 3},
        {"header size 0", spoiltSecond({0, -1, -1, 0}), 3},
        {"raw length 0xFFFFFFFF", spoiltSecond({-1, -1, 0xFFFFFFFF, -1}, true), 3},
        {"last body cut", cut, 3},
        {"bytes after the last record", tail, 3},
        {"no hardware log", std::vector<uint8_t>(4096, 'x'), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = replay(c.bytes);
        EXPECT_EQ(settledState(*sim), simulatorFailed);
        EXPECT_EQ(errorOf(*sim), c.error);
        std::vector<simulatorBase::componentEntry_t> table;
        EXPECT_TRUE(sim->getComponents(table));
        EXPECT_TRUE(table.empty());
    }
    auto missing = hw->createSimulator("missing.hwbl");
    EXPECT_EQ(settledState(*missing), simulatorFailed);
    EXPECT_EQ(errorOf(*missing), simulatorErrorOpen);
    hw->setSimulator(nullptr);
    EXPECT_TRUE(hooks[0]->messages().empty());
}

// A log cut or overwritten in its middle is refused whole, and the refusal
// says where its record chain broke: in the load status, in words, and in
// the log. The places come from the file's own layout: every record is its
// 36-byte header and its body.
TEST_F(hwblSimulatorTest, DamagedLogsSayWhereTheChainBreaks) {
    addHook("channel-0", "tunerChannel");
    hwblBuilder log;
    std::vector<size_t> starts;
    const auto mark = [&] { starts.push_back(log.bytes.size()); };
    mark();
    log.data(1000000, runIdComponentIndex, runIdRecordKind, {0, 0});
    mark();
    log.component(1000000, "tunerChannel", "channel-0", 0);
    for (uint8_t i = 0; i < 40; ++i) {
        mark();
        log.data(1000000 + 100u * i, 0, 1, std::vector<uint8_t>(60, i));
    }
    const std::vector<uint8_t> whole = log.bytes;
    ASSERT_GT(whole.size(), 2048u);
    const size_t record = 36 + 8 + 60; // a data record of these
    const size_t middle = starts[20];
    const size_t last = starts.back();
    ASSERT_EQ(whole.size(), last + record);

    // 200 bytes of noise from the middle of one record's body over the next record's header.
    std::vector<uint8_t> garbage = whole;
    uint32_t x = 20261214;
    for (size_t i = middle + 50; i < middle + 250; ++i) {
        x = x * 1103515245u + 12345u;
        garbage[i] = static_cast<uint8_t>(x >> 16);
    }
    const auto cut = [&](size_t length) { return std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)); };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t byte;
    } cases[] = {
        {"cut in a header", cut(middle + 20), middle},
        {"cut in a body", cut(middle + 36 + 30), middle},
        {"last byte missing", cut(whole.size() - 1), last},
        {"noise in the middle", garbage, middle + record},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvTest::traceLog trace({"hwblSim"});
        auto sim = replay(c.bytes);
        EXPECT_EQ(settledState(*sim), simulatorFailed);
        EXPECT_EQ(errorOf(*sim), simulatorErrorChain);
        EXPECT_EQ(sim->getErrorByte(), c.byte);
        const std::string reason =
            "the record chain ends before the end of the file at byte " + std::to_string(c.byte);
        EXPECT_EQ(sim->getErrorText(), reason);
        EXPECT_TRUE(trace.has(reason)) << "the log says why";
        hw->setSimulator(nullptr);
    }
    EXPECT_TRUE(hooks[0]->messages().empty());

    // The whole log plays and has nothing to say.
    auto sound = replay(whole);
    EXPECT_EQ(settledState(*sound), simulatorPlaying);
    EXPECT_EQ(sound->getErrorText(), "");
    hw->setSimulator(nullptr);
}

TEST_F(hwblSimulatorTest, PlaysToTheLinkedComponents) {
    auto channel = addHook("channel-0", "tunerChannel");
    auto sim = replay(channelLog({0, 20, 40, 60}).padTo(2000, 1000060).bytes);
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() == 4; }));
    EXPECT_EQ(sim->getState(), simulatorPlaying);
    EXPECT_EQ(errorOf(*sim), simulatorErrorNone);
    EXPECT_FLOAT_EQ(progressOf(*sim), 1.0f);
    EXPECT_EQ(payloads(*channel), (std::vector<uint8_t>{0, 1, 2, 3}));
    for (const auto& m : channel->messages())
        EXPECT_EQ(m.kind, 1u);
    EXPECT_EQ(sim->getDuration(), 60u);
    EXPECT_TRUE(kvTest::waitUntil([&] { return sim->getCurrentTime() == 60; }));
    std::vector<simulatorBase::componentEntry_t> table;
    ASSERT_TRUE(sim->getComponents(table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].type, "tunerChannel");
    EXPECT_EQ(table[0].id, "channel-0");
    EXPECT_EQ(sim->getMaxSpeed(), 30.0f);
    EXPECT_EQ(sim->getMinSpeed(), 0.1f);
}

TEST_F(hwblSimulatorTest, TelemetryBitsDueTogetherGoAsOneStreamInOrder) {
    auto channel = addHook("channel-0", "tunerChannel");
    auto other = addHook("channel-1", "tunerChannel");
    hwblBuilder log;
    log.data(0, runIdComponentIndex, runIdRecordKind, {0, 0});
    log.component(0, "tunerChannel", "channel-0", 0);
    log.component(0, "tunerChannel", "channel-1", 1);
    // All due at once: bits, bits (compressed), status, bits, the other
    // channel's bits, bits, samples, bits.
    log.data(10, 0, channelKindTelemetryBits, {1, 2});
    log.data(10, 0, channelKindTelemetryBits, {3}, true);
    log.data(10, 0, channelKindStatus, {50});
    log.data(10, 0, channelKindTelemetryBits, {4});
    log.data(10, 1, channelKindTelemetryBits, {60});
    log.data(10, 0, channelKindTelemetryBits, {5, 6});
    log.data(10, 0, channelKindTelemetry, {70});
    log.data(10, 0, channelKindTelemetryBits, {7});
    auto sim = replay(log.padTo(2000, 10).bytes);
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() == 6 && other->count() == 1; }));
    struct seen_t {
        uint32_t kind;
        std::vector<uint8_t> bytes;
    };
    const std::vector<seen_t> expected = {
        {channelKindTelemetryBits, {1, 2, 3}}, {channelKindStatus, {50}},    {channelKindTelemetryBits, {4}},
        {channelKindTelemetryBits, {5, 6}},    {channelKindTelemetry, {70}}, {channelKindTelemetryBits, {7}},
    };
    const auto messages = channel->messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].kind, expected[i].kind);
        EXPECT_EQ(messages[i].bytes, expected[i].bytes);
    }
    EXPECT_EQ(payloads(*other), std::vector<uint8_t>{60});
    hw->setSimulator(nullptr);
}

TEST_F(hwblSimulatorTest, LinkingByTypeAndIdThenType) {
    struct linkCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> setHooks; // id, type
        int state;
        std::vector<int> targets; // per recorded fan, the hook it reaches (-1: none)
    };
    const linkCase cases[] = {
        {"both by id", {{"2", "fan"}, {"1", "fan"}}, simulatorPlaying, {1, 0}},
        {"one by type", {{"7", "fan"}, {"1", "fan"}}, simulatorPlaying, {1, 0}},
        {"one target is never shared", {{"2", "fan"}}, simulatorNotLinked, {}},
        {"nothing of the type", {{"1", "pwrline"}}, simulatorNotLinked, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.clear();
        for (const auto& [id, type] : c.setHooks)
            addHook(id, type);
        hwblBuilder log;
        log.data(0, runIdComponentIndex, runIdRecordKind, {0, 0});
        log.component(0, "fan", "1", 0);
        log.component(0, "fan", "2", 1);
        log.data(1, 0, 9, {10});
        log.data(2, 1, 9, {11});
        auto sim = replay(log.padTo(2000, 2).bytes);
        if (c.state == simulatorPlaying) {
            ASSERT_TRUE(kvTest::waitUntil([&] { return hooks[0]->count() + hooks[1]->count() == 2; }));
            for (size_t fan = 0; fan < c.targets.size(); ++fan)
                EXPECT_EQ(payloads(*hooks[size_t(c.targets[fan])]), std::vector<uint8_t>{uint8_t(10 + fan)});
        } else {
            EXPECT_EQ(settledState(*sim), c.state);
            EXPECT_TRUE(hooks[0]->messages().empty());
        }
        hw->setSimulator(nullptr);
    }
}

TEST_F(hwblSimulatorTest, SilenceNearTheStartIsSkipped) {
    auto channel = addHook("channel-0", "tunerChannel");
    // At the recorded pace the third record would come an hour after the first:
    // only the skip brings it within the wait's bound, on any machine.
    auto sim = replay(channelLog({0, 3600000, 3600100}).padTo(2000, 4600100).bytes);
    EXPECT_TRUE(kvTest::waitUntil([&] { return channel->count() == 3; }));
    EXPECT_EQ(payloads(*channel), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(sim->getDuration(), 3600100u);
}

TEST_F(hwblSimulatorTest, SeekingAndSpeed) {
    auto channel = addHook("channel-0", "tunerChannel");
    // Fifteen records: the silences (1.5 s) before the first eight are skipped
    // (they stand among the file's first ten records); the rest, 10 s apart,
    // take 70 s at speed 1, beyond the wait's bound, and 2.3 s at speed 30.
    std::vector<uint64_t> times;
    for (uint64_t i = 0; i < 15; ++i)
        times.push_back(i < 8 ? 1500 * i : 10500 + 10000 * (i - 7));
    auto sim = replay(channelLog(times).padTo(2000, 1000000 + 80500).bytes);
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() >= 8; }));
    sim->setSpeed(-1.0); // ignored
    sim->setSpeed(0.0);  // ignored
    EXPECT_EQ(sim->getSpeed(), 1.0);
    sim->setSpeed(30.0);
    EXPECT_EQ(sim->getSpeed(), 30.0);
    EXPECT_TRUE(kvTest::waitUntil([&] { return channel->count() == 15; }, 30));

    // Past the last record nothing changes; from 0 everything comes again.
    sim->time(999999);
    EXPECT_TRUE(kvTest::waitUntil([&] { return sim->getCurrentTime() == 80500; }));
    EXPECT_EQ(channel->count(), 15u);
    sim->time(3000);
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() == 28; }));
    sim->time(0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return channel->count() == 43; }));
    const auto seen = payloads(*channel);
    EXPECT_EQ(seen[15], 2); // 3000 ms is the third record
    EXPECT_EQ(seen[28], 0);
}

TEST_F(hwblSimulatorTest, BodiesThatDoNotInflateEndTheReplay) {
    struct bodyCase {
        const char* name;
        kvTest::spoil_t spoil;
        size_t cutBy;
    };
    const bodyCase cases[] = {
        {"stream cut short", {}, 5},
        {"shorter than its raw length", {-1, -1, 5000, -1}, 0},
        {"longer than its raw length", {-1, -1, 100, -1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.clear();
        auto channel = addHook("channel-0", "tunerChannel");
        hwblBuilder log = channelLog({0});
        const auto raw = hwblBuilder::dataBody(0, 1, std::vector<uint8_t>(3000, 7));
        auto stored = kvTest::deflated(raw);
        stored.resize(stored.size() - c.cutBy);
        const size_t bad = log.bytes.size();
        log.record(hwLogDataRecord, 1000010, raw, true, c.spoil, &stored);
        log.data(1000020, 0, 1, {2});
        auto sim = replay(log.padTo(2000, 1000020).bytes);
        EXPECT_TRUE(kvTest::waitUntil([&] { return sim->getState() == simulatorFailed; }));
        EXPECT_EQ(errorOf(*sim), simulatorErrorInflate);
        EXPECT_EQ(sim->getErrorText(),
                  "the body of the record at byte " + std::to_string(bad) + " does not inflate");
        // The record due with it in the same pass may come; the bad body never does.
        for (const auto& m : channel->messages())
            EXPECT_EQ(m.bytes.size(), 1u);
        hw->setSimulator(nullptr);
    }
}

// The replay's own thread may be the last to hold its set and its simulator:
// a component handed a record holds both, as a session reading the replay's
// clock does, while everyone else lets go. The set ends on that thread, which
// cannot join itself; the replay ends there instead and its thread with it.
TEST_F(hwblSimulatorTest, TheLastOwnersLettingGoOnTheReplayThreadEndTheReplay) {
    class holdingHook : public kvTest::hookComponent {
    public:
        using kvTest::hookComponent::hookComponent;
        void simulateMessage(uint32_t kind, const void* data, size_t size) override {
            hookComponent::simulateMessage(kind, data, size);
            if (held_.exchange(true))
                return;
            const auto set = getHardware();
            const auto sim = set ? set->getSimulator() : nullptr;
            holding.set_value();
            // Bounded: a lost release fails the test, not the run.
            released.wait_for(std::chrono::seconds(30));
        }
        std::promise<void> holding;
        std::shared_future<void> released;

    private:
        std::atomic<bool> held_{false};
    };
    auto hook = std::make_shared<holdingHook>(hw, "channel-0", "tunerChannel");
    std::promise<void> release;
    hook->released = release.get_future().share();
    auto holding = hook->holding.get_future();
    hw->addComponent(hook);

    kvApp::taskControl& tasks = *app_->getTaskControl();
    const auto replays = [&] {
        size_t n = 0;
        for (size_t i = 0; i < tasks.getTasksCount(); ++i)
            if (const auto task = tasks.getTask(i); task && task->getName().text == "HWBL simulator")
                ++n;
        return n;
    };
    auto sim = replay(channelLog({0, 10, 20}).padTo(2000, 1000020).bytes);
    ASSERT_EQ(holding.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(replays(), 1u);
    std::weak_ptr<simulatorBase> watchedSim = sim;
    std::weak_ptr<hardware::zmBaseStationHardware> watchedSet = hw;
    sim.reset();
    hw.reset();
    EXPECT_FALSE(watchedSet.expired());
    release.set_value();

    EXPECT_TRUE(kvTest::waitUntil([&] { return watchedSet.expired() && watchedSim.expired(); }));
    EXPECT_TRUE(kvTest::waitUntil([&] { return replays() == 0; }));
    EXPECT_FALSE(hook->messages().empty());
}
