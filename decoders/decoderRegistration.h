#pragma once
// One decoder type as its unit hands it to the decoders registry.
#include "utilities/decoderInterfaces.h"
#include "utilities/trString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zmDecoders {

struct decoderRegistration_t {
    // A decoder for the session; with declareOptions set a decoder that has
    // options of its own also declares them in the session configuration.
    std::function<std::unique_ptr<decoderBase>(decoderSession* session, bool declareOptions)> factory;
    // The sonde code of this type for a key the message writers ask for.
    std::function<int64_t(const std::string& key)> codes;
    dt::trString title; // translation context "zmDecoders"
    std::string typeId; // the value the session option "decoder" holds
    // 1: the data carry no coordinates (offered only with a locator); 0: offered only without one.
    int32_t needsLocator = 0;
    // Default radiation-correction coefficients, the defaults of the type's common options.
    double k1 = 0;
    double k2 = 0;
    double k3 = 0;
};

} // namespace zmDecoders
