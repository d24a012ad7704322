#pragma once
// The demo station as the program starts it (a tuner set, a session on it
// archiving four formats, the reports), with its main window shown at
// 1600 x 1000 in the language asked for.
#include "mainWindowTestSupport.h"

#include "application/taskControl.h"
#include "gui/mainWindow/featureOptionHooks.h"
#include "gui/widgets/config/optionHooks.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "reports/reportsController.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kvTest {

// A second hardware set beside the demo's tuner set: the tracking locator,
// looked for and reached on the loopback only, no session on it. Its device
// runs tasks of its own: the station then runs 16.
inline void addLocatorSet(kvOptions::kvOptionsHolder& h) {
    h.setLLong("app.hardwares", 2);
    h.setString("hw1.tunertype", hardware::hwLocatorTesseline::locatorTypeName, false);
    h.setString("hw1.tuneruid", "", false);
    h.setString("hw1.tunersearchsubnet", "127.255.255.255", false);
    h.setString("hw1.tcp.host", "127.0.0.1", false);
    h.setBool("hw1.logging.use", false, false);
}

class demoStationTest : public mainWindowTest {
protected:
    void TearDown() override {
        controller_.reset();
        reports_.reset();
        mainWindowTest::TearDown();
    }

    // A fresh station over the demo options and what more adds to them.
    mainWindowWidget& openStation(const char* language,
                                  const std::function<void(kvOptions::kvOptionsHolder&)>& more = {}) {
        controller_.reset();
        app_.reset();
        language_.reset();
        const std::map<std::string, double> model = {{"model_heightEllipsoid_m", 120.0},
                                                     {"model_lat_deg", 59.95},
                                                     {"model_lon_deg", 30.7},
                                                     {"model_pressure_hPa", 1012.0}};
        const std::string archivePath = (dir_ / "arch").string() + "/";
        std::filesystem::create_directories(archivePath);
        configure([&](kvOptions::kvOptionsHolder& h) {
            programStart::storeDemoConfiguration(h, model, archivePath, 1);
            windowed(h);
            if (more)
                more(h);
        });
        // The station as the program starts it.
        programStart::stationServices_t services;
        auto start = programStart::stationStartOptions(&hosts_, &services);
        start.fullStopLimitMs = 20000;
        args_.assign({});
        app_ = std::make_unique<kvApp::kvApplication>("sessTest", args_.argc(), args_.argv(), "run-1",
                                                      std::move(start));
        // As the program installs its language: the option, then the catalogues.
        language_.emplace(*app_, language);
        app_->run();
        controller_ = std::make_unique<mainInterfaceCtl>(*app_, *qApp, hosts_);
        if (const auto formats = hosts_.formats())
            optionHooks::attachFormatTables(*app_, *formats);
        mainInterfaceCtl* controller = controller_.get();
        optionHooks::attachAll(
            *app_, *qApp, [controller] { controller->rebuildInterface(); },
            [controller] { controller->updateWindowTitles(); }, hosts_.formatsKeeper);
        featureOptionHooks::attachAll(*app_, services.reports, services.components->lock());
        reports_ = services.reports;
        auto& window = *controller_->mainWindow();
        window.setGeometry(0, 0, 1600, 1000);
        window.show();
        QCoreApplication::processEvents();
        return window;
    }

    // The number of tasks the station runs once every task it starts by
    // itself is listed (its workers name their tasks as they start).
    size_t settledTaskCount(size_t expected) {
        kvApp::taskControl& tasks = *app_->getTaskControl();
        processUntil([&] { return tasks.getTasksCount() >= expected; });
        return tasks.getTasksCount();
    }

    std::shared_ptr<reports::reportsKeeper> reports_;
};

} // namespace kvTest
