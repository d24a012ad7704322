#include "decoders/decCustomAnalog/decCustomAnalog.h"

#include "logControl/processLogger.h"
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"
#include "utilities/translationMarks.h"

KV_LOG_GROUP("custand", "Custom analog decoder", 4);

namespace zmDecoders {

decCustomAnalog::decCustomAnalog(decoderSession* session, std::string componentUid,
                                 customAnalogFinder_t finder, bool worker,
                                 analogDecoder::analogDecoder_t::runOptions_t run)
    : analogSondeDecoder(KV_TR("zmDecoders::decCustomAnalog", "Custom analog telemetry decoder"), className,
                         session, std::move(run)),
      componentUid_(std::move(componentUid)), finder_(std::move(finder)) {
    KVLOGO_V << "Creating decoder decCustomAnalog";
    start(worker);
}

decCustomAnalog::~decCustomAnalog() {
    KVLOGO_V << "Destroying decoder decCustomAnalog";
    stop();
}

std::unique_ptr<decoderBase> decCustomAnalog::create(decoderSession* session, bool declareOptions,
                                                     const std::string& componentUid, customAnalogFinder_t finder) {
    auto decoder = std::make_unique<decCustomAnalog>(session, componentUid, std::move(finder));
    if (declareOptions)
        decoder->declareCoefficientOptions();
    return decoder;
}

int64_t decCustomAnalog::sondeCode(const customAnalogFinder_t& finder, const std::string& componentUid,
                                   const std::string& key) {
    if (auto component = finder ? finder(componentUid) : nullptr)
        return component->getTelegramCode(key);
    return ovk5QB2::sondeCode(key);
}

bool decCustomAnalog::coefficients(analogDecoder::telemetryCoeffs_t& coeffs,
                                   analogDecoder::decoderTimings_t& timings) {
    auto component = finder_ ? finder_(componentUid_) : nullptr;
    if (!component)
        return false;
    const bool timingsChanged = component->getDecoderConfig(timingsCounter_, timings);
    const bool optionsChanged = checkUpdate();
    if (!timingsChanged && !optionsChanged)
        return false;
    coeffs = currentCoefficients();
    if (!timingsChanged)
        timings = component->currentTimings();
    return true;
}

} // namespace zmDecoders
