// The triggers' decisions, driven by tables of session states and records:
// each firing is one run asked of the controller. The application does not
// run here, so only the test hands events to the triggers.
#include "reportsTestSupport.h"

#include "application/appEvents.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "reports/triggers/flightTriggers.h"
#include "reports/triggers/triggerCustom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using reportsTest::elementRow_t;

namespace {

class reportTriggers : public reportsTest::reportsApp {
protected:
    // Sequence "T" with one data step and one trigger of the type; its options first.
    void triggerSequence(const std::string& type,
                         const std::vector<std::pair<std::string, std::string>>& texts,
                         const std::vector<std::pair<std::string, double>>& numbers = {}) {
        for (const auto& [key, value] : texts)
            options()->setString(elementKey("T", "t", key), value, false);
        for (const auto& [key, value] : numbers) {
            if (key == "value" || key == "height" || key == "period")
                options()->setDouble(elementKey("T", "t", key), value, false);
            else
                options()->setLLong(elementKey("T", "t", key), static_cast<int64_t>(value), false);
        }
        options()->setString(elementKey("T", "d", "fmtId"), "test.count", false);
        setElementRows("T", false, {{"t", type, "trigger"}});
        makeSequence("T", "Triggered", {{"d", "addData", "data"}});
        ASSERT_TRUE(reports().sequenceByUid("T"));
    }

    // The session's only record carries the pressure; the stable end is that record.
    void setPressure(double hPa, bool valid = true) {
        auto table = session()->getTelemetryData();
        if (table->recordCount() == 0) {
            meteoSession::telemetryDataClass::record_t record{};
            record.clear();
            table->appendRecord(record, meteoSession::noLockHeld);
        }
        auto lock = table->lockWrite();
        auto& record = table->telemetry().records()[0];
        record.pressureCalc = hPa;
        record.pressureCalcValid = valid;
    }

    void telemetryEvent() { reports().eventReceive(events::telemetryCollected(session())); }
    void stateEvent(const std::string& state) {
        forceState(state);
        reports().eventReceive(events::sessionStateChanged(session()));
    }
    uint64_t requests() { return reports().executeRequests(); }
    // The trigger's options as its configuration page writes them.
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> triggerOptions() {
        return reports().sequenceByUid("T")->triggerByUid("t")->options();
    }
};

TEST_F(reportTriggers, CustomTriggerFiresOnEachTurnToTrueInFlight) {
    makeReportsApp();
    triggerSequence("trgCust", {{"vtype", "prc"}}, {{"equation", 1}, {"value", 95.0}});
    const struct {
        const char* state; // switched to before the record when not empty
        double pressure;
        bool valid;
        uint64_t runs; // asked for so far
    } steps[] = {
        {"flyup", 90.0, true, 0}, // true at the first look: armed state stays, no run
        {"", 120.0, true, 0},     // false: re-armed
        {"", 95.0, true, 1},      // "<=": true again, a run
        {"", 94.0, true, 1},      // still true
        {"", 0.0, false, 1},      // an invalid value changes nothing
        {"", 200.0, true, 1},     // false
        {"", 50.0, true, 2},      // true
        {"done", 50.0, true, 2},  // outside the flight: inactive, no run
        {"flyup", 50.0, true, 3}, // a new flight: true fires at once
    };
    for (const auto& s : steps) {
        if (*s.state)
            forceState(s.state);
        setPressure(s.pressure, s.valid);
        telemetryEvent();
        EXPECT_EQ(requests(), s.runs) << s.state << " " << s.pressure;
    }
    // Other events leave it as it was.
    reports().eventReceive(events::sessionStateChanged(session()));
    EXPECT_EQ(requests(), 3u);
}

// A trigger's page offers the application's sessions by the titles the
// operator gave them, and the columns of the first session's table.
TEST_F(reportTriggers, PageOffersTheSessionsByTitleAndTheirTableColumns) {
    makeReportsApp();
    session()->getOptions()->setString("msname", "Launch A", false);
    triggerSequence("trgCust", {{"vtype", "prc"}});
    const auto descriptors = reports().sequenceByUid("T")->triggerByUid("t")->configs();
    ASSERT_TRUE(descriptors);
    using choices_t = std::vector<std::pair<std::string, std::string>>;
    const auto choicesOf = [&descriptors](const char* key) {
        choices_t out;
        const auto option = descriptors->findByShortKey(key);
        if (!option)
            return out;
        option->rebuildChoices();
        for (size_t i = 0; i < option->choicesCount(); ++i) {
            std::string value, caption, context;
            option->getChoice(i, value, caption, context);
            out.emplace_back(value, caption);
        }
        return out;
    };
    EXPECT_EQ(choicesOf("session"), (choices_t{{"<any>", "Any meteo-session"}, {"msess0", "Launch A"}}));
    const auto fields = choicesOf("vtype");
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [](const auto& c) { return c.first == "prc"; }))
        << "the calculated pressure among " << fields.size() << " columns";
}

TEST_F(reportTriggers, CustomTriggerComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32_t equation;
        double v, x;
        bool result;
    } cases[] = {
        {0, 5, 5, true},    {0, 4, 5, false},         {1, 5, 5, true},      {1, 6, 5, false},
        {2, 5, 5, true},    {2, 5.0000001, 5, false}, {3, 5, 5, false},     {3, 4, 5, true},
        {0, nan, 5, false}, {1, nan, 5, false},       {2, nan, nan, false}, {3, nan, 5, true},
        {-1, 5, 5, false},  {4, 5, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reports::triggerCustom::condition(c.equation, c.v, c.x), c.result)
            << c.equation << " " << c.v << " " << c.x;
}

TEST_F(reportTriggers, FlyCompletedFiresOnceAtDoneAfterAFlight) {
    makeReportsApp();
    triggerSequence("trgOnEvt", {}, {{"event-type", 0}});
    const struct {
        std::vector<std::string> states;
        uint64_t runs;
    } cases[] = {
        {{"flyup", "falling", "done"}, 1},
        {{"prep", "done"}, 0},
        {{"flyup", "prep", "done"}, 0},
        {{"flyup", "done", "done"}, 1},
    };
    for (const auto& c : cases) {
        forceState("prep");
        reports().eventReceive(events::sessionStateChanged(session()));
        const uint64_t before = requests();
        for (const auto& state : c.states)
            stateEvent(state);
        EXPECT_EQ(requests() - before, c.runs) << c.states.size() << " states ending " << c.states.back();
    }
}

TEST_F(reportTriggers, TelemetryCollectedFiresForEveryRecordAndRunsCoalesce) {
    makeReportsApp();
    triggerSequence("trgOnEvt", {}, {{"event-type", 1}});
    for (int i = 0; i < 5; ++i)
        telemetryEvent();
    EXPECT_EQ(requests(), 5u);
    // The application does not run: the first run waits, the others wait as one behind it.
    EXPECT_EQ(reports().activeRuns(), 1);
    // An event type outside the listed ones never fires.
    triggerOptions()->setLLong("event-type", 5);
    telemetryEvent();
    EXPECT_EQ(requests(), 5u);
}

TEST_F(reportTriggers, HeightTriggerFiresClimbingThroughThePressureLevel) {
    makeReportsApp();
    triggerSequence("trgOnHeRchd", {}, {{"height-type", 0}, {"height", 95.0}});
    const struct {
        const char* state;
        double pressure;
        bool valid;
        uint64_t runs;
    } steps[] = {
        {"prep", 80.0, true, 0},                       // on the ground the state is forced reached
        {"flyup", 80.0, true, 0},                      // in flight above the level already: nothing
        {"", 300.0, true, 0},                          // below the level: re-armed
        {"", 94.0, true, 1},                           // climbing through 95 hPa
        {"", 90.0, true, 1},      {"", 95.0, true, 1}, // back at the level (falling): re-armed
        {"", 94.5, true, 2},      {"", 0.0, false, 2}, // no valid value: condition false
        {"", 93.0, true, 3},
    };
    for (const auto& s : steps) {
        if (*s.state)
            forceState(s.state);
        setPressure(s.pressure, s.valid);
        telemetryEvent();
        EXPECT_EQ(requests(), s.runs) << s.state << " " << s.pressure;
    }
    auto trigger = std::dynamic_pointer_cast<reports::triggerOnHeightReached>(
        reports().sequenceByUid("T")->triggerByUid("t"));
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->reachedState(session()->getUid()));
    EXPECT_FALSE(trigger->reachedState("another session")) << "each session keeps its own state";
}

TEST_F(reportTriggers, PeriodicTriggerCorrectsItsPeriodAndFiresOnceAfterAStall) {
    makeReportsApp();
    triggerSequence("trgPeriodic", {}, {{"period", 0.5}});
    triggerOptions()->setBool("onthefly", false, false);
    auto trigger = reports().sequenceByUid("T")->triggerByUid("t");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->periodicCheck(10000), 1000u) << "the first poll schedules one period ahead";
    EXPECT_DOUBLE_EQ(options()->getDouble(elementKey("T", "t", "period"), 0.0), 1.0);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(trigger->periodicCheck(10999), 1u);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(trigger->periodicCheck(11000), 1000u);
    EXPECT_EQ(requests(), 1u);
    // An hour's stall: one firing, the next a full period later.
    EXPECT_EQ(trigger->periodicCheck(11000 + 3600 * 1000), 1000u);
    EXPECT_EQ(requests(), 2u);
    EXPECT_EQ(trigger->periodicCheck(11000 + 3600 * 1000 + 1), 999u);
    EXPECT_EQ(requests(), 2u);

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        triggerOptions()->setDouble("period", bad, false);
        EXPECT_EQ(trigger->periodicCheck(20000000), 1000u);
        EXPECT_DOUBLE_EQ(options()->getDouble(elementKey("T", "t", "period"), 0.0), 1.0);
    }
    triggerOptions()->setDouble("period", 1e12, false);
    EXPECT_EQ(trigger->periodicCheck(20001000), 0xFFFFFFFFu) << "cut to the longest period there is";
}

} // namespace
