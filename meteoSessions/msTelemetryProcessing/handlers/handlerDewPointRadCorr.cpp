#include "meteoSessions/msTelemetryProcessing/handlers/handlerDewPointRadCorr.h"

#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "options/kvOptionsLinkedCollection.h"

#include <cmath>

KV_LOG_GROUP("tmHndRdCrr", "Telemetry handler (radiation correction)", 4);

namespace meteoSession::telemetryProcessing {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

// Height of the record for the correction ramp: the best height available,
// else the WGS-84 height of the position used.
double correctionHeight(const record_t& r, double positionHeight) {
    if (r.coordFilt.geopotentialHeightValid)
        return r.coordFilt.geopotentialHeight;
    if (r.coord.geopotentialHeightValid)
        return r.coord.geopotentialHeight;
    if (r.coordFilt.heightCorrectedValid)
        return r.coordFilt.heightCorrected;
    if (r.coord.heightCorrectedValid)
        return r.coord.heightCorrected;
    return positionHeight;
}

// Dew point into (value, valid) from the humidity and the corrected, else
// uncorrected, temperature; left alone when either is missing.
void updateDewPoint(kvBaseTypes::zmTelemetryPartHumiTempStruct& part) {
    if (!part.humidityValid)
        return;
    double t = 0;
    if (part.temperatureValid)
        t = part.temperature;
    else if (part.temperatureNoRadCorrValid)
        t = part.temperatureNoRadCorr;
    else
        return;
    const double dewPoint = calcDewPoint(t, part.humidity);
    if (!std::isfinite(dewPoint))
        return;
    part.dewPoint = dewPoint;
    part.dewPointValid = true;
}

// Corrected temperature from the uncorrected one; a record without an
// uncorrected temperature keeps whatever corrected value it carries.
void applyCorrection(kvBaseTypes::zmTelemetryPartHumiTempStruct& part, double correction) {
    if (!part.temperatureNoRadCorrValid)
        return;
    part.temperature = part.temperatureNoRadCorr - correction;
    part.temperatureValid = true;
}
} // namespace

handlerDewPointRadCorr::handlerDewPointRadCorr(MeteoSessionController* session)
    : fastOptionsBase(session ? session->getOptions()
                              : std::shared_ptr<kvOptions::kvOptionsLinkedCollection>()),
      session_(session) {}

void handlerDewPointRadCorr::optionsChanged() {
    if (!session_)
        return;
    const auto options = session_->getOptions();
    if (!options)
        return;
    // The out form leaves a field alone when the key is absent.
    options->getDouble("rcorr.begin", correctionBegin_);
    options->getDouble("rcorr.end", correctionEnd_);
}

void handlerDewPointRadCorr::setCoefficients(double k1, double k2, double k3) {
    k1_ = k1;
    k2_ = k2;
    k3_ = k3;
}

void handlerDewPointRadCorr::setCorrectionHeights(double begin, double end) {
    correctionBegin_ = begin;
    correctionEnd_ = end;
}

double handlerDewPointRadCorr::radiationCorrection(double lat, double lon, double h, double time,
                                                   double timeOffset) const {
    // Unset coefficients (the decoders' defaults) mean no correction at all.
    if (k1_ == 0 && k2_ == 0 && k3_ == 0)
        return 0;
    if (h <= correctionBegin_)
        return 0;

    double sun[2] = {0, 0};
    geoUtils::calcSunPosition(sun, lat, lon, time, timeOffset);
    const double elevation = sun[1];
    if (!(elevation > 0))
        return 0;

    const double full = std::exp(k1_ * (h / 1000.0 - 1.0 / (k2_ * elevation + k3_)));
    double correction = full;
    if (h < correctionEnd_)
        correction = full * (h - correctionBegin_) / (correctionEnd_ - correctionBegin_);
    return std::isfinite(correction) ? correction : 0;
}

bool handlerDewPointRadCorr::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOG_V << "require dewpoint and radcorr " << from << " to " << to;
    checkUpdate();
    if (session_) {
        const auto k = session_->getRadCorrCoefficients();
        setCoefficients(k[0], k[1], k[2]);
    }

    auto& records = data.telemetry().records();
    const int32_t n = static_cast<int32_t>(records.size());
    const int32_t first = std::max(from, 0);
    const int32_t last = std::min(to, n - 1);
    const sessionAttributes attributes(data);

    for (int32_t i = first; i <= last; ++i) {
        record_t& r = records[i];
        if (r.locked)
            continue;

        if (hasRequest(r.recalcFlags, reqRadCorrRaw | reqRadCorrFilt)) {
            double lat = 0;
            double lon = 0;
            double alt = 0;
            if (r.coordFilt.wgs84Valid) {
                lat = r.coordFilt.wgs84.lat;
                lon = r.coordFilt.wgs84.lon;
                alt = r.coordFilt.wgs84.alt;
            } else if (r.coord.wgs84Valid) {
                lat = r.coord.wgs84.lat;
                lon = r.coord.wgs84.lon;
                alt = r.coord.wgs84.alt;
            }
            const double h = correctionHeight(r, alt);
            const double correction =
                r.referenceTimeValid ? radiationCorrection(lat, lon, h, attributes.recordTime(r), 0) : 0;

            if (hasRequest(r.recalcFlags, reqRadCorrRaw)) {
                dropRequests(r.recalcFlags, reqRadCorrRaw);
                applyCorrection(r.humiTemp, correction);
            }
            if (hasRequest(r.recalcFlags, reqRadCorrFilt)) {
                dropRequests(r.recalcFlags, reqRadCorrFilt);
                applyCorrection(r.humiTempFilt, correction);
            }
        }
        if (hasRequest(r.recalcFlags, reqDewPointRaw)) {
            dropRequests(r.recalcFlags, reqDewPointRaw);
            updateDewPoint(r.humiTemp);
        }
        if (hasRequest(r.recalcFlags, reqDewPointFilt)) {
            dropRequests(r.recalcFlags, reqDewPointFilt);
            updateDewPoint(r.humiTempFilt);
        }
    }
    return true;
}

} // namespace meteoSession::telemetryProcessing
