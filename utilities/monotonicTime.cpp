#include "utilities/monotonicTime.h"

#include "logControl/processLogger.h"
#include "platform/platformInfo.h"

#include <chrono>
#include <cmath>

KV_LOG_GROUP("moNtTm", "Monotonic time source", 4);

namespace kvUtils {

namespace {
constexpr double secondsPerDay = 86400.0;
// A reading at or after 23:36:40 followed by a much smaller one is a wrap at
// midnight, not a clock step back.
constexpr double lateInDay = 85000.0;
} // namespace

double systemClockTimeOfDay() {
    using namespace std::chrono;
    int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    int64_t msOfDay = ms % 86'400'000;
    if (msOfDay < 0)
        msOfDay += 86'400'000;
    return static_cast<double>(msOfDay) / 1000.0;
}

monotonicTime::monotonicTime(referenceSource_t reference, tickSource_t ticks)
    : reference_(std::move(reference)),
      ticks_(ticks ? std::move(ticks) : tickSource_t(platform::tickCountMs)) {}

void monotonicTime::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    referenced_ = false;
    referenceTicks_ = 0;
    referenceTime_ = 0.0;
    gmtRefError_.store(0.0);
    timeOffset_ = 0.0;
    lastTime_ = -1.0;
}

double monotonicTime::stabilizedGMTReferencedTimeGet() {
    std::lock_guard<std::mutex> guard(mutex_);
    double reading = reference_ ? reference_() : 0.0;
    // An unusable answer counts as no answer.
    if (!std::isfinite(reading))
        reading = 0.0;
    double time = reading + timeOffset_;
    if (lastTime_ - timeOffset_ >= lateInDay && time < lastTime_ - lateInDay) {
        double previous = lastTime_;
        timeOffset_ += secondsPerDay;
        time += secondsPerDay;
        KVLOGO_V << "Monotonic time: midnight cross-corr, "
                 << " lastTime=" << previous << " timeOffset = " << timeOffset_ << " time = " << time;
    }
    lastTime_ = time;
    uint64_t ticks = ticks_();
    // A flag, not a zero tick count, marks the missing reference: a counter
    // may well stand at 0 at the first call.
    if (!referenced_) {
        referenced_ = true;
        referenceTicks_ = ticks;
        referenceTime_ = time;
        return time;
    }
    double fixedTime = static_cast<double>(ticks - referenceTicks_) / 1000.0 + referenceTime_;
    gmtRefError_.store(time - fixedTime);
    KVLOGO_V << "Monotonic ref gmt time: "
             << " fixedTime=" << fixedTime << " gmtRefError = " << gmtRefError_.load()
             << " ticks = " << ticks;
    return fixedTime;
}

} // namespace kvUtils
