#pragma once
// First stage of the chain: carries the reference time across midnight and
// gives every record its time since the launch record.
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"

#include <cstdint>
#include <string>

namespace meteoSession::telemetryProcessing {

class handlerFlyTime : public telemetryHandlerBase {
public:
    // A backward jump larger than this is taken as the next day.
    static constexpr double newDayJump = 80000.0;
    static constexpr double daySeconds = 86400.0;

    handlerFlyTime() = default;

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }

    static uint32_t flagMask() { return stageFlightTime; }

private:
    std::string name_ = "Fly time";
};

} // namespace meteoSession::telemetryProcessing
