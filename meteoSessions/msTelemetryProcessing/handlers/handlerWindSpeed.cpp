#include "meteoSessions/msTelemetryProcessing/handlers/handlerWindSpeed.h"

#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "options/kvOptionsLinkedCollection.h"

#include <algorithm>
#include <cmath>
#include <memory>

KV_LOG_GROUP("tmHndSpd", "Telemetry handler (wind speed)", 4);

namespace meteoSession::telemetryProcessing {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> windSessionOptions(MeteoSessionController* session) {
    return session ? session->getOptions() : nullptr;
}

void verticalVelocity(const record_t& previous, record_t& record, bool filtered) {
    const auto& prevCoord = filtered ? previous.coordFilt : previous.coord;
    const auto& coord = filtered ? record.coordFilt : record.coord;
    double& value = filtered ? record.verticalVelocityFilt : record.verticalVelocity;
    bool& valid = filtered ? record.verticalVelocityFiltValid : record.verticalVelocityValid;
    if (!previous.referenceTimeValid || !record.referenceTimeValid || !prevCoord.wgs84Valid ||
        !coord.wgs84Valid)
        return;
    const double dt = record.referenceTime - previous.referenceTime;
    // Two records with one reference time give no velocity.
    if (dt == 0) {
        valid = false;
        return;
    }
    value = (coord.wgs84.alt - prevCoord.wgs84.alt) / dt;
    valid = true;
}

} // namespace

handlerWindSpeed::handlerWindSpeed(MeteoSessionController* session)
    : fastOptionsBase(windSessionOptions(session)), session_(session) {}

void handlerWindSpeed::optionsChanged() {
    auto options = windSessionOptions(session_);
    if (!options)
        return;
    correctionEnabled_ = options->getBool("start.wsi.use", true);
    correctionMethod_ = static_cast<int32_t>(options->getLLong("start.wsi.type", int64_t{1}));
    stabilisationTime_ = options->getDouble("start.wsi.tust", 6.0);
    surfaceSpeed_ = options->getDouble("surface.wind.speed", 0.0);
    surfaceDirection_ = options->getDouble("surface.wind.dir", 0.0);
    stationLat_ = options->getDouble("station.pos.lat", stationLat_.load());
    stationLon_ = options->getDouble("station.pos.lon", stationLon_.load());
    stationAlt_ = options->getDouble("station.pos.alt", stationAlt_.load());
    kvBaseTypes::EcefVector_t station;
    geoUtils::wgs84_to_ecef({stationLat_.load(), stationLon_.load(), stationAlt_.load()}, station);
    stationX_ = station.x;
    stationY_ = station.y;
    stationZ_ = station.z;
}

double handlerWindSpeed::calcPlainAngle(const kvBaseTypes::zmTelemetryPartWindSpeed& previous,
                                        kvBaseTypes::zmTelemetryPartWindSpeed& current) {
    double offset = previous.plainAngleOffset;
    const double x = current.dirGrad + offset;
    if (x > previous.dirGradPlain + 181)
        offset -= 360;
    else if (x < previous.dirGradPlain - 181)
        offset += 360;
    current.plainAngleOffset = offset;
    current.dirGradPlain = current.dirGrad + offset;
    current.dirGradPlainValid = true;
    return offset;
}

void handlerWindSpeed::plainAngle(record_t* previous, record_t& record, bool filtered) const {
    auto& wind = filtered ? record.windFilt : record.wind;
    wind.dirGradPlain = wind.dirGrad;
    wind.dirGradPlainValid = wind.dirGradValid;
    const auto* prevWind = previous ? (filtered ? &previous->windFilt : &previous->wind) : nullptr;
    if (prevWind && wind.dirGradValid && prevWind->dirGradValid)
        calcPlainAngle(*prevWind, wind);
    else
        wind.plainAngleOffset = 0;
}

void handlerWindSpeed::locatorGeometry(record_t& record) const {
    const kvBaseTypes::zmTelemetryPartCoordRecord* coord = nullptr;
    if (record.coordFilt.ecefValid && record.coordFilt.wgs84Valid)
        coord = &record.coordFilt;
    else if (record.coord.ecefValid && record.coord.wgs84Valid)
        coord = &record.coord;
    if (!coord) {
        record.raeValid = false;
        return;
    }
    const double dx = coord->ecef.x - stationX_.load();
    const double dy = coord->ecef.y - stationY_.load();
    const double dz = coord->ecef.z - stationZ_.load();
    const double range = geoUtils::vector_length(-dx, -dy, -dz);
    const double lat = stationLat_.load() * geoUtils::degToRad;
    const double lon = stationLon_.load() * geoUtils::degToRad;
    record.rae.range = range;
    // A sonde standing at the station has no direction: leave it level, due north.
    if (range > 0) {
        const double sine = std::clamp((coord->wgs84.alt - stationAlt_.load()) / range, -1.0, 1.0);
        record.rae.elevation = std::asin(sine) * geoUtils::radToDeg;
    } else {
        record.rae.elevation = 0;
    }
    const double north =
        -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz;
    const double east = -std::sin(lon) * dx + std::cos(lon) * dy;
    double azimuth = (range > 0) ? std::atan2(east, north) * geoUtils::radToDeg : 0.0;
    if (azimuth < 0)
        azimuth += 360;
    if (azimuth >= 360)
        azimuth -= 360;
    record.rae.azimuth = azimuth;
    record.raeValid = true;
}

bool handlerWindSpeed::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOGO_V << "require speed calculating from " << static_cast<uint32_t>(from) << " to "
             << static_cast<uint32_t>(to);
    checkUpdate();

    auto& records = data.telemetry().records();
    const int32_t n = static_cast<int32_t>(records.size());
    if (n == 0)
        return true;
    const int32_t first = std::max(from, 0);
    const int32_t last = std::min(to, n - 1);

    const int32_t e = data.beginIndex();
    const double t0 = records[e].referenceTime;
    const double stabilisation = stabilisationTime_.load();
    const double surfaceSpeed = surfaceSpeed_.load();
    const double surfaceDirection = surfaceDirection_.load();
    const int32_t method = correctionMethod_.load();
    bool correction = false;
    int32_t c = e;
    if (records[e].referenceTimeValid) {
        if (correctionEnabled_ && method == correctFirstGoodPoint) {
            // Records without a reference time cannot end the stabilisation.
            for (int32_t k = e + 1; k < n; ++k) {
                if (records[k].referenceTimeValid && records[k].referenceTime > t0 + stabilisation) {
                    c = k;
                    break;
                }
            }
            correction = c >= from && e <= to;
        } else {
            correction = correctionEnabled_;
        }
    }

    auto windStep = [&](int32_t i, bool filtered) {
        auto& record = records[i];
        auto& wind = filtered ? record.windFilt : record.wind;
        if (i > 0) {
            const auto& prevCoord = filtered ? records[i - 1].coordFilt : records[i - 1].coord;
            const auto& coord = filtered ? record.coordFilt : record.coord;
            geoUtils::wind_from_positions(prevCoord.ecef, prevCoord.ecefValid, coord.ecef, coord.ecefValid,
                                          coord.wgs84, coord.wgs84Valid, records[i - 1].referenceTime,
                                          records[i - 1].referenceTimeValid, record.referenceTime,
                                          record.referenceTimeValid, wind);
        }
        if (!correction || !wind.speedValid || !record.referenceTimeValid)
            return;
        const double t = record.referenceTime;
        if (method == correctEveryPoint && i >= e) {
            if (t0 + stabilisation > t)
                geoUtils::blend_surface_wind(surfaceSpeed, surfaceDirection, t0, t, t0 + stabilisation, wind,
                                             wind);
        } else if (method == correctFirstGoodPoint && i < c) {
            const auto& source = filtered ? records[c].windFilt : records[c].wind;
            geoUtils::blend_surface_wind(surfaceSpeed, surfaceDirection, t0, t, records[c].referenceTime,
                                         source, wind);
        }
    };

    for (int32_t i = first; i <= last; ++i) {
        auto& record = records[i];
        if (record.locked)
            continue;
        record_t* previous = i > 0 ? &records[i - 1] : nullptr;
        if (hasRequest(record.recalcFlags, reqWindRaw)) {
            windStep(i, false);
            dropRequests(record.recalcFlags, reqWindRaw);
            addRequests(record.recalcFlags, reqPlainAngleRaw);
        }
        if (hasRequest(record.recalcFlags, reqWindFilt)) {
            windStep(i, true);
            dropRequests(record.recalcFlags, reqWindFilt);
            addRequests(record.recalcFlags, reqPlainAngleFilt);
        }
        if (hasRequest(record.recalcFlags, reqVerticalVelocityRaw)) {
            if (previous)
                verticalVelocity(*previous, record, false);
            dropRequests(record.recalcFlags, reqVerticalVelocityRaw);
        }
        if (hasRequest(record.recalcFlags, reqVerticalVelocityFilt)) {
            if (previous)
                verticalVelocity(*previous, record, true);
            dropRequests(record.recalcFlags, reqVerticalVelocityFilt);
        }
        if (hasRequest(record.recalcFlags, reqPlainAngleRaw)) {
            plainAngle(previous, record, false);
            dropRequests(record.recalcFlags, reqPlainAngleRaw);
        }
        if (hasRequest(record.recalcFlags, reqPlainAngleFilt)) {
            plainAngle(previous, record, true);
            dropRequests(record.recalcFlags, reqPlainAngleFilt);
        }
        if (hasRequest(record.recalcFlags, reqLocatorGeometry)) {
            if (!(record.originFlags & kvBaseTypes::originLocatorRae))
                locatorGeometry(record);
            dropRequests(record.recalcFlags, reqLocatorGeometry);
        }
    }
    return true;
}

} // namespace meteoSession::telemetryProcessing
