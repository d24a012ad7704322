#pragma once
// The flip of a tracking locator: moves the antenna from a target beyond the
// zenith (negative elevation) to the same direction on the near side, with
// the telemetry blanked and angle auto tracking suspended while it swings.
// One step runs each time the command core finds it due; the caller hands in
// the tick count (ms), so the sequence keeps no clock of its own.
//
// startFlip() and isRunning() may be called from any thread; step() only
// from the command core. startFlip() writes the step and its tick before it
// sets the running flag (release), and the core reads the flag first (acquire).
#include "hardware/hwLocatorBase.h"

#include <atomic>
#include <cstdint>

namespace hardware {

class locatorFlipSequence {
public:
    // Position checks of step 2 after which the flip ends wherever the antenna is.
    static constexpr int maxPositionChecks = 50;
    static constexpr uint64_t settleMs = 2000;
    static constexpr uint64_t checkPeriodMs = 100;
    // Within this error (degrees) on both axes the antenna has arrived.
    static constexpr double arrivedWithin = 0.5;

    // The antenna is the locator the flip steers (it must outlive the sequence).
    explicit locatorFlipSequence(hwLocatorBase& antenna) : antenna(antenna) {}

    // Refuses invalid targets, a target elevation above 0 and a flip already running.
    bool startFlip(uint64_t now);
    bool isRunning() const { return flipRunning.load(std::memory_order_acquire); }
    // Running, and the tick count has passed the step's tick.
    bool isDue(uint64_t now) const { return isRunning() && now > flipStepTick.load(); }
    // One step of the sequence.
    void step(uint64_t now);

private:
    void endFlip();
    void restoreAngleAutoTracking();

    hwLocatorBase& antenna;
    std::atomic<uint32_t> flipStep{0};
    std::atomic<uint64_t> flipStepTick{0};
    std::atomic<bool> flipRunning{false};
    // The command core's alone, as the three below.
    hwLocatorBase::vBool savedAngleAutoTracking;
    double flipTargetAz = 0.0;
    double flipTargetEl = 0.0;
    int flipTick = 0;
};

} // namespace hardware
