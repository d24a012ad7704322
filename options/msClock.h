#pragma once
// Wall-clock milliseconds and a drift-free periodic tick for worker loops.
#include <cstdint>

namespace kvOptions {

// The system (wall) clock since its epoch, in whole milliseconds (truncated).
// For time stamps only; intervals and waits use intervalTimer or the steady clock.
int64_t currentTimeMs();

// Fires every `period` milliseconds for a loop that polls it:
//
//   if (timer.expired()) { timer.advance(); doPeriodicWork(); }
//
// Ticks keep a steady cadence while the loop runs late by less than a period
// and resynchronise to now after a longer stall, instead of firing a burst of
// catch-up ticks. The timer runs on the steady clock, so setting the system
// time does not stall or rush it. The overloads taking `now` exist for callers
// that already hold a steady-clock reading (and for tests).
//
// Owned by one loop; not meant to be shared between threads.
class intervalTimer {
public:
    explicit intervalTimer(uint32_t periodMs);
    intervalTimer(uint32_t periodMs, int64_t nowMs);

    uint32_t period() const { return period_; }
    int64_t lastTick() const { return lastTick_; }

    bool expired() const;
    bool expired(int64_t nowMs) const;
    void restart();
    void restart(int64_t nowMs);
    void advance();
    void advance(int64_t nowMs);

    // The steady clock the timer runs on, in milliseconds.
    static int64_t nowMs();

private:
    uint32_t period_;
    int64_t lastTick_;
};

} // namespace kvOptions
