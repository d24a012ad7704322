// Synthetic flights: 60 s on the ground, ascent at 5 m/s, then what each case needs.
#include "flyUpTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using meteoSession::MeteoSessionController;
using meteoSession::sessionAttributes;
using meteoSession::telemetryDataClass;
using meteoSession::sessionStates::stateControllerFlyUp;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

namespace {

using flyUpTest::groundHeight;
using flyUpTest::makeRecord;

class flightFixture : public ::testing::Test {
protected:
    void SetUp() override {
        session = flyUpTest::makeFlightSession(false);
        controller = session->getStateController();
        ASSERT_TRUE(controller);
        table = session->getTelemetryData();
        ASSERT_TRUE(table);
        controller->setClock([this] { return now; });
        controller->setActionObserver(
            [this](stateControllerFlyUp::pendingAction_t a) { actions.push_back(a); });
    }

    void setMethod(int64_t method, bool fallingState = false, int64_t action = 0) {
        auto opts = session->getOptions();
        opts->setLLong("fly.end.autocm", method);
        opts->setBool("fly.fall.use", fallingState, false);
        opts->setLLong("fly.end.actions", action);
    }

    void feed(const record_t& r) {
        table->appendRecord(r, meteoSession::noLockHeld);
        now += 1.0;
        controller->meteosessionDataReceivedNew(session.get());
        if (controller->currentStateId() != lastState) {
            lastState = controller->currentStateId();
            visited.push_back(lastState);
        }
    }

    void toReady() {
        controller->doSwitchToState("ready", 2, true, nullptr);
        controller->runPendingActions(meteoSession::noLockHeld);
        ASSERT_EQ(controller->currentStateId(), "ready");
        lastState = "ready";
    }

    void ground(int seconds = 60) {
        for (int i = 0; i < seconds; ++i)
            feed(makeRecord(t++, groundHeight, 0.0));
    }

    void ascent(double topHeight, double speed = 5.0) {
        double h = lastHeight();
        while (h + speed <= topHeight) {
            h += speed;
            feed(makeRecord(t++, h, speed));
        }
        top = table->recordCount() - 1;
    }

    // At most `seconds` records, stopping once the flight is over.
    void fall(double speed, int seconds) {
        double h = lastHeight();
        for (int i = 0; i < seconds && inFlight(); ++i) {
            h -= speed;
            feed(makeRecord(t++, h, -speed));
        }
    }

    double lastHeight() const {
        const auto& recs = table->telemetry().records();
        return recs.empty() ? groundHeight : recs.back().coordFilt.geopotentialHeight;
    }
    bool inFlight() const {
        return (controller->stateFlags() & meteoSession::sessionStates::stInFlight) != 0;
    }
    kvBaseTypes::flyCompletionCode endCause() const { return sessionAttributes(*table).flyEndCause(); }

    std::shared_ptr<MeteoSessionController> session;
    std::shared_ptr<stateControllerFlyUp> controller;
    std::shared_ptr<telemetryDataClass> table;
    std::vector<stateControllerFlyUp::pendingAction_t> actions;
    std::vector<std::string> visited;
    std::string lastState;
    double now = 1000.0;
    double t = 0;
    size_t top = 0;
};

} // namespace

// ---- launch --------------------------------------------------------------------------

TEST_F(flightFixture, LaunchDetectedAndStartRefined) {
    toReady();
    ground();
    EXPECT_EQ(controller->currentStateId(), "ready");
    ascent(200);
    EXPECT_EQ(controller->currentStateId(), "flyup");
    // Launch is seen after five climbing records; the start is moved back to the first climb.
    EXPECT_EQ(table->startIndex(), 60);
    EXPECT_EQ(controller->stateFlags() & meteoSession::sessionStates::stHasFlightData,
              meteoSession::sessionStates::stHasFlightData);
}

TEST_F(flightFixture, LaunchNeedsFourValidSpeedsAboveThree) {
    struct launchCase {
        const char* name;
        std::vector<double> speeds; // a negative 99 marks an invalid speed
        bool launched;
        bool restFirst = true; // one record at rest before the speeds
    };
    const launchCase cases[] = {
        {"fourValidAllAboveThree", {3.5, -99, 4.0, 5.0, 3.1}, true},
        {"fiveValidAllAboveThree", {3.5, 3.2, 4.0, 5.0, 3.1}, true},
        // Launch must not be seen:
        {"newestExactlyThree", {3.5, -99, 4.0, 5.0, 3.0}, false},
        {"onlyThreeValid", {3.5, -99, -99, 5.0, 3.1}, false},
        {"oneSlowAmongFast", {3.5, 4.0, 2.0, 5.0, 3.1}, false},
        {"oneSinkingAmongFast", {3.5, 4.0, -1.0, 5.0, 3.1}, false},
        {"noValidSpeed", {-99, -99, -99, -99, -99}, false},
        {"fastButOnlyFiveRecords", {3.5, 4.0, 5.0, 3.1, 4.2}, false, false},
        {"slowClimbOnly", {1.0, 1.5, 2.0, 2.5, 3.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        toReady();
        if (c.restFirst)
            feed(makeRecord(t++, groundHeight, 0));
        for (double v : c.speeds)
            feed(makeRecord(t++, groundHeight, v, true, v != -99));
        EXPECT_EQ(controller->currentStateId(), c.launched ? "flyup" : "ready");
    }
}

TEST_F(flightFixture, StartCorrectionAfterDipWhileLow) {
    toReady();
    ground();
    ascent(300);
    ASSERT_EQ(controller->currentStateId(), "flyup");
    // A dip below the launch climb, then a steady climb again while still low.
    double h = lastHeight();
    for (int i = 0; i < 10; ++i) {
        h -= 3;
        feed(makeRecord(t++, h, -3));
    }
    const size_t lowest = table->recordCount() - 1;
    for (int i = 0; i < 12; ++i) {
        h += 5;
        feed(makeRecord(t++, h, 5));
    }
    // The start is moved to the record that ended the last drop in height.
    EXPECT_EQ(table->startIndex(), static_cast<int32_t>(lowest));
}

// ---- end of the flight -----------------------------------------------------------------

struct endCase {
    const char* name;
    int64_t method;
    bool fallingState;
    std::vector<std::string> states;
    kvBaseTypes::flyCompletionCode code;
};

void PrintTo(const endCase& c, std::ostream* os) {
    *os << c.name;
}

class flightEndByMethod : public flightFixture, public ::testing::WithParamInterface<endCase> {};

TEST_P(flightEndByMethod, BurstAndFallEndTheFlight) {
    const auto& c = GetParam();
    setMethod(c.method, c.fallingState);
    toReady();
    ground();
    ascent(30000);
    ASSERT_EQ(controller->currentStateId(), "flyup");
    fall(15, 3000);
    EXPECT_EQ(visited, c.states);
    EXPECT_EQ(endCause(), c.code);
    // The end index is the top of the ascent.
    EXPECT_EQ(table->finalIndex(), static_cast<int32_t>(top));
}

INSTANTIATE_TEST_SUITE_P(
    methods, flightEndByMethod,
    ::testing::Values(
        endCase{"beginning", 1, false, {"flyup", "done"}, kvBaseTypes::fccBalloonBreak},
        endCase{"beginningFallingState", 1, true, {"flyup", "falling", "done"}, kvBaseTypes::fccBalloonBreak},
        endCase{"time", 2, false, {"flyup", "done"}, kvBaseTypes::fccBalloonBreak},
        endCase{"timeFallingState", 2, true, {"flyup", "falling", "done"}, kvBaseTypes::fccBalloonBreak},
        endCase{"height", 3, false, {"flyup", "done"}, kvBaseTypes::fccBalloonBreak}),
    [](const ::testing::TestParamInfo<endCase>& info) { return std::string(info.param.name); });

TEST_F(flightFixture, FallTimeNeedsTheWholeTime) {
    setMethod(2);
    toReady();
    ground();
    ascent(10000);
    const size_t burst = table->recordCount();
    fall(15, 59);
    // 59 records after the top: the falling steps span 59 s only.
    EXPECT_EQ(table->recordCount() - burst, 59u);
    EXPECT_TRUE(inFlight());
    EXPECT_FALSE(controller->detectFallForTime(table, meteoSession::noLockHeld));
    fall(15, 1);
    EXPECT_EQ(controller->currentStateId(), "done");
}

TEST_F(flightFixture, FallBeginningThresholds) {
    struct fbCase {
        std::vector<double> speeds; // oldest first
        bool fires;
    };
    const fbCase cases[] = {{{-1.5, -2.5, -3.5, -5}, true}, {{-1.5, -2.5, -3, -5}, false}};
    for (const auto& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i)
            table->appendRecord(makeRecord(t++, 20000 + i, 5), meteoSession::noLockHeld);
        for (double v : c.speeds)
            table->appendRecord(makeRecord(t++, 20000, v), meteoSession::noLockHeld);
        EXPECT_EQ(controller->detectFallBeginning(table, meteoSession::noLockHeld), c.fires);
    }
}

TEST_F(flightFixture, FallOnHeightIgnoresInvalidHeights) {
    for (int i = 0; i < 5; ++i)
        table->appendRecord(makeRecord(t++, 20000 + i * 5, 5), meteoSession::noLockHeld);
    // Falling with heights whose flag is clear and whose stored values are garbage.
    table->appendRecord(makeRecord(t++, 9000, -15, false), meteoSession::noLockHeld);
    table->appendRecord(makeRecord(t++, 10, -15, false), meteoSession::noLockHeld);
    table->appendRecord(makeRecord(t++, 0, -15, false), meteoSession::noLockHeld);
    EXPECT_FALSE(controller->detectFallOnHeight(table, meteoSession::noLockHeld));
    table->appendRecord(makeRecord(t++, 6000, -15), meteoSession::noLockHeld);
    table->appendRecord(makeRecord(t++, 4990, -15), meteoSession::noLockHeld);
    EXPECT_TRUE(controller->detectFallOnHeight(table, meteoSession::noLockHeld));
}

TEST_F(flightFixture, SoaringBalloonEndsFlight) {
    setMethod(2);
    toReady();
    ground();
    ascent(20000);
    double h = lastHeight();
    for (int i = 0; i < 120 && inFlight(); ++i) {
        h += 0.3;
        feed(makeRecord(t++, h, 0.3));
    }
    EXPECT_EQ(controller->currentStateId(), "done");
    EXPECT_EQ(endCause(), kvBaseTypes::fccGasLeakage);
}

TEST_F(flightFixture, SlowFallEndsFlightButFastFallIsNotSlow) {
    struct slowCase {
        double speed;
        int seconds;
        bool ended;
    };
    // Fall-time rule set out of reach so only the soaring rule can act.
    const slowCase cases[] = {{1.0, 45, true}, {15.0, 45, false}};
    for (const auto& c : cases) {
        SetUp();
        setMethod(2);
        session->getOptions()->setDouble("fly.end.time", 600, false);
        toReady();
        ground();
        ascent(20000);
        fall(c.speed, c.seconds);
        EXPECT_EQ(!inFlight(), c.ended) << c.speed;
        if (c.ended) {
            EXPECT_EQ(endCause(), kvBaseTypes::fccGasLeakage);
        }
    }
}

TEST_F(flightFixture, SoaringRuleStopsAtLowRecords) {
    for (int i = 0; i < 200; ++i)
        table->appendRecord(makeRecord(t++, 900, 0.1), meteoSession::noLockHeld);
    EXPECT_FALSE(controller->detectSoaringBalloon(table, meteoSession::noLockHeld));
}

// ---- lost signal --------------------------------------------------------------------------

TEST_F(flightFixture, LostSignalWhileFallingEndsFlight) {
    setMethod(4);
    toReady();
    ground();
    ascent(15000);
    fall(15, 10);
    ASSERT_EQ(controller->currentStateId(), "flyup");
    controller->checkLostSignal(now + 19);
    EXPECT_EQ(controller->currentStateId(), "flyup");
    controller->checkLostSignal(now + 20);
    EXPECT_EQ(controller->currentStateId(), "done");
    EXPECT_EQ(endCause(), kvBaseTypes::fccSignalLoss);
}

TEST_F(flightFixture, LostSignalWhileClimbingDoesNotEnd) {
    setMethod(4);
    toReady();
    ground();
    ascent(15000);
    controller->checkLostSignal(now + 60);
    EXPECT_EQ(controller->currentStateId(), "flyup");
    // Without method 4 the silence means nothing either.
    setMethod(1);
    fall(15, 2);
    controller->checkLostSignal(now + 60);
    EXPECT_EQ(controller->currentStateId(), "flyup");
}

TEST_F(flightFixture, LateRecordAfterSilenceEndsFallingFlight) {
    setMethod(4);
    toReady();
    ground();
    ascent(15000);
    fall(15, 10);
    ASSERT_TRUE(inFlight());
    now += 30;
    fall(15, 1);
    EXPECT_EQ(controller->currentStateId(), "done");
    EXPECT_EQ(endCause(), kvBaseTypes::fccSignalLoss);
}

// ---- index searches ---------------------------------------------------------------------

TEST_F(flightFixture, RefindEndFindsTopOfAscent) {
    for (int i = 0; i <= 500; ++i)
        table->appendRecord(makeRecord(i, 100 + i * 5, 5), meteoSession::noLockHeld);
    for (int i = 1; i <= 300; ++i)
        table->appendRecord(makeRecord(500 + i, 100 + 500 * 5 - i * 15, -15), meteoSession::noLockHeld);
    controller->refindEndIndex(SIZE_MAX, meteoSession::noLockHeld);
    EXPECT_EQ(table->finalIndex(), 500);
}

TEST_F(flightFixture, RefindBeginStopsAtLaunchpad) {
    table->appendRecord(makeRecord(0, 90, 2), meteoSession::noLockHeld);
    table->appendRecord(makeRecord(1, 95, 2), meteoSession::noLockHeld);
    for (int i = 2; i < 20; ++i)
        table->appendRecord(makeRecord(i, 100 + i * 5, 5), meteoSession::noLockHeld);
    controller->refindBeginIndex(SIZE_MAX, meteoSession::noLockHeld);
    EXPECT_EQ(table->startIndex(), 2);
}

TEST_F(flightFixture, OtherSessionIsIgnored) {
    toReady();
    auto other = std::make_shared<MeteoSessionController>("msess1", nullptr, nullptr, 1);
    for (int i = 0; i < 10; ++i)
        table->appendRecord(makeRecord(t++, groundHeight + i * 5, 5), meteoSession::noLockHeld);
    controller->meteosessionDataReceivedNew(other.get());
    EXPECT_EQ(controller->currentStateId(), "ready");
    controller->meteosessionDataReceivedNew(session.get());
    EXPECT_EQ(controller->currentStateId(), "flyup");
}

TEST_F(flightFixture, NotifyActionWaitsForOperator) {
    setMethod(1, false, 1);
    toReady();
    ground();
    ascent(8000);
    fall(15, 20);
    // The end is found but left to the operator.
    EXPECT_EQ(controller->currentStateId(), "flyup");
    EXPECT_EQ(endCause(), kvBaseTypes::fccBalloonBreak);
    controller->ignoreQuestion();
    fall(15, 5);
    EXPECT_EQ(controller->currentStateId(), "flyup");
    actions.clear();
    controller->completeFromQuestion();
    EXPECT_EQ(controller->currentStateId(), "done");
    EXPECT_EQ(actions.front(), stateControllerFlyUp::paRefindEnd);
    EXPECT_EQ(table->finalIndex(), static_cast<int32_t>(top));
}
