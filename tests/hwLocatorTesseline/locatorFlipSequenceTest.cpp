// The flip sequence against an antenna of the test's own, on a clock the test
// hands in: when each step falls due, what it sets, and how it ends.
#include "hwLocatorTesseline/locatorFlipSequence.h"

#include <gtest/gtest.h>

#include <vector>

using hardware::hwLocatorBase;
using hardware::locatorFlipSequence;

namespace {

// Targets and position as plain values; the position follows the targets
// when told to.
class testAntenna : public hwLocatorBase {
public:
    testAntenna() : hwLocatorBase("antenna", {}) {}
    vDouble getTargetAzimuth() const override { return targetAz; }
    vDouble getTargetElevation() const override { return targetEl; }
    bool setTargetAzimuth(double v) override {
        targetAz = {v, true};
        if (follows)
            az = targetAz;
        return acceptsTargets;
    }
    bool setTargetElevation(double v) override {
        targetEl = {v, true};
        if (follows)
            el = targetEl;
        return acceptsTargets;
    }
    vDouble getAzimuth() const override { return az; }
    vDouble getElevation() const override { return el; }
    vBool getAutoTracking() const override { return tracking; }
    void setAutoTracking(bool on) override {
        tracking = {on, true};
        trackingWrites.push_back(on);
    }

    vDouble targetAz{30.0, true}, targetEl{-70.0, true};
    vDouble az{30.0, true}, el{-70.0, true};
    vBool tracking{true, true};
    std::vector<bool> trackingWrites;
    bool follows = true;
    bool acceptsTargets = true;
};

// Runs the steps that fall due on a clock advanced by 10 ms, the command
// core's period during a flip, until the flip ends or the limit passes.
// Returns the tick at which it ended (0: still running).
uint64_t runUntilIdle(locatorFlipSequence& flip, uint64_t& now, uint64_t limitMs) {
    for (const uint64_t end = now + limitMs; now < end; now += 10) {
        if (flip.isDue(now))
            flip.step(now);
        if (!flip.isRunning())
            return now;
    }
    return 0;
}

} // namespace

TEST(LocatorFlipSequence, StepsFallDueOnTheirTicks) {
    testAntenna antenna;
    locatorFlipSequence flip(antenna);
    uint64_t now = 1000;
    ASSERT_TRUE(flip.startFlip(now));
    EXPECT_FALSE(flip.startFlip(now)) << "already running";
    EXPECT_FALSE(flip.isDue(now)) << "due once the tick has passed";
    flip.step(++now); // step 0
    EXPECT_TRUE(antenna.blanking.load());
    EXPECT_EQ(antenna.trackingWrites, std::vector<bool>{false});
    EXPECT_FALSE(flip.isDue(now + 2000));
    EXPECT_TRUE(flip.isDue(now + 2001));
    now += 2001;
    flip.step(now); // step 1: the near-side targets
    EXPECT_EQ(antenna.targetEl.value, 70.0);
    EXPECT_EQ(antenna.targetAz.value, -150.0);
    EXPECT_FALSE(flip.isDue(now + 100));
    now += 101;
    flip.step(now); // step 2: the antenna is there
    EXPECT_FALSE(flip.isRunning());
    EXPECT_FALSE(antenna.blanking.load());
    EXPECT_EQ(antenna.trackingWrites, (std::vector<bool>{false, true})) << "restored";
}

TEST(LocatorFlipSequence, StartAndEndings) {
    struct case_t {
        const char* name;
        double targetEl;
        double targetAz;
        bool starts;
        bool follows;
        bool acceptsTargets;
        uint64_t endsAfterMs; // from the start, on the 10 ms clock; 0: does not start
    };
    const case_t cases[] = {
        // Step 0 at 10, step 1 at 2020 (its tick is 2010), step 2 at 2130.
        {"arrives", -70.0, 30.0, true, true, true, 2130},
        {"negative azimuth turns the other way", -10.0, -30.0, true, true, true, 2130},
        {"target elevation above 0", 0.5, 30.0, false, true, true, 0},
        // Step 1 cancels a target that is not below 0.
        {"target at the zenith", 0.0, 30.0, true, true, true, 2020},
        {"targets refused", -70.0, 30.0, true, true, false, 2020},
        // 51 checks after the first at 2130; each falls due once 100 ms have
        // passed, on this clock 110 ms apart: the last at 2130 + 50 * 110.
        {"never arrives", -70.0, 30.0, true, false, true, 7630},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        testAntenna antenna;
        antenna.targetEl = {c.targetEl, true};
        antenna.targetAz = {c.targetAz, true};
        antenna.follows = c.follows;
        antenna.acceptsTargets = c.acceptsTargets;
        locatorFlipSequence flip(antenna);
        uint64_t now = 0;
        ASSERT_EQ(flip.startFlip(now), c.starts);
        if (!c.starts) {
            EXPECT_TRUE(antenna.trackingWrites.empty());
            continue;
        }
        EXPECT_EQ(runUntilIdle(flip, now, 60000), c.endsAfterMs);
        EXPECT_FALSE(antenna.blanking.load());
        EXPECT_EQ(antenna.trackingWrites, (std::vector<bool>{false, true})) << "auto tracking restored";
    }
}

TEST(LocatorFlipSequence, InvalidTargetsOrPositionsEndIt) {
    testAntenna noTargets;
    noTargets.targetAz = {};
    locatorFlipSequence refused(noTargets);
    EXPECT_FALSE(refused.startFlip(0));

    // The position goes invalid while the antenna swings.
    testAntenna lost;
    lost.follows = false;
    lost.el = {};
    locatorFlipSequence flip(lost);
    uint64_t now = 0;
    ASSERT_TRUE(flip.startFlip(now));
    EXPECT_EQ(runUntilIdle(flip, now, 60000), 2130u);
    EXPECT_FALSE(lost.blanking.load());

    // Auto tracking unknown at the start: not written back.
    testAntenna unknown;
    unknown.tracking = {};
    locatorFlipSequence quiet(unknown);
    now = 0;
    ASSERT_TRUE(quiet.startFlip(now));
    EXPECT_EQ(runUntilIdle(quiet, now, 60000), 2130u);
    EXPECT_EQ(unknown.trackingWrites, std::vector<bool>{false});
}
