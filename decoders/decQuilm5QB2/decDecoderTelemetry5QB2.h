#pragma once
// The 5QB2 analog sonde decoder: a thin layer around the pulse-period decoder
// that feeds it the session's samples, supplies its conversion coefficients
// from the session's options and hands each finished record to the session.
#include "decoders/analogDecoder/analogDecoder.h"
#include "decoders/decoderRegistration.h"
#include "options/fastOptionsBase.h"

#include <atomic>
#include <mutex>
#include <string>

namespace zmDecoders {

namespace ovk5QB2 {

struct coefficientOption_t {
    const char* key;
    const char* caption;
    double defaultValue;
    int32_t order;
    const char* formatHint;
};
// In declaration order.
extern const coefficientOption_t coefficientOptions[8];
int64_t sondeCode(const std::string& key);

} // namespace ovk5QB2

class TelemetryDecoder5QB2 final : public decoderBase, public kvOptions::fastOptionsBase {
public:
    // run: without a worker the owner calls analog().decodeBuffered itself.
    explicit TelemetryDecoder5QB2(decoderSession* session, bool worker = true,
                                  analogDecoder::analogDecoder_t::runOptions_t run = {});
    ~TelemetryDecoder5QB2() override;

    static decoderRegistration_t registration();

    int putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) override;
    int getDecoderStatus() const override;
    void channelParametersChanged() override;
    void optionsChanged() override;
    void declareCoefficientOptions();

    analogDecoder::analogDecoder_t& analog() { return analog_; }
    // The coefficient callback of the analog decoder (worker thread).
    bool coefficients(analogDecoder::telemetryCoeffs_t& coeffs, analogDecoder::decoderTimings_t& timings);

private:
    void deliver(kvBaseTypes::zmTelemetryRecordStruct& record);

    decoderSession* const session_;
    std::mutex handoverMutex_;
    decodedTelemetryReceiver* receiver_ = nullptr;
    kvBaseTypes::telemetryAttributes_t attributes_;
    analogDecoder::telemetryCoeffs_t coeffs_; // worker
    bool declared_ = false;
    analogDecoder::analogDecoder_t analog_;
};

} // namespace zmDecoders
