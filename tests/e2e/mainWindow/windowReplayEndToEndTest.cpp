// A model flight replayed from the main window: the demo station (a
// base-station tuner set, a session on its channel with the S7 decoder,
// archive rows) runs with the real main window; Tools -> "Simulate file..."
// is answered with the compact flight's hardware log, the operator makes the
// session ready with the state button, and the flight goes up and completes
// by itself while the window's table, graph and state controls follow it. Runs on a display only (CTest starts it under xvfb-run).
#include "gui/mainWindow/mainWindowTestSupport.h"

#include "application/notifications.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/mainWindow/timePanel.h"
#include "gui/widgets/guiWidgets/drawnings/drawSource.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "support/e2eFlight.h"
#include "support/fileDialogs.h"
#include "support/flatGeoid.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"
#include "utilities/numberText.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int flightSeconds = 600;
// The window is looked at every 50 ms while the flight goes: often enough to
// see its table and graph grow, seldom enough to leave the processors to the
// decoder.
constexpr int lookMs = 50;

// As kvTest::processUntil, with the GUI's events handled between the looks.
bool lookUntil(const std::function<bool()>& pred, int seconds) {
    return kvTest::waitUntil(pred, seconds, [] { QTest::qWait(lookMs); });
}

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
    const kvTest::e2eFlight_t flight = kvTest::sharedE2eFlight();
    ASSERT_TRUE(flight.present()) << flight.hwbl << " is written by CTest's setup test e2eFlight";
    const std::string& hwbl = flight.hwbl;
    const std::string& truth = flight.truth;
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
    const auto start = programStart::stationStartOptions(&hosts_);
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
        ASSERT_TRUE(kvTest::typeFileName(*dialog, QString::fromStdString(hwbl)));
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
    simulator->setSpeed(kvTest::e2eReplaySpeed);

    // The operator makes the session ready with the state button once its telemetry comes.
    ASSERT_FALSE(window.sessionWidgets().empty());
    auto& widgets = *window.sessionWidgets().front();
    QToolButton* stateButton = widgets.stateButton();
    ASSERT_TRUE(stateButton);
    const char* toState = mainInterfaceMSessionLinkedWidgets::toStateProperty;
    ASSERT_TRUE(kvTest::processUntil(
        [&] {
            // As an operator would: pressed once the button offers "ready" and its checks pass.
            if (stateButton->isEnabled() && stateButton->property(toState).toString() == "ready" &&
                states->checkSwitchToState("ready").empty())
                stateButton->click();
            return states->currentStateId() == "ready";
        },
        60))
        << "state " << states->currentStateId() << ", button to "
        << stateButton->property(toState).toString().toStdString();

    // Then, by itself: up and done, the table growing all the way, the
    // window's table, graph and state button following.
    const auto tempHumiPoints = [&] {
        size_t points = 0;
        sourceValues_t values;
        if (widgets.tempHumiChart() && widgets.tempHumiChart()->sourceCount() > 0 &&
            readSourceValues(widgets.tempHumiChart()->sourceAt(0), values))
            for (size_t k = 0; k < values.values.size(); ++k)
                points += values.hasBoth(k) ? 1 : 0;
        return points;
    };
    // The telemetry table as the operator watches the flight: its latest
    // rows, every value whole (none elided to "347.507…").
    kvTest::selectPane(window, QCoreApplication::translate("telemetryPane", "Telemetry"));
    widgets.mainTabs()->setCurrentWidget(widgets.telemetryTable()->parentWidget());
    QTableView& telemetryView = *widgets.telemetryTable();
    std::vector<std::string> cutValues;
    size_t rowsLookedAt = 0, tableLooks = 0;
    const auto lookAtTable = [&](const std::string& when) {
        telemetryView.scrollToBottom();
        QCoreApplication::processEvents();
        ++tableLooks;
        // A value painted shortened, an ellipsis for its end. A column the
        // view's edge cuts is reached by scrolling sideways; a row the decoder
        // appended, or a value its filters revised, after the view last heard
        // of them is painted anew at the model's next poll.
        for (const std::string& line : kvTest::cutCells(telemetryView))
            if (line.find("': shown as '") != std::string::npos && line.find("\u2026") != std::string::npos &&
                std::find(cutValues.begin(), cutValues.end(), when + ": " + line) == cutValues.end())
                cutValues.push_back(when + ": " + line);
    };
    std::vector<std::string> seen{states->currentStateId()};
    std::vector<size_t> counts{recordCount(*table)};
    std::vector<size_t> graphPoints{tempHumiPoints()};
    std::set<std::string> buttonStates;
    size_t rowsBehind = 0, rowChecks = 0;
    ASSERT_TRUE(window.clockPanel());
    const QRegularExpression flightTime("^\\d\\d:\\d\\d:\\d\\d$");
    bool flightTimeShown = false;
    const bool done = lookUntil(
        [&] {
            const std::string now = states->currentStateId();
            if (now != seen.back())
                seen.push_back(now);
            buttonStates.insert(widgets.shownStateId());
            if (now == "flyup" && flightTime.match(window.clockPanel()->flightText()).hasMatch())
                flightTimeShown = true;
            const size_t n = recordCount(*table);
            if (n != counts.back()) {
                counts.push_back(n);
                const size_t points = tempHumiPoints();
                if (points != graphPoints.back())
                    graphPoints.push_back(points);
            }
            // The table's rows trail the records by at most a few ticks' worth.
            const auto rows = static_cast<size_t>(widgets.telemetryModel()->rowCount());
            if (now == "flyup" && rows >= rowsLookedAt + 400) {
                rowsLookedAt = rows;
                lookAtTable("in flight at " + std::to_string(window.width()) + " x " +
                            std::to_string(window.height()));
                if (tableLooks == 2)
                    EXPECT_TRUE(kvTest::checkScreenshot(window, "windowReplayInFlight"));
            }
            ++rowChecks;
            if (rows + 200 < n)
                ++rowsBehind;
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
    EXPECT_GT(graphPoints.size(), 10u) << "the Temp-Humi graph gained points as the flight went";
    EXPECT_GT(graphPoints.back(), 1000u);
    EXPECT_LT(rowsBehind * 20, rowChecks) << "the telemetry table kept up with the records";
    EXPECT_TRUE(buttonStates.count("flyup")) << "the state controls followed the flight";

    // After a few ticks: every record a row, the state shown, the final row coloured.
    EXPECT_TRUE(kvTest::processUntil(
        [&] {
            return widgets.shownStateId() == "done" &&
                   static_cast<size_t>(widgets.telemetryModel()->rowCount()) == recordCount(*table);
        },
        10));
    // The whole flight in the table, at the window's size and at a station's screen's.
    const QSize opened = window.size();
    lookAtTable("done");
    window.resize(1600, 1000);
    lookAtTable("done at 1600 x 1000");
    window.resize(opened);
    QCoreApplication::processEvents();
    EXPECT_GT(tableLooks, 4u) << "the table was looked at in flight";
    EXPECT_TRUE(cutValues.empty()) << cutValues.size() << " values elided in the telemetry table:\n"
                                   << kvTest::joinedLines(cutValues);
    int32_t end = 0;
    {
        const auto guard = table->lockRead();
        end = table->endIndex();
    }
    ASSERT_GT(end, 0);
    EXPECT_TRUE(widgets.telemetryModel()->data(widgets.telemetryModel()->index(end, 0), Qt::BackgroundRole).isValid())
        << "final row " << end;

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
