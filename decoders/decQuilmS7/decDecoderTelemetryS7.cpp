#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"

#include "logControl/processLogger.h"
#include "utilities/numberText.h"
#include "utilities/translationMarks.h"

#include <bit>
#include <cstring>

KV_LOG_GROUP("S7dec", "S7 decoder", 4);

namespace zmDecoders {

namespace ovkS7 {

pcktStructOVKS7 pcktStructOVKS7::read(const uint8_t* b) {
    pcktStructOVKS7 p;
    p.Preambule = readLittleEndian<uint16_t>(b + 0);
    p.Barker = readLittleEndian<uint16_t>(b + 2);
    p.pcktnum = b[4];
    p.hour = b[5];
    p.minute = b[6];
    p.second = b[7];
    p.millisecond = b[8];
    p.posX_cm = readLittleEndian<int32_t>(b + 9);
    p.posY_cm = readLittleEndian<int32_t>(b + 13);
    p.posZ_cm = readLittleEndian<int32_t>(b + 17);
    p.speed_X_cm = readLittleEndian<int16_t>(b + 21);
    p.speed_Y_cm = readLittleEndian<int16_t>(b + 23);
    p.speed_Z_cm = readLittleEndian<int16_t>(b + 25);
    p.sat_count = b[27];
    p.accuracy_XYZ = b[28];
    p.accuracy_V = b[29];
    p.temp = readLittleEndian<int16_t>(b + 30);
    p.humid = readLittleEndian<uint16_t>(b + 32);
    p.pressure = readLittleEndian<uint16_t>(b + 34);
    p.tempADC = readLittleEndian<int32_t>(b + 36);
    p.humidADC = readLittleEndian<int32_t>(b + 40);
    p.add_param_id = b[44];
    std::memcpy(p.add_param_val, b + 45, 4);
    p.crc16 = readLittleEndian<uint16_t>(b + 49);
    return p;
}

uint32_t pcktStructOVKS7::addParamWord() const {
    return readLittleEndian<uint32_t>(add_param_val);
}

bool timeValid(uint8_t pcktnum, uint8_t hour, uint8_t minute, uint8_t second) {
    return (pcktnum & 0x80) != 0 && hour <= 23 && minute <= 59 && second <= 59;
}

void fillSensors(uint8_t satellites, uint16_t pressure, int16_t temp, uint16_t humid,
                 kvBaseTypes::zmTelemetryRecordStruct& r) {
    r.navi.sat0Type = 1;
    r.navi.sat0Count = static_cast<int8_t>(satellites);
    if (pressure != 0xFFFF) {
        r.pressureMeasured = pressure / 10.0;
        r.pressureMeasuredValid = true;
    }
    r.humiTemp.temperatureNoRadCorr = temp / 100.0;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.humiTemp.humidity = humid / 100.0;
    r.humiTemp.humidityValid = true;
}

bool allOnes(int32_t a, int32_t b, int32_t c) {
    constexpr uint32_t ones = 0xFFFFFFFFu;
    return static_cast<uint32_t>(a) == ones && static_cast<uint32_t>(b) == ones &&
           static_cast<uint32_t>(c) == ones;
}

int fillRecord(const pcktStructOVKS7& p, kvBaseTypes::zmTelemetryRecordStruct& r) {
    fillSensors(p.sat_count, p.pressure, p.temp, p.humid, r);
    int32_t x = p.posX_cm;
    int32_t y = p.posY_cm;
    int32_t z = p.posZ_cm;
    int completion = 0;
    if (allOnes(x, y, z)) {
        x = y = z = 0;
        completion = 1;
    }
    if (x != 0 && y != 0 && z != 0 && p.sat_count > 2) {
        r.coord.ecef = {x / 100.0, y / 100.0, z / 100.0};
        r.coord.ecefValid = true;
        r.ecefSpeed = {p.speed_X_cm / 100.0, p.speed_Y_cm / 100.0, p.speed_Z_cm / 100.0};
        r.ecefSpeedValid = true;
        r.navi.precisionXZ = p.accuracy_XYZ;
        r.navi.precisionXZValid = true;
        r.navi.precisionY = p.accuracy_V / 10.0;
        r.navi.precisionYValid = true;
    }
    r.referenceTime = p.hour * 3600.0 + p.minute * 60.0 + p.second + p.millisecond / 250.0;
    r.referenceTimeValid = timeValid(p.pcktnum, p.hour, p.minute, p.second);
    return completion;
}

void additionalParameter(uint8_t id, uint32_t w, kvBaseTypes::extendedTelemetryRecord& out) {
    using ext = kvBaseTypes::extendedTelemetryRecord;
    const auto asFloat = [w] { return static_cast<double>(std::bit_cast<float>(w)); };
    const uint32_t selector = (w >> 24) & 0x0F;
    switch (id) {
    case 1:
    case 2:
    case 3:
        out.setNumber(static_cast<uint16_t>(ext::typeCoeffA + (id - 1)), asFloat());
        break;
    case 4:
    case 5:
    case 6:
        out.setNumber(static_cast<uint16_t>(ext::typeTempAdcA + (id - 4)), asFloat());
        break;
    case 7:
    case 8:
    case 9:
        out.setNumber(static_cast<uint16_t>(ext::typeHumiAdcA + (id - 7)), asFloat());
        break;
    case 10:
        if (selector == 0)
            out.setNumber(ext::typeBatVoltage, w * 6.6 / 4095);
        else if (selector == 1)
            out.setNumber(ext::typeBatVoltage, (w & ~0x0F000000u) * 9.9 / 4095);
        break;
    case 11:
        if (selector == 0)
            out.setNumber(ext::typeMcuTemp, (1.43 - w * 3.3 / 4095) / 0.0043);
        break;
    case 12:
        out.setVersion(static_cast<uint16_t>(w >> 24), static_cast<uint16_t>((w >> 16) & 0xFF), w & 0xFFFF);
        break;
    case 13:
        out.setText(ext::typeSerial, "S7" + kvUtils::integerText(w) + "K");
        break;
    case 14:
        out.setText(ext::typeSensorSerial, kvUtils::integerText(w));
        break;
    case 15:
    case 16:
        out.setDate(id == 15 ? ext::typeManufDate : ext::typeNowDate, static_cast<uint8_t>(w / 10000 % 100),
                    static_cast<uint8_t>(w / 100 % 100), static_cast<uint8_t>(w % 100));
        break;
    default: {
        const uint8_t bytes[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                  static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
        out.setRaw(id, bytes, sizeof(bytes));
        break;
    }
    }
}

std::string packetToText(const pcktStructOVKS7& p) {
    packetText t;
    t.field("Preambule", p.Preambule).field("Barker", p.Barker).field("pcktnum", p.pcktnum);
    t.field("hour", p.hour).field("minute", p.minute).field("second", p.second);
    t.field("millisecond", p.millisecond).field("posX_cm", p.posX_cm).field("posY_cm", p.posY_cm);
    t.field("posZ_cm", p.posZ_cm).field("speed_X_cm", p.speed_X_cm).field("speed_Y_cm", p.speed_Y_cm);
    t.field("speed_Z_cm", p.speed_Z_cm).field("sat_count", p.sat_count).field("accuracy_XYZ", p.accuracy_XYZ);
    t.field("accuracy_V", p.accuracy_V).field("temp", p.temp).field("humid", p.humid);
    t.field("pressure", p.pressure).field("tempADC", p.tempADC).field("humidADC", p.humidADC);
    t.field("add_param_id", p.add_param_id).bytes("add_param_val[4]: ", p.add_param_val, 4);
    t.field("crc16", p.crc16);
    return t.text();
}

int64_t sondeCode(const std::string& key) {
    struct code_t {
        const char* key;
        int64_t code;
    };
    static constexpr code_t codes[] = {{"0-02-011fm", 19}, {"0-02-011b", 119}, {"0-02-015", 4},
                                       {"0-02-095", 1},    {"0-02-096", 1},    {"0-02-097", 4},
                                       {"0-02-191", 1}};
    for (const auto& c : codes)
        if (key == c.key)
            return c.code;
    return 0;
}

decoderRegistration_t familyRegistration(decoderFactory_t factory, const char* title, const char* typeId) {
    decoderRegistration_t r;
    r.factory = std::move(factory);
    r.codes = sondeCode;
    r.title = dt::trString(title, "zmDecoders");
    r.typeId = typeId;
    r.needsLocator = 0;
    r.k1 = 0.02;
    r.k2 = 0.0014;
    r.k3 = 0.038;
    return r;
}

} // namespace ovkS7

TelemetryDecoderS7::TelemetryDecoderS7(decoderSession* session, const decoderRunOptions_t& run)
    : ovkFrameDecoder(session,
                      {"TelemetryDecoderS7",
                       KV_TR("zmDecoders::ovkS7::TelemetryDecoderS7", "OVK-S7 telemetry decoder"),
                       ovkS7::packetBytes, ovkS7::crcOffset},
                      KV_THIS_LOG_GROUP, run) {
    if (run.worker)
        startWorker();
}

TelemetryDecoderS7::~TelemetryDecoderS7() {
    stopWorker();
}

decoderRegistration_t TelemetryDecoderS7::registration() {
    return ovkS7::familyRegistration<TelemetryDecoderS7>("Quilm-S7", "decTypeS7");
}

void TelemetryDecoderS7::logUniquePacket(const uint8_t* packet) {
    KVLOGO_V << " >> received unique data packet: "
             << ovkS7::packetToText(ovkS7::pcktStructOVKS7::read(packet));
}

int TelemetryDecoderS7::fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) {
    const auto p = ovkS7::pcktStructOVKS7::read(packet);
    const int completion = ovkS7::fillRecord(p, record);
    ovkS7::additionalParameter(p.add_param_id, p.addParamWord(), record.extended);
    return completion;
}

} // namespace zmDecoders
