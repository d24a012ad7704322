#include "meteoSessions/msTelemetryProcessing/handlers/handlerPressure.h"

#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "options/kvOptionsLinkedCollection.h"

#include <algorithm>
#include <cmath>

KV_LOG_GROUP("tmHndPres", "Telemetry handler (pressure)", 4);

namespace meteoSession::telemetryProcessing {

namespace {
// A stored pressure below this is no usable reference.
constexpr double minReferencePressure = 0.001;

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

constexpr double degreesToRadians = M_PI / 180.0;

bool canServeAsReference(const record_t& r) {
    return r.coordFilt.geopotentialHeightValid && r.humiTempFilt.temperatureNoRadCorrValid &&
           r.humiTempFilt.humidityValid && r.pressureCalcValid;
}
} // namespace

handlerPressure::handlerPressure(MeteoSessionController* session)
    : fastOptionsBase(session ? session->getOptions()
                              : std::shared_ptr<kvOptions::kvOptionsLinkedCollection>()),
      session_(session) {}

void handlerPressure::optionsChanged() {
    if (!session_)
        return;
    const auto options = session_->getOptions();
    if (!options)
        return;
    // The out form leaves a field alone when the key is absent.
    options->getDouble("surface.pressure", surfacePressure_);
    options->getDouble("surface.height", surfaceHeight_);
    options->getDouble("station.pos.lat", stationLatitude_);
    // The station's height is above sea level; the records' heights the
    // layers start from are geopotential.
    surfaceGeopotential_ = geoUtils::geopotential_height(surfaceHeight_, stationLatitude_ * degreesToRadians);
    options->getDouble("surface.temp", surfaceTemperature_);
    options->getDouble("surface.humidity", surfaceHumidity_);
}

void handlerPressure::setSurfaceValues(double pressure, double height, double temperature, double humidity) {
    surfacePressure_ = pressure;
    surfaceHeight_ = height;
    surfaceGeopotential_ = height;
    surfaceTemperature_ = temperature;
    surfaceHumidity_ = humidity;
}

bool handlerPressure::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOG_V << "require pressure calc " << from << " to " << to;
    checkUpdate();

    auto& records = data.telemetry().records();
    const int32_t n = static_cast<int32_t>(records.size());
    const int32_t first = std::max(from, 0);
    const int32_t last = std::min(to, n - 1);
    const int32_t begin = data.beginIndex();

    for (int32_t i = first; i <= last; ++i) {
        record_t& r = records[i];
        if (!hasRequest(r.recalcFlags, reqPressure) || r.locked)
            continue;

        double h = 0;
        if (r.coordFilt.geopotentialHeightValid)
            h = r.coordFilt.geopotentialHeight;
        else if (r.coord.geopotentialHeightValid)
            h = r.coord.geopotentialHeight;
        else {
            // The height stages ask again when they give it one. A request left waiting would
            // join every later record's range: a flight without heights (no geoid grid, no
            // position) would go over all its records again for each new one.
            dropRequests(r.recalcFlags, reqPressure);
            continue;
        }

        double p0 = surfacePressure_;
        double h0 = surfaceGeopotential_;
        double t0 = surfaceTemperature_;
        double rh0 = surfaceHumidity_;
        for (int32_t j = i - 1; j >= 0 && j >= begin; --j) {
            const record_t& ref = records[j];
            if (!canServeAsReference(ref))
                continue;
            if (ref.pressureCalc >= minReferencePressure) {
                p0 = ref.pressureCalc;
                h0 = ref.coordFilt.geopotentialHeight;
                t0 = ref.humiTempFilt.temperatureNoRadCorr;
                rh0 = ref.humiTempFilt.humidity;
            }
            break;
        }

        double rh = rh0;
        if (r.humiTempFilt.humidityValid)
            rh = (rh0 + r.humiTempFilt.humidity) / 2;
        else if (r.humiTemp.humidityValid)
            rh = (rh0 + r.humiTemp.humidity) / 2;
        double t = t0;
        if (r.humiTempFilt.temperatureNoRadCorrValid)
            t = (t0 + r.humiTempFilt.temperatureNoRadCorr) / 2;
        else if (r.humiTemp.temperatureNoRadCorrValid)
            t = (t0 + r.humiTemp.temperatureNoRadCorr) / 2;

        const double p = pressureAtHeight(p0, h0, h, rh, t);
        dropRequests(r.recalcFlags, reqPressure);
        // A layer at absolute zero or similar nonsense gives no pressure rather
        // than a poisoned reference for everything above.
        if (std::isfinite(p)) {
            r.pressureCalc = p;
            r.pressureCalcValid = true;
        } else {
            r.pressureCalcValid = false;
        }
    }
    return true;
}

} // namespace meteoSession::telemetryProcessing
