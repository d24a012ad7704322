#pragma once
// Wind (raw and filtered) from successive sonde positions, with the start
// correction towards the surface wind; vertical velocity; the plain angle
// (direction without jumps at north); range, azimuth and elevation of the
// sonde seen from the station.
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"
#include "options/fastOptionsBase.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kvBaseTypes {
struct zmTelemetryRecordStruct;
struct zmTelemetryPartWindSpeed;
} // namespace kvBaseTypes

namespace meteoSession {
class MeteoSessionController;
}

namespace meteoSession::telemetryProcessing {

class handlerWindSpeed : public telemetryHandlerBase, private kvOptions::fastOptionsBase {
public:
    enum correctionMethod_t : int32_t { correctEveryPoint = 0, correctFirstGoodPoint = 1 };

    explicit handlerWindSpeed(MeteoSessionController* session);

    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }
    void optionsChanged() override;

    static uint32_t flagMask() { return stageWindSpeed; }

    // One plain-angle step: current's plain angle and offset continue previous's
    // direction without a jump at north. Returns the new offset.
    static double calcPlainAngle(const kvBaseTypes::zmTelemetryPartWindSpeed& previous,
                                 kvBaseTypes::zmTelemetryPartWindSpeed& current);

private:
    void plainAngle(kvBaseTypes::zmTelemetryRecordStruct* previous,
                    kvBaseTypes::zmTelemetryRecordStruct& record, bool filtered) const;
    void locatorGeometry(kvBaseTypes::zmTelemetryRecordStruct& record) const;

    MeteoSessionController* session_;
    std::string name_ = "Windspeed calc";
    bool correctionEnabled_ = true;
    std::atomic<int32_t> correctionMethod_{correctFirstGoodPoint};
    std::atomic<double> stabilisationTime_{0};
    std::atomic<double> surfaceSpeed_{0};
    std::atomic<double> surfaceDirection_{0};
    std::atomic<double> stationX_{0};
    std::atomic<double> stationY_{0};
    std::atomic<double> stationZ_{0};
    std::atomic<double> stationLat_{0};
    std::atomic<double> stationLon_{0};
    std::atomic<double> stationAlt_{0};
};

} // namespace meteoSession::telemetryProcessing
