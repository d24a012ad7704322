#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"

#include "application/core/kvAppConfiguration.h"
#include "debugging/logControl/processLogger.h"
#include "decoders/decoderSessionSupport.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

KV_LOG_GROUP("5qb2dec", "QB2 decoder", 4);

namespace zmDecoders {

namespace ovk5QB2 {

namespace {
constexpr const char* className = "zmDecoders::TelemetryDecoder5QB2";
constexpr const char* keyPrefix = "probe.decoder.coef.";
} // namespace

const coefficientOption_t coefficientOptions[8] = {
    {"probe.decoder.coef.A", "A coefficient", 0.12345, 10, "x.xxxxx"},
    {"probe.decoder.coef.B", "B coefficient", 4321.65, 11, "xxxx.xx"},
    {"probe.decoder.coef.C", "C coefficient", 91.876, 12, "xx.xxx"},
    {"probe.decoder.coef.R01", "R01 coefficient", 91.876, 13, "xx.xxxx"},
    {"probe.decoder.coef.R02", "R02 coefficient", 91.876, 14, "xx.xxxx"},
    {"probe.decoder.coef.k", "K coefficient", 123.4, 16, "xxx.x"},
    {"probe.decoder.coef.n", "N coefficient", -1.23, 17, "x.xx"},
    {"probe.decoder.coef.m", "M coefficient", 0, 18, "x.xx"},
};

int64_t sondeCode(const std::string& key) {
    return locatorSondeCode(key, 89);
}

} // namespace ovk5QB2

TelemetryDecoder5QB2::TelemetryDecoder5QB2(decoderSession* session, bool worker,
                                           analogDecoder::analogDecoder_t::runOptions_t run)
    : session_(session),
      analog_(dt::trString("5QB2 telemetry decoder", ovk5QB2::className), session, std::move(run)) {
    bindSessionOptions(*this, session);
    KVLOGO_V << "Creating decoder TelemetryDecoder5QB2";
    analog_.setCoeffsCallback(
        [this](analogDecoder::telemetryCoeffs_t& c, analogDecoder::decoderTimings_t& t) { return coefficients(c, t); });
    analog_.setRecordCallback([this](kvBaseTypes::zmTelemetryRecordStruct& r) { deliver(r); });
    if (worker)
        analog_.startThread();
}

TelemetryDecoder5QB2::~TelemetryDecoder5QB2() {
    KVLOGO_V << "Destroying decoder TelemetryDecoder5QB2";
    if (declared_)
        if (auto configuration = liveConfiguration(session_))
            configuration->removeOwnerDescriptors(kvOptions::ownerMeteoSession, this);
    KVLOGO_V << "Destroyed decoder TelemetryDecoder5QB2";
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

int TelemetryDecoder5QB2::putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                                  const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) {
    kvBaseTypes::telemetryAttributes_t given;
    if (attributes)
        given = *attributes;
    bool changed = false;
    {
        std::lock_guard lock(handoverMutex_);
        if (given.sampleRate != attributes_.sampleRate || given.replayed != attributes_.replayed) {
            attributes_ = given;
            changed = true;
        }
        receiver_ = receiver;
    }
    if (changed)
        channelParametersChanged();
    if (attributes)
        attributes->decoderStatus = getDecoderStatus();
    return analog_.putData(samples, count, given.sampleRate, signal, given.replayed) ? 0 : -1;
}

int TelemetryDecoder5QB2::getDecoderStatus() const {
    return analog_.getDecoderStatus();
}

void TelemetryDecoder5QB2::channelParametersChanged() {
    analog_.requestResync();
}

bool TelemetryDecoder5QB2::coefficients(analogDecoder::telemetryCoeffs_t& c, analogDecoder::decoderTimings_t&) {
    if (!checkUpdate())
        return false;
    c = coeffs_;
    return true;
}

void TelemetryDecoder5QB2::optionsChanged() {
    const auto options = session_ ? session_->sessionOptions() : nullptr;
    if (!options)
        return;
    const std::string prefix = ovk5QB2::keyPrefix;
    double* const fields[8] = {&coeffs_.R01, &coeffs_.R02, &coeffs_.A, &coeffs_.B,
                               &coeffs_.C,   &coeffs_.m,   &coeffs_.k, &coeffs_.n};
    const char* const names[8] = {"R01", "R02", "A", "B", "C", "m", "k", "n"};
    for (int i = 0; i < 8; ++i) {
        const double current = *fields[i]; // a non-const lvalue would pick the bool overload
        *fields[i] = options->getDouble(prefix + names[i], current);
    }
}

void TelemetryDecoder5QB2::declareCoefficientOptions() {
    auto configuration = liveConfiguration(session_);
    if (!configuration)
        return;
    for (const auto& o : ovk5QB2::coefficientOptions) {
        auto d = configuration->makeDescriptor(session_->getUid(), kvOptions::ownerMeteoSession);
        if (!d)
            continue;
        d->setPage("Meteo/Sonde parameters")
            .setKey(o.key)
            .setValueType(kvOptions::dvtDouble)
            .setGroup("Coefficients")
            .setOwnerClass(ovk5QB2::className)
            .setFlags(13)
            .setDefaultDouble(o.defaultValue)
            .setOrder(o.order)
            .setUserData(this)
            .setCaption(o.caption)
            .setDescription(o.formatHint);
        d->commit(configuration, d);
        declared_ = true;
    }
}

void TelemetryDecoder5QB2::deliver(kvBaseTypes::zmTelemetryRecordStruct& record) {
    decodedTelemetryReceiver* receiver = nullptr;
    kvBaseTypes::telemetryAttributes_t attributes;
    {
        std::lock_guard lock(handoverMutex_);
        receiver = receiver_;
        attributes = attributes_;
    }
    if (receiver)
        receiver->collectDecodedData(record, &attributes);
}

} // namespace zmDecoders
