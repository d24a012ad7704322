// The 5QT decoder: frames of several lengths named by their type, type 1 sent
// most significant byte first, the additional parameters, the battery
// warning before launch, the replay time, the locator's position in every
// record, and headers of a type without a frame length.
#include "decoderTestSupport.h"
#include "decoders/decQuilm5QT/decDecoderTelemetry5QT.h"
#include "tests/support/testLocator.h"
#include "utilities/sessionStateFlags.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

using zmDecoders::TelemetryDecoder5QT;
using ext = kvBaseTypes::extendedTelemetryRecord;
namespace ovk5QT = zmDecoders::ovk5QT;
namespace sonde = kvTest::sonde;

class warningsSeen {
public:
    void add(const std::string& argument) {
        std::lock_guard lock(mutex_);
        texts_.push_back(argument);
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

class decoder5QTTest : public ::testing::Test {
protected:
    zmDecoders::decoderRunOptions_t run() {
        zmDecoders::decoderRunOptions_t r;
        r.referenceTime = [] { return 3600.5; };
        r.sondeWarning = [this](const std::string& argument) { warnings.add(argument); };
        return r;
    }

    warningsSeen warnings;
};

TEST_F(decoder5QTTest, FrameTypesGiveTheirLengthsAndFields) {
    struct case_t {
        uint8_t type;
        size_t bytes;
        int crcSpan;
        bool sensors;
    };
    for (const case_t& c : {case_t{1, 34, 28, true}, case_t{2, 41, 35, true}, case_t{3, 8, 2, false},
                            case_t{5, 24, 18, true}, case_t{0x52, 41, 35, true}}) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(ovk5QT::frameBytesOfType(c.type), int(c.bytes));
        EXPECT_EQ(ovk5QT::frameBytesOfType(c.type) - 6, c.crcSpan);
        sonde::qtFields_t f;
        f.type = c.type;
        f.temp = -1234;
        f.humid = 8765;
        const auto packet = sonde::build5QT(f);
        ASSERT_EQ(packet.size(), c.bytes);
        kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
        bench.feed(kvTest::framed({packet}));
        const auto records = bench.receiver.records();
        ASSERT_EQ(records.size(), 1u);
        const auto& r = records[0];
        EXPECT_EQ(r.humiTemp.temperatureNoRadCorrValid, c.sensors);
        EXPECT_EQ(r.humiTemp.humidityValid, c.sensors);
        if (c.sensors) {
            EXPECT_DOUBLE_EQ(r.humiTemp.temperatureNoRadCorr, -12.34);
            EXPECT_DOUBLE_EQ(r.humiTemp.humidity, 87.65);
            EXPECT_EQ(r.extended.type, ext::typeMcuTemp);
        } else {
            EXPECT_EQ(r.extended.type, ext::typeNone);
        }
        // No position, pressure, fifo load or completion signal of its own; the attributes go along.
        EXPECT_FALSE(r.fifoLoadValid);
        EXPECT_FALSE(r.pressureMeasuredValid);
        EXPECT_FALSE(r.coord.ecefValid);
        EXPECT_FALSE(r.referenceTimeValid); // live data
        EXPECT_TRUE(bench.receiver.signals().empty());
        EXPECT_TRUE(bench.receiver.attributesGiven());
    }
    for (uint8_t type : {0, 4, 6, 15})
        EXPECT_EQ(ovk5QT::frameBytesOfType(type), 0);
}

TEST_F(decoder5QTTest, TypeOneIsSentMostSignificantByteFirst) {
    sonde::qtFields_t f;
    f.type = 1;
    const auto packet = sonde::build5QT(f);
    EXPECT_EQ(packet[21], 0x09);
    EXPECT_EQ(packet[22], 0xC4);
    const uint16_t crc = kvUtils::crc16Modbus(
        [&] {
            auto little = packet;
            ovk5QT::toLittleEndian(little.data());
            return little;
        }()
            .data() + 4,
        28, 0xFFFF);
    EXPECT_EQ(packet[32], crc >> 8);
    EXPECT_EQ(packet[33], crc & 0xFF);
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    bench.feed(kvTest::framed({packet}));
    ASSERT_EQ(bench.receiver.count(), 1u);
    EXPECT_DOUBLE_EQ(bench.receiver.records()[0].humiTemp.temperatureNoRadCorr, 25.0);
}

TEST_F(decoder5QTTest, AdditionalParameters) {
    struct case_t {
        uint8_t id;
        uint32_t w;
        uint16_t type;
        double value;
    };
    const float coefficient = 1.5f;
    const uint32_t floatWord = std::bit_cast<uint32_t>(coefficient);
    for (const case_t& c : {case_t{1, floatWord, ext::typeCoeffA, 1.5}, case_t{3, floatWord, ext::typeCoeffC, 1.5},
                            case_t{4, floatWord, ext::typeTempAdcA, 1.5}, case_t{9, floatWord, ext::typeHumiAdcC, 1.5},
                            case_t{10, 2234, ext::typeBatVoltage, 2234 * 6.6 / 4095},
                            case_t{11, 1774, ext::typeMcuTemp, (1.43 - 1774 * 3.3 / 4095) / 0.0043 + 25}}) {
        ext out;
        ovk5QT::additionalParameter(c.id, c.w, out);
        EXPECT_EQ(out.type, c.type) << int(c.id);
        EXPECT_DOUBLE_EQ(out.number(), c.value) << int(c.id);
    }
    ext mcu;
    ovk5QT::additionalParameter(11, 1774, mcu);
    EXPECT_NEAR(mcu.number(), 25.09, 0.005);
    ext battery;
    ovk5QT::additionalParameter(10, 2234, battery);
    EXPECT_NEAR(battery.number(), 3.60, 0.005);
    ext version;
    ovk5QT::additionalParameter(12, 0x0102000A, version);
    EXPECT_EQ(version.type, ext::typeFwVersion);
    EXPECT_EQ(version.toText().find("1.2"), 0u) << version.toText();
    for (uint8_t id : {0, 13, 200}) {
        ext none;
        ovk5QT::additionalParameter(id, 5, none);
        EXPECT_EQ(none.type, ext::typeNone);
    }
    EXPECT_EQ(ovk5QT::sondeCode("0-02-011fm"), 62);
    EXPECT_EQ(ovk5QT::sondeCode("0-02-011b"), 190);
    EXPECT_EQ(ovk5QT::sondeCode("0-02-015"), 255);
}

// A battery reading in the frame of the given counter (frames differ, so none is a repeat).
sonde::bytes_t batteryFrame(double volts, uint16_t counter) {
    sonde::qtFields_t f;
    f.paramId = 10;
    f.paramValue = static_cast<uint32_t>(std::lround(volts * 4095 / 6.6));
    f.humid = counter;
    return sonde::build5QT(f);
}

TEST_F(decoder5QTTest, BatteryWarningBeforeLaunchOnly) {
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    EXPECT_DOUBLE_EQ(bench.decoder.batteryMinVoltage(), 3.8);
    bench.session.stateFlags = meteoSession::sessionStates::stPreFlight; // "ready"
    uint16_t counter = 0;
    const auto send = [&](double volts) { bench.feed(kvTest::framed({batteryFrame(volts, ++counter)})); };
    send(3.6);
    EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"3.6"}));
    send(3.5); // still low: no second warning
    EXPECT_EQ(warnings.texts().size(), 1u);
    send(3.9);
    send(3.5);
    EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"3.6", "3.5"}));

    // After launch a low reading posts nothing, and back before launch a still
    // low voltage waits for a reading at or above the minimum.
    send(3.9);
    bench.session.stateFlags = 0; // "flyup"
    send(3.4);
    bench.session.stateFlags = meteoSession::sessionStates::stPreFlight;
    send(3.4);
    EXPECT_EQ(warnings.texts().size(), 2u);
    send(3.8);
    send(3.7);
    EXPECT_EQ(warnings.texts().size(), 3u);
    EXPECT_EQ(bench.receiver.count(), size_t(counter));
}

TEST_F(decoder5QTTest, BatteryMinimumFollowsTheSessionOption) {
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    bench.session.options->setDouble(ovk5QT::batteryOptionKey, 3.0, false);
    bench.session.stateFlags = meteoSession::sessionStates::stPreFlight;
    bench.feed(kvTest::framed({batteryFrame(3.6, 1)}));
    EXPECT_DOUBLE_EQ(bench.decoder.batteryMinVoltage(), 3.0);
    EXPECT_TRUE(warnings.texts().empty());
    bench.feed(kvTest::framed({batteryFrame(2.9, 2)}));
    EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"2.9"}));
}

// Packets whose sync words start exactly one second apart at 48 kHz.
std::vector<int8_t> oneASecond(const std::vector<sonde::bytes_t>& packets) {
    sonde::modulator m(48000, 3);
    m.silence(0.3);
    for (const auto& p : packets) {
        const size_t start = m.samples().size();
        m.packet(p);
        m.silenceTo(start + 48000);
    }
    m.silence(0.3);
    return m.take();
}

TEST_F(decoder5QTTest, ReplayedTimeGrowsWithTheSamples) {
    sonde::qtFields_t a, b, c;
    b.temp = 2400;
    c.temp = 2300;
    const auto samples = oneASecond({sonde::build5QT(a), sonde::build5QT(b), sonde::build5QT(c)});
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    bench.feed(samples, 48000, 1);
    const auto records = bench.receiver.records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records)
        ASSERT_TRUE(r.referenceTimeValid);
    EXPECT_DOUBLE_EQ(records[0].referenceTime, 3600.5);
    EXPECT_NEAR(records[1].referenceTime - records[0].referenceTime, 1.0, 4.0 / 48000);
    EXPECT_NEAR(records[2].referenceTime - records[0].referenceTime, 2.0, 4.0 / 48000);

    // Without a reference clock the first packet is stamped 0.
    zmDecoders::decoderRunOptions_t noClock = run();
    noClock.referenceTime = [] { return 0.0; };
    kvTest::decoderBench<TelemetryDecoder5QT> unclocked(noClock);
    unclocked.feed(samples, 48000, 1);
    ASSERT_EQ(unclocked.receiver.count(), 3u);
    EXPECT_NEAR(unclocked.receiver.records()[0].referenceTime, 0.0, 1e-9);
}

// The replayed time runs on the delivered samples, those that found the
// input buffer full and were dropped included.
TEST_F(decoder5QTTest, ReplayedTimeCountsSamplesDroppedAtAFullBuffer) {
    std::vector<sonde::bytes_t> packets;
    for (int k = 0; k < 3; ++k) {
        sonde::qtFields_t fields;
        fields.temp = 2400 - 100 * k;
        packets.push_back(sonde::build5QT(fields));
    }
    constexpr size_t kept = 20000, dropped = 30000;
    const auto stream = kvTest::overflowStream(packets, TelemetryDecoder5QT::inputCapacity, kept, dropped);
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    kvBaseTypes::telemetryAttributes_t attributes{48000, 1, 0};
    EXPECT_EQ(bench.decoder.putData(stream.samples.data(), static_cast<uint32_t>(stream.fits + dropped),
                                    &bench.receiver, bench.signal, &attributes),
              -1);
    bench.decoder.decodeBuffered();
    const size_t rest = stream.fits + dropped;
    bench.feed(stream.samples.data() + rest, stream.samples.size() - rest, 48000, 1);
    const auto records = bench.receiver.records();
    ASSERT_EQ(records.size(), 3u);
    const double packetSamples = static_cast<double>(packets[0].size() * 8 * 2 * 20);
    EXPECT_NEAR(records[1].referenceTime - records[0].referenceTime, (packetSamples + kept + dropped) / 48000,
                4.0 / 48000);
    EXPECT_NEAR(records[2].referenceTime - records[1].referenceTime, packetSamples / 48000 + 0.66,
                4.0 / 48000);
}

TEST_F(decoder5QTTest, RecordsCarryTheLocatorsPosition) {
    const auto packets = kvTest::framed({sonde::build5QT({}), sonde::build5QT({5, 100, 200, 0, 0})});
    kvTest::decoderBench<TelemetryDecoder5QT> without(run());
    without.feed(packets);
    ASSERT_EQ(without.receiver.count(), 2u);
    for (const auto& r : without.receiver.records())
        EXPECT_FALSE(r.raeValid);

    kvTest::decoderBench<TelemetryDecoder5QT> with(run());
    auto locator = std::make_shared<kvTest::testLocator>();
    locator->setMeasured(12500.0, 350.0, 30.0);
    locator->setOffsets(15.0, 0.5);
    with.session.locator = locator;
    with.feed(packets);
    const auto records = with.receiver.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        ASSERT_TRUE(r.raeValid);
        EXPECT_DOUBLE_EQ(r.rae.range, 12500.0);
        EXPECT_DOUBLE_EQ(r.rae.azimuth, 5.0);
        EXPECT_DOUBLE_EQ(r.rae.elevation, 30.5);
    }
    // A locator without a complete vector adds nothing.
    locator->setMeasured(12500.0, 350.0, std::nullopt);
    kvTest::decoderBench<TelemetryDecoder5QT> partial(run());
    partial.session.locator = locator;
    partial.feed(packets);
    ASSERT_EQ(partial.receiver.count(), 2u);
    EXPECT_FALSE(partial.receiver.records()[1].raeValid);
}

TEST_F(decoder5QTTest, RepeatsAreDroppedUnlessAnyByteDiffers) {
    const auto packet = sonde::build5QT({});
    auto otherSync = packet;
    otherSync[0] ^= 0x01; // still found as a sync, but the frame differs
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    bench.feed(kvTest::framed({packet, packet}));
    EXPECT_EQ(bench.receiver.count(), 1u);
    bench.feed(kvTest::framed({otherSync}));
    EXPECT_EQ(bench.receiver.count(), 2u);
}

TEST_F(decoder5QTTest, HeaderWithoutFrameLengthKeepsTheInput) {
    // A type-0 header then, 0.1 s later, a good frame: all in the buffer at once.
    sonde::qtFields_t zero;
    zero.type = 0;
    sonde::modulator m(48000, 5);
    m.silence(0.3);
    m.packet(sonde::build5QT(zero));
    m.silence(0.1);
    m.packet(sonde::build5QT({}));
    m.silence(0.7);
    const auto samples = m.take();
    kvTest::decoderBench<TelemetryDecoder5QT> bench(run());
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    ASSERT_EQ(bench.decoder.putData(samples.data(), static_cast<uint32_t>(samples.size()), &bench.receiver,
                                    bench.signal, &attributes),
              0);
    bench.decoder.decodeBuffered();
    ASSERT_EQ(bench.receiver.count(), 1u);
    EXPECT_DOUBLE_EQ(bench.receiver.records()[0].humiTemp.temperatureNoRadCorr, 25.0);
}

TEST_F(decoder5QTTest, ChangeOfLengthEmptiesTheRecoveryStack) {
    // Two damaged type-2 copies are repaired by vote; a damaged type-5 frame
    // between them empties the stack, so the second copy finds one packet only.
    const auto good = sonde::build5QT({});
    const auto ones = kvTest::oneBits(good);
    ASSERT_GE(ones.size(), 20u);
    sonde::qtFields_t five;
    five.type = 5;
    auto damagedFive = sonde::build5QT(five);
    damagedFive[10] ^= 0x01;
    const auto copies = [&](bool withFive) {
        sonde::modulator m(48000, 9);
        m.silence(0.3);
        m.packet(good, {ones[5]});
        m.silence(0.2);
        if (withFive)
            m.packet(damagedFive);
        m.silence(0.2);
        m.packet(good, {ones[15]});
        m.silence(0.6);
        return m.take();
    };
    kvTest::decoderBench<TelemetryDecoder5QT> repaired(run());
    repaired.feed(copies(false));
    EXPECT_EQ(repaired.receiver.count(), 1u);

    kvTest::decoderBench<TelemetryDecoder5QT> emptied(run());
    emptied.feed(copies(true));
    EXPECT_EQ(emptied.receiver.count(), 0u);
}

} // namespace
