#pragma once
// Smooths the sonde track: penalized regression splines through the raw ECEF
// positions against the reference time, fitted over sliding windows.
#include "meteoSessions/msTelemetryProcessing/handlers/penalisedSpline.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"
#include "options/fastOptionsBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace meteoSession {
class MeteoSessionController;
}

namespace meteoSession::telemetryProcessing {

class handlerCoordsFilter : public telemetryHandlerBase, private kvOptions::fastOptionsBase {
public:
    explicit handlerCoordsFilter(MeteoSessionController* session);

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }
    void optionsChanged() override;

    // Does the whole work of telemetryProcessing; from may move down, to is clamped.
    void filterWindow(telemetryDataClass& data, int32_t& from, int32_t& to);

    static uint32_t flagMask() { return stageCoordsFilter; }

    bool filteringDisabled() const { return filteringDisabled_; }

private:
    MeteoSessionController* session_;
    bool filteringDisabled_ = false;
    double penalty_ = 3.4;
    // Kept between windows so that a window allocates nothing.
    penalisedSpline splines_[3];
    std::vector<int32_t> indexes_;
    std::vector<double> xs_;
    std::vector<double> axisValues_[3];
    int32_t windowSize_ = 120;
    int32_t margin_ = 20;
    std::string name_ = "Coords filter";
};

} // namespace meteoSession::telemetryProcessing
