// The flight synthesiser's analog mode decodes: its pulse train through the
// 5QB2 decoder gives the temperatures and humidities the synthesiser sent in
// its slots, while the sonde climbs.
#include "analogTestSupport.h"
#include "decoderTestSupport.h"
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"
#include "tools/sondesim/analogPulseEncoder.h"
#include "tools/sondesim/flightSimulator.h"
#include "tools/sondesim/sondeKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class collectingSink : public sondeSim::sampleSink {
public:
    // Joins the blocks in the order they arrive, so the whole flight can be fed to the decoder
    // afterwards; the last argument is not needed.
    bool put(const int8_t* data, size_t n, uint64_t) override {
        samples.insert(samples.end(), data, data + n);
        return true;
    }
    std::vector<int8_t> samples;
};

// The nearest value to v in the list.
double nearest(const std::vector<double>& values, double v) {
    // An empty list gives NAN, and since comparisons with NAN are false, the EXPECT_NEAR that uses
    // it fails instead of passing by chance.
    double best = values.empty() ? NAN : values.front();
    for (double x : values)
        if (std::abs(x - v) < std::abs(best - v))
            best = x;
    return best;
}

TEST(analogSimulatorTest, SynthesisedPulseTrainDecodes) {
    using sondeSim::analogPulseEncoder;
    ASSERT_EQ(sondeSim::sondeKindFromName("analog"), sondeSim::sondeKind::analog);
    sondeSim::simulationSettings_t settings;
    settings.kind = sondeSim::sondeKind::analog;
    // A short stay on the ground leaves most of the 75 s for the climb, which the check on
    // differing temperatures needs.
    settings.flight.groundSeconds = 5.0;
    settings.durationSeconds = 75.0;
    sondeSim::flightSimulator simulator(settings);
    collectingSink sink;
    simulator.addSampleSink(&sink);
    sondeSim::simulationSummary_t summary;
    ASSERT_TRUE(simulator.run(summary));
    // One signed byte per sample at 48000 per second, 3600000 in all.
    ASSERT_EQ(sink.samples.size(), 75u * 48000u);

    // What each slot sent: the air at the slot's start.
    sondeSim::flightModel model(settings.flight);
    std::vector<double> temperatures, humidities;
    // Only slots that fit whole into the 75 s are listed.
    for (double start = 0; start + analogPulseEncoder::slotSeconds <= 75.0; start += analogPulseEncoder::slotSeconds) {
        // The 0.1 s steps inside the slot: start is a running sum, and rounding could otherwise
        // put it just before the border, in the slot before.
        const auto air = model.sampleAt(analogPulseEncoder::slotStartOf(start + 0.1)).air;
        const int slot = analogPulseEncoder::slotAt(start + 0.1);
        if (slot == 1 || slot == 3)
            temperatures.push_back(air.temperatureC);
        else if (slot == 2)
            humidities.push_back(air.humidityPct);
    }
    // The sonde climbs: the temperatures differ from slot to slot.
    ASSERT_GT(std::abs(temperatures.front() - temperatures.back()), 0.5);

    zmDecoders::analogDecoder::analogDecoder_t::runOptions_t run;
    std::atomic<uint64_t> clock{1000000};
    // The clock is read by reference and has to outlive the decoder declared below.
    run.ticks = [&] { return clock.load(); };
    kvTest::fakeDecoderSession session;
    kvTest::analog::storeDefaultCoefficients(session);
    zmDecoders::TelemetryDecoder5QB2 decoder(&session, false, run);
    kvTest::recordCollector receiver;
    kvTest::analog::feed(decoder, sink.samples, receiver, clock, 1);
    const auto records = receiver.records();
    ASSERT_GE(records.size(), 6u);
    size_t withBoth = 0;
    for (const auto& r : records) {
        // Records that do not yet have both values are passed over; the count after the loop makes
        // sure enough were compared.
        if (!r.humiTemp.temperatureNoRadCorrValid || !r.humiTemp.humidityValid)
            continue;
        ++withBoth;
        // A record does not say which slot its value came from, so it is held against the closest
        // value sent.
        EXPECT_NEAR(r.humiTemp.temperatureNoRadCorr, nearest(temperatures, r.humiTemp.temperatureNoRadCorr), 0.05);
        EXPECT_NEAR(r.humiTemp.humidity, nearest(humidities, r.humiTemp.humidity), 0.1);
    }
    EXPECT_GE(withBoth, 5u);
}

TEST(analogSimulatorTest, PeriodsAreTheInverseOfTheConversions) {
    using sondeSim::analogPulseEncoder;
    struct slotCase {
        double t;
        int slot;
    };
    // Times just past each border; 20.9 is back at slot 0 because four slots make a cycle.
    for (const slotCase& c : {slotCase{0.0, 0}, slotCase{5.3, 1}, slotCase{10.5, 2}, slotCase{15.7, 3},
                              slotCase{20.9, 0}, slotCase{26.0, 1}})
        EXPECT_EQ(analogPulseEncoder::slotAt(c.t), c.slot) << c.t;
    const auto coeffs = kvTest::analog::defaultCoeffs();
    // The encoder's periods go through the decoder's own conversion, so this fails as soon as the
    // coefficients of the two sides differ.
    for (double celsius : {-60.0, -20.0, 0.0, 25.0})
        EXPECT_NEAR(zmDecoders::analogDecoder::temperatureOf(coeffs, analogPulseEncoder::basePeriodUs,
                                                             analogPulseEncoder::temperaturePeriod(celsius)),
                    celsius, 1e-9);
    for (double percent : {5.0, 50.0, 95.0})
        EXPECT_NEAR(zmDecoders::analogDecoder::humidityOf(coeffs, analogPulseEncoder::basePeriodUs,
                                                          analogPulseEncoder::humidityPeriod(percent)),
                    percent, 1e-9);
}

} // namespace
