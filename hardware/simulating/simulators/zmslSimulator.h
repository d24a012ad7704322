#pragma once
// Replays a session log (".ZMSL") into the set's tuner channel: telemetry,
// channel status and spectrum records become the channel's replay messages.
#include "hardware/simulating/simulators/simulatorBase.h"
#include "hardware/simulating/simulators/zmslFile.h"

#include <shared_mutex>
#include <string>
#include <vector>

namespace simulator {

class zmslSimulator : public simulatorBase {
public:
    static constexpr double defaultChannelFrequency = 403000000.0;

    // Starts loading the file at once on the replay thread.
    zmslSimulator(std::weak_ptr<hardware::zmBaseStationHardware> hardware, kvApp::taskControl* tasks,
                  std::string path);
    ~zmslSimulator() override;

    void time(uint32_t ms) override;

private:
    // The replay thread's pause after the last record and between due checks.
    static constexpr uint32_t endPauseMs = 100;
    static constexpr uint32_t waitPauseMs = 10;
    void loadFile() override;
    uint32_t playDueRecords() override;

    mutable std::shared_mutex indexLock_; // guards everything below
    zmslFile file_;
    uint64_t anchorTick_ = 0; // 0: anchored at the next pass
    uint64_t nextIndex_ = 0;
    uint64_t anchorTime_ = 0;
    double channelFrequency_ = defaultChannelFrequency;
    std::vector<uint8_t> message_;
};

} // namespace simulator
