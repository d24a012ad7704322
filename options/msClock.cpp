#include "options/msClock.h"

#include "platform/platformInfo.h"

#include <chrono>

namespace kvOptions {

int64_t currentTimeMs() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

intervalTimer::intervalTimer(uint32_t periodMs) : intervalTimer(periodMs, nowMs()) {}

intervalTimer::intervalTimer(uint32_t periodMs, int64_t now) : period_(periodMs), lastTick_(now) {}

int64_t intervalTimer::nowMs() {
    return static_cast<int64_t>(platform::tickCountMs());
}

bool intervalTimer::expired() const {
    return expired(nowMs());
}

// Unsigned arithmetic on purpose: a reading behind the last tick (a clock that
// went back) is never "expired" and, in advance, counts as a long stall.
bool intervalTimer::expired(int64_t now) const {
    return static_cast<uint64_t>(lastTick_) + period_ <= static_cast<uint64_t>(now);
}

void intervalTimer::restart() {
    restart(nowMs());
}

void intervalTimer::restart(int64_t now) {
    lastTick_ = now;
}

void intervalTimer::advance() {
    advance(nowMs());
}

void intervalTimer::advance(int64_t now) {
    const uint64_t due = static_cast<uint64_t>(lastTick_) + period_;
    if (static_cast<uint64_t>(now) - due < period_)
        lastTick_ += period_;
    else
        lastTick_ = now;
}

} // namespace kvOptions
