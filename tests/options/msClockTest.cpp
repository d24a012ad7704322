#include "options/msClock.h"

#include <gtest/gtest.h>

#include <chrono>

using kvOptions::intervalTimer;

TEST(MsClock, CurrentTimeMsIsTheWallClockInMilliseconds) {
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const int64_t ms = kvOptions::currentTimeMs();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_LE(before, ms);
    EXPECT_LE(ms, after);
}

struct expiredCase {
    int64_t now;
    bool expired;
};

class IntervalTimerExpired : public testing::TestWithParam<expiredCase> {};

TEST_P(IntervalTimerExpired, ComparesLastTickPlusPeriodWithNow) {
    const intervalTimer timer(500, 1000);
    EXPECT_EQ(timer.expired(GetParam().now), GetParam().expired) << "now " << GetParam().now;
}

// 0 and 999 are readings behind the last tick: a clock that went back.
INSTANTIATE_TEST_SUITE_P(Cases, IntervalTimerExpired,
                         testing::Values(expiredCase{1499, false}, expiredCase{1500, true},
                                         expiredCase{1501, true}, expiredCase{999, false},
                                         expiredCase{0, false}, expiredCase{100000, true}));

struct advanceCase {
    int64_t now;
    int64_t lastTickAfter;
};

class IntervalTimerAdvance : public testing::TestWithParam<advanceCase> {};

TEST_P(IntervalTimerAdvance, KeepsCadenceOrResynchronises) {
    intervalTimer timer(500, 1000);
    timer.advance(GetParam().now);
    EXPECT_EQ(timer.lastTick(), GetParam().lastTickAfter) << "now " << GetParam().now;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntervalTimerAdvance,
                         testing::Values(advanceCase{1500, 1500}, // on time
                                         advanceCase{1700, 1500}, // late by less than a period
                                         advanceCase{1999, 1500}, // just under one period late
                                         advanceCase{2000, 2000}, // a whole period behind
                                         advanceCase{2100, 2100}, // stalled: no catch-up burst
                                         advanceCase{1200, 1200}, // before it was due
                                         advanceCase{900, 900})); // clock went back

TEST(IntervalTimer, LoopFiresOncePerPeriodWithoutDrift) {
    intervalTimer timer(100, 0);
    int fired = 0;
    // A loop polling every 30 ms, 1000 ms in all: ticks at 100, 200, ... 1000.
    for (int64_t now = 0; now <= 1000; now += 30) {
        if (timer.expired(now)) {
            timer.advance(now);
            ++fired;
        }
    }
    EXPECT_EQ(fired, 9); // the last poll is at 990
    EXPECT_EQ(timer.lastTick(), 900);
}

TEST(IntervalTimer, RestartSetsLastTickToNow) {
    intervalTimer timer(500, 1000);
    timer.restart(1400);
    EXPECT_FALSE(timer.expired(1800));
    EXPECT_TRUE(timer.expired(1900));
}

TEST(IntervalTimer, DefaultClockIsSteadyAndStartsUnexpired) {
    const intervalTimer timer(60000);
    EXPECT_FALSE(timer.expired());
    EXPECT_LE(timer.lastTick(), intervalTimer::nowMs());
    const intervalTimer zero(0);
    EXPECT_TRUE(zero.expired());
}
