// The analog pulse-period decoder and the 5QB2 decoder around it: the slot
// prediction, the conversions with their limits, a synthetic sonde signal
// through the whole chain, re-synchronisation after repeated disagreement,
// an oversized delivery, and the status texts on the session's locator.
#include "analogTestSupport.h"
#include "decoderTestSupport.h"
#include "decoders/analogDecoder/analogDecoder.h"
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"
#include "support/waitUntil.h"
#include "tests/support/testLocator.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zmDecoders::analogDecoder;
using zmDecoders::TelemetryDecoder5QB2;
namespace ovk5QB2 = zmDecoders::ovk5QB2;

using kvTest::analog::basePeriod;
using kvTest::analog::defaultCoeffs;
using kvTest::analog::periodForHumidity;
using kvTest::analog::periodForTemperature;
constexpr double basePulse = 250.0;
constexpr double telemetryPulse = 600.0;
// Four slots make one cycle of 20.8 s.
constexpr double slotSeconds = 5.2;

// The conversions as the sonde's maker gives them.
double expectedTemperature(const telemetryCoeffs_t& c, double period) {
    // The same as R01 * period / basePeriod - R02. It has to be positive for the logarithm below.
    const double x = c.R01 / (basePeriod / period) - c.R02;
    // Subtracting 273.15 turns kelvin into degrees Celsius. No limits are applied here, unlike in
    // temperatureOf, so this serves only for values inside them.
    return c.B / std::log(1000 * x / c.A) - c.C - 273.15;
}
double expectedHumidity(const telemetryCoeffs_t& c, double period) {
    const double x = c.R01 / (basePeriod / period) - c.R02;
    return c.m * x * x + c.n * x + c.k;
}

// One cycle: base, temperature, humidity, temperature.
void cycle(kvTest::sonde::pulseTrain& train, double tempPeriod, double humiPeriod) {
    // The base run comes first because the decoder predicts the other slots from it; temperature
    // is sent twice per cycle and humidity once.
    train.run(basePeriod, basePulse, slotSeconds);
    train.run(tempPeriod, telemetryPulse, slotSeconds);
    train.run(humiPeriod, telemetryPulse, slotSeconds);
    train.run(tempPeriod, telemetryPulse, slotSeconds);
}

class qb2Bench {
public:
    // The body runs after the decoder is built, so the coefficients reach the session later than
    // the decoder does, but before any samples.
    qb2Bench() : decoder(&session, false, {[this] { return clock.load(); }, [] { return 100.0; }}) {
        kvTest::analog::storeDefaultCoefficients(session);
    }
    void feed(const std::vector<int8_t>& samples, int32_t replayed = 0) {
        kvTest::analog::feed(decoder, samples, receiver, clock, replayed);
    }

    kvTest::fakeDecoderSession session;
    kvTest::recordCollector receiver;
    zmDecoders::signalRecord_t signal;
    // Declared before the decoder, which reads it through a lambda, so that it exists first and is
    // destroyed last.
    std::atomic<uint64_t> clock{1000000};
    TelemetryDecoder5QB2 decoder;
};

// The cases agree with slots of 5.2 s counted from 0. 6.0 lies in slot 1, 11.0 in slot 2, 16.5 in
// slot 3, and 22.0 is 1.2 s into the next cycle, hence 0. 5.0 and 10.0 are 0.2 s and 0.4 s from
// the borders at 5.2 and 10.4 and give 4, the answer for no definite slot, which is also given
// before an interval is known.
TEST(analogDecoderTest, SlotPredictionFromTheBaseIntervals) {
    analogDecoder_t decoder({"test", "test"}, nullptr);
    EXPECT_EQ(decoder.classifySlot(6.0), 4); // no interval yet
    decoder.reportBaseFound(0.0);
    decoder.reportBaseFound(4.0);
    struct case_t {
        double t;
        int slot;
    };
    for (const case_t& c : {case_t{6.0, 1}, case_t{10.0, 4}, case_t{11.0, 2}, case_t{22.0, 0}, case_t{2.0, 0},
                            case_t{16.5, 3}, case_t{5.0, 4}})
        EXPECT_EQ(decoder.classifySlot(c.t), c.slot) << c.t;
}

TEST(analogDecoderTest, ConversionsAndTheirLimits) {
    telemetryCoeffs_t unit;
    unit.R01 = 1;
    unit.n = 30;
    unit.k = 20;
    unit.m = 5;
    EXPECT_DOUBLE_EQ(humidityOf(unit, 1600, 1600), 55.0); // x = 1: n + k + m
    unit.k = 90;
    // 30 + 90 + 5 is 125, cut to the upper limit.
    EXPECT_DOUBLE_EQ(humidityOf(unit, 1600, 1600), 100.0);
    unit.k = -90;
    // 30 - 90 + 5 is -55, raised to the lower limit.
    EXPECT_DOUBLE_EQ(humidityOf(unit, 1600, 1600), 0.0);

    const telemetryCoeffs_t c = defaultCoeffs();
    EXPECT_NEAR(temperatureOf(c, basePeriod, periodForTemperature(c, 20.0)), 20.0, 1e-9);
    // The period is computed for -120, outside the range, so the conversion stops at -95; the next
    // line does the same at the upper end, 95 giving 85.
    EXPECT_DOUBLE_EQ(temperatureOf(c, basePeriod, periodForTemperature(c, -120.0)), -95.0);
    EXPECT_DOUBLE_EQ(temperatureOf(c, basePeriod, periodForTemperature(c, 95.0)), 85.0);
    // With the defaults a humidity channel gives 123.4 - 1.23 x.
    EXPECT_NEAR(humidityOf(c, basePeriod, periodForHumidity(c, 40.0)), 40.0, 1e-9);
    // This period makes R01 * period / basePeriod equal to R02, so x is 0 and the formula's 123.4
    // is cut to 100.
    EXPECT_DOUBLE_EQ(humidityOf(c, basePeriod, basePeriod * c.R02 / c.R01), 100.0); // x = 0
}

TEST(analogDecoderTest, SyntheticSondeGivesTheConvertedValues) {
    const telemetryCoeffs_t c = defaultCoeffs();
    const double tempPeriod = periodForTemperature(c, 21.5);
    const double humiPeriod = periodForHumidity(c, 47.0);
    kvTest::sonde::pulseTrain train;
    cycle(train, tempPeriod, humiPeriod);
    cycle(train, tempPeriod, humiPeriod);
    // Two full cycles and this second of base pulses make 42.6 s of signal.
    train.run(basePeriod, basePulse, 1.0);

    qb2Bench bench;
    auto locator = std::make_shared<kvTest::testLocator>();
    locator->setMeasured(2000.0, 100.0, 20.0);
    locator->setOffsets(0.0, 0.0);
    bench.session.locator = locator;
    bench.feed(train.samples(), 1);

    const auto records = bench.receiver.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_TRUE(bench.receiver.attributesGiven());
    const auto& last = records.back();
    ASSERT_TRUE(last.humiTemp.temperatureNoRadCorrValid);
    ASSERT_TRUE(last.humiTemp.humidityValid);
    EXPECT_NEAR(last.humiTemp.temperatureNoRadCorr, expectedTemperature(c, tempPeriod), 0.05);
    // The line before compares with the formula, this one with the value the period was made for,
    // so an error in the formula and its inverse cannot hide the other.
    EXPECT_NEAR(last.humiTemp.temperatureNoRadCorr, 21.5, 0.05);
    EXPECT_NEAR(last.humiTemp.humidity, expectedHumidity(c, humiPeriod), 0.1);
    EXPECT_NEAR(last.humiTemp.humidity, 47.0, 0.1);
    ASSERT_TRUE(last.raeValid);
    EXPECT_DOUBLE_EQ(last.rae.range, 2000.0);
    EXPECT_TRUE(last.fifoLoadValid);
    EXPECT_TRUE(last.signalQualityValid);
    // Replayed: the first record carries the reference time, the next ones the stream time since.
    ASSERT_TRUE(records[0].referenceTimeValid);
    EXPECT_DOUBLE_EQ(records[0].referenceTime, 100.0);
    // Successive records are about one slot of 5.2 s apart, so the second must be later than 105.
    EXPECT_GT(records[1].referenceTime, records[0].referenceTime + 5.0);
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderPackets);

    // The periods as status texts on the session's locator.
    zmDecoders::keyedTextTable texts;
    int32_t seen = 0;
    ASSERT_TRUE(locator->getStatusTexts(texts, seen));
    std::string text;
    ASSERT_TRUE(texts.getText(textBase, text));
    // A text that is no number becomes -1, which is more than 1.0 away from any positive period
    // and fails the check.
    EXPECT_NEAR(kvUtils::parseDouble(text).value_or(-1.0), basePeriod, 1.0);
    ASSERT_TRUE(texts.getText(textTemperature, text));
    EXPECT_NEAR(kvUtils::parseDouble(text).value_or(-1.0), tempPeriod, 1.0);
    ASSERT_TRUE(texts.getText(textHumidity, text));
    EXPECT_NEAR(kvUtils::parseDouble(text).value_or(-1.0), humiPeriod, 1.0);
}

TEST(analogDecoderTest, RepeatedDisagreementResynchronises) {
    const telemetryCoeffs_t c = defaultCoeffs();
    const double tempPeriod = periodForTemperature(c, 10.0);
    kvTest::sonde::pulseTrain train;
    cycle(train, tempPeriod, periodForHumidity(c, 60.0));
    // Telemetry where the next base slot is predicted.
    train.run(tempPeriod, telemetryPulse, 1.0);
    // One bench serves both deliveries, because the disagreements have to add up across them.
    qb2Bench bench;
    bench.feed(train.samples());
    // After one cycle and 1 s of telemetry in place of the base, 12.0 s still falls into slot 2,
    // which spans 10.4 to 15.6 s.
    EXPECT_EQ(bench.decoder.analog().classifySlot(12.0), 2); // the prediction stands
    kvTest::sonde::pulseTrain more;
    more.run(tempPeriod, telemetryPulse, 1.5);
    bench.feed(more.samples());
    // More than five errors: the ring is emptied and the intervals are gone.
    EXPECT_EQ(bench.decoder.analog().classifySlot(12.0), 4);
}

TEST(analogDecoderTest, OversizedDeliveryTakesTheFreeSpaceOnly) {
    analogDecoder_t decoder({"test", "test"}, nullptr);
    std::vector<int8_t> samples(150000, 50);
    zmDecoders::signalRecord_t signal;
    EXPECT_FALSE(decoder.putData(samples.data(), 150000, 48000, signal, 0));
    // The ring holds at most ringSize - 1 samples. What does not fit is counted as dropped, and
    // putData answers false although the first part was taken.
    EXPECT_EQ(decoder.droppedSamples(), 150000u - (analogDecoder_t::ringSize - 1));
    // The next pass re-synchronises: the ring is empty again and takes a block whole.
    decoder.decodeBuffered();
    EXPECT_TRUE(decoder.putData(samples.data(), 4800, 48000, signal, 0));
}

// Samples delivered after the worker's last look and before its wait wake it:
// with an idle period of an hour, only the kept wake-up brings a second wait.
TEST(analogDecoderTest, SamplesGivenBeforeTheWorkerWaitsAreNotLost) {
    // The samples and the record are declared before the decoder because the worker's hook refers
    // to them; they must outlive it.
    std::vector<int8_t> samples(4800, 50);
    zmDecoders::signalRecord_t signal;
    std::atomic<int> idleWaits{0};
    analogDecoder_t decoder(dt::trString("test", "test"), nullptr);
    // Set before the thread starts, so that its first wait already uses the hour and the hook.
    decoder.setIdleWait(std::chrono::hours(1), [&] {
        // fetch_add returns the count before the increment, so samples are delivered in the first
        // call only; otherwise each wait would cause another pass.
        if (idleWaits.fetch_add(1) == 0)
            decoder.putData(samples.data(), uint32_t(samples.size()), 48000, signal, 0);
    });
    decoder.startThread();
    EXPECT_TRUE(kvTest::waitUntil([&] { return idleWaits.load() >= 2; }, 60))
        << "the samples waited for the idle period";
    // Stopping first keeps the count from moving while it is compared.
    decoder.stopThread();
    EXPECT_EQ(idleWaits.load(), 2) << "one pass for the samples, then idle until the stop";
}

TEST(qb2DecoderTest, CoefficientsFollowTheOptions) {
    kvTest::fakeDecoderSession session;
    kvTest::analog::storeDefaultCoefficients(session);
    TelemetryDecoder5QB2 decoder(&session, false);
    telemetryCoeffs_t c;
    decoderTimings_t timings;
    ASSERT_TRUE(decoder.coefficients(c, timings));
    const telemetryCoeffs_t expected = defaultCoeffs();
    EXPECT_TRUE(c == expected);
    // True means that something changed since the last call, so a second call without a change
    // gives false.
    EXPECT_FALSE(decoder.coefficients(c, timings));
    session.options->setDouble("probe.decoder.coef.k", 100.0, false);
    ASSERT_TRUE(decoder.coefficients(c, timings));
    EXPECT_DOUBLE_EQ(c.k, 100.0);
    // Changing a coefficient leaves the timings at their defaults.
    EXPECT_TRUE(timings == decoderTimings_t());

    // The letters at the end decide: after the same number "fm" gives 89 and "b" gives 190, while
    // the number alone gives 255.
    EXPECT_EQ(ovk5QB2::sondeCode("0-02-011fm"), 89);
    EXPECT_EQ(ovk5QB2::sondeCode("0-02-011b"), 190);
    EXPECT_EQ(ovk5QB2::sondeCode(""), 255);
    EXPECT_EQ(ovk5QB2::sondeCode("0-02-011"), 255);
}

} // namespace

