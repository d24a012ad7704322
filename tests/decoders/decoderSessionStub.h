#pragma once
// The session side of a decoder without a meteo session: its options only
// (for "sonde.serial"), a flight state and a locator the test sets, no application. Used by the decoder tests, the
// benchmark and the fuzz target.
#include "hardware/hwLocatorBase.h"
#include "options/kvOptionsHolder.h"
#include "utilities/decoderInterfaces.h"

#include <atomic>
#include <memory>
#include <string>

namespace kvTest {

class fakeDecoderSession : public zmDecoders::decoderSession {
public:
    kvApp::taskControl* decoderTasks() const override { return nullptr; }
    bool applicationRunning() const override { return true; }
    std::shared_ptr<kvApp::kvAppConfiguration> decoderConfiguration() const override { return nullptr; }
    notifications::notifications* decoderNotifications() const override { return nullptr; }
    std::shared_ptr<kvOptions::optionsInterface> sessionOptions() const override { return options; }
    std::string getUid() const override { return "msess0"; }
    bool hasLinkedLocator() const override { return locator != nullptr; }
    bool locatorSample(kvBaseTypes::RaeVector_t& out) const override { return locator && locator->getRae(out); }
    void showOnLocator(const zmDecoders::keyedTextTable& texts) override {
        if (locator)
            locator->setStatusTexts(texts);
    }
    uint32_t currentStateFlags() const override { return stateFlags.load(); }
    std::shared_ptr<meteoSession::telemetryDataClass> getTelemetryData() const override { return nullptr; }
    void collectRecord(kvBaseTypes::zmTelemetryRecordStruct&) override {}

    std::atomic<uint32_t> stateFlags{0};
    std::shared_ptr<hardware::hwLocatorBase> locator; // set before the decoder is made

    std::shared_ptr<kvOptions::kvOptionsHolder> options =
        std::make_shared<kvOptions::kvOptionsHolder>("msess0");
};

} // namespace kvTest
