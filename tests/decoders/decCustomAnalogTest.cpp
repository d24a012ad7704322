// The decoder of an operator-defined analog sonde type against a stand-in for
// its component: timings and coefficients on the first request, each change
// on the next, nothing while the component is gone, the telegram codes with
// and without it, and a synthetic sonde decoded with the component's timings.
#include "analogTestSupport.h"
#include "decoderTestSupport.h"
#include "decoders/decCustomAnalog/decCustomAnalog.h"
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using namespace zmDecoders::analogDecoder;
using zmDecoders::decCustomAnalog;

// A component as the decoder sees it: timings with a change count, and codes.
class standInComponent : public zmDecoders::customAnalogSource {
public:
    bool getDecoderConfig(int32_t& counter, decoderTimings_t& t) override {
        std::lock_guard lock(mutex);
        if (counter == changes)
            return false;
        counter = changes;
        t = timings;
        return true;
    }
    decoderTimings_t currentTimings() const override {
        std::lock_guard lock(mutex);
        return timings;
    }
    int64_t getTelegramCode(const std::string& key) const override { return key == "0-02-011fm" ? 90 : 255; }

    void change(const decoderTimings_t& t) {
        std::lock_guard lock(mutex);
        timings = t;
        ++changes;
    }

    mutable std::mutex mutex;
    decoderTimings_t timings;
    int32_t changes = 0;
};

class decCustomAnalogTest : public ::testing::Test {
protected:
    decCustomAnalogTest() {
        kvTest::analog::storeDefaultCoefficients(session);
        a->timings.channelPeriodMin = 5100000.0;
        b->timings.channelPeriodMin = 4900000.0;
    }

    zmDecoders::customAnalogFinder_t finder() {
        return [this](const std::string& uid) -> std::shared_ptr<zmDecoders::customAnalogSource> {
            std::lock_guard lock(mutex);
            auto found = components.find(uid);
            return found == components.end() ? nullptr : found->second;
        };
    }
    void remove(const std::string& uid) {
        std::lock_guard lock(mutex);
        components.erase(uid);
    }

    kvTest::fakeDecoderSession session;
    std::shared_ptr<standInComponent> a = std::make_shared<standInComponent>();
    std::shared_ptr<standInComponent> b = std::make_shared<standInComponent>();
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<zmDecoders::customAnalogSource>> components{{"A", a}, {"B", b}};
};

using kvTest::analog::defaultCoeffs;

} // namespace

TEST_F(decCustomAnalogTest, RequestsFollowTheComponentAndTheOptions) {
    decCustomAnalog decoder(&session, "A", finder(), false);
    telemetryCoeffs_t c;
    decoderTimings_t t;
    // The first request delivers both, the second nothing.
    ASSERT_TRUE(decoder.coefficients(c, t));
    EXPECT_TRUE(c == defaultCoeffs());
    EXPECT_TRUE(t == a->timings);
    EXPECT_FALSE(decoder.coefficients(c, t));

    // A timing changed: the new timings, the same coefficients.
    decoderTimings_t changed = a->timings;
    changed.periodBaseMin = 1500.0;
    a->change(changed);
    telemetryCoeffs_t c2;
    decoderTimings_t t2;
    ASSERT_TRUE(decoder.coefficients(c2, t2));
    EXPECT_EQ(t2.periodBaseMin, 1500.0);
    EXPECT_TRUE(c2 == defaultCoeffs());

    // A coefficient changed: the new coefficients with the component's current timings.
    session.options->setDouble("probe.decoder.coef.k", 100.0, false);
    telemetryCoeffs_t c3;
    decoderTimings_t t3;
    ASSERT_TRUE(decoder.coefficients(c3, t3));
    EXPECT_EQ(c3.k, 100.0);
    EXPECT_TRUE(t3 == changed);
    EXPECT_FALSE(decoder.coefficients(c3, t3));

    // The component gone: no answer, whatever changed.
    remove("A");
    session.options->setDouble("probe.decoder.coef.k", 90.0, false);
    EXPECT_FALSE(decoder.coefficients(c3, t3));
}

TEST_F(decCustomAnalogTest, EachDecoderReadsItsOwnComponent) {
    decCustomAnalog ofA(&session, "A", finder(), false);
    decCustomAnalog ofB(&session, "B", finder(), false);
    telemetryCoeffs_t c;
    decoderTimings_t t;
    ASSERT_TRUE(ofB.coefficients(c, t));
    EXPECT_EQ(t.channelPeriodMin, 4900000.0);
    ASSERT_TRUE(ofA.coefficients(c, t));
    EXPECT_EQ(t.channelPeriodMin, 5100000.0);
    // A change of B's timings is no change for A's decoder.
    b->change(b->timings);
    EXPECT_FALSE(ofA.coefficients(c, t));
    EXPECT_TRUE(ofB.coefficients(c, t));
}

TEST_F(decCustomAnalogTest, TelegramCodes) {
    const auto find = finder();
    EXPECT_EQ(decCustomAnalog::sondeCode(find, "A", "0-02-011fm"), 90);
    EXPECT_EQ(decCustomAnalog::sondeCode(find, "A", "0-02-011b"), 255);
    // Without its component the 5QB2's table answers.
    remove("A");
    EXPECT_EQ(decCustomAnalog::sondeCode(find, "A", "0-02-011fm"), 89);
    EXPECT_EQ(decCustomAnalog::sondeCode(find, "A", "0-02-011b"), 190);
    EXPECT_EQ(decCustomAnalog::sondeCode({}, "A", "0-02-191"), 255);
}

TEST_F(decCustomAnalogTest, DecodesASondeWithTheComponentsTimings) {
    // A sonde whose base pulses are wider than the built-in limits allow:
    // only the component's timings let the decoder see its base channel.
    decoderTimings_t wide = a->timings;
    wide.pulseBaseMin = 380.0;
    wide.pulseBaseMax = 420.0;
    wide.pulseBaseMinLimit = 360.0;
    wide.pulseTelemMin = 550.0;
    wide.pulseTelemMax = 765.0;
    a->change(wide);
    std::atomic<uint64_t> clock{1000000};
    decCustomAnalog decoder(&session, "A", finder(), false, {[&] { return clock.load(); }, [] { return 100.0; }});
    kvTest::recordCollector receiver;

    const telemetryCoeffs_t c = defaultCoeffs();
    const double temperaturePeriod = kvTest::analog::periodForTemperature(c, 15.0);
    const double humidityPeriod = kvTest::analog::periodForHumidity(c, 50.0);
    kvTest::sonde::pulseTrain train;
    for (int i = 0; i < 4; ++i) {
        train.run(kvTest::analog::basePeriod, 400.0, 5.2);
        train.run(temperaturePeriod, 600.0, 5.2);
        train.run(humidityPeriod, 600.0, 5.2);
        train.run(temperaturePeriod, 600.0, 5.2);
    }
    train.run(kvTest::analog::basePeriod, 400.0, 1.0);
    kvTest::analog::feed(decoder, train.samples(), receiver, clock, 1);
    const auto records = receiver.records();
    ASSERT_GE(records.size(), 3u);
    const auto& last = records.back();
    ASSERT_TRUE(last.humiTemp.temperatureNoRadCorrValid);
    ASSERT_TRUE(last.humiTemp.humidityValid);
    EXPECT_NEAR(last.humiTemp.temperatureNoRadCorr, 15.0, 0.05);
    EXPECT_NEAR(last.humiTemp.humidity, 50.0, 0.1);
}
