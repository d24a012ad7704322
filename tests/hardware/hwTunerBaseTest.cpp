// The tuner and tuner channel bases: their defaults, the mode conversions,
// pairing texts and the delivery of raw telemetry to the receivers.
#include "hardware/hwTunerBase.h"
#include "hardware/hwLocatorBase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using hardware::hwTunerBase;
using hardware::hwTunerChannelBase;

// Checks what the tuner and channel bases do for a device class that overrides nothing, and how
// raw telemetry fans out. Three small helpers open the bases up: a receiver that records what it
// is handed, a channel whose store methods a test can call, and a tuner whose power and link are
// plain fields. Each test builds its own objects, so no state passes between tests. The delivery
// tests register receivers, send a few bytes, and then read the recorded copies.
class countingReceiver : public kvBaseTypes::telemetryReceiver {
public:
    explicit countingReceiver(bool throws = false) : throws_(throws) {}
    int receiveTelemetry(const int8_t* bytes, uint32_t count,
                         kvBaseTypes::telemetryAttributes_t* a) override {
        received.insert(received.end(), bytes, bytes + count);
        // The copy is taken before the next statement changes the struct, so the record shows what
        // the sender passed in and not this receiver's own mark.
        attributes.push_back(*a);
        a->decoderStatus = 2; // the next receiver gets its own copy
        // The throw comes after recording, so a faulty receiver still proves that it was reached.
        if (throws_)
            throw std::runtime_error("receiver fault");
        return 0;
    }
    std::vector<int8_t> received;
    std::vector<kvBaseTypes::telemetryAttributes_t> attributes;

private:
    bool throws_;
};

// The using declarations under public let a test call the store methods directly, in the place of
// a device driver.
class storingChannel : public hwTunerChannelBase {
public:
    using hwTunerChannelBase::hwTunerChannelBase;
    using hwTunerChannelBase::storeFrequency;
    using hwTunerChannelBase::storeSignalLevel;
    using hwTunerChannelBase::storeSwitchMode;
};

// Power and link as a device reports them.
class reportingTuner : public hwTunerBase {
public:
    using hwTunerBase::hwTunerBase;
    kvBaseTypes::validatableValue<bool> getPowerState() const override { return power; }
    bool isLinkConnected() const override { return link; }
    // The pair is the value first and its validity second, so the tuner starts with its power
    // unknown.
    kvBaseTypes::validatableValue<bool> power{false, false};
    bool link = false;
};

} // namespace

// Power counts only when it is known; the link is the tuner's own.
TEST(hwTunerBaseTest, StationStateFromPowerAndLink) {
    struct stateCase {
        const char* name;
        kvBaseTypes::validatableValue<bool> power;
        bool link;
        bool powerOn;
    };
    // The first two rows hold a power value of true that is not valid, and must still give powerOn
    // false. The last row shows that the link does not hold back the power state.
    const stateCase cases[] = {
        {"unknown power, no link", {true, false}, false, false},
        {"unknown power, link", {true, false}, true, false},
        {"power off, link", {false, true}, true, false},
        {"power on, link", {true, true}, true, true},
        {"power on, no link", {true, true}, false, true},
    };
    for (const stateCase& c : cases) {
        SCOPED_TRACE(c.name);
        reportingTuner tuner("t", {});
        tuner.power = c.power;
        tuner.link = c.link;
        const hardware::stationState_t state = tuner.getStationState();
        EXPECT_EQ(state.powerOn, c.powerOn);
        EXPECT_EQ(state.online, c.link);
    }
}

TEST(hwTunerBaseTest, PlainTuner) {
    // The uid given here also becomes part of the component name, which is fixed from then on.
    hwTunerBase tuner("ab12", {});
    EXPECT_EQ(tuner.getName(), "tuner.ab12");
    EXPECT_EQ(tuner.getTypeName(), "tunerbase");
    EXPECT_EQ(tuner.getClassName(), "hwTunerBaseClass");
    EXPECT_EQ(tuner.getDescription().text, "Tuner base class");
    EXPECT_EQ(tuner.getChannelsCount(), 0);
    // With no channels, index 0 is already out of range and gives a null pointer.
    EXPECT_FALSE(tuner.getChannel(0));
    EXPECT_EQ(tuner.getPairingState("any"), hardware::pairingPaired);
    EXPECT_TRUE(tuner.hasPowerControl());
    EXPECT_TRUE(tuner.hasPairing());
    EXPECT_FALSE(tuner.isLinkConnected());
    EXPECT_FALSE(tuner.getPowerState().valid);
    EXPECT_FALSE(tuner.getStationState().powerOn);
    EXPECT_FALSE(tuner.getStationState().online);
    EXPECT_EQ(tuner.getFoundDevicesCount(), 0);
    EXPECT_EQ(tuner.getFoundDevice(0).uid, "");
    // A result of 0 means that no pairing was started.
    EXPECT_EQ(tuner.startPairing("x"), 0);
    EXPECT_EQ(tuner.getUid(), "ab12");
    tuner.setUid("cd34");
    EXPECT_EQ(tuner.getUid(), "cd34");
    EXPECT_EQ(tuner.getName(), "tuner.ab12"); // the component id stays
}

TEST(hwTunerBaseTest, PlainChannel) {
    hwTunerBase tuner("t", {});
    storingChannel channel(&tuner);
    EXPECT_EQ(channel.getTuner(), &tuner);
    EXPECT_EQ(hwTunerChannelBase(nullptr).getTuner(), nullptr);
    // The AGC is known to be off, whereas the gain levels below are not known at all. A caller
    // must check valid before it uses a value.
    const auto agc = channel.getAgc();
    EXPECT_TRUE(agc.valid);
    EXPECT_FALSE(agc.value);
    EXPECT_FALSE(channel.getGainLevel().valid);
    EXPECT_FALSE(channel.getManualGain().valid);
    EXPECT_FALSE(channel.getRssiScale().valid);
    EXPECT_FALSE(channel.hasLnaControl() || channel.hasAttControl() || channel.hasAgcControl() ||
                 channel.hasAfcControl());
    hardware::tunerChannelInfo_t info;
    EXPECT_FALSE(channel.getSpectrum(info));
    for (const auto& value : {channel.getFrequency(), channel.getMinFrequency(), channel.getMaxFrequency()})
        EXPECT_FALSE(value.valid);
    EXPECT_FALSE(channel.getRssi().valid);

    // Getters of one value type share the stored value.
    channel.storeFrequency({403.5e6, true});
    channel.storeSignalLevel({-90.5f, true});
    channel.storeSwitchMode({2, true});
    // One stored frequency answers for the current, lowest and highest one, so a device with a
    // real range has to override the limits.
    for (const auto& value : {channel.getFrequency(), channel.getMinFrequency(), channel.getMaxFrequency()}) {
        EXPECT_TRUE(value.valid);
        EXPECT_EQ(value.value, 403.5e6);
    }
    for (const auto& value : {channel.getRssi(), channel.getAfcLevel(), channel.getAuxLevel1(),
                              channel.getAuxLevel2(), channel.getAuxLevel3()})
        EXPECT_EQ(value.value, -90.5f);
    // The single stored switch mode serves both the LNA and the attenuator.
    EXPECT_EQ(channel.getLnaMode().value, 2);
    EXPECT_EQ(channel.getAttMode().value, 2);
    channel.setFrequency(1.0); // nothing happens in the base
    EXPECT_EQ(channel.getFrequency().value, 403.5e6);
}

TEST(hwTunerBaseTest, ModesAndPairingTexts) {
    // The mode counts the switches that are off: the first adds 1 and the second adds 2. So
    // {false, true} gives 1, {true, false} gives 2, and both off give 3.
    const struct {
        bool first, second;
        int mode;
    } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 2}, {false, false, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(hardware::modeFromSwitches(c.first, c.second), c.mode);
        // The outputs start as the opposite of what is expected, so a switch that the call leaves
        // unwritten fails the test.
        bool first = !c.first, second = !c.second;
        hardware::switchesFromMode(c.mode, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
    // Modes outside 0 to 3 must leave both outputs as they were. The two differ at the start, so
    // setting both to one value would show.
    bool first = true, second = false;
    hardware::switchesFromMode(4, first, second);
    hardware::switchesFromMode(-1, first, second);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);

    const char* texts[] = {"Unpaired", "Pairing in progress...", "Pairing fail", "Paired", "Unknown"};
    // The state number is the index into the texts, so their order is part of the check.
    for (unsigned state = 0; state < 5; ++state)
        EXPECT_EQ(hardware::pairingStateText(state), dt::trString(texts[state], "hardware"));
    EXPECT_EQ(hardware::pairingStateText(5), dt::trString("", "hardware"));
}

TEST(hwTunerBaseTest, ChannelDeliversToEveryReceiverOnce) {
    hwTunerChannelBase channel(nullptr);
    const int8_t bytes[3] = {1, -2, 3};
    channel.deliverTelemetry(bytes, 3); // nobody listens yet

    // The faulty receiver is registered between the other two, so its exception would keep the
    // data from the last one if the channel let it through.
    countingReceiver first, faulty(true), last;
    channel.addTelemetryReceiver(&first);
    channel.addTelemetryReceiver(&first);
    channel.addTelemetryReceiver(nullptr);
    channel.addTelemetryReceiver(&faulty);
    channel.addTelemetryReceiver(&last);
    // Five calls leave three receivers: the repeated one and the null are ignored.
    EXPECT_EQ(channel.telemetryReceiversCount(), 3u);
    channel.deliverTelemetry(bytes, 3);
    for (const countingReceiver* r : {&first, &faulty, &last}) {
        EXPECT_EQ(r->received, (std::vector<int8_t>{1, -2, 3}));
        ASSERT_EQ(r->attributes.size(), 1u);
        EXPECT_EQ(r->attributes[0].sampleRate, 48000);
        EXPECT_EQ(r->attributes[0].replayed, 0);
        // Each receiver sets its status to 2, yet the next one still sees 0.
        EXPECT_EQ(r->attributes[0].decoderStatus, 0);
    }
    channel.removeTelemetryReceiver(&first);
    channel.removeTelemetryReceiver(&first); // not registered any more: ignored
    EXPECT_EQ(channel.telemetryReceiversCount(), 2u);
    channel.deliverTelemetry(bytes, 2);
    // The removed receiver stays at 3 bytes, while the last one has 3 + 2 = 5.
    EXPECT_EQ(first.received.size(), 3u);
    EXPECT_EQ(last.received.size(), 5u);
}

TEST(hwTunerBaseTest, LocatorDeliversItsAttributesOrBlanks) {
    hardware::hwLocatorBase locator("locator-hw0", {});
    EXPECT_FALSE(locator.isOnline());
    countingReceiver receiver;
    locator.addTelemetryReceiver(&receiver);
    locator.addTelemetryReceiver(&receiver);
    EXPECT_EQ(locator.telemetryReceiversCount(), 1u);
    const int8_t bytes[2] = {5, 6};
    locator.distributeTelemetry(bytes, 2, {96000, 1, 0});
    // Blanking keeps the length and the attributes and replaces the bytes with zeros.
    locator.blanking = true;
    locator.distributeTelemetry(bytes, 2, {96000, 1, 0});
    // Two deliveries of two bytes give four. A double registration would have given eight.
    EXPECT_EQ(receiver.received, (std::vector<int8_t>{5, 6, 0, 0}));
    EXPECT_EQ(receiver.attributes[1].sampleRate, 96000);
    EXPECT_EQ(receiver.attributes[1].replayed, 1);
    locator.removeTelemetryReceiver(&receiver);
    EXPECT_EQ(locator.telemetryReceiversCount(), 0u);
}
