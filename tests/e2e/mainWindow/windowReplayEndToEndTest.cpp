// A model flight replayed from the main window: the demo station (a
// base-station tuner set, a session on its channel with the S7 decoder,
// archive rows) runs with the real main window; Tools -> "Simulate file..."
// is answered with the compact flight's hardware log, the operator makes the
// session ready, and the flight goes up and completes by itself while the
// window runs. Runs on a display only (CTest starts it under xvfb-run).
#include "gui/mainWindow/mainWindowTestSupport.h"

#include "application/notifications.h"
#include "application/programStart/demoConfiguration.h"
#include "gui/mainWindow/timePanel.h"
#include "application/programStart/programStart.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "support/commandOutput.h"
#include "support/flatGeoid.h"
#include "support/screenshotCheck.h"
#include "utilities/numberText.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// As the headless replay's end-to-end test: the decoder keeps pace under the
// sanitizers on a loaded machine, and the flight ends within 3 minutes.
constexpr double replaySpeed = 13.0;
constexpr int flightSeconds = 600;

class windowReplayEndToEnd : public kvTest::mainWindowTest {
protected:
    // The texts of the notifications raised so far.
    std::vector<std::string> notificationTexts() const {
        std::vector<std::string> texts;
        auto* centre = app_->getNotifications();
        for (size_t i = 0; centre && i < centre->count(); ++i)
            if (auto element = centre->getElement(i).lock())
                texts.push_back(element->getText().text);
        return texts;
    }
};

size_t recordCount(meteoSession::telemetryDataClass& table) {
    const auto guard = table.lockRead();
    return table.recordCount();
}

} // namespace

// "Screenshot" in its name: CTest runs it on a virtual display; under the
// offscreen platform it skips.
TEST_F(windowReplayEndToEnd, ACompactFlightSimulatedFromToolsCompletesLiveWithScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    const std::string bin = KV_TEST_BIN_DIR;
    const std::string hwbl = (dir_ / "flight.hwbl").string();
    const std::string truth = (dir_ / "flight.csv").string();
    const auto made = kvTest::runCommand(bin + "/sondesim --compact --noise 2 --seed 5 --hwbl " + hwbl + " --truth " +
                                         truth);
    ASSERT_EQ(made.status, 0) << made.output;
    // Heights without geoid undulation, as the flight was made.
    kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", 45.0);

    std::map<std::string, double> model;
    ASSERT_TRUE(programStart::readModelStation(truth, model));
    const std::string archive = (dir_ / "arch").string() + "/";
    std::filesystem::create_directories(archive);
    configure([&](kvOptions::kvOptionsHolder& h) {
        programStart::storeDemoConfiguration(h, model, archive, 1);
        windowed(h);
        h.setLLong("app.gui.timepanel", kvApp::appGuiFlags::timePanelAboveNotify);
    });
    const auto start = programStart::stationStartOptions();
    decodersRegistry = start.decodersRegistry;
    formatsFactory = start.formatsFactory;
    archiveFactory = start.archiveFactory;
    hardwareFactory = start.hardwareFactory;
    auto& window = open();
    const auto session = app_->getSession(0);
    const auto set = app_->findHardware("hw0");
    ASSERT_TRUE(session && set);
    ASSERT_EQ(window.activeSession(), session);
    const auto states = session->getStateController();
    const auto table = session->getTelemetryData();
    ASSERT_TRUE(states && table);

    // Tools -> "Simulate file..." with the flight's log.
    kvTest::modalWatcher watcher(true);
    watcher.expect([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_TRUE(dialog) << modal.metaObject()->className();
        dialog->selectFile(QString::fromStdString(hwbl));
        static_cast<QDialog*>(dialog)->accept();
    });
    QAction* simulate = kvTest::entryNamed(kvTest::openMenu(window.toolsMenu()), "Simulate file...");
    ASSERT_TRUE(simulate);
    simulate->trigger();
    ASSERT_TRUE(watcher.allHandled());
    const auto simulator = set->getSimulator();
    ASSERT_TRUE(simulator) << "no replay of " << hwbl;
    ASSERT_TRUE(kvTest::processUntil([&] { return simulator->getState() != simulator::simulatorLoading; }, 60));
    ASSERT_EQ(simulator->getState(), simulator::simulatorPlaying);

    // The replay's speed, as its control window will set it.
    simulator->setSpeed(replaySpeed);

    // The operator makes the session ready once its telemetry comes.
    ASSERT_TRUE(kvTest::processUntil([&] { return recordCount(*table) > 0; }, 60));
    dt::trString refusal;
    ASSERT_TRUE(kvTest::processUntil(
        [&] { return states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator, &refusal) == 0; },
        60))
        << refusal.text;

    // Then, by itself: up and done, the table growing all the way.
    std::vector<std::string> seen{states->currentStateId()};
    std::vector<size_t> counts{recordCount(*table)};
    ASSERT_TRUE(window.clockPanel());
    const QRegularExpression flightTime("^\\d\\d:\\d\\d:\\d\\d$");
    bool flightTimeShown = false;
    const bool done = kvTest::processUntil(
        [&] {
            const std::string now = states->currentStateId();
            if (now != seen.back())
                seen.push_back(now);
            if (now == "flyup" && flightTime.match(window.clockPanel()->flightText()).hasMatch())
                flightTimeShown = true;
            const size_t n = recordCount(*table);
            if (n != counts.back())
                counts.push_back(n);
            return now == "done";
        },
        flightSeconds);
    std::cout << "done at " << simulator->playbackSeconds() << " s of the recording, " << counts.back()
              << " records" << std::endl;
    EXPECT_TRUE(done) << "at " << simulator->playbackSeconds() << " s of the recording, state "
                      << states->currentStateId();
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "flyup", "done"}));
    EXPECT_GT(counts.size(), 10u) << "the table grew while the window ran";
    EXPECT_GT(counts.back(), 2000u);
    EXPECT_TRUE(flightTimeShown) << "the time panel counts the flight";

    // Archived at the end in the four formats of its rows, the native file among them.
    std::set<std::string> archived;
    EXPECT_TRUE(kvTest::processUntil(
        [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(archive, ec))
                if (entry.is_regular_file() && entry.path().extension() != ".part")
                    archived.insert(entry.path().extension().string());
            return archived.size() >= 4;
        },
        60));
    EXPECT_TRUE(archived.count(".zoro"));
    EXPECT_EQ(app_->getCriticalFaultsCount(), 0u);
    for (const std::string& text : notificationTexts())
        EXPECT_EQ(text.find("not archived"), std::string::npos) << text;
    EXPECT_TRUE(kvTest::checkScreenshot(window, "windowReplayDone"));

    set->setSimulator(nullptr);
}
