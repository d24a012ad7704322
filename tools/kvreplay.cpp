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
// Refuses to run while a network interface other than loopback is up: the
// tuner's search broadcasts on every network.
#include "application/core/configurationFile.h"
#include "application/core/kvApplication.h"
#include "application/programStart/programStart.h"
#include "debugging/logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "platform/networkInterfaces.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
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
        else
            return false;
    }
    return argc % 2 == 1 && !a.folder.empty() && !a.hwbl.empty() && !a.truth.empty() && a.speed > 0 &&
           a.timeoutSeconds > 0 && a.sets >= 1 && a.sets <= 16;
}

// The model's values at the first packet of the truth file, by column name.
bool readStation(const std::string& path, std::map<std::string, double>& out) {
    std::ifstream in(path);
    std::string header, first;
    if (!std::getline(in, header) || !std::getline(in, first))
        return false;
    std::vector<std::string> names, values;
    for (auto* list : {&names, &values}) {
        std::istringstream s(list == &names ? header : first);
        for (std::string cell; std::getline(s, cell, ',');)
            list->push_back(cell);
    }
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (auto v = kvUtils::parseDouble(values[i]))
            out[names[i]] = *v;
    return out.count("model_lat_deg") && out.count("model_heightEllipsoid_m") && out.count("model_pressure_hPa");
}

// The demo configuration, as the options file holds it.
void storeSetAndSession(kvOptions::kvOptionsHolder& o, const std::map<std::string, double>& model,
                        const std::string& n) {
    const std::string hw = "hw" + n;
    const std::string ms = "msess" + n + ".";
    o.setString(hw + ".tunertype", "ostra-sb-eth", false);
    o.setString(hw + ".tuneruid", "", false);
    o.setBool(hw + ".logging.use", false, false);
    o.setString(ms + "hardware", hw, false);
    o.setLLong(ms + "tunerchannel", 0);
    o.setString(ms + "decoder", "decTypeS7", false);
    const double height = model.at("model_heightEllipsoid_m");
    const std::map<std::string, double> values = {
        {"station.pos.lat", model.at("model_lat_deg")},
        {"station.pos.lon", model.at("model_lon_deg")},
        {"station.pos.alt", height},
        {"station.launchpad.height", height},
        {"surface.height", height},
        {"surface.pressure", model.at("model_pressure_hPa")},
        {"surface.temp", model.count("model_temperature_C") ? model.at("model_temperature_C") : 15.0},
        {"surface.humidity", model.count("model_humidity_pct") ? model.at("model_humidity_pct") : 50.0},
        {"surface.wind.speed", 2.0},
        {"surface.wind.dir", 270.0},
    };
    for (const auto& [key, value] : values)
        o.setDouble(ms + key, value, false);
    o.setString(ms + "station.synindex", "27612", false);
    o.setBool(ms + "prepare.errlim.use", false, false);
    o.setLLong(ms + "fly.end.autocm", 1);  // by the beginning of the fall
    o.setLLong(ms + "fly.end.actions", 0); // switch by itself
    // Archived at the end under the flight's time: the native file, the raw dump, TEMP and BUFR.
    const std::vector<std::string> formats = {"zoro", "raw.txt", "fm-35", "bufr"};
    o.setLLong(ms + "arch.rows", int64_t(formats.size()));
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string row = ms + "arch.cv." + kvUtils::integerText(i) + ".";
        o.setString(row + "fmtid", formats[i], false);
        o.setString(row + "fmtcfg", "default", false);
        // Sessions after the first archive under their number too.
        const std::string tail = n == "0" ? "" : "_" + n;
        o.setString(row + "mask", "%ftime.yyyy%%ftime.mm%%ftime.dd%_%ftime.hr%%ftime.min%" + tail + ".%fmt.ext%",
                    false);
    }
}

void storeDemoConfiguration(kvOptions::kvOptionsHolder& o, const std::map<std::string, double>& model,
                            const std::string& archivePath, int sets) {
    o.setLLong("app.hardwares", sets);
    o.setLLong("app.meteosessions", sets);
    o.setString("app.arch.path", archivePath, false);
    o.setBool("fmtc.zoro.default.configured", true, false);
    for (int i = 0; i < sets; ++i)
        storeSetAndSession(o, model, kvUtils::integerText(i));
}
} // namespace

int main(int argc, char** argv) {
    arguments_t args;
    if (!parseArguments(argc, argv, args)) {
        std::cerr << "usage: kvreplay --folder DIR --hwbl FILE --truth FILE [--speed X] [--timeout S]\n";
        return exitUsage;
    }
    if (platform::nonLoopbackInterfaceUp()) {
        std::cerr << "kvreplay: a network interface other than loopback is up; run it where only loopback is "
                     "(unshare --net)\n";
        return exitFailure;
    }
    std::map<std::string, double> model;
    if (!readStation(args.truth, model)) {
        std::cerr << "kvreplay: cannot read the station from " << args.truth << "\n";
        return exitFailure;
    }
    const std::filesystem::path hwbl = std::filesystem::absolute(args.hwbl);
    std::error_code ec;
    std::filesystem::create_directories(args.folder, ec);
    std::filesystem::current_path(args.folder, ec);
    if (ec) {
        std::cerr << "kvreplay: cannot work in " << args.folder << "\n";
        return exitFailure;
    }
    const std::filesystem::path archive = std::filesystem::current_path() / "arch";
    std::filesystem::create_directories(archive, ec);

    std::filesystem::create_directories("zmLogs", ec);
    kvLog::initProcessLogger("zmLogs/kvreplay.log", kvLog::info);

    auto stored = std::make_shared<kvOptions::kvOptionsHolder>("app");
    storeDemoConfiguration(*stored, model, archive.string() + "/", args.sets);
    if (!kvApp::saveConfiguration(stored.get(), appId)) {
        std::cerr << "kvreplay: cannot write the configuration\n";
        return exitFailure;
    }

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
            for (int i = 0; i < 300; ++i) {
                size_t count = 0;
                for (const auto& e : std::filesystem::directory_iterator(archive, ec))
                    count += e.is_regular_file();
                if (count >= expected)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(archive, ec))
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
