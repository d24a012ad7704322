// A flight stopped at any record and restored from the recovery file written at
// that moment goes on as if it had never stopped: one model flight through a
// session of an application, fed once without a stop, and again after a restore
// at every 50th record from the 100th to the end. Each resumed flight must end
// with the same special points of every kind, the same TEMP and the same BUFR.
#include "debugging/recovery/appRecoveryCtl.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/flatGeoid.h"
#include "support/modelFlightSession.h"
#include "support/waitUntil.h"
#include "tools/sondesim/flightModel.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using meteoSession::telemetryDataClass;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

// The model's jet (45 m/s at 11 km) is a maximum wind whose region closes near
// 13.4 km, where the wind has fallen below 30 m/s; the flight goes on through the
// fall of the wind to about 8 m/s at 16.5 km and past the tropopause at 11 km,
// which the temperature above confirms. A fast climb keeps the flight short: every
// stop replays the rest of it.
sondeSim::flightParameters_t modelFlight() {
    sondeSim::flightParameters_t p;
    p.stationLat = 52.25;
    p.stationLon = 20.95;
    p.stationHeight = 110.0;
    p.startTime = 1718449200.0 - 60.0; // 2024-06-15 11:00:00 UTC is the launch
    p.groundSeconds = 60.0;
    p.ascentRate = 10.0;
    p.burstHeight = 17500.0;
    return p;
}

// Each list's points: record, type, attribute and criterion.
using pointList_t = std::vector<std::tuple<size_t, int32_t, int32_t, double>>;

struct flightEnd_t {
    std::map<std::string, pointList_t> points;
    std::string temp;
    std::string bufr;
    size_t records = 0;
};

class sessionRestoreHarness : public formatsTest::appFolder {
protected:
    void SetUp() override {
        kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", 45.0);
        sondeSim::flightModel model(modelFlight());
        const double start = model.parameters().startTime;
        pad_ = model.sampleAt(0);
        // As the S7 decoder delivers the flight, one record a second, until well after the burst.
        for (double t = 0; t <= model.burstTime() + 300; t += 1)
            decoded_.push_back(kvTest::decodedSample(t == 0 ? pad_ : model.sampleAt(t), start, t));
    }

    // An application with one session in this folder, set up for the model's station; a recovery
    // file, when given, is the one its start restores from.
    std::shared_ptr<meteoSession::MeteoSessionController> start(const fs::path& recoveryFile = {}) {
        app_.reset();
        parts_t parts;
        parts.sessions = true;
        auto& app = makeApp(parts);
        for (int32_t index : {0, 1})
            fs::remove(app.makeRecoveryFilePath(index));
        if (!recoveryFile.empty()) {
            const fs::path target = app.makeRecoveryFilePath(0);
            fs::create_directories(target.parent_path());
            fs::copy_file(recoveryFile, target);
        }
        auto session = app.getSession(0);
        EXPECT_TRUE(session);
        if (!session)
            return session;
        const sondeSim::flightParameters_t p = modelFlight();
        kvTest::setModelStation(*session->getOptions(), p.stationLat, p.stationLon, p.stationHeight, pad_,
                                "12375");
        // No file of its own while the test runs: the files are the test's.
        app.getOptions()->setLLong("app.recovery.store.interval", 3600, false);
        // The worker sees the end of the application at once, not after its idle second.
        session->setWorkerIdlePeriod(std::chrono::milliseconds(20));
        app.run();
        return session;
    }

    // Feeds one decoded record as the decoder does. A launch found moves the start of the
    // flight, and the session's worker then goes over the flight again: the next record waits
    // for that, as it comes a second later in a real flight.
    static void feed(meteoSession::MeteoSessionController& session, const record_t& decoded) {
        record_t r = decoded;
        session.collectDecodedData(r, nullptr);
        const auto table = session.getTelemetryData();
        if (!(table->stateFlags() & telemetryDataClass::stateStartIndexChanged))
            return;
        const int32_t before = table->changeCounter();
        ASSERT_TRUE(kvTest::waitUntil(
            [&] {
                return !(table->stateFlags() & telemetryDataClass::stateStartIndexChanged) &&
                       table->changeCounter() != before;
            },
            60));
        // The worker's pass over the flight holds the table until it is done.
        const auto lock = table->lockWrite();
    }

    flightEnd_t finish(meteoSession::MeteoSessionController& session) {
        flightEnd_t end;
        auto states = session.getStateController();
        EXPECT_EQ(states->currentStateId(), "done");
        auto table = session.getTelemetryData();
        {
            const auto lock = table->lockRead();
            end.records = table->recordCount();
            for (const auto& container : table->extendedData()) {
                pointList_t list;
                for (size_t p = 0; p < container->size(); ++p)
                    list.emplace_back(container->indexAt(p), container->typeAt(p), container->attrAt(p),
                                      container->findCriteriaAt(p));
                end.points[container->name()] = list;
            }
        }
        meteoSession::sessionAttributes(*table).flyOutDateBySonde(
            kvUtils::dayStart(modelFlight().startTime + modelFlight().groundSeconds), false);
        end.temp = write("fm-35", session);
        end.bufr = write("bufr", session);
        return end;
    }

    std::string write(const std::string& id, meteoSession::MeteoSessionController& session) {
        auto format = registry().makeFormat(id);
        EXPECT_TRUE(format) << id;
        if (!format)
            return {};
        const auto self = app_->getSession(0);
        formats::fmtIOContext_t ctx(meteoSession::sourceOfSession(self), session.getTelemetryData(), 0,
                                    format.get(), app_->formatIO(), "default");
        std::stringstream out;
        EXPECT_TRUE(format->saveToStream(out, ctx, nullptr)) << id << " " << ctx.getError().text;
        return out.str();
    }

    sondeSim::flightSample_t pad_;
    std::vector<record_t> decoded_;
};

// Fault: the table handed its lists of points over only when their change counters
// moved, and the maximum wind, found among points already listed, changes a point's
// type in place: stopped anywhere while the wind fell after its maximum, the flight
// came back without it, and its TEMP said 77999.
TEST_F(sessionRestoreHarness, AFlightStoppedAtAnyRecordEndsAsWithoutTheStop) {
    // The flight without a stop; at every stopping point the recovery file a stop there leaves.
    struct stop_t {
        size_t records;  // in the table at the stop
        size_t nextFeed; // the first decoded record the restored flight gets
        fs::path file;
    };
    std::vector<stop_t> stops;
    flightEnd_t expected;
    {
        auto session = start();
        ASSERT_TRUE(session);
        auto states = session->getStateController();
        auto table = session->getTelemetryData();
        size_t next = 0;
        feed(*session, decoded_[next++]);
        ASSERT_EQ(states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator), 0);
        while (next < decoded_.size() && states->currentStateId() != "done") {
            feed(*session, decoded_[next++]);
            const size_t records = table->recordCount();
            if (records >= 100 && records % 50 == 0 && (stops.empty() || stops.back().records != records) &&
                states->currentStateId() != "done") {
                stop_t s{records, next, dir_ / ("stop" + kvUtils::integerText(int64_t(records)) + ".rf")};
                // As the saver writes its file.
                appRecoveryCtl::collectHandOvers(app_.get());
                ASSERT_TRUE(appRecoveryCtl::saveRecoveryFile(s.file.string(), 1, app_.get()));
                stops.push_back(s);
            }
        }
        expected = finish(*session);
        app_.reset();
    }
    ASSERT_GE(stops.size(), 30u);
    ASSERT_GE(expected.records, stops.back().records);
    // The flight has what the stops must carry over: a maximum wind and a tropopause.
    const auto hasType = [&](const char* list, int32_t type) {
        for (const auto& p : expected.points.at(list))
            if (std::get<1>(p) & type)
                return true;
        return false;
    };
    ASSERT_TRUE(hasType("spSpd", meteoSession::spMaximumWind));
    ASSERT_TRUE(hasType("spTemp", meteoSession::spTropopause));
    ASSERT_NE(expected.temp.find(" 77"), std::string::npos) << expected.temp;

    size_t failed = 0;
    for (const stop_t& s : stops) {
        SCOPED_TRACE("stopped at " + kvUtils::integerText(int64_t(s.records)) + " records");
        auto session = start(s.file);
        ASSERT_TRUE(session);
        auto states = session->getStateController();
        ASSERT_EQ(session->getTelemetryData()->recordCount(), s.records);
        ASSERT_NE(states->currentStateId(), "prep");
        for (size_t next = s.nextFeed; next < decoded_.size() && states->currentStateId() != "done"; ++next)
            feed(*session, decoded_[next]);
        const flightEnd_t resumed = finish(*session);
        app_.reset();
        EXPECT_EQ(resumed.records, expected.records);
        for (const auto& [name, list] : expected.points)
            EXPECT_EQ(resumed.points.at(name), list) << name;
        EXPECT_EQ(resumed.temp, expected.temp);
        EXPECT_TRUE(resumed.bufr == expected.bufr)
            << "BUFR of " << resumed.bufr.size() << " bytes, without a stop " << expected.bufr.size();
        if (resumed.points != expected.points || resumed.temp != expected.temp ||
            resumed.bufr != expected.bufr)
            ++failed;
    }
    EXPECT_EQ(failed, 0u) << "of " << stops.size() << " stopping points";
}

} // namespace
