#pragma once
// What the analog sonde decoders share around the pulse-period decoder: the
// session's samples fed in, the eight conversion coefficients read from the
// session's options (declared there on request, withdrawn when the decoder
// goes) and each finished record handed to the session.
//
// A derived decoder calls start at the end of its constructor and stop first
// in its destructor: the worker's callbacks reach the whole object only in
// between.
#include "decoders/analogDecoder/analogDecoder.h"
#include "options/fastOptionsBase.h"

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
// The 5QB2's coefficient options, which every analog sonde type declares alike;
// in declaration order.
extern const coefficientOption_t coefficientOptions[8];

} // namespace ovk5QB2

class analogSondeDecoder : public decoderBase, public kvOptions::fastOptionsBase {
public:
    ~analogSondeDecoder() override;

    int putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) override;
    int getDecoderStatus() const override;
    void channelParametersChanged() override;
    uint64_t droppedSamples() const override { return analog_.droppedSamples(); }
    void optionsChanged() override;
    void declareCoefficientOptions();

    analogDecoder::analogDecoder_t& analog() { return analog_; }
    // The coefficient callback of the analog decoder (worker thread): the
    // coefficients when the session's options changed; the timings stay the
    // analog decoder's defaults.
    virtual bool coefficients(analogDecoder::telemetryCoeffs_t& coeffs, analogDecoder::decoderTimings_t& timings);

protected:
    analogSondeDecoder(dt::trString title, const char* ownerClass, decoderSession* session,
                       analogDecoder::analogDecoder_t::runOptions_t run);
    // Without a worker the owner calls analog().decodeBuffered itself.
    void start(bool worker);
    void stop() { analog_.stopThread(); }
    // The coefficients read last (worker thread).
    const analogDecoder::telemetryCoeffs_t& currentCoefficients() const { return coeffs_; }

private:
    void deliver(kvBaseTypes::zmTelemetryRecordStruct& record);

    const char* const ownerClass_;
    decoderSession* const session_;
    std::mutex handoverMutex_;
    decodedTelemetryReceiver* receiver_ = nullptr;
    kvBaseTypes::telemetryAttributes_t attributes_;
    analogDecoder::telemetryCoeffs_t coeffs_; // worker
    bool declared_ = false;
    analogDecoder::analogDecoder_t analog_;
};

} // namespace zmDecoders
