#pragma once
// The session side of a decoder without a meteo session: its options only
// (for "sonde.serial"), a flight state and a locator the test sets, no application. Used by the decoder tests, the
// benchmark and the fuzz target.
#include "decoders/locatorSession.h"
#include "hardware/hwLocatorBase.h"
#include "options/kvOptionsHolder.h"
#include "utilities/decoderInterfaces.h"

#include <atomic>
#include <memory>
#include <string>

namespace kvTest {

class fakeDecoderSession : public zmDecoders::decoderSession, public zmDecoders::locatorSession {
public:
    kvApp::kvApplication* getApp() const override { return nullptr; }
    std::shared_ptr<kvOptions::optionsInterface> sessionOptions() const override { return options; }
    std::string getUid() const override { return "msess0"; }
    bool hasLinkedLocator() const override { return !getLocator().expired(); }
    uint32_t currentStateFlags() const override { return stateFlags.load(); }
    std::weak_ptr<hardware::hwLocatorBase> getLocator() const override { return locator; }

    std::atomic<uint32_t> stateFlags{0};
    std::shared_ptr<hardware::hwLocatorBase> locator; // set before the decoder is made

    std::shared_ptr<kvOptions::kvOptionsHolder> options =
        std::make_shared<kvOptions::kvOptionsHolder>("msess0");
};

} // namespace kvTest
