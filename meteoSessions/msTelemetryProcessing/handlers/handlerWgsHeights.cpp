#include "meteoSessions/msTelemetryProcessing/handlers/handlerWgsHeights.h"

#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/egmCorrectorInterpolator.h"
#include "geoMath/geoUtils.h"

#include <algorithm>
#include <memory>

namespace meteoSession::telemetryProcessing {

namespace {

// This unit serves two handlers, each with its own log group.
logGroup_t wgsLogGroup("tmHndWgsC", "Telemetry handler (WGS calculator)", 4);
logGroup_t egmLogGroup("tmHndHeGm", "Telemetry handler (Heights)", 4);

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
        geoUtils::geopotential_height(coord.heightCorrected, coord.wgs84.lat * geoUtils::degToRad);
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
        if (hasRequest(record.recalcFlags, reqGeodeticRaw)) {
            if (record.coord.ecefValid) {
                toGeodetic(record.coord);
                addRequests(record.recalcFlags, reqCorrectedHeightRaw | reqPressure);
            }
            dropRequests(record.recalcFlags, reqGeodeticRaw);
        }
        if (hasRequest(record.recalcFlags, reqGeodeticFilt)) {
            if (record.coordFilt.ecefValid) {
                toGeodetic(record.coordFilt);
                addRequests(record.recalcFlags, reqCorrectedHeightFilt | reqPressure);
            }
            dropRequests(record.recalcFlags, reqGeodeticFilt);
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
        if (hasRequest(record.recalcFlags, reqCorrectedHeightRaw)) {
            if (correctHeight(record.coord, geoid.get()))
                addRequests(record.recalcFlags, reqGeopotentialRaw);
            dropRequests(record.recalcFlags, reqCorrectedHeightRaw);
        }
        if (hasRequest(record.recalcFlags, reqCorrectedHeightFilt)) {
            if (correctHeight(record.coordFilt, geoid.get()))
                addRequests(record.recalcFlags, reqGeopotentialFilt);
            dropRequests(record.recalcFlags, reqCorrectedHeightFilt);
        }
        if (hasRequest(record.recalcFlags, reqGeopotentialRaw)) {
            if (geopotential(record.coord))
                addRequests(record.recalcFlags, reqPressure);
            dropRequests(record.recalcFlags, reqGeopotentialRaw);
        }
        if (hasRequest(record.recalcFlags, reqGeopotentialFilt)) {
            if (geopotential(record.coordFilt))
                addRequests(record.recalcFlags, reqPressure);
            dropRequests(record.recalcFlags, reqGeopotentialFilt);
        }
    }
    return true;
}

} // namespace meteoSession::telemetryProcessing
