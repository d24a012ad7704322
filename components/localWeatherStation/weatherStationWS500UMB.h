#pragma once
// The WS500-UMB compact weather station: polled every 5 s with a UMB request
// for five channels; each reply becomes one reading for the sessions.
#include "components/localWeatherStation/umbFrames.h"
#include "components/localWeatherStation/weatherStationBase.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace comps {

class weatherStationWS500UMB : public weatherStationBase {
public:
    static constexpr const char* trContext = "comps::weatherStationWS500UMB";
    static constexpr uint16_t stationAddress = 0x7001;
    static constexpr uint16_t ownAddress = 0xF001;
    static constexpr std::chrono::milliseconds requestPeriod{5000};

    explicit weatherStationWS500UMB(kvApp::kvApplication& application);
    ~weatherStationWS500UMB() override;

    static const componentDescription& description();
    componentDescription getComponentDescription() const override { return description(); }

    // The request for the five channels.
    static std::vector<uint8_t> request();
    // The reading of one reply's channel values.
    static stationReading_t readingOf(const umb::channelValues_t& values);

protected:
    void pollStep(cport::comPortInterface& endpoint, bool configured) override;

private:
    umb::frameReceiver receiver_;
    // This instance's own schedule: the first poll sends at once.
    std::chrono::steady_clock::time_point nextRequest_{};
};

} // namespace comps
