#pragma once
// Geodetic positions from ECEF (WGS calculator), then heights above the geoid
// and geopotential heights (EGM corrector), each for the raw and the filtered
// position.
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace egm2008 {
class correctorInterpolator;
}
namespace meteoSession {
class MeteoSessionController;
}

namespace meteoSession::telemetryProcessing {

class handlerWgsCalculator : public telemetryHandlerBase {
public:
    handlerWgsCalculator() = default;

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }

    static uint32_t flagMask() { return stageWgsCalculator; }

private:
    std::string name_ = "wgs calc";
};

class handlerEgmCorrector : public telemetryHandlerBase {
public:
    // The session may be null: heights are then taken without geoid correction.
    explicit handlerEgmCorrector(MeteoSessionController* session) : session_(session) {}
    // Without a session: a fixed geoid (may be null), for tools and tests.
    explicit handlerEgmCorrector(std::shared_ptr<egm2008::correctorInterpolator> geoid)
        : session_(nullptr), fixedGeoid_(std::move(geoid)) {}

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }

    static uint32_t flagMask() { return stageEgmCorrector; }

private:
    MeteoSessionController* session_;
    std::shared_ptr<egm2008::correctorInterpolator> fixedGeoid_;
    std::string name_ = "EGEM Corrector";
};

} // namespace meteoSession::telemetryProcessing
