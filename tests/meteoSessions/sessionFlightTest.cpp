// A whole sounding through the session's intake: positions and sensor values as a decoder delivers
// them, the processing chain deriving heights and vertical speed, the flight states following the
// flight by themselves, and the special points of the finished profile.
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/decodedFlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace kvTest::decodedFlight;

std::shared_ptr<meteoSession::MeteoSessionController> flightSession() {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    auto options = session->getOptions();
    options->setDouble("station.pos.lat", stationLat, false);
    options->setDouble("station.pos.lon", stationLon, false);
    options->setDouble("station.pos.alt", stationAlt, false);
    options->setDouble("station.launchpad.height", stationAlt, false);
    options->setBool("prepare.errlim.use", false, false);
    options->setLLong("fly.end.autocm", 1);  // by the beginning of the fall
    options->setLLong("fly.end.actions", 0); // switch by itself
    session->init(session);
    return session;
}

TEST(sessionFlight, IntakeChainAndStatesFollowASoundingToItsEnd) {
    auto session = flightSession();
    auto states = session->getStateController();
    ASSERT_TRUE(states);
    const int groundSeconds = 60;
    const double top = 12000.0;

    int second = 0;
    auto feed = [&] {
        auto record = flightRecord(second++, groundSeconds, top);
        session->collectDecodedData(record, nullptr);
    };
    feed();
    ASSERT_EQ(states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator), 0)
        << "the pre-launch check has what it needs";
    while (second < groundSeconds)
        feed();
    EXPECT_EQ(states->currentStateId(), "ready");

    // The launch is found from the heights the chain derives; the fall ends the flight.
    const int lastSecond = groundSeconds + static_cast<int>((top - stationAlt) / 5.0) + 400;
    while (second < lastSecond && states->currentStateId() != "done") {
        feed();
        if (second == groundSeconds + 120) {
            EXPECT_EQ(states->currentStateId(), "flyup");
        }
    }
    ASSERT_EQ(states->currentStateId(), "done") << "stopped at record " << second;

    auto table = session->getTelemetryData();
    auto lock = table->lockRead();
    const auto& records = table->telemetry().records();
    const int32_t begin = table->beginIndex();
    const int32_t end = table->endIndex();
    // The start lies at the end of the ground phase, the end near the burst.
    EXPECT_NEAR(begin, groundSeconds, 5);
    EXPECT_GT(records[static_cast<size_t>(end)].coordFilt.geopotentialHeight, top - 300.0);

    // Derived values along the ascent.
    const auto& mid = records[static_cast<size_t>(begin + 1000)];
    ASSERT_TRUE(mid.coordFilt.geopotentialHeightValid);
    ASSERT_TRUE(mid.verticalVelocityFiltValid || mid.verticalVelocityValid);
    EXPECT_NEAR(mid.verticalVelocityFiltValid ? mid.verticalVelocityFilt : mid.verticalVelocity, 5.0, 0.3);
    ASSERT_TRUE(mid.windFilt.speedValid);
    EXPECT_NEAR(mid.windFilt.speed, 8.0, 0.3);
    EXPECT_NEAR(mid.windFilt.dirGrad, 270.0, 2.0) << "a sonde drifting east has wind from the west";
    ASSERT_TRUE(mid.pressureCalcValid);
    EXPECT_NEAR(mid.pressureCalc, 1013.25 * std::pow(1.0 - mid.coordFilt.geopotentialHeight / 44330.0, 5.255),
                60.0);
    EXPECT_TRUE(mid.humiTempFilt.dewPointValid);

    // The finished profile has its special points: the tropopause bends the temperature line.
    const auto* temperaturePoints = table->findExtendedData("spTemp");
    ASSERT_NE(temperaturePoints, nullptr);
    EXPECT_GT(temperaturePoints->size(), 2u);
    // Two straight stretches give the start, the bend and the end, nothing else. The bend is no
    // tropopause: the flight ends less than 2 km above it.
    ASSERT_EQ(temperaturePoints->size(), 3u);
    EXPECT_EQ(temperaturePoints->indexAt(0), static_cast<size_t>(begin));
    EXPECT_NEAR(records[temperaturePoints->indexAt(1)].coordFilt.geopotentialHeight, stationAlt + 11000.0,
                100.0);
    EXPECT_EQ(temperaturePoints->typeAt(1), meteoSession::spAutomatic);
    EXPECT_EQ(temperaturePoints->indexAt(2), static_cast<size_t>(end));
}

// The launch found moves the start, and the flight is then processed again from it on the session's
// delayed-task thread, about a second later. A flight that ends before that pass has run is processed
// from its start at the end, before it is archived: it ends as the flight whose pass ran in time.
TEST(sessionFlight, AStartMovedJustBeforeTheEndIsAppliedAtTheEnd) {
    const int groundSeconds = 60;
    const double top = 3000.0;
    const int lastSecond = groundSeconds + static_cast<int>((top - stationAlt) / 5.0) + 400;
    // Neither session has an application, so no delayed-task thread: the pass runs only where the test
    // calls it, or at the end.
    auto fly = [&](bool passInTime) {
        auto session = flightSession();
        auto states = session->getStateController();
        auto table = session->getTelemetryData();
        int second = 0;
        auto feed = [&] {
            auto record = flightRecord(second++, groundSeconds, top);
            session->collectDecodedData(record, nullptr);
            if (passInTime) {
                const auto lock = table->lockWrite();
                session->applyMovedStart(*table, lock);
            }
        };
        feed();
        EXPECT_EQ(states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator), 0);
        while (second < lastSecond && states->currentStateId() != "done")
            feed();
        EXPECT_EQ(states->currentStateId(), "done") << "stopped at record " << second;
        return session;
    };
    const auto inTime = fly(true);
    const auto atTheEnd = fly(false);
    const auto expected = inTime->getTelemetryData();
    const auto table = atTheEnd->getTelemetryData();
    EXPECT_EQ(table->stateFlags() & meteoSession::telemetryDataClass::stateStartIndexChanged, 0);

    const auto expectedLock = expected->lockRead();
    const auto lock = table->lockRead();
    ASSERT_EQ(table->recordCount(), expected->recordCount());
    EXPECT_EQ(table->beginIndex(), expected->beginIndex());
    EXPECT_EQ(table->endIndex(), expected->endIndex());
    int differing = 0;
    for (size_t i = 0; i < table->recordCount() && differing < 10; ++i)
        for (const auto& column : table->telemetry().allDescriptors()) {
            // The system's clock at each record's arrival differs between the two flights.
            if (std::string(column.code) == "lsts")
                continue;
            const auto got = meteoSession::columnText(static_cast<int>(i), column, table->telemetry());
            const auto want = meteoSession::columnText(static_cast<int>(i), column, expected->telemetry());
            if (got != want) {
                ++differing;
                ADD_FAILURE() << "record " << i << " " << column.code << ": " << got << " against " << want;
            }
        }
    // Every extended list: special points of each kind, ground inversions.
    ASSERT_EQ(table->extendedData().size(), expected->extendedData().size());
    for (const auto& points : table->extendedData()) {
        ASSERT_TRUE(points);
        const std::string name = points->name();
        const auto* want = expected->findExtendedData(name);
        ASSERT_NE(want, nullptr) << name;
        ASSERT_EQ(points->size(), want->size()) << name;
        for (size_t p = 0; p < points->size(); ++p) {
            EXPECT_EQ(points->indexAt(p), want->indexAt(p)) << name << " point " << p;
            EXPECT_EQ(points->typeAt(p), want->typeAt(p)) << name << " point " << p;
        }
    }
}

TEST(sessionFlight, ReadersNeverSeeAStoredRecordWithoutItsDerivedValues) {
    using namespace meteoSession::telemetryProcessing;
    auto session = flightSession();
    auto states = session->getStateController();
    auto table = session->getTelemetryData();
    const int groundSeconds = 30;
    const double top = 2000.0;

    // A display polling the table while the decoder thread feeds the flight: the
    // newest stored record must always carry what the chain derives from it.
    std::atomic<bool> fed{false};
    std::atomic<int> polls{0};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        for (int round = 0; round < 20000000 && !fed.load(); ++round) {
            auto lock = table->lockRead();
            const auto& records = table->telemetry().records();
            if (records.empty())
                continue;
            const auto& newest = records.back();
            const bool derived = newest.coord.wgs84Valid && newest.coord.geopotentialHeightValid &&
                                 newest.flyTimeValid && newest.humiTemp.dewPointValid &&
                                 !hasRequest(newest.recalcFlags, everyStage);
            if (!derived)
                ++incomplete;
            ++polls;
            lock.release();
            std::this_thread::yield();
        }
    });
    int second = 0;
    auto feed = [&] {
        auto record = flightRecord(second++, groundSeconds, top);
        session->collectDecodedData(record, nullptr);
    };
    feed();
    states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator);
    const int lastSecond = groundSeconds + static_cast<int>((top - stationAlt) / 5.0) + 300;
    while (second < lastSecond && states->currentStateId() != "done")
        feed();
    fed.store(true);
    reader.join();
    EXPECT_EQ(states->currentStateId(), "done");
    EXPECT_GT(polls.load(), 0);
    EXPECT_EQ(incomplete.load(), 0) << "of " << polls.load() << " polls";
}

} // namespace
