#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"

#include "logControl/processLogger.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "utilities/translationMarks.h"

#include <cstring>

KV_LOG_GROUP("S7NMdec", "S7-NMEA decoder", 4);

namespace zmDecoders {

namespace ovkS7N {

pcktStructOVKS7N pcktStructOVKS7N::read(const uint8_t* b) {
    pcktStructOVKS7N p;
    p.Preambule = readLittleEndian<uint16_t>(b + 0);
    p.Barker = readLittleEndian<uint16_t>(b + 2);
    p.pcktnum = b[4];
    p.hour = b[5];
    p.minute = b[6];
    p.second = b[7];
    p.lat = readLittleEndian<int32_t>(b + 8);
    p.lon = readLittleEndian<int32_t>(b + 12);
    p.alt = readLittleEndian<int32_t>(b + 16);
    p.speedXY = readLittleEndian<uint16_t>(b + 20);
    p.course = readLittleEndian<int16_t>(b + 22);
    p.sat_count = b[24];
    p.HDOP = b[25];
    p.VDOP = b[26];
    p.temp = readLittleEndian<int16_t>(b + 27);
    p.humid = readLittleEndian<uint16_t>(b + 29);
    p.pressure = readLittleEndian<uint16_t>(b + 31);
    p.tempADC = readLittleEndian<int32_t>(b + 33);
    p.humidADC = readLittleEndian<int32_t>(b + 37);
    p.add_param_id = b[41];
    std::memcpy(p.add_param_val, b + 42, 4);
    p.crc16 = readLittleEndian<uint16_t>(b + 46);
    return p;
}

uint32_t pcktStructOVKS7N::addParamWord() const {
    return readLittleEndian<uint32_t>(add_param_val);
}

std::string packetToText(const pcktStructOVKS7N& p) {
    packetText t;
    t.field("Preambule", p.Preambule).field("Barker", p.Barker).field("pcktnum", p.pcktnum);
    t.field("hour", p.hour).field("minute", p.minute).field("second", p.second);
    t.field("lat", p.lat).field("lon", p.lon).field("alt", p.alt).field("speedXY", p.speedXY);
    t.field("course", p.course).field("sat_count", p.sat_count).field("HDOP", p.HDOP).field("VDOP", p.VDOP);
    t.field("temp", p.temp).field("humid", p.humid).field("pressure", p.pressure);
    t.field("tempADC", p.tempADC).field("humidADC", p.humidADC).field("add_param_id", p.add_param_id);
    t.bytes("add_param_val[4]: ", p.add_param_val, 4).field("crc16", p.crc16);
    return t.text();
}

} // namespace ovkS7N

TelemetryDecoderS7Nmea::TelemetryDecoderS7Nmea(decoderSession* session, const decoderRunOptions_t& run)
    : ovkFrameDecoder(session,
                      {"TelemetryDecoderS7Nmea",
                       KV_TR("zmDecoders::ovkS7N::TelemetryDecoderS7Nmea", "OVK-S7-NMEA telemetry decoder"),
                       ovkS7N::packetBytes, ovkS7N::crcOffset},
                      KV_THIS_LOG_GROUP, run) {
    if (run.worker)
        startWorker();
}

TelemetryDecoderS7Nmea::~TelemetryDecoderS7Nmea() {
    stopWorker();
}

decoderRegistration_t TelemetryDecoderS7Nmea::registration() {
    return ovkS7::familyRegistration<TelemetryDecoderS7Nmea>("Quilm-S7-NMEA", "decTypeS7NM");
}

bool TelemetryDecoderS7Nmea::isRepeat(const uint8_t* packet, const uint8_t* last) const {
    const auto a = ovkS7N::pcktStructOVKS7N::read(packet);
    const auto b = ovkS7N::pcktStructOVKS7N::read(last);
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.temp == b.temp &&
           a.humid == b.humid && a.lat == b.lat && a.lon == b.lon && a.alt == b.alt;
}

void TelemetryDecoderS7Nmea::logUniquePacket(const uint8_t* packet) {
    KVLOGO_V << " >> received unique data packet: "
             << ovkS7N::packetToText(ovkS7N::pcktStructOVKS7N::read(packet));
}

int TelemetryDecoderS7Nmea::fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& r) {
    const auto p = ovkS7N::pcktStructOVKS7N::read(packet);
    ovkS7::fillSensors(p.sat_count, p.pressure, p.temp, p.humid, r);
    int32_t lat = p.lat;
    int32_t lon = p.lon;
    int32_t alt = p.alt;
    int completion = 0;
    if (ovkS7::allOnes(lat, lon, alt)) {
        lat = lon = alt = 0;
        completion = 1;
    }
    if (lat != 0 && lon != 0 && alt != 0 && p.sat_count > 2) {
        const kvBaseTypes::Wgs84Coord_t geodetic{lat * 1e-6, lon * 1e-6, alt / 100.0};
        if (geodetic.toEcef(r.coord.ecef))
            r.coord.ecefValid = true;
        r.navi.precisionXZ = p.HDOP / 10.0;
        r.navi.precisionXZValid = true;
        r.navi.precisionY = p.VDOP / 10.0;
        r.navi.precisionYValid = true;
    }
    r.referenceTime = p.hour * 3600.0 + p.minute * 60.0 + p.second;
    r.referenceTimeValid = ovkS7::timeValid(p.pcktnum, p.hour, p.minute, p.second);
    ovkS7::additionalParameter(p.add_param_id, p.addParamWord(), r.extended);
    return completion;
}

} // namespace zmDecoders
