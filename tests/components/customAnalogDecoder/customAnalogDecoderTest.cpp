// The operator-defined analog sonde type: the component's timings and codes,
// its change count, its decoder type in the registry for as long as it
// lives, and a session decoding with its decoder while the component comes
// and goes.
#include "appCore/kvAppConfiguration.h"
#include "components/componentsTestSupport.h"
#include "components/customAnalogDecoder/customAnalogDecoder.h"
#include "decoders/decodersRegistry.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

namespace {

using comps::customAnalogDecoder;
using zmDecoders::analogDecoder::decoderTimings_t;

class customAnalogDecoderTest : public kvTest::componentsAppTest {
protected:
    void SetUp() override {
        withDecoders_ = true;
        makeApp(1);
        app_->run();
    }

    zmDecoders::decodersRegistry& registry() { return *decoders_; }
    size_t typesWithId(const std::string& typeId) {
        size_t n = 0;
        for (size_t i = 0; i < registry().typesCount(); ++i)
            n += registry().typeInfoByIndex(i).typeId == typeId;
        return n;
    }
    std::shared_ptr<customAnalogDecoder> component(const std::string& uid) {
        for (const auto& c : controller().components())
            if (c->getUid() == uid)
                return std::dynamic_pointer_cast<customAnalogDecoder>(c);
        return nullptr;
    }
    // As the configuration page stores a value: the option, then the descriptor's handler.
    static void store(customAnalogDecoder& c, const std::string& key, double value) {
        auto d = c.getConfigDescriptors()->findByShortKey(key);
        ASSERT_TRUE(d) << key;
        if (d->valueType() == kvOptions::dvtInteger)
            c.getOptions()->setLLong(key, int64_t(value));
        else
            c.getOptions()->setDouble(key, value, false);
        d->runChangeHandler();
    }
    size_t sessionDescriptorsOf(const char* ownerClass) {
        auto set = app_->getConfiguration()->getDescriptorsByUid("msess0", kvOptions::ownerMeteoSession);
        size_t n = 0;
        if (set)
            for (const auto& d : set->snapshot())
                n += d->ownerClass() == ownerClass;
        return n;
    }
};

} // namespace

TEST_F(customAnalogDecoderTest, TimingsAndTheirChangeCount) {
    setRows({{"comp.cAnDecd", "U", "My sonde"}});
    auto c = component("U");
    ASSERT_TRUE(c);
    int32_t counter = -2;
    decoderTimings_t t;
    ASSERT_TRUE(c->getDecoderConfig(counter, t));
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(t.periodBaseMin, 1449);
    EXPECT_EQ(t.channelPeriodMin, 5100000);
    EXPECT_EQ(t.minSeqPulses, 3);
    EXPECT_EQ(t.addCountsOnTempMeasureFails, 0);
    EXPECT_EQ(t.periodTempMaxLimit, 58871);
    EXPECT_EQ(t.periodBaseMinLimit, 1399);
    EXPECT_EQ(t.pulseTelemMaxLimit, 805);
    EXPECT_EQ(t.pulseBaseMinLimit, 180);
    EXPECT_EQ(t.channelPeriodMin4, 20400000);
    EXPECT_EQ(t.channelPeriodMax4, 21600000);
    EXPECT_FALSE(c->getDecoderConfig(counter, t));

    // A stored timing counts for every decoder; a stored code does not.
    struct storeCase {
        const char* key;
        double value;
        bool counts;
    };
    const storeCase cases[] = {
        {"periodBaseMin", 1500, true}, {"maxPulseJitterTicks", 4, true}, {"addCountsOnTempMeasureFails", 2, true},
        {"minSeqPulses", 5, true},     {"code.0-02-011fm", 91, false},
    };
    int32_t other = counter;
    for (const auto& s : cases) {
        SCOPED_TRACE(s.key);
        store(*c, s.key, s.value);
        EXPECT_EQ(c->getDecoderConfig(counter, t), s.counts);
        EXPECT_EQ(c->getDecoderConfig(other, t), s.counts);
    }
    EXPECT_EQ(t.periodBaseMin, 1500);
    EXPECT_EQ(t.periodBaseMinLimit, 1450);
    EXPECT_EQ(t.maxPulseJitterTicks, 4.0);
    EXPECT_EQ(t.addCountsOnTempMeasureFails, 2);
    EXPECT_EQ(t.minSeqPulses, 5);
    EXPECT_EQ(c->getTelegramCode("0-02-011fm"), 91);
}

TEST_F(customAnalogDecoderTest, DeclaredOptionsAndCodes) {
    setRows({{"comp.cAnDecd", "U", "My sonde"}});
    auto c = component("U");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getComponentDescription().typeId, "comp.cAnDecd");
    EXPECT_EQ(c->getComponentDescription().title,
              dt::trString("Custom decoder for analogue locator sondes", "comps::customAnalogDecoder"));
    auto set = c->getConfigDescriptors();
    EXPECT_EQ(set->countOnPage("Timings"), 16u);
    EXPECT_EQ(set->countOnPage("Telegrams codes"), 7u);
    auto choices = set->findByShortKey("addCountsOnTempMeasureFails");
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->choicesCount(), 4u);

    struct codeCase {
        const char* key;
        int64_t code;
    };
    for (const codeCase& k : {codeCase{"0-02-011fm", 90}, codeCase{"0-02-011b", 190}, codeCase{"0-02-191", 255},
                              codeCase{"0-02-096", 255}, codeCase{"no-such-key", 255}}) {
        EXPECT_EQ(c->getTelegramCode(k.key), k.code) << k.key;
        // The registry's code function reads the component.
        EXPECT_EQ(registry().getCode("U.dec", k.key), k.code) << k.key;
    }
}

TEST_F(customAnalogDecoderTest, TheDecoderTypeLivesWithTheComponent) {
    setRows({{"comp.cAnDecd", "U", "My sonde"}, {"comp.cAnDecd", "V", "Other sonde"}});
    auto c = component("U");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->decoderTypeId(), "U.dec");
    c->reconfigure();
    c->reconfigure();
    EXPECT_EQ(typesWithId("U.dec"), 1u);
    EXPECT_EQ(typesWithId("V.dec"), 1u);
    const auto info = registry().typeInfo("U.dec");
    EXPECT_EQ(info.title.text, "My sonde");
    EXPECT_EQ(info.needsLocator, 1);

    c.reset();
    controller().eraseComponent("U");
    EXPECT_EQ(typesWithId("U.dec"), 0u);
    EXPECT_EQ(typesWithId("V.dec"), 1u);
}

TEST_F(customAnalogDecoderTest, ASessionKeepsItsDecoderWhileTheComponentGoes) {
    setRows({{"comp.cAnDecd", "U", "My sonde"}});
    auto session = app_->getSession(0);
    ASSERT_TRUE(session);
    session->getOptions()->setString("decoder", "U.dec", false);
    session->reinitDecoder(false);
    ASSERT_TRUE(session->hasDecoder());
    EXPECT_EQ(sessionDescriptorsOf("zmDecoders::decCustomAnalog"), 8u);

    // Samples keep the decoder's worker asking the component meanwhile.
    std::vector<int8_t> noise(4800);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = int8_t((i * 37) % 200 - 100);
    zmDecoders::signalRecord_t signal;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    for (int i = 0; i < 5; ++i)
        session->decodeSamples(noise.data(), uint32_t(noise.size()), signal, &attributes);
    controller().eraseComponent("U");
    // The decoder's worker may hold the component for a moment: the last
    // holder, whichever thread it runs on, takes the type away.
    EXPECT_TRUE(kvTest::waitUntil([&] { return typesWithId("U.dec") == 0; }));
    EXPECT_TRUE(session->hasDecoder());
    for (int i = 0; i < 5; ++i)
        session->decodeSamples(noise.data(), uint32_t(noise.size()), signal, &attributes);
    // The component gone, the 5QB2's codes answer for the session's sonde.
    EXPECT_EQ(zmDecoders::decCustomAnalog::sondeCode(customAnalogDecoder::finder(controller_), "U", "0-02-011fm"), 89);

    // Made again under the same uid: found again, and its codes answer.
    setRows({{"comp.cAnDecd", "U", "My sonde"}});
    EXPECT_EQ(zmDecoders::decCustomAnalog::sondeCode(customAnalogDecoder::finder(controller_), "U", "0-02-011fm"), 90);

    // The decoder goes with its descriptors.
    session->getOptions()->setString("decoder", "decTypeS7", false);
    session->reinitDecoder(false);
    EXPECT_EQ(sessionDescriptorsOf("zmDecoders::decCustomAnalog"), 0u);
}
