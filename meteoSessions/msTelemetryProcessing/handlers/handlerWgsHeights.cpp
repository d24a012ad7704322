#include "meteoSessions/msTelemetryProcessing/handlers/handlerWgsHeights.h"

#include "debugging/logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/geoMath/egmCorrectorInterpolator.h"
#include "meteoSessions/geoMath/geoUtils.h"

#include <algorithm>
#include <memory>

namespace meteoSession::telemetryProcessing {

namespace {

// This unit serves two handlers, each with its own log group.
logGroup_t wgsLogGroup("tmHndWgsC", "Telemetry handler (WGS calculator)", 4);
logGroup_t egmLogGroup("tmHndHeGm", "Telemetry handler (Heights)", 4);

constexpr double degToRad = 0.017453292519943295;
constexpr uint32_t flagPressure = 0x00000800u;

bool hasBits(const kvBaseTypes::zmTelemetryRecordStruct& record, uint32_t bits) {
    return (static_cast<uint32_t>(record.recalcFlags) & bits) != 0;
}

void setBits(kvBaseTypes::zmTelemetryRecordStruct& record, uint32_t bits) {
    record.recalcFlags = static_cast<int32_t>(static_cast<uint32_t>(record.recalcFlags) | bits);
}

void clearBits(kvBaseTypes::zmTelemetryRecordStruct& record, uint32_t bits) {
    record.recalcFlags = static_cast<int32_t>(static_cast<uint32_t>(record.recalcFlags) & ~bits);
}

void toGeodetic(kvBaseTypes::zmTelemetryPartCoordRecord& coord) {
    if (coord.ecefValid)
        coord.wgs84Valid = geoUtils::ecef_to_wgs84(coord.ecef, coord.wgs84);
}

// Height above the geoid; false when it could not be computed.
bool correctHeight(kvBaseTypes::zmTelemetryPartCoordRecord& coord, egm2008::correctorInterpolator* geoid) {
    if (!coord.wgs84Valid)
        return false;
    if (!geoid) {
        coord.heightCorrected = coord.wgs84.alt;
        coord.heightCorrectedValid = true;
        return true;
    }
    float undulation = 0;
    if (!geoid->calcValue(static_cast<float>(coord.wgs84.lat), static_cast<float>(coord.wgs84.lon),
                          undulation)) {
        coord.heightCorrectedValid = false;
        return false;
    }
    coord.heightCorrected = coord.wgs84.alt - undulation;
    coord.heightCorrectedValid = true;
    return true;
}

bool geopotential(kvBaseTypes::zmTelemetryPartCoordRecord& coord) {
    if (!coord.heightCorrectedValid || !coord.wgs84Valid)
        return false;
    coord.geopotentialHeight =
        geoUtils::geopotential_height(coord.heightCorrected, coord.wgs84.lat * degToRad);
    coord.geopotentialHeightValid = true;
    return true;
}

} // namespace

bool handlerWgsCalculator::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOG_AT(wgsLogGroup, ::kvLog::verbose, this)
        << "require wgs calculating from " << static_cast<uint32_t>(from) << " to "
        << static_cast<uint32_t>(to);
    auto& records = data.telemetry().records();
    const int32_t last = std::min(to, static_cast<int32_t>(records.size()) - 1);
    for (int32_t i = std::max(from, 0); i <= last; ++i) {
        auto& record = records[i];
        if (record.locked)
            continue;
        if (hasBits(record, flagWgs)) {
            if (record.coord.ecefValid) {
                toGeodetic(record.coord);
                setBits(record, handlerEgmCorrector::flagCorrected | flagPressure);
            }
            clearBits(record, flagWgs);
        }
        if (hasBits(record, flagWgsFilt)) {
            if (record.coordFilt.ecefValid) {
                toGeodetic(record.coordFilt);
                setBits(record, handlerEgmCorrector::flagCorrectedFilt | flagPressure);
            }
            clearBits(record, flagWgsFilt);
        }
    }
    return true;
}

bool handlerEgmCorrector::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOG_AT(egmLogGroup, ::kvLog::verbose, this)
        << "require EGM correcting and geopotential calc " << static_cast<uint32_t>(from) << " to "
        << static_cast<uint32_t>(to);
    std::shared_ptr<egm2008::correctorInterpolator> geoid =
        session_ ? session_->getEgmInterpolator() : fixedGeoid_;
    auto& records = data.telemetry().records();
    const int32_t last = std::min(to, static_cast<int32_t>(records.size()) - 1);
    for (int32_t i = std::max(from, 0); i <= last; ++i) {
        auto& record = records[i];
        if (record.locked)
            continue;
        if (hasBits(record, flagCorrected)) {
            if (correctHeight(record.coord, geoid.get()))
                setBits(record, flagGeopotential);
            clearBits(record, flagCorrected);
        }
        if (hasBits(record, flagCorrectedFilt)) {
            if (correctHeight(record.coordFilt, geoid.get()))
                setBits(record, flagGeopotentialFilt);
            clearBits(record, flagCorrectedFilt);
        }
        if (hasBits(record, flagGeopotential)) {
            if (geopotential(record.coord))
                setBits(record, flagPressure);
            clearBits(record, flagGeopotential);
        }
        if (hasBits(record, flagGeopotentialFilt)) {
            if (geopotential(record.coordFilt))
                setBits(record, flagPressure);
            clearBits(record, flagGeopotentialFilt);
        }
    }
    return true;
}

} // namespace meteoSession::telemetryProcessing
