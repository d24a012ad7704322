// The common decoder options in an application's configuration: a page per
// decoder type, the five-key copy into a session's telemetry data, and stored
// values that outlive the removal of their type.
#include "decoders/commonDecodersOptions/commonDecodersOptions.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "decoders/decodersRegistry.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// An application without sessions in a folder of its own, with a registry bound to it.
class commonOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        char name[] = "kestrovin";
        char* argv[] = {name, nullptr};
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        app_ = std::make_unique<kvApp::kvApplication>("decOpts", 1, argv, "run-1", options);
        registry_.setApplication(app_.get());
    }
    void TearDown() override {
        registry_.setApplication(nullptr);
        app_.reset();
        std::filesystem::current_path(oldDir_);
    }

    std::shared_ptr<kvOptions::kvOptDescriptors> appTree() const {
        return app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    }
    std::vector<std::string> keysOnPage(const std::string& page) const {
        std::vector<std::string> keys;
        for (const auto& d : appTree()->snapshot())
            if (d->page() == page)
                keys.push_back(d->shortKey());
        return keys;
    }
    kvOptions::kvOptionsHolder& appOptions() const { return *app_->getOptions(); }

    kvTest::tempDir tmp_{"kvDecOptions"};
    std::filesystem::path oldDir_;
    std::unique_ptr<kvApp::kvApplication> app_;
    zmDecoders::decodersRegistry registry_;
};

zmDecoders::decoderRegistration_t addedType() {
    zmDecoders::decoderRegistration_t r;
    r.factory = [](zmDecoders::decoderSession*, bool) { return std::unique_ptr<zmDecoders::decoderBase>(); };
    r.codes = [](const std::string&) { return int64_t(1); };
    r.title = dt::trString("Custom analog", "zmDecoders");
    r.typeId = "custAn1";
    r.needsLocator = 1;
    r.k1 = 0.0815;
    r.k2 = 0.0014;
    r.k3 = 0.038;
    return r;
}

} // namespace

TEST_F(commonOptionsTest, OnePagePerTypeWithFiveOptions) {
    registry_.createDecodersOptions();
    struct optionRow {
        const char* suffix;
        int32_t type;
        const char* group;
        const char* caption;
        int32_t order;
    };
    const optionRow rows[] = {
        {".decopts.regional.using", kvOptions::dvtBool, "Regional data", "Export regional data to telegramms",
         10},
        {".decopts.regional.text", kvOptions::dvtString, "Regional data",
         "Export regional data to telegramms", 11},
        {".decopts.rcorr.k1", kvOptions::dvtDouble, "Radiation correction formula coefficients",
         "K1 coefficient", 31},
        {".decopts.rcorr.k2", kvOptions::dvtDouble, "Radiation correction formula coefficients",
         "K2 coefficient", 32},
        {".decopts.rcorr.k3", kvOptions::dvtDouble, "Radiation correction formula coefficients",
         "K3 coefficient", 33},
    };
    struct typeRow {
        const char* id;
        const char* page;
        double k1;
    };
    const typeRow types[] = {{"decTypeS7", "Decoders/Quilm-S7", 0.02},
                             {"decTypeS7NM", "Decoders/Quilm-S7-NMEA", 0.02},
                             {"decTypeS8", "Decoders/Quilm-S8", 0.02},
                             {"decType5QT", "Decoders/Quilm-5QT", 0.02},
                             {"decType5QB2", "Decoders/Quilm-5QB2", 0.0815}};
    for (const auto& type : types) {
        SCOPED_TRACE(type.id);
        std::vector<std::string> expectedKeys;
        for (const auto& row : rows)
            expectedKeys.push_back(std::string(type.id) + row.suffix);
        EXPECT_EQ(keysOnPage(type.page), expectedKeys);
        for (const auto& row : rows) {
            auto d = appTree()->findByShortKey(std::string(type.id) + row.suffix);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->key(), "decOpts." + std::string(type.id) + row.suffix);
            EXPECT_EQ(d->valueType(), row.type);
            EXPECT_EQ(d->groupPath(), row.group);
            EXPECT_EQ(d->caption(), row.caption);
            EXPECT_EQ(d->order(), row.order);
            EXPECT_EQ(d->ownerClass(), "zmDecoders::commonDecodersOptions");
        }
        EXPECT_EQ(appTree()->findByShortKey(std::string(type.id) + ".decopts.regional.text")->maxLength(),
                  5u);
        const std::string prefix = "decOpts." + std::string(type.id);
        EXPECT_DOUBLE_EQ(appOptions().getDouble(prefix + ".decopts.rcorr.k1", -1.0), type.k1);
        EXPECT_DOUBLE_EQ(appOptions().getDouble(prefix + ".decopts.rcorr.k2", -1.0), 0.0014);
        EXPECT_DOUBLE_EQ(appOptions().getDouble(prefix + ".decopts.rcorr.k3", -1.0), 0.038);
        EXPECT_FALSE(appOptions().getBool(prefix + ".decopts.regional.using", true));
        EXPECT_EQ(appOptions().getString(prefix + ".decopts.regional.text", std::string()), "-----");
    }
}

TEST_F(commonOptionsTest, CopyIntoTelemetryDataWritesFiveKeys) {
    registry_.createDecodersOptions();
    kvOptions::kvOptionsHolder data("app");
    EXPECT_TRUE(registry_.storeOptionsCopy("decTypeS7", data));
    EXPECT_FALSE(data.getBool("consts.regional.use", true));
    EXPECT_EQ(data.getString("consts.regional.data", std::string()), "-----");
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k1", -1.0), 0.02);
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k2", -1.0), 0.0014);
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k3", -1.0), 0.038);

    // Each value comes from its own key.
    appOptions().setBool("decOpts.decTypeS8.decopts.regional.using", true, false);
    appOptions().setString("decOpts.decTypeS8.decopts.regional.text", "31313", false);
    appOptions().setDouble("decOpts.decTypeS8.decopts.rcorr.k1", 1.5, false);
    appOptions().setDouble("decOpts.decTypeS8.decopts.rcorr.k2", 2.5, false);
    appOptions().setDouble("decOpts.decTypeS8.decopts.rcorr.k3", 3.5, false);
    EXPECT_TRUE(registry_.storeOptionsCopy("decTypeS8", data));
    EXPECT_TRUE(data.getBool("consts.regional.use", false));
    EXPECT_EQ(data.getString("consts.regional.data", std::string()), "31313");
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k1", -1.0), 1.5);
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k2", -1.0), 2.5);
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k3", -1.0), 3.5);

    // Switched off, the stored text still travels.
    appOptions().setBool("decOpts.decTypeS8.decopts.regional.using", false, false);
    EXPECT_TRUE(registry_.storeOptionsCopy("decTypeS8", data));
    EXPECT_FALSE(data.getBool("consts.regional.use", true));
    EXPECT_EQ(data.getString("consts.regional.data", std::string()), "31313");

    EXPECT_FALSE(registry_.storeOptionsCopy("nothing", data));
}

TEST_F(commonOptionsTest, RemovedTypeKeepsItsValuesForItsReturn) {
    registry_.createDecodersOptions();
    ASSERT_TRUE(registry_.addType(addedType()));
    const std::string page = "Decoders/Custom analog";
    EXPECT_EQ(keysOnPage(page).size(), 5u);
    ASSERT_TRUE(registry_.findOptions("custAn1"));
    EXPECT_DOUBLE_EQ(appOptions().getDouble("decOpts.custAn1.decopts.rcorr.k1", -1.0), 0.0815);
    appOptions().setDouble("decOpts.custAn1.decopts.rcorr.k1", 0.5, false);

    registry_.removeType("custAn1");
    EXPECT_TRUE(keysOnPage(page).empty());
    EXPECT_FALSE(registry_.findOptions("custAn1"));
    EXPECT_DOUBLE_EQ(appOptions().getDouble("decOpts.custAn1.decopts.rcorr.k1", -1.0), 0.5);
    EXPECT_EQ(keysOnPage("Decoders/Quilm-S7").size(), 5u); // the others stay

    ASSERT_TRUE(registry_.addType(addedType()));
    EXPECT_EQ(keysOnPage(page).size(), 5u);
    kvOptions::kvOptionsHolder data("app");
    EXPECT_TRUE(registry_.storeOptionsCopy("custAn1", data));
    EXPECT_DOUBLE_EQ(data.getDouble("rcorr.k1", -1.0), 0.5);
}

// A registry without an application keeps its types but makes no options.
TEST(commonDecodersOptions, NoApplicationNoOptions) {
    zmDecoders::decodersRegistry registry;
    registry.createDecodersOptions();
    EXPECT_FALSE(registry.findOptions("decTypeS7"));
    kvOptions::kvOptionsHolder data("app");
    EXPECT_FALSE(registry.storeOptionsCopy("decTypeS7", data));
    EXPECT_EQ(registry.typesCount(), 5u);
}
