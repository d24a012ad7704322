#include "programStart/demoReplay.h"

#include "appCore/kvApplication.h"
#include "appCore/recoverySaver.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "platform/platformInfo.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

namespace programStart {

namespace {

struct flight_t {
    std::shared_ptr<hardware::zmBaseStationHardware> set;
    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::sessionStates::stateControllerFlyUp> states;
    std::shared_ptr<simulator::simulatorBase> simulator;
    std::string shown;
    double spedUpAt = 0.0;
    double doneAt = 0.0;
};

// The session's record count and the highest decoder input load among its
// records (at 1 a packet was lost); false without a table.
bool decoderLoad(meteoSession::MeteoSessionController& session, int32_t& records, double& fifo) {
    const auto table = session.getTelemetryData();
    if (!table)
        return false;
    // The decoder may still be appending.
    const auto lock = table->lockRead();
    fifo = 0;
    records = int32_t(table->recordCount());
    for (int32_t k = 0; k < records; ++k) {
        kvBaseTypes::zmTelemetryRecordStruct r;
        r.clear();
        if (table->getRecord(r, k, &lock) && r.fifoLoadValid)
            fifo = std::max(fifo, r.fifoLoad);
    }
    return true;
}

// Whether the session's records hold the sonde's serial number and its sensors' serial number,
// which it copies into the flight's attributes while it prepares.
bool sondeIdentified(meteoSession::MeteoSessionController& session) {
    using ext = kvBaseTypes::extendedTelemetryRecord;
    const auto table = session.getTelemetryData();
    if (!table)
        return false;
    const auto lock = table->lockRead();
    bool serial = false;
    bool sensors = false;
    for (const auto& r : table->telemetry().records()) {
        serial = serial || r.extended.type == ext::typeSerial;
        sensors = sensors || r.extended.type == ext::typeSensorSerial;
    }
    return serial && sensors;
}

} // namespace

demoReplayResult_t replayDemoFlights(kvApp::kvApplication& app, const demoReplay_t& replay, std::ostream& out,
                                     std::ostream& err) {
    demoReplayResult_t result;
    std::vector<flight_t> flights;
    for (int i = 0; i < replay.sets; ++i) {
        flight_t f;
        f.set = app.findHardware("hw" + kvUtils::integerText(i));
        f.session = app.getSession(i);
        f.states = f.session ? f.session->getStateController() : nullptr;
        if (!f.set || !f.states) {
            result.error = "the demo set or session " + kvUtils::integerText(i) + " is missing";
            return result;
        }
        f.simulator = f.set->createSimulator(replay.hwbl);
        f.set->setSimulator(f.simulator);
        flights.push_back(std::move(f));
    }
    const auto stopAll = [&] {
        for (flight_t& f : flights)
            f.set->setSimulator(nullptr);
    };
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(replay.timeoutSeconds * 1000.0));
    for (flight_t& f : flights) {
        while (f.simulator && f.simulator->getState() == simulator::simulatorLoading &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!f.simulator || f.simulator->getState() != simulator::simulatorPlaying) {
            result.error = "the replay of " + replay.hwbl + " does not play";
            if (!f.simulator)
                result.error += ": the file is not a hardware log";
            else if (f.simulator->getState() == simulator::simulatorFailed)
                result.error += ": " + f.simulator->getErrorText();
            else if (f.simulator->getState() == simulator::simulatorNotLinked)
                result.error += ": a component it was recorded from is not in the set";
            stopAll();
            return result;
        }
    }
    const bool several = flights.size() > 1;
    const auto print = [&](size_t i, const std::string& text) {
        out << (several ? "session " + kvUtils::integerText(i) + " " : std::string()) << text << std::endl;
    };
    const auto speedUp = [&](size_t i) {
        flight_t& f = flights[i];
        f.simulator->setSpeed(replay.speed);
        f.spedUpAt = f.simulator->playbackSeconds();
        print(i, "speed " + kvUtils::fixedText(replay.speed, 1) + " from " +
                     kvUtils::fixedText(f.spedUpAt, 1) + " s of the recording");
    };
    // The operator makes each session ready once its telemetry comes, then the replay speeds up.
    // A flight restored from the recovery files is under way already: nobody makes it ready
    // again, and its replay runs at the asked speed from the start (the records up to where it
    // was restored pass as ones that came before).
    std::vector<bool> spedUp(flights.size(), false);
    for (size_t i = 0; i < flights.size(); ++i) {
        flight_t& f = flights[i];
        f.shown = f.states->currentStateId();
        print(i, "state " + f.shown);
        if (f.shown != "prep") {
            speedUp(i);
            spedUp[i] = true;
            // Restored as done: its end is where the replay starts.
            if (f.shown == "done")
                f.doneAt = f.spedUpAt;
        }
    }
    for (size_t i = 0; i < flights.size(); ++i) {
        flight_t& f = flights[i];
        if (spedUp[i])
            continue;
        kvBaseTypes::zmTelemetryRecordStruct last;
        last.clear();
        last.addingCounter = -2;
        while (!(f.session->getLastRecord(last) && last.addingCounter >= 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // As the operator checks the sonde's serial numbers before it goes: the sonde tells them
        // among its extra values, one a frame, and the flight's messages carry them. A sonde that
        // tells none has gone round its extra values long before this many records.
        constexpr int64_t identityRecords = 60;
        while (!sondeIdentified(*f.session) && last.addingCounter < identityRecords &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            f.session->getLastRecord(last);
        }
        dt::trString refusal;
        if (f.states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator, &refusal) != 0)
            err << "not ready: " << refusal.text << std::endl;
        f.shown = f.states->currentStateId();
        print(i, "state " + f.shown);
    }
    for (size_t i = 0; i < flights.size(); ++i)
        if (!spedUp[i])
            speedUp(i);
    // What the replay itself costs, without the start-up before it and the archive and shut-down
    // after the flights' end.
    const double cpuAtSpeedUp = platform::processCpuSeconds();
    // Flights restored as done are done from the start: no time passes for them.
    double cpuAtDone = cpuAtSpeedUp;
    const auto allDone = [&] {
        return std::all_of(flights.begin(), flights.end(),
                           [](const flight_t& f) { return f.shown == "done"; });
    };
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t i = 0; i < flights.size(); ++i) {
            flight_t& f = flights[i];
            const std::string now = f.states->currentStateId();
            if (now != f.shown) {
                f.shown = now;
                const double at = f.simulator->playbackSeconds();
                if (now == "done")
                    f.doneAt = at;
                print(i, "state " + now + " at " + kvUtils::fixedText(at, 1) + " s of the recording");
            }
        }
        if (allDone())
            cpuAtDone = platform::processCpuSeconds();
    }
    for (size_t i = 0; i < flights.size(); ++i) {
        int32_t records = 0;
        double fifo = 0;
        if (decoderLoad(*flights[i].session, records, fifo))
            print(i, "records " + kvUtils::integerText(records) + ", decoder buffer at most " +
                         kvUtils::fixedText(fifo, 3) + ", samples dropped " +
                         kvUtils::integerText(int64_t(flights[i].session->decoderDroppedSamples())));
    }
    if (const auto* saver = app.getRecoverySaver())
        out << "recovery files " << kvUtils::integerText(int64_t(saver->filesWritten())) << ", saves' CPU "
            << kvUtils::fixedText(saver->savingCpuSeconds(), 3) << " s" << std::endl;
    if (allDone()) {
        if (!several)
            out << "CPU " << kvUtils::fixedText(cpuAtDone - cpuAtSpeedUp, 3)
                << " s from the speed-up to the end, "
                << kvUtils::fixedText(flights[0].doneAt - flights[0].spedUpAt, 1) << " s of the recording"
                << std::endl;
        for (const flight_t& f : flights)
            result.recordingSeconds = std::max(result.recordingSeconds, f.doneAt);
        // The archive is written once the flights are done; its files settle
        // (a file still being written ends in ".part").
        const auto archived = [&] {
            std::error_code ec;
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(replay.archive, ec))
                if (e.is_regular_file() && e.path().extension() != ".part")
                    files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
            return files;
        };
        const size_t expected = 4 * flights.size();
        std::vector<std::string> files = archived();
        for (int i = 0; i < 300 && files.size() < expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            files = archived();
        }
        for (const std::string& f : files)
            out << "archived " << f << std::endl;
        result.done = true;
    } else {
        result.error = "the flight did not end in time";
    }
    stopAll();
    return result;
}

} // namespace programStart
