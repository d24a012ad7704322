// Replays a recorded flight (the hardware log of a tuner channel, as sondesim
// --hwbl writes it) into the station program without its window: the program
// starts with its own start options in a working folder that holds a demo
// configuration (one base-station tuner set, one session linked to its
// channel with the S7 decoder, the model's station and surface, archive rows),
// the replay starts, the session is made ready as an operator does, and the
// states are printed until the flight is done; then the archived files.
//
// Usage: kvreplay --folder DIR --hwbl FILE --truth FILE [--speed X] [--timeout S] [--sets N]
// With N sets each set replays the flight into its own session.
// With --write-config APPID it only writes the demo configuration as that
// application's options file in DIR, for the program with its window.
// Refuses to run while a network interface other than loopback is up: the
// tuner's search broadcasts on every network.
#include "application/core/kvApplication.h"
#include "application/programStart/demoConfiguration.h"
#include "application/programStart/programStart.h"
#include "debugging/logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "platform/networkInterfaces.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* appId = "kvreplay";
constexpr int exitUsage = 2;
constexpr int exitFailure = 1;

struct arguments_t {
    std::string folder;
    std::string hwbl;
    std::string truth;
    double speed = 30.0;
    double timeoutSeconds = 3600.0;
    int sets = 1;
    // Set: only the configuration is written, for this application id.
    std::string configureFor;
};

bool parseArguments(int argc, char** argv, arguments_t& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--folder")
            a.folder = value;
        else if (key == "--hwbl")
            a.hwbl = value;
        else if (key == "--truth")
            a.truth = value;
        else if (key == "--speed")
            a.speed = kvUtils::parseDouble(value).value_or(0.0);
        else if (key == "--sets")
            a.sets = int(kvUtils::parseInteger(value).value_or(0));
        else if (key == "--timeout")
            a.timeoutSeconds = kvUtils::parseDouble(value).value_or(0.0);
        else if (key == "--write-config")
            a.configureFor = value;
        else
            return false;
    }
    return argc % 2 == 1 && !a.folder.empty() && (!a.hwbl.empty() || !a.configureFor.empty()) &&
           !a.truth.empty() && a.speed > 0 && a.timeoutSeconds > 0 && a.sets >= 1 && a.sets <= 16;
}

} // namespace

int main(int argc, char** argv) {
    arguments_t args;
    if (!parseArguments(argc, argv, args)) {
        std::cerr << "usage: kvreplay --folder DIR --hwbl FILE --truth FILE [--speed X] [--timeout S] [--sets N]\n"
                     "       kvreplay --folder DIR --truth FILE --write-config APPID [--sets N]\n";
        return exitUsage;
    }
    if (args.configureFor.empty() && platform::nonLoopbackInterfaceUp()) {
        std::cerr << "kvreplay: a network interface other than loopback is up; run it where only loopback is "
                     "(unshare --net)\n";
        return exitFailure;
    }
    const std::string truth = std::filesystem::absolute(args.truth).string();
    const std::filesystem::path hwbl = args.hwbl.empty() ? std::filesystem::path() : std::filesystem::absolute(args.hwbl);
    std::error_code ec;
    std::filesystem::create_directories(args.folder, ec);
    std::filesystem::current_path(args.folder, ec);
    if (ec) {
        std::cerr << "kvreplay: cannot work in " << args.folder << "\n";
        return exitFailure;
    }
    const std::filesystem::path archive = std::filesystem::current_path() / "arch";
    std::filesystem::create_directories(archive, ec);
    const std::string configuredId = args.configureFor.empty() ? std::string(appId) : args.configureFor;
    if (!programStart::writeDemoConfiguration(configuredId, truth, archive.string() + "/", args.sets)) {
        std::cerr << "kvreplay: cannot write the configuration from the station of " << args.truth << "\n";
        return exitFailure;
    }
    if (!args.configureFor.empty())
        return 0;

    std::filesystem::create_directories("zmLogs", ec);
    kvLog::initProcessLogger("zmLogs/kvreplay.log", kvLog::info);

    int result = exitFailure;
    {
        char* appArgv[] = {argv[0], nullptr};
        kvApp::kvApplication app(appId, 1, appArgv, "runId:kvreplay", programStart::stationStartOptions());
        if (app.endRequested()) {
            std::cerr << "kvreplay: the program made no session\n";
            return exitFailure;
        }
        app.run();
        struct flight_t {
            std::shared_ptr<hardware::zmBaseStationHardware> set;
            std::shared_ptr<meteoSession::MeteoSessionController> session;
            std::shared_ptr<meteoSession::sessionStates::stateControllerFlyUp> states;
            std::shared_ptr<simulator::simulatorBase> simulator;
            std::string shown;
        };
        std::vector<flight_t> flights;
        for (int i = 0; i < args.sets; ++i) {
            flight_t f;
            f.set = app.findHardware("hw" + kvUtils::integerText(i));
            f.session = app.getSession(i);
            f.states = f.session ? f.session->getStateController() : nullptr;
            if (!f.set || !f.states) {
                std::cerr << "kvreplay: the demo set or session " << i << " is missing\n";
                return exitFailure;
            }
            f.simulator = f.set->createSimulator(hwbl.string());
            f.set->setSimulator(f.simulator);
            flights.push_back(std::move(f));
        }
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(int64_t(args.timeoutSeconds * 1000.0));
        for (flight_t& f : flights) {
            while (f.simulator && f.simulator->getState() == simulator::simulatorLoading &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!f.simulator || f.simulator->getState() != simulator::simulatorPlaying) {
                std::cerr << "kvreplay: the replay of " << hwbl.string() << " does not play\n";
                return exitFailure;
            }
        }
        const bool several = flights.size() > 1;
        const auto print = [&](size_t i, const std::string& text) {
            std::cout << (several ? "session " + kvUtils::integerText(i) + " " : std::string()) << text << std::endl;
        };
        // The operator makes each session ready once its telemetry comes, then the replay speeds up.
        for (size_t i = 0; i < flights.size(); ++i) {
            flight_t& f = flights[i];
            print(i, "state " + f.states->currentStateId());
            kvBaseTypes::zmTelemetryRecordStruct last;
            last.clear();
            last.addingCounter = -2;
            while (!(f.session->getLastRecord(last) && last.addingCounter >= 0) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            dt::trString refusal;
            if (f.states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator, &refusal) != 0)
                std::cerr << "kvreplay: not ready: " << refusal.text << "\n";
            f.shown = f.states->currentStateId();
            print(i, "state " + f.shown);
        }
        for (flight_t& f : flights)
            f.simulator->setSpeed(args.speed);
        const auto allDone = [&] {
            return std::all_of(flights.begin(), flights.end(), [](const flight_t& f) { return f.shown == "done"; });
        };
        while (!allDone() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (size_t i = 0; i < flights.size(); ++i) {
                flight_t& f = flights[i];
                const std::string now = f.states->currentStateId();
                if (now != f.shown) {
                    f.shown = now;
                    print(i, "state " + now + " at " + kvUtils::fixedText(f.simulator->playbackSeconds(), 1) +
                                 " s of the recording");
                }
            }
        }
        // How full each decoder's input ran: at 1 a packet was lost to the buffer.
        for (size_t i = 0; i < flights.size(); ++i) {
            double fifo = 0;
            if (auto table = flights[i].session->getTelemetryData()) {
                const int32_t n = int32_t(table->recordCount());
                for (int32_t k = 0; k < n; ++k) {
                    kvBaseTypes::zmTelemetryRecordStruct r;
                    r.clear();
                    if (table->getRecord(r, k, meteoSession::noLockHeld) && r.fifoLoadValid)
                        fifo = std::max(fifo, r.fifoLoad);
                }
                print(i, "records " + kvUtils::integerText(n) + ", decoder buffer at most " +
                             kvUtils::fixedText(fifo, 3));
            }
        }
        if (allDone()) {
            // The archive is written once the flights are done; its files settle.
            const size_t expected = 4 * flights.size();
            // A format writes into a ".part" file first: not settled yet.
            const auto settled = [](const std::filesystem::directory_entry& e) {
                return e.is_regular_file() && e.path().extension() != ".part";
            };
            for (int i = 0; i < 300; ++i) {
                size_t count = 0;
                for (const auto& e : std::filesystem::directory_iterator(archive, ec))
                    count += settled(e);
                if (count >= expected)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(archive, ec))
                if (settled(e))
                    files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
            for (const std::string& f : files)
                std::cout << "archived " << f << std::endl;
            result = 0;
        } else {
            std::cerr << "kvreplay: the flight did not end in time\n";
        }
        for (flight_t& f : flights)
            f.set->setSimulator(nullptr);
    }
    kvLog::shutdownProcessLogger();
    return result;
}
