#pragma once
// Sessions for the tests: one without an application, and an application in a
// fresh working folder that creates its sessions through the session factory
// (and their decoders through a decoders registry when the test gives one).
#include "appCore/decodersRegistryInterface.h"
#include "appCore/kvApplication.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/argumentList.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvTest {

// A replay into the session's hardware set that the test moves: playing or
// not, and where it stands in its recording (s). The state outlives the test
// body, as the session's threads may still read it.
struct fakeReplay {
    std::shared_ptr<std::atomic<double>> seconds = std::make_shared<std::atomic<double>>(0.0);
    std::shared_ptr<std::atomic<bool>> playing = std::make_shared<std::atomic<bool>>(true);

    void attachTo(meteoSession::MeteoSessionController& session) const {
        session.setReplaySource(
            [seconds = seconds,
             playing = playing]() -> meteoSession::sessionStates::replayFollowingClock::reading_t {
                static const int recording = 0;
                if (!playing->load())
                    return {};
                return {&recording, seconds->load()};
            });
    }
};

// Switches without the switch checks and runs the pending actions, as an operator override would.
inline void forceState(meteoSession::MeteoSessionController& session, const std::string& id) {
    auto controller = session.getStateController();
    ASSERT_TRUE(controller);
    controller->doSwitchToState(id, meteoSession::sessionStates::stateSrcOperator, true, nullptr);
    controller->runPendingActions(meteoSession::noLockHeld);
    ASSERT_EQ(controller->currentStateId(), id);
}

inline std::shared_ptr<meteoSession::MeteoSessionController> makeDetachedSession(int32_t index = 0) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess" + std::to_string(index),
                                                                          holder, nullptr, index);
    session->init(session);
    return session;
}

// A position record (earth-centred position near the station) with a time and sensor values.
inline kvBaseTypes::zmTelemetryRecordStruct makeRecord(double t, bool withPosition = true) {
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    r.referenceTime = t;
    r.referenceTimeValid = true;
    if (withPosition) {
        kvBaseTypes::Wgs84Coord_t geo{55.0, 37.0, 200.0 + t};
        geo.toEcef(r.coord.ecef);
        r.coord.ecefValid = true;
    }
    r.humiTemp.temperatureNoRadCorr = 20.0;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.humiTemp.humidity = 50.0;
    r.humiTemp.humidityValid = true;
    return r;
}

// Every test runs in its own working folder, where the application keeps its files.
class appFolderTest : public ::testing::Test {
protected:
    void TearDown() override { app_.reset(); }

    kvApp::kvApplication& makeApp(std::vector<std::string> args = {}) {
        args_.assign(std::move(args));
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.decodersRegistry = std::move(decodersRegistry);
        options.formatsFactory = formatsFactory;
        options.archiveFactory = archiveFactory;
        options.hardwareFactory = hardwareFactory;
        options.reportsFactory = reportsFactory;
        options.languageInstaller = languageInstaller;
        options.fullStopLimitMs = 20000;
        app_ =
            std::make_unique<kvApp::kvApplication>("sessTest", args_.argc(), args_.argv(), "run-1", options);
        return *app_;
    }

    workingFolder folder_{"kvSessionTest"};
    std::filesystem::path dir_ = folder_.path();
    argumentList args_;
    // Handed to the next application made (none: its sessions get no decoder).
    std::shared_ptr<kvApp::decodersRegistryInterface> decodersRegistry;
    // The formats registry and the archive of the applications made (none: no formats, no archive).
    std::function<std::shared_ptr<kvApp::formatServices>(const kvApp::formatHostServices&)> formatsFactory;
    std::function<std::shared_ptr<kvApp::archiveServices>(kvApp::kvApplication&, const std::string&)>
        archiveFactory;
    // Makes the hardware sets of the applications made (none: no sets).
    std::shared_ptr<kvApp::hardwareSetFactory> hardwareFactory;
    // Makes the reports controller of the applications made (none: no report sequences).
    decltype(kvApp::kvApplication::startOptions_t::reportsFactory) reportsFactory;
    // Installs the language of the applications made (none: English until a test installs one).
    decltype(kvApp::kvApplication::startOptions_t::languageInstaller) languageInstaller;
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace kvTest
