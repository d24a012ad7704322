#pragma once
// The 5QB2 analog sonde decoder: the shared analog sonde layer with the
// analog decoder's built-in timings and the 5QB2's telegram codes.
#include "decoders/analogDecoder/analogSondeDecoder.h"
#include "decoders/decoderRegistration.h"

#include <string>

namespace zmDecoders {

namespace ovk5QB2 {
int64_t sondeCode(const std::string& key);
} // namespace ovk5QB2

class TelemetryDecoder5QB2 final : public analogSondeDecoder {
public:
    // run: without a worker the owner calls analog().decodeBuffered itself.
    explicit TelemetryDecoder5QB2(decoderSession* session, bool worker = true,
                                  analogDecoder::analogDecoder_t::runOptions_t run = {});
    ~TelemetryDecoder5QB2() override;

    static decoderRegistration_t registration();
};

} // namespace zmDecoders
