// The operations other parts of the system call on a session: ascent
// numbering, the launch snapshot, the pre-launch check, local weather,
// clearing, titles, text forms and the stop callback of its worker.
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "sessionTestSupport.h"
#include "utilities/timeUtils.h"

#include <cmath>

using kvTest::forceState;
using kvTest::makeRecord;
using meteoSession::MeteoSessionController;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

namespace {

void collect(MeteoSessionController& session, record_t r) {
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    session.collectDecodedData(r, &attributes);
}

} // namespace

TEST(sessionServices, AscentNumberDependsOnTheTimeSinceTheLastLaunch) {
    struct ascentCase {
        double minutesAgo;
        int64_t number;
        int64_t attempt;
    };
    const ascentCase cases[] = {{89.0, 7, 3}, {91.0, 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutesAgo);
        auto session = kvTest::makeDetachedSession();
        auto options = session->getOptions();
        options->setDouble("ascention.lasttime", kvUtils::timeNowRaw() - c.minutesAgo * 60.0, false);
        options->setLLong("ascention.number.fix", 7);
        options->setLLong("ascention.try.fix", 2);
        session->updateAscentNumberPreview();
        EXPECT_EQ(options->getLLong("ascention.number", int64_t(-1)), c.number);
        EXPECT_EQ(options->getLLong("ascention.try", int64_t(-1)), c.attempt);
    }
}

TEST(sessionServices, LaunchFixesTheAscentAndFreezesTheOptions) {
    auto session = kvTest::makeDetachedSession();
    auto options = session->getOptions();
    options->setLLong("ascention.number", 12);
    options->setLLong("ascention.try", 2);
    options->setLLong("exportUpdateNumber", 5);
    forceState(*session, "ready");
    forceState(*session, "flyup");
    EXPECT_EQ(options->getLLong("ascention.number.fix", int64_t(-1)), 12);
    EXPECT_EQ(options->getLLong("ascention.try.fix", int64_t(-1)), 2);
    EXPECT_EQ(options->getLLong("exportUpdateNumber", int64_t(-1)), 0);
    EXPECT_NEAR(options->getDouble("ascention.lasttime", 0.0), kvUtils::timeNowRaw(), 3600.0);
    auto snapshot = options->overlayHolder();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(session->getTelemetryData()->options(), snapshot);

    // A new sounding reads the live options again and proposes the next try.
    forceState(*session, "done");
    forceState(*session, "prep");
    EXPECT_FALSE(options->overlayHolder());
    EXPECT_EQ(options->getLLong("ascention.number", int64_t(-1)), 12);
    EXPECT_EQ(options->getLLong("ascention.try", int64_t(-1)), 3);
}

// A replay runs the flight faster than the system clock: the launch time and
// the next sounding's number follow the recording's time.
TEST(sessionServices, AscentTimeFollowsTheReplaysClock) {
    struct replayCase {
        double minutesLater; // of the recording, from the launch to the next preparation
        int64_t number;
        int64_t attempt;
    };
    const replayCase cases[] = {{80.0, 12, 3}, {100.0, 13, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutesLater);
        kvTest::fakeReplay replay;
        auto session = kvTest::makeDetachedSession();
        replay.attachTo(*session);
        auto options = session->getOptions();
        options->setLLong("ascention.number", 12);
        options->setLLong("ascention.try", 2);
        replay.seconds->store(50.0);
        forceState(*session, "ready");
        forceState(*session, "flyup");
        EXPECT_NEAR(options->getDouble("ascention.lasttime", 0.0), kvUtils::timeNowRaw(), 60.0);
        replay.seconds->store(50.0 + c.minutesLater * 60.0);
        forceState(*session, "done");
        forceState(*session, "prep");
        EXPECT_EQ(options->getLLong("ascention.number", int64_t(-1)), c.number);
        EXPECT_EQ(options->getLLong("ascention.try", int64_t(-1)), c.attempt);
    }
}

TEST(sessionServices, PreLaunchCheck) {
    struct checkCase {
        const char* name;
        bool hasRecord;
        bool hasTemperature;
        double humidity;
        bool withPosition;
        bool accuracyCheck;
        std::vector<int32_t> codes;
    };
    const checkCase cases[] = {
        {"no data", false, true, 40, true, true, {1}},
        {"humidity off by the limit", true, true, 35, true, true, {1}},
        {"humidity within the limit", true, true, 36, true, true, {}},
        {"no temperature", true, false, 50, true, true, {1}},
        {"no position", true, true, 50, false, true, {4}},
        {"no position, accuracy check off", true, true, 10, false, false, {4}},
        {"bad and without position", true, true, 10, false, true, {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = kvTest::makeDetachedSession();
        auto options = session->getOptions();
        options->setDouble("surface.humidity", 50.0, false);
        options->setDouble("surface.temp", 20.0, false);
        options->setBool("prepare.errlim.use", c.accuracyCheck, false);
        if (c.hasRecord) {
            record_t r = makeRecord(1.0, c.withPosition);
            r.humiTemp.humidity = c.humidity;
            r.humiTemp.temperatureNoRadCorrValid = c.hasTemperature;
            collect(*session, r);
        }
        std::vector<meteoSession::stateCheckMessage_t> messages;
        session->checkBeforeStateSwitch(0, messages, "ready");
        std::vector<int32_t> codes;
        for (const auto& m : messages) {
            codes.push_back(m.code);
            EXPECT_EQ(m.text.context, MeteoSessionController::trContext);
        }
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(sessionServices, StableEndKeepsAMarginInFlight) {
    auto session = kvTest::makeDetachedSession();
    for (int i = 0; i < 15; ++i)
        collect(*session, makeRecord(i, true));
    auto table = session->getTelemetryData();
    table->startIndex(0, meteoSession::noLockHeld);
    forceState(*session, "flyup");
    int32_t begin = 0;
    int32_t end = 0;
    {
        auto guard = table->lockRead();
        begin = table->beginIndex();
        end = table->endIndex();
    }
    EXPECT_EQ(session->getStableEndIndex(), begin) << "fewer than 20 records after the start";
    for (int i = 15; i < 40; ++i)
        collect(*session, makeRecord(i, true));
    {
        auto guard = table->lockRead();
        end = table->endIndex();
    }
    EXPECT_EQ(session->getStableEndIndex(), end - 20);
    forceState(*session, "done");
    {
        auto guard = table->lockRead();
        end = table->endIndex();
    }
    EXPECT_EQ(session->getStableEndIndex(), end);
}

TEST(sessionServices, ClearingIsAllowedOnlyBeforeLaunch) {
    struct clearCase {
        const char* state;
        bool allowed;
    };
    for (const auto& c : {clearCase{"prep", true}, clearCase{"ready", true}, clearCase{"flyup", false},
                          clearCase{"done", false}}) {
        SCOPED_TRACE(c.state);
        auto session = kvTest::makeDetachedSession();
        collect(*session, makeRecord(1.0, true));
        forceState(*session, c.state);
        EXPECT_EQ(session->clearSessionData(false, true), c.allowed);
        EXPECT_EQ(session->recalcProcessedData(false, true,
                                               meteoSession::telemetryProcessing::stageDewPointRadCorr),
                  c.allowed);
        EXPECT_EQ(session->clearSessionData(false, false), c.allowed);
        EXPECT_EQ(session->getTelemetryData()->recordCount(), c.allowed ? 0u : 1u);
    }
    auto session = kvTest::makeDetachedSession();
    collect(*session, makeRecord(1.0, true));
    forceState(*session, "flyup");
    EXPECT_TRUE(session->clearSessionData(true, false)) << "force skips the state test";
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 0u);
}

TEST(sessionServices, DegreesMinutesSecondsText) {
    EXPECT_EQ(MeteoSessionController::formatDegMinSec(-55.5, "S", "N"), "S 55'30\"0");
    EXPECT_EQ(MeteoSessionController::formatDegMinSec(55.75, "S", "N"), "N 55'45\"0");
    EXPECT_EQ(MeteoSessionController::formatDegMinSec(0.0, "W", "E"), "E 0'0\"0");
}

TEST(sessionServices, TitleFromOptionOrIndex) {
    auto session = kvTest::makeDetachedSession(0);
    EXPECT_EQ(session->getTitle(), "Meteo session 1");
    session->getOptions()->setString("msname", "North pad", false);
    EXPECT_EQ(session->getTitle(), "North pad");
    EXPECT_EQ(kvTest::makeDetachedSession(4)->getTitle(), "Meteo session 5");
}

TEST(sessionServices, LocalWeatherIsCompletedAndStoredByState) {
    auto session = kvTest::makeDetachedSession();
    kvBaseTypes::zmLocalWeatherStationData_t reading;
    reading.clear();
    reading.wind.speed = 10.0;
    reading.wind.speedValid = true;
    reading.wind.dirGrad = 90.0;
    reading.wind.dirGradValid = true;
    reading.pressureMeasured = 1001.0;
    reading.pressureMeasuredValid = true;
    session->putLocalWeather(reading, "weather station on the roof of the building, east side mast");
    EXPECT_NEAR(reading.wind.speedNorth, 0.0, 1e-9);
    EXPECT_NEAR(reading.wind.speedEast, 10.0, 1e-9);
    EXPECT_TRUE(reading.wind.dirRadValid);
    EXPECT_TRUE(reading.pressureCalcValid);
    EXPECT_DOUBLE_EQ(reading.pressureCalc, 1001.0);
    EXPECT_TRUE(reading.systemTimeValid);
    EXPECT_EQ(reading.sourceNameText().size(), 47u);
    auto table = session->getTelemetryData();
    EXPECT_EQ(table->localWeather().size(), 1u); // prep stores it

    // The surface values come from the newest reading.
    EXPECT_TRUE(session->applySurfaceData(true));
    EXPECT_TRUE(session->applySurfaceData(false));
    EXPECT_DOUBLE_EQ(session->getOptions()->getDouble("surface.wind.speed", 0.0), 10.0);
    EXPECT_DOUBLE_EQ(session->getOptions()->getDouble("surface.pressure", 0.0), 1001.0);

    forceState(*session, "done");
    session->putLocalWeather(reading, "x");
    EXPECT_EQ(table->localWeather().size(), 1u) << "a completed sounding keeps no local weather";
    EXPECT_FALSE(session->applySurfaceData(true));
}

TEST(sessionServices, SondeInformationGoesToTheOptions) {
    auto session = kvTest::makeDetachedSession();
    record_t r = makeRecord(1.0, false);
    r.extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeCoeffB, 1.5);
    collect(*session, r);
    EXPECT_DOUBLE_EQ(session->getOptions()->getDouble("probe.decoder.coef.B", 0.0), 1.5);
    r.extended.setText(kvBaseTypes::extendedTelemetryRecord::typeSerial, "S1234567");
    collect(*session, r);
    EXPECT_EQ(session->getOptions()->getString("sonde.serial", std::string()), r.extended.toText());
}

TEST(sessionServices, PickersPreferFilteredValues) {
    record_t r;
    r.clear();
    r.humiTemp.humidity = 40;
    r.humiTemp.humidityValid = true;
    EXPECT_DOUBLE_EQ(MeteoSessionController::pickHumidity(r).value, 40);
    r.humiTempFilt.humidity = 41;
    r.humiTempFilt.humidityValid = true;
    EXPECT_DOUBLE_EQ(MeteoSessionController::pickHumidity(r).value, 41);
    EXPECT_FALSE(MeteoSessionController::pickHeight(r).valid);
    r.coord.wgs84 = {1, 2, 3};
    r.coord.wgs84Valid = true;
    EXPECT_DOUBLE_EQ(MeteoSessionController::pickLongitude(r).value, 2);
    EXPECT_TRUE(MeteoSessionController::pickLongitude(r).valid);
}

TEST(sessionServices, WorkerRefusesToStopInFlight) {
    auto session = kvTest::makeDetachedSession();
    dt::trString refusal;
    EXPECT_TRUE(session->stopRequest(true, false, &refusal));
    forceState(*session, "flyup");
    EXPECT_FALSE(session->stopRequest(true, false, &refusal));
    EXPECT_EQ(refusal.text, "Can not terminate session in this state!");
    EXPECT_EQ(refusal.context, MeteoSessionController::trContext);
    EXPECT_TRUE(session->stopRequest(true, true, nullptr));
    EXPECT_TRUE(session->stopRequest(false, true, nullptr));
}

TEST(sessionServices, RawTelemetryWithoutChannelIsDropped) {
    auto session = kvTest::makeDetachedSession();
    const int8_t bytes[4] = {1, 2, 3, 4};
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    EXPECT_EQ(session->receiveTelemetry(bytes, 4, &attributes), 0);
    session->setTerminated(true);
    EXPECT_EQ(session->receiveTelemetry(bytes, 4, &attributes), 0);
    EXPECT_EQ(session->getDecoderState(), zmDecoders::decoderNoSignal);
    EXPECT_FALSE(session->loadDataFile("flight.kvd"));
}
