// An extension's decoder type as a component of the application: its
// registry type, its settings reaching the extension's decoders, and a
// session decoding through the extension into its telemetry table; the
// application starts with the program entry's start options.
#include "appCore/decodersRegistryInterface.h"
#include "appCore/kvApplication.h"
#include "components/appComponentsController.h"
#include "decoders/decodersRegistry.h"
#include "extensions/extManager.h"
#include "extensions/externalTelemetryDecoder/externalTelemetryDecoder.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "extensionsTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "programStart/programStart.h"
#include "support/argumentList.h"
#include "support/commandOutput.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr const char* typeT1 = "comp.extDecd.kvtest-ext-1.t1";
constexpr const char* typeT2 = "comp.extDecd.kvtest-ext-1.t2";

class extensionDecoderTest : public kvTest::extensionsTest {
protected:
    void SetUp() override {
        place("kvExtensions/kv_ext_x64_a.so");
        dumpBlocks();
    }
    void TearDown() override {
        app_.reset();
        kvTest::extensionsTest::TearDown();
    }

    // The program entry's start options, whose components the extension
    // manager brings online. handedRegistry: the application gets a registry
    // of its own, so the components' registry is not the application's.
    kvApp::kvApplication& makeApp(int sessions = 1, bool handedRegistry = false) {
        if (!std::filesystem::exists("extTest/options.cfg")) {
            kvOptions::kvOptionsHolder holder("app");
            holder.setLLong("app.meteosessions", sessions);
            holder.setLLong("app.hardwares", 0);
            std::filesystem::create_directories("extTest");
            EXPECT_TRUE(holder.saveToFile("extTest/options.cfg"));
        }
        kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions(nullptr, &services_);
        options.audioFactory = {};
        decoders_ = options.decodersRegistry;
        if (handedRegistry)
            options.decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
        appRegistry_ = options.decodersRegistry;
        options.fullStopLimitMs = 20000;
        app_ = std::make_unique<kvApp::kvApplication>("extTest", args_.argc(), args_.argv(), "run-1", options);
        return *app_;
    }
    comps::componentsController& controller() { return *services_.components->lock(); }
    // The registry the components controller was handed.
    kvApp::decodersRegistryInterface& registry() { return *decoders_; }
    void setRows(const std::vector<std::pair<std::string, std::string>>& rows) {
        auto options = app_->getOptions();
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = "appComps.cv." + std::to_string(i) + ".";
            options->setString(row + "compTypeId", rows[i].first, false);
            options->setString(row + "compUid", rows[i].second, false);
            options->setString(row + "compDescr", "Sonde " + rows[i].second, false);
        }
        options->setLLong("appComps.rows", int64_t(rows.size()));
        controller().resyncComponents();
    }
    std::shared_ptr<comps::externalTelemetryDecoder> component(const std::string& uid) {
        std::shared_ptr<comps::externalTelemetryDecoder> found;
        controller().forEachComponent([&](const comps::loadedComponent_t& entry) {
            if (entry.uid == uid)
                found = std::dynamic_pointer_cast<comps::externalTelemetryDecoder>(entry.component);
            return found != nullptr;
        });
        return found;
    }
    size_t typesWithId(const std::string& id) { return typesWithId(registry(), id); }
    static size_t typesWithId(const kvApp::decodersRegistryInterface& in, const std::string& id) {
        size_t n = 0;
        for (size_t i = 0; i < in.typesCount(); ++i)
            n += in.typeInfoByIndex(i).typeId == id;
        return n;
    }
    void useDecoder(size_t session, const std::string& typeId) {
        auto s = app_->getSession(session);
        s->getOptions()->setString("decoder", typeId, false);
        s->reinitDecoder(false);
        ASSERT_TRUE(s->hasDecoder());
    }

    kvTest::argumentList args_;
    std::shared_ptr<kvApp::decodersRegistryInterface> appRegistry_;
    std::shared_ptr<kvApp::decodersRegistryInterface> decoders_;
    programStart::stationServices_t services_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

TEST_F(extensionDecoderTest, componentRegistersOneTypeWithItsAttributes) {
    makeApp();
    setRows({{typeT1, "c1"}});
    auto c = component("c1");
    ASSERT_TRUE(c);
    c->reconfigure();
    c->reconfigure();
    EXPECT_EQ(typesWithId("c1.ed.t1.dec"), 1u);
    const auto info = registry().typeInfo("c1.ed.t1.dec");
    EXPECT_EQ(info.title.text, "Sonde c1");
    EXPECT_EQ(info.needsLocator, 1);
    EXPECT_EQ(registry().getCode("c1.ed.t1.dec", "0-02-011b"), 123);
    EXPECT_EQ(registry().getCode("c1.ed.t1.dec", "0-02-015"), 2147483647);
    {
        kvTest::traceLog log(kvTest::extensionLogGroups);
        EXPECT_EQ(registry().getCode("c1.ed.t1.dec", "0-02-999"), 65535);
        EXPECT_TRUE(log.has("Code 0-02-999 doesn't found in sonde attrs, returned 0xffff"));
    }
    const auto description = c->getComponentDescription();
    EXPECT_EQ(description.typeId, typeT1);
    EXPECT_EQ(description.title.text, "Тестовое расширение:Test sonde [kv_ext_x64_a.so]");
    c.reset();
    controller().eraseComponent("c1");
    EXPECT_TRUE(kvTest::waitUntil([&] { return typesWithId("c1.ed.t1.dec") == 0; }));
}

TEST_F(extensionDecoderTest, componentRegistersItsTypeWithTheRegistryItsControllerWasHanded) {
    makeApp(1, true);
    setRows({{typeT1, "c1"}});
    ASSERT_TRUE(component("c1"));
    EXPECT_EQ(typesWithId(registry(), "c1.ed.t1.dec"), 1u);
    EXPECT_EQ(typesWithId(*appRegistry_, "c1.ed.t1.dec"), 0u);
    controller().eraseComponent("c1");
    EXPECT_TRUE(kvTest::waitUntil([&] { return typesWithId("c1.ed.t1.dec") == 0; }));
}

TEST_F(extensionDecoderTest, sessionDecodesThroughTheExtension) {
    makeApp();
    setRows({{typeT1, "c1"}});
    kvTest::traceLog log(kvTest::extensionLogGroups);
    useDecoder(0, "c1.ed.t1.dec");
    EXPECT_TRUE(log.has("Extension [kvtest-ext-1]: decoder made"));
    // The stored settings reached the new decoder: the defaults 12 and "abc".
    const auto sets = dumped("set");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NE(sets[0].find(" gain 2 8"), std::string::npos);
    EXPECT_NE(sets[1].find(" label 1 3"), std::string::npos);
    EXPECT_EQ(dumped("setdata")[1], "616263");

    auto session = app_->getSession(0);
    auto data = session->getTelemetryData();
    const size_t before = data->recordCount();
    zmDecoders::signalRecord_t signal;
    signal.frequency = 401000000.7;
    signal.frequencyValid = true;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    const int8_t block[3] = {120, 0, 0}; // 120 - 100 = 20 degrees
    for (int i = 0; i < 3; ++i)
        session->decodeSamples(block, 3, signal, &attributes);
    ASSERT_TRUE(kvTest::waitUntil([&] { return data->recordCount() >= before + 3; }));
    kvBaseTypes::zmTelemetryRecordStruct last;
    ASSERT_TRUE(data->getRecord(last, -1, meteoSession::noLockHeld));
    EXPECT_TRUE(last.humiTemp.temperatureNoRadCorrValid);
    EXPECT_EQ(last.humiTemp.temperatureNoRadCorr, 20.0);
    EXPECT_GT(last.addingCounter, 0) << "the session's own entry counted it";
    EXPECT_TRUE(last.systemTimeValid);
    EXPECT_EQ(attributes.decoderStatus, 2);

    // Every block the program handed over, at its boundary's offsets.
    const auto out = kvTest::runCommand("/usr/bin/python3 '" KV_SOURCE_DIR "/tests/extensions/data/checkBlocks.py' '" + dumpFile_ +
                                        "' 48000 401000000 nan");
    EXPECT_EQ(out.status, 0) << out.output;
}

TEST_F(extensionDecoderTest, otherStatusesCountAsNone) {
    setEnv("KVTEST_EXT_STATUS", "5");
    makeApp();
    setRows({{typeT1, "c1"}});
    useDecoder(0, "c1.ed.t1.dec");
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 1};
    const int8_t block[1] = {110};
    app_->getSession(0)->decodeSamples(block, 1, {}, &attributes);
    EXPECT_EQ(attributes.decoderStatus, 0);
}

TEST_F(extensionDecoderTest, changedSettingReachesLiveDecodersInOrder) {
    makeApp(2);
    setRows({{typeT1, "c1"}});
    useDecoder(0, "c1.ed.t1.dec");
    useDecoder(1, "c1.ed.t1.dec");
    const auto created = dumped("create");
    ASSERT_EQ(created.size(), 2u);
    const size_t earlier = dumped("set").size();
    auto c = component("c1");
    auto descriptor = c->getConfigDescriptors()->findByShortKey("dopt.gain");
    ASSERT_TRUE(descriptor);
    c->getConfigDescriptors()->setValueFromText(descriptor, "7");
    const auto sets = dumped("set");
    ASSERT_EQ(sets.size(), earlier + 2);
    EXPECT_EQ(sets[earlier], created[0] + " gain 2 8");
    EXPECT_EQ(sets[earlier + 1], created[1] + " gain 2 8");
    EXPECT_EQ(dumped("setdata").back(), "0700000000000000");
}

TEST_F(extensionDecoderTest, typesKeepTheirComponentsOverARestart) {
    setEnv("KVTEST_EXT_TYPES", "2");
    makeApp();
    setRows({{typeT1, "c1"}, {typeT2, "c2"}});
    ASSERT_TRUE(component("c2"));
    EXPECT_EQ(component("c2")->getTypeUid(), "t2");
    app_.reset();
    makeApp();
    ASSERT_TRUE(component("c1") && component("c2"));
    EXPECT_EQ(component("c1")->getTypeUid(), "t1");
    EXPECT_EQ(component("c2")->getTypeUid(), "t2");
    EXPECT_EQ(typesWithId("c2.ed.t2.dec"), 1u);
}

TEST(extDecoderAttributes, readsCodesAndRefusesBadTexts) {
    ext::decoderAttrs_t a;
    EXPECT_TRUE(a.parse(R"({"attributes":{"data_type":{"coords":true},"default_codes":{"0-02-011b":123},)"
                        R"("default_rad_corr_coeffs":{"k2":0.25}}})"));
    EXPECT_EQ(a.codes.at("0-02-011b"), 123);
    EXPECT_EQ(a.codes.at("0-02-015"), 2147483647);
    EXPECT_EQ(a.codes.size(), 7u);
    EXPECT_TRUE(a.coords);
    EXPECT_EQ(a.k2, 0.25);
    struct bad_t {
        const char* text;
        const char* line;
    };
    const bad_t cases[] = {
        {"[]", "Attributes failure: invalid JSON Obj"},
        {R"({"attributes":"x"})", "Attributes failure: invalid 'attributes' field"},
        {R"({"attributes":{"default_codes":{},"default_rad_corr_coeffs":{}}})", "Attributes failure: invalid child(ren)"},
    };
    for (const auto& c : cases) {
        kvTest::traceLog log({"exRtDecs"});
        EXPECT_FALSE(a.parse(c.text));
        EXPECT_TRUE(log.has(c.line)) << c.text;
    }
}

} // namespace
