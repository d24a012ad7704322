#pragma once
// A GMT time of day for stamping telemetry records that arrive without their
// own time. The reference clock may jump, stall or wrap at midnight; the value
// given out never does: after the first reading it advances with the tick
// counter only, and the reference clock's drift is reported separately.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kvUtils {

// GMT seconds since midnight of the system clock, restarting at 0 at midnight.
double systemClockTimeOfDay();

class monotonicTime {
public:
    // The reference clock: GMT seconds of the day. An empty function counts as
    // a clock that answers 0.0.
    using referenceSource_t = std::function<double()>;
    // Milliseconds of a counter that never jumps.
    using tickSource_t = std::function<uint64_t()>;

    explicit monotonicTime(referenceSource_t reference = systemClockTimeOfDay, tickSource_t ticks = {});
    monotonicTime(const monotonicTime&) = delete;
    monotonicTime& operator=(const monotonicTime&) = delete;

    // Seconds of the day (past 86400 after midnight crossings); the first call
    // after construction or reset fixes the reference point.
    double stabilizedGMTReferencedTimeGet();
    // Reference clock minus the stabilized time at the last call, in seconds.
    double getGmtRefError() const { return gmtRefError_.load(); }
    // Forgets the reference point and the midnight crossings.
    void reset();

private:
    referenceSource_t reference_;
    tickSource_t ticks_;
    std::mutex mutex_;
    bool referenced_ = false;
    uint64_t referenceTicks_ = 0;
    double referenceTime_ = 0.0;
    std::atomic<double> gmtRefError_{0.0};
    double lastTime_ = -1.0;
    double timeOffset_ = 0.0;
};

} // namespace kvUtils
