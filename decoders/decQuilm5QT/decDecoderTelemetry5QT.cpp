#include "decoders/decQuilm5QT/decDecoderTelemetry5QT.h"

#include "appCore/kvAppConfiguration.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "logControl/processLogger.h"
#include "decoders/decoderSessionSupport.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/monotonicTime.h"
#include "utilities/numberText.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

KV_LOG_GROUP("5qtdec", "5QT decoder", 4);

namespace zmDecoders {

namespace ovk5QT {

namespace {
constexpr const char* className = "zmDecoders::TelemetryDecoder5QT";
constexpr int frameBytesByType[6] = {0, 34, 41, 8, 0, 24};

template <size_t N> void reverseAt(uint8_t* frame, size_t offset) {
    std::reverse(frame + offset, frame + offset + N);
}
} // namespace

int frameBytesOfType(uint8_t typeByte) {
    const int type = typeByte & 0x0F;
    return type < 6 ? frameBytesByType[type] : 0;
}

void toLittleEndian(uint8_t* frame) {
    if ((frame[4] & 0x0F) != 1)
        return;
    for (size_t at : {5, 9, 13, 17, 28})
        reverseAt<4>(frame, at);
    for (size_t at : {21, 23, 25, 32})
        reverseAt<2>(frame, at);
}

fields_t readFields(const uint8_t* frame) {
    fields_t f;
    size_t temperature = 0, humidity = 0, parameter = 0;
    bool unsignedHumidity = false;
    switch (frame[4] & 0x0F) {
    case 1:
        temperature = 21, humidity = 23, parameter = 27;
        break;
    case 2:
        temperature = 5, humidity = 9, parameter = 29;
        break;
    case 5:
        temperature = 5, humidity = 7, parameter = 17, unsignedHumidity = true;
        break;
    default:
        return f;
    }
    f.hasSensors = f.hasParameter = true;
    f.temperature = readLittleEndian<int16_t>(frame + temperature);
    f.humidity = unsignedHumidity ? int32_t(readLittleEndian<uint16_t>(frame + humidity))
                                  : int32_t(readLittleEndian<int16_t>(frame + humidity));
    f.parameterId = frame[parameter];
    f.parameterWord = readLittleEndian<uint32_t>(frame + parameter + 1);
    return f;
}

void additionalParameter(uint8_t id, uint32_t w, kvBaseTypes::extendedTelemetryRecord& out) {
    using ext = kvBaseTypes::extendedTelemetryRecord;
    const auto asFloat = static_cast<double>(std::bit_cast<float>(w));
    switch (id) {
    case 1:
    case 2:
    case 3:
        out.setNumber(static_cast<uint16_t>(ext::typeCoeffA + (id - 1)), asFloat);
        break;
    case 4:
    case 5:
    case 6:
        out.setNumber(static_cast<uint16_t>(ext::typeTempAdcA + (id - 4)), asFloat);
        break;
    case 7:
    case 8:
    case 9:
        out.setNumber(static_cast<uint16_t>(ext::typeHumiAdcA + (id - 7)), asFloat);
        break;
    case 10:
        out.setNumber(ext::typeBatVoltage, w * 6.6 / 4095);
        break;
    case 11:
        out.setNumber(ext::typeMcuTemp, (1.43 - w * 3.3 / 4095) / 0.0043 + 25);
        break;
    case 12:
        out.setVersion(static_cast<uint16_t>(w >> 24), static_cast<uint16_t>((w >> 16) & 0xFF), w & 0xFFFF);
        break;
    default:
        break;
    }
}

int64_t sondeCode(const std::string& key) {
    return locatorSondeCode(key, 62);
}

} // namespace ovk5QT

namespace {

ovkFrameDecoder::frameFormat_t format5QT() {
    ovkFrameDecoder::frameFormat_t f(
        "TelemetryDecoder5QT", KV_TR("zmDecoders::ovk5QT::TelemetryDecoder5QT", "OVK-5QT telemetry decoder"),
        ovk5QT::longestFrame, ovk5QT::longestFrame - 2);
    f.headerBytes = ovk5QT::headerBytes;
    f.thresholdBits = ovk5QT::longestFrame * 4; // a quarter of the longest frame
    f.recoveredSeverity = kvLog::verbose;
    f.fifoLoad = false;
    f.completionSignal = false;
    f.handsAttributes = true;
    return f;
}

} // namespace

TelemetryDecoder5QT::TelemetryDecoder5QT(decoderSession* session, const decoderRunOptions_t& run)
    : ovkFrameDecoder(session, format5QT(), KV_THIS_LOG_GROUP, run),
      referenceTime_(run.referenceTime ? run.referenceTime
                                       : std::function<double()>(kvUtils::systemClockTimeOfDay)),
      sondeWarning_(run.sondeWarning) {
    bindSessionOptions(*this, session);
    if (run.worker)
        startWorker();
}

TelemetryDecoder5QT::~TelemetryDecoder5QT() {
    stopWorker();
    if (declared_)
        if (auto configuration = liveConfiguration(session()))
            configuration->removeDescriptor(declared_);
}

decoderRegistration_t TelemetryDecoder5QT::registration() {
    return locatorSondeRegistration(
        [](decoderSession* session, bool declareOptions) -> std::unique_ptr<decoderBase> {
            auto decoder = std::make_unique<TelemetryDecoder5QT>(session);
            if (declareOptions)
                decoder->buildConfigDescriptors();
            return decoder;
        },
        "Quilm-5QT", "decType5QT", ovk5QT::sondeCode, 0.02);
}

void TelemetryDecoder5QT::optionsChanged() {
    decoderSession* s = session();
    const auto options = s ? s->sessionOptions() : nullptr;
    if (options)
        batteryMinVoltage_.store(options->getDouble(ovk5QT::batteryOptionKey, batteryMinVoltage_.load()));
}

void TelemetryDecoder5QT::buildConfigDescriptors() {
    decoderSession* s = session();
    auto configuration = liveConfiguration(s);
    if (!configuration)
        return;
    auto d = configuration->makeDescriptor(s->getUid(), kvOptions::ownerMeteoSession);
    if (!d)
        return;
    d->setPage("Meteo/Sonde parameters")
        .setKey(ovk5QT::batteryOptionKey)
        .setValueType(kvOptions::dvtDouble)
        .setGroup("Hardware")
        .setOwnerClass(ovk5QT::className)
        .setFlags(4)
        .setDefaultDouble(ovk5QT::defaultBatteryMin)
        .setOrder(10)
        .setUserData(this)
        .setCaption("Minimal battery voltage");
    d->commit(configuration, d);
    declared_ = d;
}

int TelemetryDecoder5QT::frameBytesOf(const uint8_t* header) const {
    return ovk5QT::frameBytesOfType(header[4]);
}

void TelemetryDecoder5QT::timingReset() {
    timeOffset_ = 0;
}

void TelemetryDecoder5QT::frameDemodulated(uint8_t* packet) {
    ovk5QT::toLittleEndian(packet);
}

void TelemetryDecoder5QT::beforeDecodePass() {
    checkUpdate();
}

bool TelemetryDecoder5QT::isRepeat(const uint8_t* packet, const uint8_t* last) const {
    if (packet[4] != last[4])
        return false;
    const int bytes = ovk5QT::frameBytesOfType(packet[4]);
    return std::memcmp(packet, last, static_cast<size_t>(bytes)) == 0;
}

void TelemetryDecoder5QT::logUniquePacket(const uint8_t* packet) {
    const auto f = ovk5QT::readFields(packet);
    KVLOGO_V << " >> received unique data packet, type: " << (packet[4] & 0x0F)
             << ", temp: " << f.temperature / 100.0 << ", humi: " << f.humidity / 100.0;
}

int TelemetryDecoder5QT::fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& r) {
    const auto f = ovk5QT::readFields(packet);
    if (f.hasSensors) {
        r.humiTemp.temperatureNoRadCorr = f.temperature / 100.0;
        r.humiTemp.temperatureNoRadCorrValid = true;
        r.humiTemp.humidity = f.humidity / 100.0;
        r.humiTemp.humidityValid = true;
    }
    referenceTimeOf(r);
    if (kvBaseTypes::RaeVector_t rae; session() && session()->locatorSample(rae)) {
        r.rae = rae;
        r.raeValid = true;
    }
    if (f.hasParameter) {
        ovk5QT::additionalParameter(f.parameterId, f.parameterWord, r.extended);
        if (f.parameterId == 10)
            checkBattery(f.parameterWord * 6.6 / 4095);
    }
    return 0;
}

void TelemetryDecoder5QT::referenceTimeOf(kvBaseTypes::zmTelemetryRecordStruct& r) {
    if (!replayedData() || sampleRate() <= 0)
        return;
    const double t = static_cast<double>(packetPosition()) / sampleRate();
    if (std::fabs(timeOffset_) < 0.0001)
        timeOffset_ = referenceTime_() - t;
    r.referenceTime = t + timeOffset_;
    r.referenceTimeValid = true;
}

void TelemetryDecoder5QT::checkBattery(double volts) {
    const bool low = volts < batteryMinVoltage_.load();
    if (low == batteryLow_)
        return;
    batteryLow_ = low;
    decoderSession* s = session();
    if (low && s && (s->currentStateFlags() & meteoSession::sessionStates::stPreFlight))
        postBatteryWarning(volts);
}

void TelemetryDecoder5QT::postBatteryWarning(double volts) {
    const std::string argument = kvUtils::fixedText(volts, 1);
    KVLOGO_W << "Sonde voltage is too low: " << argument << "V";
    if (sondeWarning_) {
        sondeWarning_(argument);
        return;
    }
    notifications::notifications* centre = session() ? session()->decoderNotifications() : nullptr;
    if (!centre)
        return;
    auto element = std::make_shared<notifications::notificationElement>(*centre);
    element->setContext(ovk5QT::className)
        .setTitle(KV_TRANSLATE_NOOP("zmDecoders::ovk5QT", "Sonde warning"))
        .setKind({2, 7})
        .setPriority(600)
        .setCategory(1)
        .setSticky(true)
        .setText(KV_TRANSLATE_NOOP("zmDecoders::ovk5QT", "Sonde voltage is too low: %1V"))
        .setTextArg(argument)
        .setVisible(true, true);
    centre->add(element);
}

} // namespace zmDecoders
