#include "hwLocatorTesseline/locatorFlipSequence.h"

#include "hwLocatorTesseline/locatorLogGroup.h"

#include <cmath>

namespace hardware {

bool locatorFlipSequence::startFlip(uint64_t now) {
    const hwLocatorBase::vDouble az = antenna.getTargetAzimuth();
    const hwLocatorBase::vDouble he = antenna.getTargetElevation();
    if (!az.valid || !he.valid || he.value > 0.0 || flipRunning.load(std::memory_order_acquire))
        return false;
    flipStep.store(0);
    flipStepTick.store(now);
    flipRunning.store(true, std::memory_order_release);
    return true;
}

void locatorFlipSequence::restoreAngleAutoTracking() {
    antenna.setAutoTracking(savedAngleAutoTracking.value);
}

void locatorFlipSequence::endFlip() {
    flipRunning.store(false, std::memory_order_release);
    antenna.blanking.store(false);
    if (savedAngleAutoTracking.valid)
        restoreAngleAutoTracking();
}

void locatorFlipSequence::step(uint64_t now) {
    const void* const device = &antenna;
    switch (flipStep.load()) {
    case 0: {
        const hwLocatorBase::vBool tracking = antenna.getAutoTracking();
        savedAngleAutoTracking = {tracking.value, tracking.valid};
        flipStepTick.store(now + settleMs);
        antenna.blanking.store(true);
        flipStep.store(1);
        antenna.setAutoTracking(false);
        KVLOG_LOCATOR(::kvLog::info, device) << "Flip+: step 0 done";
        break;
    }
    case 1: {
        const hwLocatorBase::vDouble he = antenna.getTargetElevation();
        const hwLocatorBase::vDouble az = antenna.getTargetAzimuth();
        if (!he.valid || !az.valid || he.value >= 0) {
            endFlip();
            KVLOG_LOCATOR(::kvLog::error, device) << "Invalid flip criteria, cancelled";
            break;
        }
        flipTargetEl = -he.value;
        flipTargetAz = az.value < 0 ? az.value + 180.0 : az.value - 180.0;
        flipTick = 0;
        flipStepTick.store(now + checkPeriodMs);
        flipStep.store(2);
        const bool ok = antenna.setTargetElevation(flipTargetEl) && antenna.setTargetAzimuth(flipTargetAz);
        if (ok) {
            KVLOG_LOCATOR(::kvLog::info, device) << "Flip+: step 1 done";
        } else {
            KVLOG_LOCATOR(::kvLog::error, device)
                << "Can not set flip targets: el=" << flipTargetEl << " az=" << flipTargetAz << ", cancelled";
            endFlip();
        }
        break;
    }
    case 2: {
        const hwLocatorBase::vDouble he = antenna.getElevation();
        const hwLocatorBase::vDouble az = antenna.getAzimuth();
        if (!he.valid || !az.valid) {
            endFlip();
            KVLOG_LOCATOR(::kvLog::error, device) << "Flip+: error getting coords, step 2";
            break;
        }
        const double errel = std::fabs(he.value - flipTargetEl);
        const double erraz = std::fabs(az.value - flipTargetAz);
        KVLOG_LOCATOR(::kvLog::info, device)
            << "Flip+: step 2: "
            << " tick: " << flipTick << " errel: " << errel << " erraz: " << erraz;
        ++flipTick;
        if (flipTick > maxPositionChecks || (errel < arrivedWithin && erraz < arrivedWithin)) {
            endFlip();
            KVLOG_LOCATOR(::kvLog::info, device) << "Flip+: step 3 done";
        } else {
            flipStepTick.store(now + checkPeriodMs);
        }
        break;
    }
    default:
        flipRunning.store(false, std::memory_order_release);
        break;
    }
}

} // namespace hardware
