#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "flyUpTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/sessionStateFlags.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using meteoSession::MeteoSessionController;
using meteoSession::sessionAttributes;
using meteoSession::telemetryDataClass;
using meteoSession::sessionStates::stateControllerFlyUp;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using pa = stateControllerFlyUp::pendingAction_t;
using namespace meteoSession::sessionStates;

namespace {

using flyUpTest::groundHeight;
using flyUpTest::makeRecord;

// A session without application whose options carry the declared defaults.
class flyUpFixture : public ::testing::Test {
protected:
    void SetUp() override { makeSession(false); }

    void makeSession(bool checking) {
        controller.reset();
        session.reset();
        session = flyUpTest::makeFlightSession(checking);
        controller = session->getStateController();
        ASSERT_TRUE(controller);
        table = session->getTelemetryData();
        ASSERT_TRUE(table);
        controller->setClock([this] { return now; });
        controller->setActionObserver([this](pa a) { actions.push_back(a); });
    }

    void setOption(const std::string& key, double value) {
        session->getOptions()->setDouble(key, value, false);
    }
    void setOption(const std::string& key, int64_t value) { session->getOptions()->setLLong(key, value); }
    void setOption(const std::string& key, bool value) { session->getOptions()->setBool(key, value, false); }

    // Appends one record as the intake does and lets the controller look at it.
    void feed(const record_t& r) {
        table->appendRecord(r, meteoSession::noLockHeld);
        now += 1.0;
        controller->meteosessionDataReceivedNew(session.get());
    }

    void toReady() {
        controller->doSwitchToState("ready", 2, true, nullptr);
        controller->runPendingActions(meteoSession::noLockHeld);
        ASSERT_EQ(controller->currentStateId(), "ready");
    }

    // 60 s on the ground, then ascent at 5 m/s; t is the reference time of the next record.
    void groundAndAscent(double topHeight) {
        for (int i = 0; i < 60; ++i)
            feed(makeRecord(t++, groundHeight, 0.0));
        for (double h = groundHeight + 5; h <= topHeight; h += 5)
            feed(makeRecord(t++, h, 5.0));
        top = table->recordCount() - 1;
    }

    // Falls at speed from the top until the state leaves flight or the height runs out.
    void fall(double speed, double downTo = 0) {
        double h = table->telemetry().records().back().coordFilt.geopotentialHeight;
        while (h - speed > downTo && inFlight()) {
            h -= speed;
            feed(makeRecord(t++, h, -speed));
        }
    }

    bool inFlight() const { return (controller->stateFlags() & stInFlight) != 0; }
    kvBaseTypes::flyCompletionCode endCause() const { return sessionAttributes(*table).flyEndCause(); }

    std::shared_ptr<MeteoSessionController> session;
    std::shared_ptr<stateControllerFlyUp> controller;
    std::shared_ptr<telemetryDataClass> table;
    std::vector<pa> actions;
    double now = 1000.0;
    double t = 0;
    size_t top = 0;
};

} // namespace

// ---- state list and switching rules ----------------------------------------------

TEST_F(flyUpFixture, StateListWithoutChecking) {
    EXPECT_EQ(controller->stateCount(), 5u);
    EXPECT_EQ(controller->currentStateId(), "prep");
    EXPECT_EQ(controller->stateById("prep").next, std::vector<std::string>{"ready"});
    EXPECT_TRUE(controller->stateById("checked").id.empty());
    EXPECT_TRUE(controller->stateByIndex(controller->stateCount()).id.empty());
    EXPECT_EQ(controller->stateById("done").kind, 5);
    EXPECT_TRUE(controller->stateById("done").closing);
    EXPECT_EQ(controller->switchToState("checked", 1), 2);
    EXPECT_EQ(controller->currentStateId(), "prep");
}

TEST_F(flyUpFixture, StateListWithChecking) {
    makeSession(true);
    ASSERT_EQ(controller->stateCount(), 6u);
    EXPECT_EQ(controller->stateByIndex(1).id, "checked");
    EXPECT_EQ(controller->stateById("prep").next, std::vector<std::string>{"checked"});
    EXPECT_EQ(controller->stateById("ready").next, (std::vector<std::string>{"flyup", "checked"}));
}

TEST_F(flyUpFixture, StateFlagsAddDynamicWordOnlyForCurrent) {
    struct flagCase {
        const char* id;
        uint32_t flags;
    };
    const flagCase cases[] = {{"prep", stateWordPrep},
                              {"ready", stateWordReady},
                              {"flyup", stateWordFlyUp},
                              {"falling", stateWordFalling},
                              {"done", stateWordDone}};
    for (const auto& c : cases)
        EXPECT_EQ(controller->stateFlags(c.id), c.flags) << c.id;

    toReady();
    controller->doSwitchToState("flyup", 1, false, nullptr);
    controller->runPendingActions(meteoSession::noLockHeld);
    EXPECT_EQ(controller->stateFlags("flyup"), stateWordFlyUp);
    EXPECT_EQ(controller->stateFlags(""), stateWordFlyUp | stHasFlightData);
    EXPECT_EQ(controller->stateFlags("no such state"), stateWordFlyUp | stHasFlightData);
}

TEST_F(flyUpFixture, RefusedAndNotAllowedSwitches) {
    // Not in prep's next list.
    EXPECT_EQ(controller->switchToState("flyup", 1), 2);
    EXPECT_EQ(controller->switchToState("nowhere", 1), 2);
    EXPECT_EQ(controller->currentStateId(), "prep");

    // No telemetry: the session's pre-launch check refuses.
    const auto checks = controller->checkSwitchToState("ready");
    ASSERT_FALSE(checks.empty());
    dt::trString error;
    EXPECT_EQ(controller->switchToState("ready", 1, &error), 1);
    EXPECT_EQ(controller->currentStateId(), "prep");
    EXPECT_EQ(error.text, meteoSession::firstCheckMessageInBitOrder(checks).text.text);
    EXPECT_FALSE(error.text.empty());

    // An unknown id is refused by the switch itself.
    EXPECT_EQ(controller->doSwitchToState("nowhere", 2, true, nullptr), 1);
    // The same switch without the checks goes through.
    EXPECT_EQ(controller->doSwitchToState("ready", 2, true, nullptr), 0);
    EXPECT_EQ(controller->currentStateId(), "ready");
}

TEST(stateCheckMessages, FirstInBitOrderAndMask) {
    using meteoSession::stateCheckMessage_t;
    const std::vector<stateCheckMessage_t> list = {
        {4, dt::trString("position")}, {1, dt::trString("telemetry a")}, {1, dt::trString("telemetry b")}};
    EXPECT_EQ(meteoSession::firstCheckMessageInBitOrder(list).text.text, "telemetry a");
    EXPECT_EQ(meteoSession::firstCheckMessageInBitOrder({}).code, 0);
    EXPECT_TRUE(meteoSession::firstCheckMessageInBitOrder({}).text.isEmpty());
    EXPECT_TRUE(meteoSession::anyCheckCodeInMask(list, 4));
    EXPECT_TRUE(meteoSession::anyCheckCodeInMask(list, 5));
    EXPECT_FALSE(meteoSession::anyCheckCodeInMask(list, 2));
}

// ---- pending actions ---------------------------------------------------------------

TEST_F(flyUpFixture, OperatorStartTakesNewestRecordAsStart) {
    for (int i = 0; i < 10; ++i)
        table->appendRecord(makeRecord(i, groundHeight, 0), meteoSession::noLockHeld);
    toReady();
    actions.clear();
    EXPECT_EQ(controller->switchToState("flyup", 1), 0);
    EXPECT_EQ(table->startIndex(), 9);
    EXPECT_EQ(actions, (std::vector<pa>{pa::paLaunchFix, pa::paNotifyStateChanged, pa::paPlayStateSound}));
}

TEST_F(flyUpFixture, ActionsRunOnceInOrder) {
    toReady();
    controller->switchToState("flyup", 1);
    actions.clear();
    EXPECT_EQ(controller->switchToState("done", 1), 0);
    EXPECT_EQ(actions, (std::vector<pa>{pa::paRefindEnd, pa::paProcessSpecialPointsToEnd, pa::paPutToArchive,
                                        pa::paNotifyStateChanged, pa::paPlayStateSound}));
    actions.clear();
    controller->runPendingActions(meteoSession::noLockHeld);
    EXPECT_TRUE(actions.empty());

    // done -> prep resets for a new sounding, ready -> prep does not.
    EXPECT_EQ(controller->switchToState("prep", 1), 0);
    EXPECT_EQ(actions, (std::vector<pa>{pa::paResetForNewSounding, pa::paNotifyStateChanged}));
    EXPECT_EQ(controller->stateFlags() & stHasFlightData, 0u);
    toReady();
    actions.clear();
    EXPECT_EQ(controller->switchToState("prep", 1), 0);
    EXPECT_EQ(actions, (std::vector<pa>{pa::paNotifyStateChanged}));
}

TEST_F(flyUpFixture, SwitchToSameStateMarksNoStateChange) {
    toReady();
    actions.clear();
    controller->doSwitchToState("ready", 2, true, nullptr);
    controller->runPendingActions(meteoSession::noLockHeld);
    EXPECT_EQ(actions, std::vector<pa>{pa::paReady});
}

TEST_F(flyUpFixture, CompleteSessionLoadedSkipsFlightActions) {
    actions.clear();
    controller->completeSession(true, meteoSession::noLockHeld);
    EXPECT_EQ(controller->currentStateId(), "done");
    EXPECT_EQ(actions, (std::vector<pa>{pa::paReattachDataOptions, pa::paNotifyStateChanged}));
    EXPECT_EQ(controller->stateFlags() & stHasFlightData, 0u);

    actions.clear();
    controller->completeSession(false, meteoSession::noLockHeld);
    EXPECT_EQ(controller->currentStateId(), "prep");
    EXPECT_EQ(actions, (std::vector<pa>{pa::paResetForNewSounding, pa::paNotifyStateChanged}));
}

// ---- recovery ---------------------------------------------------------------------------

TEST_F(flyUpFixture, RecoveryBlockRoundTrips) {
    toReady();
    controller->switchToState("flyup", 1);
    const auto block = controller->recoveryBlock();
    ASSERT_EQ(block.size(), 12u);

    stateControllerFlyUp restored(session.get(), "", nullptr);
    EXPECT_EQ(restored.currentStateId(), "prep");
    std::istringstream in(std::string(block.begin(), block.end()));
    EXPECT_TRUE(restored.restoreFromStream(0, in, block.size()));
    EXPECT_EQ(restored.currentStateId(), "flyup");
    EXPECT_EQ(restored.stateFlags(), controller->stateFlags());
    EXPECT_EQ(restored.recoveryBlock(), block);
}

TEST_F(flyUpFixture, RecoveryRefusesShortAndIgnoresBadIndex) {
    stateControllerFlyUp restored(session.get(), "", nullptr);
    std::string shortBlock(11, '\0');
    std::istringstream shortIn(shortBlock);
    EXPECT_FALSE(restored.restoreFromStream(0, shortIn, shortBlock.size()));

    // Index equal to the number of states: the index stays, the flags are taken.
    std::string bad(12, '\0');
    bad[0] = static_cast<char>(restored.stateCount());
    bad[9] = static_cast<char>(stHasFlightData >> 8);
    std::istringstream badIn(bad);
    EXPECT_TRUE(restored.restoreFromStream(0, badIn, bad.size()));
    EXPECT_EQ(restored.currentStateId(), "prep");
    EXPECT_EQ(restored.stateFlags() & stHasFlightData, stHasFlightData);

    // A truncated stream whose announced length lies is refused too.
    std::istringstream truncated(std::string(5, '\0'));
    EXPECT_FALSE(restored.restoreFromStream(0, truncated, 12));
    // Other keys are not this object's.
    std::istringstream other("");
    EXPECT_TRUE(restored.restoreFromStream(3, other, 0));
}
