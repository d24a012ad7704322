#pragma once
// The session side of a decoder without a meteo session: its options only
// (for "sonde.serial"), no application. Used by the decoder tests, the
// benchmark and the fuzz target.
#include "options/kvOptionsHolder.h"
#include "utilities/decoderInterfaces.h"

#include <memory>
#include <string>

namespace kvTest {

class fakeDecoderSession : public zmDecoders::decoderSession {
public:
    kvApp::kvApplication* getApp() const override { return nullptr; }
    std::shared_ptr<kvOptions::optionsInterface> sessionOptions() const override { return options; }
    std::string getUid() const override { return "msess0"; }
    bool hasLinkedLocator() const override { return false; }
    uint32_t currentStateFlags() const override { return 0; }

    std::shared_ptr<kvOptions::kvOptionsHolder> options =
        std::make_shared<kvOptions::kvOptionsHolder>("msess0");
};

} // namespace kvTest
