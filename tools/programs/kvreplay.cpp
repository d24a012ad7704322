// Replays a recorded flight (the hardware log of a tuner channel, as sondesim
// --hwbl writes it) into the station program without its window: the program
// starts with its own start options in a working folder that holds a demo
// configuration (one base-station tuner set, one session linked to its
// channel with the S7 decoder, the model's station and surface, archive rows),
// the replay starts, the session is made ready as an operator does, and the
// states are printed until the flight is done; then the archived files, in
// the language the station's window speaks ("app.language", else the system
// locale's).
//
// Usage: kvreplay --folder DIR --hwbl FILE --truth FILE [--speed X] [--timeout S] [--sets N]
//                 [--save-interval S] [--clock-date YYYY-MM-DD]
// With N sets each set replays the flight into its own session. With S the
// program writes its recovery file every S seconds (else as configured).
// With --clock-date the sessions read the computer's clock as if it showed
// that date (the time of day unchanged).
// With --write-config APPID it only writes the demo configuration as that
// application's options file in DIR, for the program with its window.
// Refuses to run while a network interface other than loopback is up: the
// tuner's search broadcasts on every network.
#include "appCore/kvApplication.h"
#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "gui/guiUtils/guiStartup.h"
#include "platform/processControl.h"
#include "platform/networkInterfaces.h"
#include "programStart/demoConfiguration.h"
#include "programStart/demoReplay.h"
#include "programStart/programStart.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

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
    int64_t saveIntervalSeconds = 0; // 0: as configured
    double clockDate = 0;            // 00:00 UTC of the date the sessions' clock shows; 0: the computer's
    // Set: only the configuration is written, for this application id.
    std::string configureFor;
};

// YYYY-MM-DD as 00:00 UTC of that date; 0 when it is no such date.
double parseDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return 0;
    const auto year = kvUtils::parseInteger(text.substr(0, 4));
    const auto month = kvUtils::parseInteger(text.substr(5, 2));
    const auto day = kvUtils::parseInteger(text.substr(8, 2));
    if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return 0;
    return kvUtils::dateToTime(uint16_t(*year), uint8_t(*month), uint8_t(*day));
}

bool parseArguments(int argc, char** argv, arguments_t& a) {
    bool dateGiven = false;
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
        else if (key == "--save-interval")
            a.saveIntervalSeconds = kvUtils::parseInteger(value).value_or(-1);
        else if (key == "--write-config")
            a.configureFor = value;
        else if (key == "--clock-date") {
            a.clockDate = parseDate(value);
            dateGiven = true;
        }
        else
            return false;
    }
    return argc % 2 == 1 && !a.folder.empty() && (!a.hwbl.empty() || !a.configureFor.empty()) &&
           !a.truth.empty() && a.speed > 0 && a.timeoutSeconds > 0 && a.sets >= 1 && a.sets <= 16 &&
           a.saveIntervalSeconds >= 0 && (!dateGiven || a.clockDate > 0);
}

} // namespace

int main(int argc, char** argv) {
    // The station's commands are waited for: SIGCHLD ignored by whoever
    // started this would lose their status.
    platform::defaultChildEndSignal();
    arguments_t args;
    if (!parseArguments(argc, argv, args)) {
        std::cerr
            << "usage: kvreplay --folder DIR --hwbl FILE --truth FILE [--speed X] [--timeout S] [--sets N]\n"
               "                [--save-interval S] [--clock-date YYYY-MM-DD]\n"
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
        kvApp::kvApplication::startOptions_t startOptions = programStart::stationStartOptions();
        // The station's files in the language its window would speak.
        startOptions.languageInstaller = guiStartup::installStartLanguage;
        kvApp::kvApplication app(appId, 1, appArgv, "runId:kvreplay", std::move(startOptions));
        if (app.endRequested()) {
            std::cerr << "kvreplay: the program made no session\n";
            return exitFailure;
        }
        if (args.saveIntervalSeconds > 0)
            app.getOptions()->setLLong("app.recovery.store.interval", args.saveIntervalSeconds, false);
        if (args.clockDate > 0) {
            const double shift = args.clockDate - kvUtils::dayStart(kvUtils::timeNowRaw());
            for (int i = 0; i < args.sets; ++i)
                if (const auto session = app.getSession(size_t(i)))
                    session->setWallClockShift(shift);
        }
        app.run();
        programStart::demoReplay_t replay;
        replay.hwbl = hwbl.string();
        replay.speed = args.speed;
        replay.timeoutSeconds = args.timeoutSeconds;
        replay.sets = args.sets;
        replay.archive = archive;
        const auto replayed = programStart::replayDemoFlights(app, replay, std::cout, std::cerr);
        if (!replayed.error.empty())
            std::cerr << "kvreplay: " << replayed.error << "\n";
        result = replayed.done ? 0 : exitFailure;
    }
    kvLog::shutdownProcessLogger();
    return result;
}
