#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"

#include "logControl/processLogger.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "options/kvOptionsHolder.h"
#include "utilities/md5.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <bit>

KV_LOG_GROUP("s8dec", "OVK s8", 4);

namespace zmDecoders {

namespace ovkS8 {

void additionalParameter(uint8_t id, uint32_t w, kvBaseTypes::extendedTelemetryRecord& out) {
    using ext = kvBaseTypes::extendedTelemetryRecord;
    switch (id) {
    case 1:
    case 2:
    case 3:
        out.setNumber(static_cast<uint16_t>(ext::typeCoeffA + (id - 1)),
                      static_cast<double>(std::bit_cast<float>(w)));
        break;
    case 10:
        out.setNumber(ext::typeBatVoltage, w * 6.6 / 4095);
        break;
    case 13:
        out.setText(ext::typeSerial, kvUtils::padLeft(kvUtils::integerText(w), 6, '0'));
        break;
    case 14:
        out.setText(ext::typeSensorSerial, kvUtils::integerText(w));
        break;
    case 15:
    case 16:
        out.setDate(id == 15 ? ext::typeManufDate : ext::typeNowDate, static_cast<uint8_t>(w / 10000 % 100),
                    static_cast<uint8_t>(w / 100 % 100), static_cast<uint8_t>(w % 100));
        break;
    default:
        break;
    }
}

} // namespace ovkS8

namespace {

ovkFrameDecoder::frameFormat_t s8Format() {
    ovkFrameDecoder::frameFormat_t f(
        "TelemetryDecoderS8", KV_TR("zmDecoders::ovkS8::TelemetryDecoderS8", "OVK-S8 telemetry decoder"),
        ovkS7::packetBytes, ovkS7::crcOffset);
    f.evenOffsets = false;
    f.waitWholeFrame = true;
    f.logSearch = false;
    f.lifeSeverity = kvLog::info;
    f.recoveredSeverity = kvLog::verbose;
    return f;
}

} // namespace

TelemetryDecoderS8::TelemetryDecoderS8(decoderSession* session, const decoderRunOptions_t& run)
    : ovkFrameDecoder(session, s8Format(), KV_THIS_LOG_GROUP, run) {
    refreshDescrambleKey(true);
    if (run.worker)
        startWorker();
}

TelemetryDecoderS8::~TelemetryDecoderS8() {
    stopWorker();
}

decoderRegistration_t TelemetryDecoderS8::registration() {
    return ovkS7::familyRegistration<TelemetryDecoderS8>("Quilm-S8", "decTypeS8");
}

void TelemetryDecoderS8::refreshDescrambleKey(bool force) {
    std::string serial;
    if (decoderSession* s = session())
        if (auto options = s->sessionOptions())
            serial = options->getString("sonde.serial", std::string());
    if (!force && serial == keySerial_)
        return;
    keySerial_ = serial;
    kvUtils::md5Context_t context;
    kvUtils::md5Init(context);
    kvUtils::md5Update(context, keySerial_.data(), static_cast<uint32_t>(keySerial_.size()));
    kvUtils::md5Final(descrambleKey_, context);
}

void TelemetryDecoderS8::beforeDecodePass() {
    const uint64_t now = ticks();
    if (now <= nextKeyCheckTick_)
        return;
    nextKeyCheckTick_ = now + ovkS8::keyCheckPeriodMs;
    refreshDescrambleKey(false);
}

void TelemetryDecoderS8::frameDemodulated(uint8_t* packet) {
    for (int i = 0; i < ovkS8::scrambledCount; ++i)
        packet[ovkS8::scrambledFrom + i] ^= descrambleKey_[i % 16];
}

void TelemetryDecoderS8::logUniquePacket(const uint8_t* packet) {
    const auto p = ovkS7::pcktStructOVKS7::read(packet);
    KVLOGO_V << " >> received unique data packet, temp: " << p.temp / 100.0 << ", humi: " << p.humid / 100.0;
}

int TelemetryDecoderS8::fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) {
    const auto p = ovkS7::pcktStructOVKS7::read(packet);
    const int completion = ovkS7::fillRecord(p, record);
    ovkS8::additionalParameter(p.add_param_id, p.addParamWord(), record.extended);
    return completion;
}

} // namespace zmDecoders
