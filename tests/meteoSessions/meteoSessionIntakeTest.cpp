// Decoded records reaching a session: completion of the record, acceptance by
// the flight state, the fly-out date from the sonde, the locator position,
// the time warning and the copy of the newest record for the displays.
#include "appCore/kvAppConfiguration.h"
#include "application/notificationElement.h"
#include "application/taskControl.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "sessionTestSupport.h"
#include "support/commaLocales.h"
#include "support/waitUntil.h"
#include "utilities/monotonicTime.h"
#include "utilities/timeUtils.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using kvTest::forceState;
using kvTest::makeRecord;
using meteoSession::MeteoSessionController;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using namespace meteoSession::telemetryProcessing;

namespace {

// Pushes records from its own thread, as a decoder's worker does.
void feed(MeteoSessionController& session, int count, bool withPosition) {
    std::thread feeder([&] {
        for (int i = 0; i < count; ++i) {
            record_t r = makeRecord(100.0 + i, withPosition);
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            EXPECT_TRUE(session.collectDecodedData(r, &attributes));
        }
    });
    feeder.join();
}

size_t storedCount(MeteoSessionController& session) {
    auto table = session.getTelemetryData();
    auto guard = table->lockRead();
    return table->recordCount();
}

} // namespace

TEST(meteoSessionIntake, AcceptanceFollowsTheFlightState) {
    struct stateCase {
        const char* state;
        bool withPosition;
        size_t stored;
    };
    const stateCase cases[] = {
        {"prep", false, 5},  // before launch every record is kept
        {"ready", false, 5}, // likewise
        {"flyup", false, 0}, // in flight a record needs a position and a time
        {"flyup", true, 5},  // ... and then it is kept
        {"done", true, 0},   // a completed sounding takes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.withPosition ? " with position" : " without position"));
        auto session = kvTest::makeDetachedSession();
        forceState(*session, c.state);
        const size_t before = storedCount(*session);
        feed(*session, 5, c.withPosition);
        EXPECT_EQ(storedCount(*session) - before, c.stored);

        // Refused or not, the displays get the newest record.
        record_t shown;
        shown.clear();
        shown.addingCounter = -1;
        ASSERT_TRUE(session->getLastRecord(shown));
        EXPECT_EQ(shown.addingCounter, 5);
        EXPECT_DOUBLE_EQ(shown.referenceTime, 104.0);
    }
}

TEST(meteoSessionIntake, StoredRecordsAreStampedAndFlaggedForProcessing) {
    auto session = kvTest::makeDetachedSession();
    feed(*session, 3, true);
    auto table = session->getTelemetryData();
    record_t first;
    ASSERT_TRUE(table->getRecord(first, 0, meteoSession::noLockHeld));
    EXPECT_EQ(first.addingCounter, 1);
    EXPECT_TRUE(first.systemTimeValid);
    EXPECT_NEAR(first.systemTime, kvUtils::timeNowRaw(), 3600.0);
    record_t last;
    ASSERT_TRUE(table->getRecord(last, -1, meteoSession::noLockHeld));
    EXPECT_EQ(last.addingCounter, 3);

    // Stored and processed: every stage the intake asked for has answered, the
    // stored mark stays, and only the newest record is still new to the chain.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        record_t r;
        ASSERT_TRUE(table->getRecord(r, i, meteoSession::noLockHeld));
        EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags) & everyStage, 0u);
        EXPECT_TRUE(hasRequest(r.recalcFlags, reqStoredMark));
        EXPECT_EQ(hasRequest(r.recalcFlags, reqNewRecord), i == 2);
        // What the stages asked for made: geodetic position, heights, flight time, pressure, dew point.
        EXPECT_TRUE(r.coord.wgs84Valid && r.coord.geopotentialHeightValid);
        EXPECT_TRUE(r.flyTimeValid);
        EXPECT_TRUE(r.pressureCalcValid);
        EXPECT_TRUE(r.humiTemp.dewPointValid);
    }
}

TEST(meteoSessionIntake, RequestsFollowWhatTheDecodedRecordLacks) {
    constexpr uint32_t rawHeights = reqGeodeticRaw | reqCorrectedHeightRaw | reqGeopotentialRaw;
    constexpr uint32_t filteredHeights = reqGeodeticFilt | reqCorrectedHeightFilt | reqGeopotentialFilt;
    auto position = [](record_t& r) { r.coord.ecefValid = true; };
    auto positionWithHeights = [](record_t& r) {
        r.coord.ecefValid = r.coord.wgs84Valid = r.coord.heightCorrectedValid = true;
        r.coord.geopotentialHeightValid = true;
    };
    struct requestCase {
        const char* what;
        std::function<void(record_t&)> decoded;
        uint32_t expected;
    };
    const requestCase cases[] = {
        {"nothing decoded", [](record_t&) {}, newRecordRequests},
        {"raw position", position,
         newRecordRequests | rawHeights | rawTrackRequests | unfilteredTrackRequests | filteredHeights},
        {"raw position with its heights", positionWithHeights,
         newRecordRequests | rawTrackRequests | unfilteredTrackRequests | filteredHeights},
        {"filtered position from the sonde",
         [&](record_t& r) {
             positionWithHeights(r);
             r.coordFilt.ecefValid = true;
         },
         newRecordRequests | rawTrackRequests},
        {"filtered geodetic position without filtered ECEF",
         [&](record_t& r) {
             position(r);
             r.coordFilt.wgs84Valid = true;
         },
         newRecordRequests | rawHeights | rawTrackRequests | unfilteredTrackRequests |
             reqCorrectedHeightFilt | reqGeopotentialFilt},
        {"raw temperature", [](record_t& r) { r.humiTemp.temperatureNoRadCorrValid = true; },
         newRecordRequests | unfilteredTemperatureRequests | reqRadCorrRaw | reqDewPointRaw},
        {"temperature with everything derived",
         [](record_t& r) {
             r.humiTemp.temperatureNoRadCorrValid = r.humiTemp.temperatureValid = r.humiTemp.dewPointValid =
                 true;
             r.humiTempFilt.temperatureNoRadCorrValid = true;
         },
         newRecordRequests},
        {"raw humidity", [](record_t& r) { r.humiTemp.humidityValid = true; },
         newRecordRequests | unfilteredHumidityRequests},
        {"smoothed humidity from the sonde",
         [](record_t& r) { r.humiTemp.humidityValid = r.humiTempFilt.humidityValid = true; },
         newRecordRequests},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record_t r;
        r.clear();
        c.decoded(r);
        EXPECT_EQ(MeteoSessionController::processingRequestsFor(r), c.expected);
    }

    // The intake adds its requests to one the decoder made itself.
    auto session = kvTest::makeDetachedSession();
    record_t r = makeRecord(100.0, true);
    const uint32_t intake = MeteoSessionController::processingRequestsFor(r);
    ASSERT_FALSE(intake & reqRadCorrFilt);
    r.recalcFlags = static_cast<int32_t>(reqRadCorrFilt);
    session->collectDecodedData(r, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(r.recalcFlags), intake | reqRadCorrFilt);
}

TEST(meteoSessionIntake, GetLastRecordReportsEachRecordOnce) {
    auto session = kvTest::makeDetachedSession();
    record_t shown;
    shown.clear();
    shown.addingCounter = -1;
    EXPECT_FALSE(session->getLastRecord(shown)) << "nothing collected yet";

    feed(*session, 1, true);
    EXPECT_TRUE(session->getLastRecord(shown));
    EXPECT_EQ(shown.addingCounter, 1);
    EXPECT_FALSE(session->getLastRecord(shown));
    feed(*session, 1, true);
    EXPECT_TRUE(session->getLastRecord(shown));
    EXPECT_EQ(shown.addingCounter, 2);
}

TEST(meteoSessionIntake, LastRecordIsReadWhole) {
    // The decoder thread keeps publishing while the display thread polls: every
    // copy read must be one record, never a mix of two.
    auto session = kvTest::makeDetachedSession();
    forceState(*session, "done"); // refused records only update the copy; keeps the test quick
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; i < 400 && !stop.load(); ++i) {
            record_t r = makeRecord(1000.0 + i, true);
            r.humiTemp.humidity = 1000.0 + i; // paired with the time
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            session->collectDecodedData(r, &attributes);
        }
    });
    record_t shown;
    shown.clear();
    shown.addingCounter = -1;
    int reads = 0;
    EXPECT_TRUE(kvTest::waitUntil(
        [&] {
            if (session->getLastRecord(shown)) {
                ++reads;
                EXPECT_DOUBLE_EQ(shown.humiTemp.humidity, shown.referenceTime);
            }
            return shown.addingCounter == 400;
        },
        60));
    stop.store(true);
    feeder.join();
    EXPECT_GT(reads, 0);
}

TEST(meteoSessionIntake, FlyOutDateComesFromTheSondeAlsoForRefusedRecords) {
    // The attributes live in the launch snapshot; a record without position is refused in both states.
    for (const char* state : {"flyup", "done"}) {
        SCOPED_TRACE(state);
        auto session = kvTest::makeDetachedSession();
        forceState(*session, "flyup");
        forceState(*session, state);
        record_t r = makeRecord(50.0, false);
        r.extended.setDate(kvBaseTypes::extendedTelemetryRecord::typeNowDate, 12, 3, 24);
        kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
        session->collectDecodedData(r, &attributes);
        EXPECT_EQ(storedCount(*session), 0u);
        meteoSession::sessionAttributes attributesView(*session->getTelemetryData());
        EXPECT_DOUBLE_EQ(attributesView.flyOutDateBySonde(), kvUtils::dateToTime(2024, 3, 12));
    }
}

TEST(meteoSessionIntake, LocatorMeasurementBecomesAPosition) {
    auto session = kvTest::makeDetachedSession();
    auto options = session->getOptions();
    options->setDouble("station.pos.lat", 55.75, false);
    options->setDouble("station.pos.lon", 37.6, false);
    options->setDouble("station.pos.alt", 150.0, false);
    session->invalidateStationPosition();

    record_t r = makeRecord(10.0, false);
    r.rae = {12000.0, 45.0, 30.0};
    r.raeValid = true;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    session->collectDecodedData(r, &attributes);

    kvBaseTypes::EcefVector_t station;
    kvBaseTypes::Wgs84Coord_t stationGeo;
    session->getStationPosition(&station, &stationGeo);
    EXPECT_DOUBLE_EQ(stationGeo.lat, 55.75);
    kvBaseTypes::EcefVector_t expected;
    geoUtils::rae_to_ecef(station, stationGeo, r.rae, expected);

    record_t stored;
    ASSERT_TRUE(session->getTelemetryData()->getRecord(stored, -1, meteoSession::noLockHeld));
    EXPECT_TRUE(stored.coord.ecefValid);
    EXPECT_EQ(stored.originFlags & kvBaseTypes::originLocatorRae, kvBaseTypes::originLocatorRae);
    EXPECT_NEAR(stored.coord.ecef.x, expected.x, 1e-6);
    EXPECT_NEAR(stored.coord.ecef.y, expected.y, 1e-6);
    EXPECT_NEAR(stored.coord.ecef.z, expected.z, 1e-6);

    // A record that has its own position keeps it.
    record_t own = makeRecord(11.0, true);
    const kvBaseTypes::EcefVector_t ownPosition = own.coord.ecef;
    own.rae = r.rae;
    own.raeValid = true;
    session->collectDecodedData(own, &attributes);
    ASSERT_TRUE(session->getTelemetryData()->getRecord(stored, -1, meteoSession::noLockHeld));
    EXPECT_EQ(stored.originFlags & kvBaseTypes::originLocatorRae, 0);
    EXPECT_DOUBLE_EQ(stored.coord.ecef.x, ownPosition.x);
}

TEST(meteoSessionIntake, StationPositionReloadsWhenTheOptionsChange) {
    auto session = kvTest::makeDetachedSession();
    kvBaseTypes::Wgs84Coord_t geo;
    session->getStationPosition(nullptr, &geo);
    EXPECT_DOUBLE_EQ(geo.lat, 0.0);
    session->getOptions()->setDouble("station.pos.lat", 10.0, false);
    session->getStationPosition(nullptr, &geo);
    EXPECT_DOUBLE_EQ(geo.lat, 10.0);
}

TEST(meteoSessionIntake, TableOutlivingItsSessionCanStillChange) {
    std::shared_ptr<meteoSession::telemetryDataClass> table;
    {
        auto session = kvTest::makeDetachedSession();
        table = session->getTelemetryData();
    }
    // A change notification must not reach the destroyed session.
    table->notifyDataChanged();
    EXPECT_TRUE(table->stateFlags() & meteoSession::telemetryDataClass::stateDataChanged);
}

// ---- with an application ------------------------------------------------------

class sessionInAppTest : public kvTest::appFolderTest {
protected:
    // Gives the session a reference clock the test sets, with a tick count
    // that stands still, so the clock error is the clock minus the first one
    // collected. The returned call feeds one record without its own time (the
    // sonde has no clock) at the given clock.
    static std::function<void(double)> clockFeeder(std::shared_ptr<meteoSession::MeteoSessionController> session) {
        auto reference = std::make_shared<std::atomic<double>>(1000.0);
        session->replaceTimeSource(std::make_unique<kvUtils::monotonicTime>(
            [reference] { return reference->load(); }, [] { return uint64_t(5000); }));
        return [session, reference](double clock) {
            reference->store(clock);
            record_t r = makeRecord(0.0, true);
            r.referenceTimeValid = false;
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            session->collectDecodedData(r, &attributes);
        };
    }
};

TEST_F(sessionInAppTest, ApplicationCreatesItsSessions) {
    {
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("app.meteosessions", 2);
        std::filesystem::create_directories("sessTest");
        ASSERT_TRUE(holder.saveToFile("sessTest/options.cfg"));
    }
    auto& second = makeApp({"--disable-ms", "msess1"});
    ASSERT_FALSE(second.endRequested());
    ASSERT_EQ(second.sessionsCount(), 2u);
    auto s0 = second.getSession(0);
    auto s1 = second.getSession(1);
    EXPECT_EQ(s0->getUid(), "msess0");
    EXPECT_EQ(s1->getUid(), "msess1");
    EXPECT_EQ(s1->getIndex(), 1);
    EXPECT_FALSE(s0->isTerminated());
    EXPECT_TRUE(s1->isTerminated());
    EXPECT_EQ(second.getSharedPtr(s1.get()), s1);
    EXPECT_FALSE(second.getSharedPtr(nullptr));
    EXPECT_EQ(s0->getEgmInterpolator(), second.getEgmInterpolator(0));
    EXPECT_TRUE(second.getEnviStorage(1));
    EXPECT_FALSE(second.getEnviStorage(2));
    EXPECT_EQ(second.getOptionsHolder(1, "msess1"), s1->getOptions());
    EXPECT_TRUE(s0->getStateController());
    EXPECT_EQ(s0->getStateController()->currentStateId(), "prep");
    EXPECT_EQ(s0->getTitle(), "Meteo session 1");
    EXPECT_EQ(s1->getTitle(), "Meteo session 2");
    // The session options are declared under the uid.
    EXPECT_TRUE(second.getConfiguration()->getDescriptorsByUid("msess0", 1));
}

TEST_F(sessionInAppTest, RecordsFromADecoderThreadAreStoredAndAnnounced) {
    auto& app = makeApp();
    ASSERT_EQ(app.sessionsCount(), 1u);
    auto session = app.getSession(0);
    feed(*session, 10, true);
    EXPECT_EQ(storedCount(*session), 10u);
    record_t shown;
    shown.clear();
    shown.addingCounter = -1;
    EXPECT_TRUE(session->getLastRecord(shown));
    EXPECT_EQ(shown.addingCounter, 10);
}

TEST_F(sessionInAppTest, TimeWarningFollowsTheClockError) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    const auto collectAt = clockFeeder(session);
    collectAt(1000.0); // fixes the reference point
    collectAt(1000.5);
    EXPECT_FALSE(session->getTimeWarning());

    collectAt(1001.7);
    auto warning = session->getTimeWarning();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->getTitle().text, "Time warning");
    EXPECT_EQ(warning->getTextArg(), "1.7");
    ASSERT_TRUE(warning->getActions());
    EXPECT_EQ(warning->getActions()->size(), 2u); // not in flight: Reset and Ignore

    collectAt(1002.9); // grew by less than 1.25 s beyond the warned value
    EXPECT_EQ(warning->getTextArg(), "1.7");
    collectAt(1003.0);
    EXPECT_EQ(session->getTimeWarning(), warning);
    EXPECT_EQ(warning->getTextArg(), "3.0");

    collectAt(1001.0); // back below 1.25 s
    EXPECT_FALSE(session->getTimeWarning());
    EXPECT_TRUE(warning->isDone());
    collectAt(1002.3); // the next growth starts from 0
    ASSERT_TRUE(session->getTimeWarning());
    EXPECT_NE(session->getTimeWarning(), warning);
}

// The GUI toolkit switches the process to the user's locale; the warning's
// number is machine text and keeps its point.
TEST_F(sessionInAppTest, TimeWarningTextKeepsThePointUnderACommaLocale) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    const auto collectAt = clockFeeder(session);
    collectAt(1000.0);
    for (const char* name : kvTest::commaLocales) {
        SCOPED_TRACE(name);
        kvTest::scopedLocale locale(name);
        ASSERT_TRUE(locale.commaActive()) << name << " is missing; scripts/setup.sh generates it";
        collectAt(1001.7);
        auto warning = session->getTimeWarning();
        ASSERT_TRUE(warning);
        EXPECT_EQ(warning->getTextArg(), "1.7");
        collectAt(1000.0); // back below the threshold: the warning goes
        EXPECT_FALSE(session->getTimeWarning());
    }
}

TEST_F(sessionInAppTest, RecordsWithTheirOwnTimeLeaveTheClockAlone) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    auto reference = std::make_shared<std::atomic<double>>(1000.0);
    session->replaceTimeSource(std::make_unique<kvUtils::monotonicTime>(
        [reference] { return reference->load(); }, [] { return uint64_t(5000); }));
    for (double clock : {1000.0, 1005.0, 1010.0}) {
        reference->store(clock);
        record_t r = makeRecord(42.0, true);
        kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
        session->collectDecodedData(r, &attributes);
        EXPECT_DOUBLE_EQ(r.referenceTime, 42.0);
    }
    EXPECT_FALSE(session->getTimeWarning());
}

TEST_F(sessionInAppTest, ReplayedRecordsWithoutTimeAreNotStamped) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    record_t r = makeRecord(0.0, true);
    r.referenceTimeValid = false;
    kvBaseTypes::telemetryAttributes_t replayed{48000, 1, 0};
    session->collectDecodedData(r, &replayed);
    EXPECT_FALSE(r.referenceTimeValid);
    record_t live = makeRecord(0.0, true);
    live.referenceTimeValid = false;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    session->collectDecodedData(live, &attributes);
    EXPECT_TRUE(live.referenceTimeValid);
}

// A fast replay of a sonde without a clock: the records are stamped on the
// recording's time, as the flight rules count it, and the system clock's lag
// behind it is no clock error. Live again, the system clock sets the time.
TEST_F(sessionInAppTest, TimelessRecordsFollowTheReplaysClock) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    kvTest::fakeReplay replay;
    replay.attachTo(*session);
    const auto stamp = [&] {
        record_t r = makeRecord(0.0, true);
        r.referenceTimeValid = false;
        kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
        session->collectDecodedData(r, &attributes);
        EXPECT_TRUE(r.referenceTimeValid);
        return r.referenceTime;
    };
    replay.seconds->store(100.0);
    const double first = stamp();
    struct step_t {
        double recording; // s of the recording, reached in an instant
        double stamped;   // s after the first stamp
    };
    for (const step_t s : {step_t{130.0, 30.0}, step_t{3730.0, 3630.0}, step_t{3731.5, 3631.5}}) {
        SCOPED_TRACE(s.recording);
        replay.seconds->store(s.recording);
        EXPECT_NEAR(stamp() - first, s.stamped, 0.002);
    }
    EXPECT_FALSE(session->getTimeWarning());

    replay.playing->store(false);
    const double live = stamp();
    // The time of day, whichever side of midnight the two readings fell.
    const double gap = std::remainder(live - kvUtils::systemClockTimeOfDay(), 86400.0);
    EXPECT_NEAR(gap, 0.0, 5.0);
    EXPECT_FALSE(session->getTimeWarning());
}

TEST_F(sessionInAppTest, ShutDownIsRefusedWhileFlyingUp) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    app.run();
    kvApp::taskControl& tasks = *app.getTaskControl();
    auto workerReady = [&] {
        for (size_t i = 0; i < tasks.getTasksCount(); ++i)
            if (auto task = tasks.getTask(i))
                if (task->getName().text == "Delayed tasks worker" && task->hasStopCallback())
                    return true;
        return false;
    };
    ASSERT_TRUE(kvTest::waitUntil(workerReady, 60));

    forceState(*session, "flyup");
    std::vector<dt::trString> refusals;
    EXPECT_FALSE(tasks.requestStopAll(true, false, &refusals));
    bool found = false;
    for (const auto& r : refusals)
        found = found || r.text == "Can not terminate session in this state!";
    EXPECT_TRUE(found);

    forceState(*session, "done");
    refusals.clear();
    tasks.requestStopAll(true, false, &refusals);
    for (const auto& r : refusals)
        EXPECT_NE(r.text, "Can not terminate session in this state!");
}

TEST_F(sessionInAppTest, WakeUpGivenBeforeTheWorkerWaitsIsNotLost) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    auto table = session->getTelemetryData();
    // Without the wake-up the worker would look again only after an hour.
    session->setWorkerIdlePeriod(std::chrono::hours(1));
    // A change before the application runs wakes a worker that has not waited yet.
    table->notifyDataChanged();
    ASSERT_TRUE(table->stateFlags() & meteoSession::telemetryDataClass::stateDataChanged);
    app.run();
    // The worker's pass takes the change (and saves the recovery copy).
    EXPECT_TRUE(kvTest::waitUntil(
        [&] { return !(table->stateFlags() & meteoSession::telemetryDataClass::stateDataChanged); }, 60));
    // Back to the usual period, so that the shut-down does not wait for the long one.
    session->setWorkerIdlePeriod(std::chrono::seconds(1));
    session->wakeDelayedTasks();
}
