// The demo flight replayed with the program's main window: the demo station
// with one or more sets and sessions (each set replays the hardware log into
// its session) runs with the real main window on the display, its Telemetry
// pane open on the first session, while a thread beside the GUI's drives the
// replays as the headless replay tool does. Prints the process's CPU time per
// second of the recording replayed and the 250 ms ticks of the window.
//
// Usage: window_replay FOLDER HWBL TRUTH SETS SPEED
// Needs a display (scripts/bench.sh runs it under xvfb-run) and a network
// namespace with loopback only (the tuner's search broadcasts).
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "logControl/processLogger.h"
#include "gui/guiUtils/guiStartup.h"
#include "gui/mainWindow/mainInterfaceCtl.h"
#include "gui/mainWindow/mainWindowWidget.h"
#include "options/kvOptionsHolder.h"
#include "programStart/demoConfiguration.h"
#include "programStart/demoReplay.h"
#include "programStart/programStart.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr const char* appId = "windowReplay";
constexpr double timeoutSeconds = 3600.0;

double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    const auto sets = argc == 6 ? kvUtils::parseInteger(argv[4]) : std::nullopt;
    const auto speed = argc == 6 ? kvUtils::parseDouble(argv[5]) : std::nullopt;
    if (!sets || *sets < 1 || *sets > 16 || !speed || *speed <= 0) {
        std::cerr << "usage: window_replay FOLDER HWBL TRUTH SETS SPEED\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path hwbl = fs::absolute(argv[2]);
    const fs::path truth = fs::absolute(argv[3]);
    std::error_code ec;
    fs::create_directories(argv[1], ec);
    fs::current_path(argv[1], ec);
    const fs::path archive = fs::current_path() / "arch";
    fs::create_directories(archive, ec);
    fs::create_directories("zmLogs", ec);
    std::map<std::string, double> model;
    if (ec || !programStart::readModelStation(truth.string(), model)) {
        std::cerr << "window_replay: cannot work in " << argv[1] << " with the station of " << argv[3] << "\n";
        return 1;
    }
    {
        kvOptions::kvOptionsHolder stored("app");
        programStart::storeDemoConfiguration(stored, model, archive.string() + "/", int(*sets));
        stored.setBool("gui.windowed.defaultWindow", true, false);
        stored.setString("app.language", "en", false);
        kvApp::saveConfiguration(&stored, appId);
    }
    kvLog::initProcessLogger("zmLogs/windowReplay.log", kvLog::info);

    int result = 1;
    {
        archive::stationHosts_t hosts;
        char* appArgv[] = {argv[0], nullptr};
        kvApp::kvApplication app(appId, 1, appArgv, "runId:windowReplay", programStart::stationStartOptions(&hosts));
        if (app.endRequested()) {
            std::cerr << "window_replay: the program made no session\n";
            return 1;
        }
        guiStartup::prepareToolkit(app);
        int qtArgc = 1;
        QApplication qtApp(qtArgc, appArgv);
        guiStartup::startGui(app, qtApp);
        app.run();
        mainInterfaceCtl interface(app, qtApp, hosts);
        mainWindowWidget& window = *interface.mainWindow();
        for (const auto& pane : window.panes())
            if (pane.title == mainWindowWidget::tr("Telemetry"))
                pane.button->click();

        programStart::demoReplay_t replay;
        replay.hwbl = hwbl.string();
        replay.speed = *speed;
        replay.timeoutSeconds = timeoutSeconds;
        replay.sets = int(*sets);
        replay.archive = archive;
        programStart::demoReplayResult_t replayed;
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::thread driver([&] {
            replayed = programStart::replayDemoFlights(app, replay, std::cout, std::cerr);
            QMetaObject::invokeMethod(&qtApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
        });
        QApplication::exec();
        driver.join();
        const double cpu = cpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

        if (!replayed.error.empty())
            std::cerr << "window_replay: " << replayed.error << "\n";
        const auto& ticks = window.tickTimes();
        if (replayed.done && replayed.recordingSeconds > 0 && ticks.count > 0) {
            std::cout << "cpu " << kvUtils::fixedText(cpu, 1) << " s in " << kvUtils::fixedText(wall, 1)
                      << " s wall for " << kvUtils::fixedText(replayed.recordingSeconds, 1)
                      << " s of the recording: " << kvUtils::fixedText(100.0 * cpu / replayed.recordingSeconds, 2)
                      << " % of one core per replay second" << std::endl;
            std::cout << "ticks " << ticks.count << ", mean "
                      << kvUtils::fixedText(double(ticks.total.count()) / double(ticks.count) / 1000.0, 2)
                      << " ms, longest " << kvUtils::fixedText(double(ticks.longest.count()) / 1000.0, 2) << " ms"
                      << std::endl;
            result = 0;
        }
    }
    kvLog::shutdownProcessLogger();
    return result;
}
