#include "decoders/analogDecoder/analogSondeDecoder.h"

#include "appCore/kvAppConfiguration.h"
#include "decoders/decoderSessionSupport.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

namespace zmDecoders {

namespace ovk5QB2 {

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

} // namespace ovk5QB2

namespace {
constexpr const char* keyPrefix = "probe.decoder.coef.";
}

analogSondeDecoder::analogSondeDecoder(dt::trString title, const char* ownerClass, decoderSession* session,
                                       analogDecoder::analogDecoder_t::runOptions_t run)
    : ownerClass_(ownerClass), session_(session), analog_(std::move(title), session, std::move(run)) {
    bindSessionOptions(*this, session);
}

analogSondeDecoder::~analogSondeDecoder() {
    stop();
    if (declared_)
        if (auto configuration = liveConfiguration(session_))
            configuration->removeOwnerDescriptors(kvOptions::ownerMeteoSession, this);
}

void analogSondeDecoder::start(bool worker) {
    analog_.setCoeffsCallback(
        [this](analogDecoder::telemetryCoeffs_t& c, analogDecoder::decoderTimings_t& t) { return coefficients(c, t); });
    analog_.setRecordCallback([this](kvBaseTypes::zmTelemetryRecordStruct& r) { deliver(r); });
    if (worker)
        analog_.startThread();
}

int analogSondeDecoder::putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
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

int analogSondeDecoder::getDecoderStatus() const {
    return analog_.getDecoderStatus();
}

void analogSondeDecoder::channelParametersChanged() {
    analog_.requestResync();
}

bool analogSondeDecoder::coefficients(analogDecoder::telemetryCoeffs_t& c, analogDecoder::decoderTimings_t&) {
    if (!checkUpdate())
        return false;
    c = coeffs_;
    return true;
}

void analogSondeDecoder::optionsChanged() {
    const auto options = session_ ? session_->sessionOptions() : nullptr;
    if (!options)
        return;
    const std::string prefix = keyPrefix;
    double* const fields[8] = {&coeffs_.R01, &coeffs_.R02, &coeffs_.A, &coeffs_.B,
                               &coeffs_.C,   &coeffs_.m,   &coeffs_.k, &coeffs_.n};
    const char* const names[8] = {"R01", "R02", "A", "B", "C", "m", "k", "n"};
    for (int i = 0; i < 8; ++i) {
        const double current = *fields[i]; // a non-const lvalue would pick the bool overload
        *fields[i] = options->getDouble(prefix + names[i], current);
    }
}

void analogSondeDecoder::declareCoefficientOptions() {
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
            .setOwnerClass(ownerClass_)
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

void analogSondeDecoder::deliver(kvBaseTypes::zmTelemetryRecordStruct& record) {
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
