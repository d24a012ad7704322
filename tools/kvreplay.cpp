// Replays a recorded flight (the hardware log of a tuner channel, as sondesim
// --hwbl writes it) into the station program without its window: the program
// starts with its own start options in a working folder that holds a demo
// configuration (one base-station tuner set, one session linked to its
// channel with the S7 decoder, the model's station and surface, archive rows),
// the replay starts, the session is made ready as an operator does, and the
// states are printed until the flight is done; then the archived files.
//
// Usage: kvreplay --folder DIR --hwbl FILE --truth FILE [--speed X] [--timeout S]
// Refuses to run while a network interface other than loopback is up: the
// tuner's search broadcasts on every network.
#include "application/core/configurationFile.h"
#include "application/core/kvApplication.h"
#include "application/programStart/programStart.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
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
        else if (key == "--timeout")
            a.timeoutSeconds = kvUtils::parseDouble(value).value_or(0.0);
        else
            return false;
    }
    return argc % 2 == 1 && !a.folder.empty() && !a.hwbl.empty() && !a.truth.empty() && a.speed > 0 &&
           a.timeoutSeconds > 0;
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
void storeDemoConfiguration(kvOptions::kvOptionsHolder& o, const std::map<std::string, double>& model,
                            const std::string& archivePath) {
    o.setLLong("app.hardwares", 1);
    o.setString("hw0.tunertype", "ostra-sb-eth", false);
    o.setString("hw0.tuneruid", "", false);
    o.setBool("hw0.logging.use", false, false);
    o.setLLong("app.meteosessions", 1);
    o.setString("app.arch.path", archivePath, false);
    o.setString("msess0.hardware", "hw0", false);
    o.setLLong("msess0.tunerchannel", 0);
    o.setString("msess0.decoder", "decTypeS7", false);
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
        o.setDouble("msess0." + key, value, false);
    o.setString("msess0.station.synindex", "27612", false);
    o.setBool("msess0.prepare.errlim.use", false, false);
    o.setLLong("msess0.fly.end.autocm", 1);  // by the beginning of the fall
    o.setLLong("msess0.fly.end.actions", 0); // switch by itself
    // Archived at the end under the flight's time: the native file, the raw dump, TEMP and BUFR.
    const std::vector<std::string> formats = {"zoro", "raw.txt", "fm-35", "bufr"};
    o.setLLong("msess0.arch.rows", int64_t(formats.size()));
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string row = "msess0.arch.cv." + kvUtils::integerText(i) + ".";
        o.setString(row + "fmtid", formats[i], false);
        o.setString(row + "fmtcfg", "default", false);
        o.setString(row + "mask", "%ftime.yyyy%%ftime.mm%%ftime.dd%_%ftime.hr%%ftime.min%.%fmt.ext%", false);
    }
    o.setBool("fmtc.zoro.default.configured", true, false);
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

    auto stored = std::make_shared<kvOptions::kvOptionsHolder>("app");
    storeDemoConfiguration(*stored, model, archive.string() + "/");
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
        auto set = app.findHardware("hw0");
        auto session = app.getSession(0);
        auto states = session ? session->getStateController() : nullptr;
        if (!set || !states) {
            std::cerr << "kvreplay: the demo set or session is missing\n";
            return exitFailure;
        }
        auto simulator = set->createSimulator(hwbl.string());
        set->setSimulator(simulator);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(int64_t(args.timeoutSeconds * 1000.0));
        while (simulator && simulator->getState() == simulator::simulatorLoading &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!simulator || simulator->getState() != simulator::simulatorPlaying) {
            std::cerr << "kvreplay: the replay of " << hwbl.string() << " does not play\n";
            return exitFailure;
        }
        std::cout << "state " << states->currentStateId() << std::endl;
        // The operator makes the session ready once its telemetry comes, then the replay speeds up.
        kvBaseTypes::zmTelemetryRecordStruct last;
        last.clear();
        last.addingCounter = -2;
        while (!(session->getLastRecord(last) && last.addingCounter >= 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dt::trString refusal;
        if (states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator, &refusal) != 0)
            std::cerr << "kvreplay: not ready: " << refusal.text << "\n";
        simulator->setSpeed(args.speed);
        std::string shown = states->currentStateId();
        std::cout << "state " << shown << std::endl;
        while (shown != "done" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string now = states->currentStateId();
            if (now != shown) {
                shown = now;
                std::cout << "state " << shown << " at " << kvUtils::fixedText(simulator->playbackSeconds(), 1)
                          << " s of the recording" << std::endl;
            }
        }
        if (shown == "done") {
            // The archive is written once the flight is done; its files settle.
            size_t count = 0;
            for (int i = 0; i < 300; ++i) {
                count = 0;
                for (const auto& e : std::filesystem::directory_iterator(archive, ec))
                    count += e.is_regular_file();
                if (count >= 4)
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
            std::cerr << "kvreplay: the flight did not end in time (state " << shown << ")\n";
        }
        set->setSimulator(nullptr);
    }
    return result;
}
