// The sonde codes the messages read: stored with the sounding, else the decoder type's.
#include "formats/sondeCodes.h"

#include "appCore/decodersRegistryInterface.h"
#include "formatsTestSupport.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>

namespace {

using oneTypeRegistry = formatsTest::oneDecoderTypeRegistry;

class sondeCodes : public formatsTest::appFolder {};

TEST_F(sondeCodes, StoredElseTheDecoderTypesElseUnknown) {
    kvApp::kvApplication::startOptions_t options;
    options.endWithoutSessions = false;
    options.decodersRegistry = std::make_shared<oneTypeRegistry>("decTest");
    app_ = std::make_unique<kvApp::kvApplication>("fmtTest", 1, argv_, "run-1", options);
    soundingTest::flight_t flight;
    flight.topPressure = 900;
    auto table = soundingTest::makeSounding(flight);
    auto attributes = table->options();
    attributes->setString("decoder", "decTest", false);
    EXPECT_EQ(formats::readSondeCode(*table, app_->getDecodersRegistry(), "0-02-011b"), 109);
    attributes->setLLong("sondeCode.0-02-011b", 141);
    EXPECT_EQ(formats::readSondeCode(*table, app_->getDecodersRegistry(), "0-02-011b"), 141);
    // A type the registry does not know, or no registry: unknown.
    attributes->setString("decoder", "decOther", false);
    EXPECT_EQ(formats::readSondeCode(*table, app_->getDecodersRegistry(), "0-02-015"), -1);
    attributes->setString("decoder", "decTest", false);
    EXPECT_EQ(formats::readSondeCode(*table, nullptr, "0-02-015"), -1);
}

} // namespace
