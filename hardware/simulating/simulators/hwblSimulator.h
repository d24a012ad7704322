#pragma once
// Replays a hardware log (".hwbl") into the components it was recorded from.
#include "hardware/simulating/simulators/hwblFile.h"
#include "hardware/simulating/simulators/simulatorBase.h"

#include <shared_mutex>
#include <string>
#include <vector>

namespace simulator {

class hwblSimulator : public simulatorBase {
public:
    // Starts loading the file at once on the replay thread.
    hwblSimulator(std::weak_ptr<hardware::zmBaseStationHardware> hardware, kvApp::taskControl* tasks,
                  std::string path);
    ~hwblSimulator() override;

    void time(uint32_t ms) override;
    // Also drops the wait for the next record.
    void setSpeed(double factor) override;

private:
    // The replay thread's pause after the last record and between due checks.
    static constexpr uint32_t endPauseMs = 20;
    static constexpr uint32_t waitPauseMs = 10;
    void loadFile() override;
    uint32_t playDueRecords() override;
    // Fails with the error, logged with its place in the file.
    void refuse(uint32_t error);
    void dispatchRecord(const uint8_t* body, uint32_t size);
    // Hands on the bit records gathered so far as one message.
    void dispatchGathered();

    // At most this many payload bytes of consecutive bit records go as one message.
    static constexpr size_t gatherLimitBytes = 48000;

    mutable std::shared_mutex headerLock_; // guards everything below
    hwblFile file_;
    uint64_t anchorTick_ = 0; // 0: not anchored
    uint64_t nextIndex_ = 0;
    uint64_t anchorTime_ = 0;
    // The payloads of consecutive telemetry bit records of one component, due in the same pass.
    std::vector<uint8_t> gathered_;
    uint32_t gatheredIndex_ = 0;
};

} // namespace simulator
