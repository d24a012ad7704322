// The flight clock: steady while live, the recording's time while replaying,
// continuous across the switch, so a silence measures the same at any speed.
#include "meteoSessions/msStateControl/replayFollowingClock.h"

#include <gtest/gtest.h>

namespace {

struct fakeSources {
    double steady = 1000.0;
    const void* replay = nullptr;
    double replaySeconds = 0.0;
};

TEST(replayFollowingClock, FollowsTheReplayAtAnySpeed) {
    for (const double speed : {1.0, 30.0}) {
        SCOPED_TRACE(speed);
        fakeSources s;
        meteoSession::sessionStates::replayFollowingClock clock(
            [&]() -> meteoSession::sessionStates::replayFollowingClock::reading_t { return {s.replay, s.replaySeconds}; },
            [&] { return s.steady; });
        EXPECT_DOUBLE_EQ(clock.now(), 1000.0);
        s.steady += 5.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1005.0);

        // A replay starts at 100 s of its recording: the clock goes on from 1005.
        int marker = 0;
        s.replay = &marker;
        s.replaySeconds = 100.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1005.0);
        // A 30 s dropout of the recording passes in 30/speed s of wall time; the clock sees 30 s.
        s.steady += 30.0 / speed;
        s.replaySeconds += 30.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1035.0);
        // A seek back does not turn the clock back.
        s.replaySeconds = 50.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1035.0);
        s.replaySeconds = 52.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1037.0);
        // The replay ends: steady again, from where it stood.
        s.replay = nullptr;
        s.steady = 2000.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1037.0);
        s.steady = 2001.0;
        EXPECT_DOUBLE_EQ(clock.now(), 1038.0);
    }
}

} // namespace
