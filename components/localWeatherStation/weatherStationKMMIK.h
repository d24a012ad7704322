#pragma once
// The KM-MIK weather station: it sends its packets on its own; the component
// gathers the bytes of one transmission and cuts them into packets once the
// line has been quiet for three rounds.
#include "components/localWeatherStation/kmmikPackets.h"
#include "components/localWeatherStation/weatherStationBase.h"

#include <cstdint>

namespace comps {

class weatherStationKMMIK : public weatherStationBase {
public:
    static constexpr const char* trContext = "comps::weatherStationKMMIK";

    explicit weatherStationKMMIK(kvApp::kvApplication& application);
    ~weatherStationKMMIK() override;

    static const componentDescription& description();
    componentDescription getComponentDescription() const override { return description(); }

protected:
    void pollStep(cport::comPortInterface& endpoint, bool configured) override;

private:
    void processInput(cport::comPortInterface& endpoint);

    kmmik::packetCutter cutter_;
    int32_t idleCount_ = 0; // rounds in a row without input; the worker's own
};

} // namespace comps
