#pragma once
// Solar radiation correction of the sonde temperature (unfiltered and
// filtered) and the dew points derived from humidity and temperature.
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"
#include "options/fastOptionsBase.h"

#include <cstdint>
#include <string>

namespace meteoSession {
class MeteoSessionController;
}

namespace meteoSession::telemetryProcessing {

class handlerDewPointRadCorr : public telemetryHandlerBase, private kvOptions::fastOptionsBase {
public:
    explicit handlerDewPointRadCorr(MeteoSessionController* session);

    static uint32_t flagMask() { return stageDewPointRadCorr; }

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }
    void optionsChanged() override;

    // Correction in °C to subtract from the temperature at (lat, lon, h) and
    // the absolute time; 0 at night, below the ramp start, or when the
    // coefficients give no finite value.
    double radiationCorrection(double lat, double lon, double h, double time, double timeOffset) const;

    // Used by tests and by radiationCorrection; normally copied from the
    // session at each run.
    void setCoefficients(double k1, double k2, double k3);
    void setCorrectionHeights(double begin, double end);
    double correctionBegin() const { return correctionBegin_; }
    double correctionEnd() const { return correctionEnd_; }

private:
    MeteoSessionController* session_;
    double correctionBegin_ = 0;
    double correctionEnd_ = 0;
    double k1_ = 0;
    double k2_ = 0;
    double k3_ = 0;
    const std::string name_ = "Dew point/rad corr";
};

} // namespace meteoSession::telemetryProcessing
