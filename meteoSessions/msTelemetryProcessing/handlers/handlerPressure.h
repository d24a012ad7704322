#pragma once
// Pressure from height, layer by layer upwards: each record's pressure follows
// from the nearest lower record that has one, the first layer from the
// surface observation of the session.
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"
#include "options/fastOptionsBase.h"

#include <cstdint>
#include <string>

namespace meteoSession {
class MeteoSessionController;
}

namespace meteoSession::telemetryProcessing {

class handlerPressure : public telemetryHandlerBase, private kvOptions::fastOptionsBase {
public:
    explicit handlerPressure(MeteoSessionController* session);

    static uint32_t flagMask() { return stagePressure; }

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }
    void optionsChanged() override;

    double surfacePressure() const { return surfacePressure_; }
    double surfaceHeight() const { return surfaceHeight_; } // metres above sea level
    // The surface's height as the records' heights are: geopotential metres
    // at the station's latitude ("station.pos.lat").
    double surfaceGeopotential() const { return surfaceGeopotential_; }
    double surfaceHumidity() const { return surfaceHumidity_; }
    double surfaceTemperature() const { return surfaceTemperature_; }
    // Replaces the cached surface observation until the session options next
    // change; for a handler without a session, which knows no latitude: the
    // height is taken as geopotential already.
    void setSurfaceValues(double pressure, double height, double temperature, double humidity);

private:
    MeteoSessionController* session_;
    // The session configuration's defaults, so that a session whose options
    // lack these keys still computes plausible pressures.
    double surfacePressure_ = 1000;
    double surfaceHeight_ = 250;
    double surfaceGeopotential_ = 250;
    double stationLatitude_ = 45;
    double surfaceHumidity_ = 50;
    double surfaceTemperature_ = 22;
    const std::string name_ = "Pressure calc";
};

} // namespace meteoSession::telemetryProcessing
