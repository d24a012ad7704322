#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"

#include "logControl/processLogger.h"
#include "decoders/decoderSessionSupport.h"
#include "utilities/translationMarks.h"

KV_LOG_GROUP("5qb2dec", "QB2 decoder", 4);

namespace zmDecoders {

namespace ovk5QB2 {

namespace {
constexpr const char* className = "zmDecoders::TelemetryDecoder5QB2";
} // namespace

int64_t sondeCode(const std::string& key) {
    return locatorSondeCode(key, 89);
}

} // namespace ovk5QB2

TelemetryDecoder5QB2::TelemetryDecoder5QB2(decoderSession* session, bool worker,
                                           analogDecoder::analogDecoder_t::runOptions_t run)
    : analogSondeDecoder(KV_TR("zmDecoders::TelemetryDecoder5QB2", "5QB2 telemetry decoder"),
                         ovk5QB2::className, session, std::move(run)) {
    KVLOGO_V << "Creating decoder TelemetryDecoder5QB2";
    start(worker);
}

TelemetryDecoder5QB2::~TelemetryDecoder5QB2() {
    KVLOGO_V << "Destroying decoder TelemetryDecoder5QB2";
    stop();
}

decoderRegistration_t TelemetryDecoder5QB2::registration() {
    return locatorSondeRegistration(
        [](decoderSession* session, bool declareOptions) -> std::unique_ptr<decoderBase> {
            auto decoder = std::make_unique<TelemetryDecoder5QB2>(session);
            if (declareOptions)
                decoder->declareCoefficientOptions();
            return decoder;
        },
        "Quilm-5QB2", "decType5QB2", ovk5QB2::sondeCode, 0.0815);
}

} // namespace zmDecoders
