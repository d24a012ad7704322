// The sonde codes the messages read: stored with the sounding, else the decoder type's.
#include "formats/sondeCodes.h"

#include "application/core/decodersRegistryInterface.h"
#include "formatsTestSupport.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>

namespace {

// A registry of one decoder type whose codes are 100 plus the length of the code name.
class oneTypeRegistry : public kvApp::decodersRegistryInterface {
public:
    void setApplication(kvApp::kvApplication*) override {}
    void createDecodersOptions() override {}
    std::unique_ptr<zmDecoders::decoderBase> createDecoder(const std::string&, zmDecoders::decoderSession*,
                                                           bool) override {
        return nullptr;
    }
    size_t typesCount() const override { return 1; }
    zmDecoders::decoderInfo_t typeInfoByIndex(size_t index) const override {
        return index == 0 ? typeInfo("decTest") : zmDecoders::decoderInfo_t{};
    }
    zmDecoders::decoderInfo_t typeInfo(const std::string& typeId) const override {
        zmDecoders::decoderInfo_t info;
        if (typeId == "decTest")
            info.typeId = typeId;
        return info;
    }
    int64_t getCode(const std::string& typeId, const std::string& key) const override {
        return typeId == "decTest" ? 100 + static_cast<int64_t>(key.size()) : 0;
    }
    bool fillCodes(const std::string&, std::map<std::string, int64_t>& codes) const override {
        codes.clear();
        return false;
    }
    bool storeOptionsCopy(const std::string&, kvOptions::optionsInterface&) const override { return false; }
};

class sondeCodes : public formatsTest::appFolder {};

TEST_F(sondeCodes, StoredElseTheDecoderTypesElseUnknown) {
    kvApp::kvApplication::startOptions_t options;
    options.endWithoutSessions = false;
    options.decodersRegistry = std::make_shared<oneTypeRegistry>();
    app_ = std::make_unique<kvApp::kvApplication>("fmtTest", 1, argv_, "run-1", options);
    soundingTest::flight_t flight;
    flight.topPressure = 900;
    auto table = soundingTest::makeSounding(flight);
    auto attributes = table->options();
    attributes->setString("decoder", "decTest", false);
    EXPECT_EQ(formats::readSondeCode(*table, app_.get(), "0-02-011b"), 109);
    attributes->setLLong("sondeCode.0-02-011b", 141);
    EXPECT_EQ(formats::readSondeCode(*table, app_.get(), "0-02-011b"), 141);
    // A type the registry does not know, or no registry: unknown.
    attributes->setString("decoder", "decOther", false);
    EXPECT_EQ(formats::readSondeCode(*table, app_.get(), "0-02-015"), -1);
    attributes->setString("decoder", "decTest", false);
    EXPECT_EQ(formats::readSondeCode(*table, nullptr, "0-02-015"), -1);
}

} // namespace
