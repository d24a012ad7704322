/*
 * Drives a clock that takes one reference reading and then advances by a millisecond tick counter,
 * while it measures how far the reference source has moved away from it. Both inputs are lambdas
 * over local variables, so a test sets tick and reading, asks for the time, and then reads the
 * error that this call has left behind. The source gives the time of day and falls back to 0 at
 * midnight, so much of the table is about telling a new day from a clock that was set back.
 */
#include "utilities/monotonicTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

using kvUtils::monotonicTime;

namespace {

// A reference clock and a tick counter that the test moves by hand.
struct fakeClocks_t {
    // In seconds, whereas ticks count milliseconds: 1000 ticks move the result by 1.0.
    double reading = 0.0;
    uint64_t ticks = 0;
};

struct step_t {
    uint64_t ticks;
    double reading;
    double result;
    // Reading plus carried days minus result: positive when the source is ahead of the ticks,
    // negative when it is behind.
    double error;
};

struct scenario_t {
    const char* name;
    std::vector<step_t> steps;
};

} // namespace

TEST(MonotonicTime, FollowsTheTicksAndMeasuresTheSourcesDrift) {
    // In "midnight carry" 15000 ticks after 86390 give 86405; the reading 5 plus one day of 86400
    // is the same, so the error is 0. A reading of 0 after 86000 counts as 86400, which is 399
    // ahead of 86001. Where no crossing is assumed, nothing is added and the whole step back shows
    // up as error.
    const scenario_t scenarios[] = {
        {"first reading fixes the reference",
         {{1000, 43200.0, 43200.0, 0.0}, {3500, 43203.0, 43202.5, 0.5}, {4500, 43100.0, 43203.5, -103.5}}},
        {"stalled source", {{10, 100.0, 100.0, 0.0}, {5010, 100.0, 105.0, -5.0}}},
        {"midnight carry",
         {{0, 86390.0, 86390.0, 0.0}, {15000, 5.0, 86405.0, 0.0}, {20000, 10.0, 86410.0, 0.0}}},
        {"reading 0 after a late reading is a midnight crossing",
         {{0, 86000.0, 86000.0, 0.0}, {1000, 0.0, 86001.0, 399.0}}},
        {"a step back from before 85000 s is no crossing",
         {{0, 84000.0, 84000.0, 0.0}, {1000, 5.0, 84001.0, 5.0 - 84001.0}, {2000, 85500.0, 84002.0, 1498.0}}},
        {"a small step back late in the day is no crossing",
         {{0, 86000.0, 86000.0, 0.0}, {1000, 1500.0, 86001.0, 1500.0 - 86001.0}}},
        {"second midnight keeps carrying",
         {{0, 86399.0, 86399.0, 0.0},
          {2000, 1.0, 86401.0, 0.0},
          {86'391'000, 86390.0, 172'790.0, 0.0},
          {86'404'000, 3.0, 172'803.0, 0.0}}},
        // The counter may stand at 0 at the first call; the reference holds all the same.
        {"tick counter at zero",
         {{0, 500.0, 500.0, 0.0}, {0, 600.0, 500.0, 100.0}, {1000, 601.0, 501.0, 100.0}}},
    };
    for (const scenario_t& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        fakeClocks_t clocks;
        // The lambdas capture by reference, so each step below takes effect at the next call.
        monotonicTime mt([&] { return clocks.reading; }, [&] { return clocks.ticks; });
        // Before the first time request there is no reference yet, and the error reads 0.
        EXPECT_EQ(mt.getGmtRefError(), 0.0);
        for (size_t i = 0; i < sc.steps.size(); ++i) {
            SCOPED_TRACE(i);
            clocks.ticks = sc.steps[i].ticks;
            clocks.reading = sc.steps[i].reading;
            EXPECT_DOUBLE_EQ(mt.stabilizedGMTReferencedTimeGet(), sc.steps[i].result);
            // Compared with a tolerance because the error is a difference of large numbers and
            // carries rounding.
            EXPECT_NEAR(mt.getGmtRefError(), sc.steps[i].error, 1e-9);
        }
    }
}

TEST(MonotonicTime, WithoutASourceCountsUpFromZero) {
    uint64_t ticks = 7000;
    // An empty source reads as 0, so the result is the plain time since the first call, (9500 -
    // 7000) / 1000 = 2.5, and the error is 0 - 2.5.
    monotonicTime mt(monotonicTime::referenceSource_t{}, [&] { return ticks; });
    EXPECT_EQ(mt.stabilizedGMTReferencedTimeGet(), 0.0);
    ticks = 9500;
    EXPECT_DOUBLE_EQ(mt.stabilizedGMTReferencedTimeGet(), 2.5);
    EXPECT_DOUBLE_EQ(mt.getGmtRefError(), -2.5);
}

TEST(MonotonicTime, UnusableReadingCountsAsZero) {
    // NaN would spread into every later result if it became the reference. It is taken as 0, so
    // 1000 ticks later the time is 1.0 and the reading 10 is 9 ahead.
    double reading = NAN;
    uint64_t ticks = 0;
    monotonicTime mt([&] { return reading; }, [&] { return ticks; });
    EXPECT_EQ(mt.stabilizedGMTReferencedTimeGet(), 0.0);
    reading = 10.0;
    ticks = 1000;
    EXPECT_DOUBLE_EQ(mt.stabilizedGMTReferencedTimeGet(), 1.0);
    EXPECT_DOUBLE_EQ(mt.getGmtRefError(), 9.0);
}

TEST(MonotonicTime, ResetTakesAFreshReferenceAndForgetsTheCarry) {
    double reading = 86390.0;
    uint64_t ticks = 0;
    monotonicTime mt([&] { return reading; }, [&] { return ticks; });
    mt.stabilizedGMTReferencedTimeGet();
    reading = 5.0;
    ticks = 15000;
    ASSERT_DOUBLE_EQ(mt.stabilizedGMTReferencedTimeGet(), 86405.0); // one day carried
    // The carried day still applies: 50 + 86400 is 30 more than the 86420 that the ticks give.
    reading = 50.0;
    ticks = 30000;
    ASSERT_NEAR(mt.stabilizedGMTReferencedTimeGet(), 86420.0, 1e-9);
    ASSERT_NEAR(mt.getGmtRefError(), 30.0, 1e-9);

    // Drops reference, error and carry together. A carry left in place would show below as an
    // error of about a day instead of 0 and 1.
    mt.reset();
    EXPECT_EQ(mt.getGmtRefError(), 0.0);
    reading = 60.0;
    ticks = 40000;
    EXPECT_DOUBLE_EQ(mt.stabilizedGMTReferencedTimeGet(), 60.0);
    EXPECT_EQ(mt.getGmtRefError(), 0.0);
    reading = 62.0;
    ticks = 41000;
    EXPECT_DOUBLE_EQ(mt.stabilizedGMTReferencedTimeGet(), 61.0);
    EXPECT_DOUBLE_EQ(mt.getGmtRefError(), 1.0);
}

TEST(MonotonicTime, SystemClockGivesTheTimeOfDay) {
    double tod = kvUtils::systemClockTimeOfDay();
    EXPECT_GE(tod, 0.0);
    EXPECT_LT(tod, 86400.0);
    // Seconds since the epoch modulo one day give the UTC time of day.
    double expected = static_cast<double>(std::time(nullptr) % 86400);
    double diff = std::fabs(tod - expected);
    // Measures the distance around midnight too: 86399.5 against 1.0 differs by 86398.5, which is
    // really 1.5 seconds.
    EXPECT_LT(std::min(diff, 86400.0 - diff), 5.0);

    // The default object reads the system clock and the real tick counter.
    monotonicTime mt;
    double first = mt.stabilizedGMTReferencedTimeGet();
    double second = mt.stabilizedGMTReferencedTimeGet();
    EXPECT_GE(second, first);
}
