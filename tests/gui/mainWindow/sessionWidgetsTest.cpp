// The widget set of a session in the real main window over a real
// application: what it builds by the options, how its status grid and tabs
// follow the session on the tick, the state switch through the real fly-up
// state machine, the prefly and column menus, and the graphs' data sources.
#include "mainWindowTestSupport.h"
#include "hardware/hwTestSupport.h"
#include "support/guiTestApp.h"

#include "appCore/kvAppConfiguration.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/widgets/guiWidgets/completeResonDialog.h"
#include "gui/widgets/config/cloudinessCodeEditor.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelPreflyData.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kvTest::mainWindowTest;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using sets_t = mainInterfaceMSessionLinkedWidgets;

QStringList tabTexts(const QTabWidget& tabs) {
    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i)
        texts << tabs.tabText(i);
    return texts;
}

QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    if (menu)
        for (QAction* action : menu->actions())
            texts << action->text();
    return texts;
}

// Answers the next popup menu with the entry of that text (none: closes it).
void answerPopup(const QString& entry) {
    auto poll = std::make_shared<QTimer>();
    poll->setInterval(10);
    QObject::connect(poll.get(), &QTimer::timeout, [poll, entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        for (QAction* action : menu->actions())
            if (!entry.isEmpty() && action->text() == entry) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    poll->start();
}

class sessionWidgets : public mainWindowTest {
protected:
    mainWindowWidget& openWith(const std::function<void(kvOptions::kvOptionsHolder&)>& set) {
        configure([&](kvOptions::kvOptionsHolder& holder) {
            windowed(holder);
            set(holder);
        });
        return open();
    }
    mainWindowWidget& openPlain() {
        return openWith([](kvOptions::kvOptionsHolder&) {});
    }
    sets_t& set(size_t i = 0) { return *controller_->mainWindow()->sessionWidgets().at(i); }
    std::shared_ptr<meteoSession::MeteoSessionController> session(size_t i = 0) { return app_->getSession(i); }

    // A record as the decoder hands it, kept by the session in any state.
    void collect(record_t r) {
        kvTest::forceState(*session(), "done"); // stores nothing, publishes the record as it came
        session()->collectDecodedData(r, nullptr);
    }
};

} // namespace

TEST_F(sessionWidgets, TabsFollowTheGuiFlags) {
    struct flagsCase {
        bool profile;
        bool wind;
        QStringList tabs; // after the first tick, without local weather
    };
    const flagsCase cases[] = {
        {true, true, {"Telemetry data", "Temp-Humi", "Speed-dir", "ADP", "Map", "User drawnings"}},
        {false, false, {"Telemetry data", "ADP", "Map", "User drawnings"}},
        {true, false, {"Telemetry data", "Temp-Humi", "ADP", "Map", "User drawnings"}},
        {false, true, {"Telemetry data", "Speed-dir", "ADP", "Map", "User drawnings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs.join(", ").toStdString());
        controller_.reset();
        app_.reset();
        openWith([&](kvOptions::kvOptionsHolder& holder) {
            holder.setBool("app.gui.showMProfileTab", c.profile, false);
            holder.setBool("app.gui.showWindTab", c.wind, false);
        });
        sets_t& s = set();
        s.updateWidgets();
        EXPECT_EQ(tabTexts(*s.mainTabs()), c.tabs);
        EXPECT_EQ(s.tempHumiChart() != nullptr, c.profile);
        EXPECT_EQ(s.windSpeedChart() != nullptr, c.wind);
        EXPECT_EQ(s.windDirectionChart() != nullptr, c.wind);
        EXPECT_TRUE(s.telemetryOuterPage()->isAncestorOf(s.mainTabs()));
        EXPECT_EQ(tabTexts(*s.specialPointsTabs()), QStringList({"T/H", "Wind"}));
        EXPECT_TRUE(s.specialPointsPage()->isAncestorOf(s.specialPointsTabs()));
    }
}

TEST_F(sessionWidgets, TunerFrequencyComesFromTheLinkedChannel) {
    struct hardwareCase {
        const char* name;
        bool linked;
        double hertz;
        QString text;
    };
    const hardwareCase cases[] = {
        {"no hardware set", false, 0, "---"},
        {"a tuner", true, 403.46e6, "403.5 MHz"},
        {"a tuner at 401 MHz", true, 401.0e6, "401.0 MHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.reset();
        app_.reset();
        hardwareFactory = c.linked ? hardware::makeHardwareSetFactory(kvTest::makeTestDevices) : nullptr;
        auto& window = openWith([&](kvOptions::kvOptionsHolder& holder) {
            holder.setBool("app.gui.addFlyPage", true, false);
            if (!c.linked)
                return;
            holder.setLLong("app.hardwares", 1);
            holder.setString("hw0.tunertype", kvTest::testTunerType, false);
            holder.setString("msess0.hardware", "hw0", false);
            holder.setLLong("msess0.tunerchannel", 0);
        });
        EXPECT_EQ(window.flyStack() != nullptr, c.linked) << "the Fly pane needs a session with hardware";
        if (c.linked) {
            auto tuner = kvTest::tunerOf(*app_->findHardware("hw0"));
            ASSERT_TRUE(tuner);
            tuner->channel->storeFrequency({c.hertz, true});
        }
        record_t r;
        r.clear();
        set().showRecord(r);
        EXPECT_EQ(set().statusLabel(sets_t::statusTunerFrequency)->text(), c.text);
    }
}

TEST_F(sessionWidgets, WithoutTelegramPaneTheSpecialPointTabsHaveNoPage) {
    auto& window = openWith([](kvOptions::kvOptionsHolder& holder) { holder.setBool("app.gui.addTlgPage", false, false); });
    EXPECT_EQ(window.telegramStack(), nullptr);
    EXPECT_EQ(set().specialPointsPage(), nullptr);
    EXPECT_EQ(set().specialPointsTabs()->parent(), nullptr);
    EXPECT_EQ(tabTexts(*set().specialPointsTabs()), QStringList({"T/H", "Wind"}));
}

TEST_F(sessionWidgets, StatusGridStartsWithItsConstructionTexts) {
    openPlain();
    sets_t& s = set();
    const struct {
        sets_t::statusValue_t value;
        const char* text;
    } cells[] = {
        {sets_t::statusAzimuth, "--.--.--"}, {sets_t::statusRange, "--.--.--"},  {sets_t::statusHeight, "0.0"},
        {sets_t::statusPressure, "1000.0"},  {sets_t::statusTunerFrequency, "---"}, {sets_t::statusTemperature, "0.0"},
        {sets_t::statusHumidity, "0.0"},     {sets_t::statusWindSpeed, "0.0"},     {sets_t::statusLiftingSpeed, "0.0"},
        {sets_t::statusQuality, "0.0"},      {sets_t::statusLayerWind, "0.0"},     {sets_t::statusSondeTime, "0.0"},
    };
    for (const auto& cell : cells)
        EXPECT_EQ(s.statusLabel(cell.value)->text(), cell.text) << cell.value;
    const QStringList captions = kvTest::labelTexts(*s.summaryWidget());
    for (const char* caption : {"Azimuth/angle:", "Slant range:", "Height:", "Pressure:", "Tuner freq:", "Temperature:",
                                "Humidity:", "Wind speed:", "Lifting speed:", "Signal quality:", "1-km layer wind:",
                                "Sonde time:"})
        EXPECT_TRUE(captions.contains(caption)) << caption;
}

TEST_F(sessionWidgets, TwoSessionsStandSideBySideAndOnlyTheActiveOneHasPages) {
    auto& window = openWith([](kvOptions::kvOptionsHolder& holder) { holder.setLLong("app.meteosessions", 2); });
    ASSERT_EQ(window.sessionWidgets().size(), 2u);
    sets_t& first = set(0);
    sets_t& second = set(1);
    EXPECT_EQ(window.preparingLayout()->indexOf(first.preparationWidget()), 0);
    EXPECT_EQ(window.preparingLayout()->indexOf(second.preparationWidget()), 1);
    EXPECT_EQ(window.bottomStripLayout()->indexOf(first.summaryWidget()), 0);
    EXPECT_EQ(window.bottomStripLayout()->indexOf(second.summaryWidget()), 1);
    // Each session: its telemetry page and the empty local-weather page.
    EXPECT_EQ(window.telemetryStack()->count(), 4);
    EXPECT_EQ(window.telegramStack()->count(), 2);

    const auto shows = [&](sets_t& s) {
        return window.telemetryStack()->currentWidget() == s.telemetryOuterPage() &&
               window.telegramStack()->currentWidget() == s.specialPointsPage() &&
               !s.telemetryOuterPage()->isHidden() && !s.specialPointsPage()->isHidden();
    };
    EXPECT_EQ(window.activeWidgets().get(), &first);
    EXPECT_TRUE(shows(first));
    window.setActiveSession(session(1));
    EXPECT_EQ(window.activeWidgets().get(), &second);
    EXPECT_TRUE(shows(second));
    EXPECT_TRUE(first.telemetryOuterPage()->isHidden());
    EXPECT_TRUE(first.specialPointsPage()->isHidden());
    EXPECT_FALSE(first.preparationWidget()->isHidden()) << "the Preparing pane shows every session";
}

TEST_F(sessionWidgets, StatusGridTexts) {
    openPlain();
    struct gridCase {
        const char* name;
        std::function<void(record_t&)> set;
        sets_t::statusValue_t value;
        QString text;
    };
    const gridCase cases[] = {
        {"range below 9999 m", [](record_t& r) { r.raeValid = true, r.rae.range = 9998.6; }, sets_t::statusRange,
         "9999 m"},
        {"range of 9999 m", [](record_t& r) { r.raeValid = true, r.rae.range = 9999.0; }, sets_t::statusRange,
         "10.0 km"},
        {"no locator range", [](record_t& r) { r.rae.range = 5.0; }, sets_t::statusRange, "----"},
        {"locator angles",
         [](record_t& r) { r.raeValid = true, r.rae.azimuth = 123.45, r.rae.elevation = 7.256; },
         sets_t::statusAzimuth, "123.5°/7.26°"},
        {"no locator angles", [](record_t&) {}, sets_t::statusAzimuth, "--- / ---"},
        {"seven satellites of one system",
         [](record_t& r) { r.referenceTimeValid = true, r.referenceTime = 3723, r.navi.sat0Count = 7; },
         sets_t::statusSondeTime, "01:02:03 (7)"},
        {"satellites of two systems",
         [](record_t& r) {
             r.referenceTimeValid = true, r.referenceTime = 3723, r.navi.sat0Count = 7, r.navi.sat1Count = 5;
         },
         sets_t::statusSondeTime, "01:02:03 (7+5)"},
        {"only the second system counts nothing",
         [](record_t& r) { r.referenceTimeValid = true, r.referenceTime = 3723, r.navi.sat1Count = 5; },
         sets_t::statusSondeTime, "01:02:03"},
        // The table counts a flight's times on past midnight; the sonde's clock starts the day again.
        {"after midnight",
         [](record_t& r) {
             r.referenceTimeValid = true, r.referenceTime = 86400 + 1668, r.navi.sat0Count = 7;
         },
         sets_t::statusSondeTime, "00:27:48 (7)"},
        {"no sonde time", [](record_t& r) { r.navi.sat0Count = 7; }, sets_t::statusSondeTime, "00:00:00"},
        {"quality with the FIFO load",
         [](record_t& r) {
             r.signalQualityValid = true, r.signalQuality = 0.873, r.fifoLoadValid = true, r.fifoLoad = 0.25;
         },
         sets_t::statusQuality, "87.3%[25]"},
        {"quality without the FIFO load", [](record_t& r) { r.signalQualityValid = true, r.signalQuality = 0.873; },
         sets_t::statusQuality, "87.3%[-]"},
        {"no quality", [](record_t&) {}, sets_t::statusQuality, "---"},
        {"calculated and measured pressure",
         [](record_t& r) {
             r.pressureCalcValid = true, r.pressureCalc = 850.04, r.pressureMeasuredValid = true,
             r.pressureMeasured = 849.96;
         },
         sets_t::statusPressure, "850.0 (850.0) hPa"},
        {"no pressure", [](record_t&) {}, sets_t::statusPressure, "--- hPa"},
        {"filtered geopotential height first",
         [](record_t& r) {
             r.coordFilt.geopotentialHeightValid = true, r.coordFilt.geopotentialHeight = 1234.56;
             r.coord.heightCorrectedValid = true, r.coord.heightCorrected = 99;
         },
         sets_t::statusHeight, "1234.6 m"},
        {"unfiltered corrected height last", [](record_t& r) { r.coord.heightCorrectedValid = true, r.coord.heightCorrected = 99; },
         sets_t::statusHeight, "99.0 m"},
        {"no height", [](record_t&) {}, sets_t::statusHeight, "---"},
        {"temperature", [](record_t& r) { r.humiTempFilt.temperatureValid = true, r.humiTempFilt.temperature = -41.26; },
         sets_t::statusTemperature, "-41.3 °C"},
        {"no humidity", [](record_t&) {}, sets_t::statusHumidity, "---"},
        {"humidity", [](record_t& r) { r.humiTempFilt.humidityValid = true, r.humiTempFilt.humidity = 66.66; },
         sets_t::statusHumidity, "66.7 %"},
        {"wind speed", [](record_t& r) { r.windFilt.speedValid = true, r.windFilt.speed = 12.34; },
         sets_t::statusWindSpeed, "12.3 m/s"},
        {"lifting speed", [](record_t& r) { r.verticalVelocityFiltValid = true, r.verticalVelocityFilt = 5.05; },
         sets_t::statusLiftingSpeed, "5.0 m/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record_t r;
        r.clear();
        c.set(r);
        set().showRecord(r);
        EXPECT_EQ(set().statusLabel(c.value)->text(), c.text);
    }
    // A time the sonde gives is good, none is bad.
    record_t r;
    r.clear();
    set().showRecord(r);
    const QString bad = set().statusLabel(sets_t::statusSondeTime)->styleSheet();
    r.referenceTimeValid = true;
    set().showRecord(r);
    EXPECT_NE(set().statusLabel(sets_t::statusSondeTime)->styleSheet(), bad);
}

TEST_F(sessionWidgets, TheTickWritesTheGridOnlyForANewRecordButColoursEveryTime) {
    openPlain();
    sets_t& s = set();
    record_t r;
    r.clear();
    r.signalQualityValid = true;
    r.signalQuality = 0.5;
    collect(r);
    s.updateWidgets();
    QLabel* quality = s.statusLabel(sets_t::statusQuality);
    EXPECT_EQ(quality->text(), "50.0%[-]");
    const QString noSignal = quality->styleSheet();
    EXPECT_FALSE(noSignal.isEmpty()) << "a session without a decoder has no signal";

    quality->setText("left alone");
    quality->setStyleSheet(QString());
    s.updateWidgets();
    EXPECT_EQ(quality->text(), "left alone") << "no new record";
    EXPECT_EQ(quality->styleSheet(), noSignal) << "the decoder state colours on every tick";

    r.signalQuality = 0.25;
    session()->collectDecodedData(r, nullptr);
    s.updateWidgets();
    EXPECT_EQ(quality->text(), "25.0%[-]");
}

// A restored flight: its records are in the session's table, but the session
// has collected none since the start. The grid shows the last of them until
// telemetry comes.
TEST_F(sessionWidgets, AfterARestoreTheGridShowsTheLastRestoredRecord) {
    openPlain();
    sets_t& s = set();
    const auto table = session()->getTelemetryData();
    ASSERT_TRUE(table);
    const auto restored = [&](double height, double pressure, double seconds) {
        record_t r;
        r.clear();
        r.coordFilt.geopotentialHeightValid = true;
        r.coordFilt.geopotentialHeight = height;
        r.pressureCalcValid = true;
        r.pressureCalc = pressure;
        r.humiTempFilt.temperatureValid = true;
        r.humiTempFilt.temperature = -41.26;
        r.referenceTimeValid = true;
        r.referenceTime = seconds;
        r.navi.sat0Count = 9;
        table->appendRecord(r, meteoSession::noLockHeld);
    };
    restored(13990.0, 150.2, 3000.0);
    restored(14012.34, 149.96, 3723.0);
    s.updateWidgets();
    const struct {
        sets_t::statusValue_t value;
        const char* text;
    } shown[] = {
        {sets_t::statusHeight, "14012.3 m"},
        {sets_t::statusPressure, "150.0 hPa"},
        {sets_t::statusTemperature, "-41.3 °C"},
        {sets_t::statusSondeTime, "01:02:03 (9)"},
    };
    for (const auto& cell : shown)
        EXPECT_EQ(s.statusLabel(cell.value)->text(), cell.text) << cell.value;

    // Telemetry takes over.
    record_t fresh;
    fresh.clear();
    fresh.referenceTimeValid = true;
    fresh.referenceTime = 3724.0;
    collect(fresh);
    s.updateWidgets();
    EXPECT_EQ(s.statusLabel(sets_t::statusSondeTime)->text(), "01:02:04");
    EXPECT_EQ(s.statusLabel(sets_t::statusHeight)->text(), "---");
}

TEST_F(sessionWidgets, LocalWeatherTabLeavesAndComesBackAfterTheTelemetryTab) {
    openPlain();
    sets_t& s = set();
    s.updateWidgets();
    EXPECT_FALSE(s.isLocalWeatherShown());
    EXPECT_EQ(s.mainTabs()->indexOf(s.localWeatherTabPage()), -1);
    EXPECT_FALSE(s.byLocalWeatherAction()->isVisible());
    EXPECT_FALSE(s.localWeatherTabPage()->isVisible()) << "a page out of the tabs is no window of its own";

    kvBaseTypes::zmLocalWeatherStationData_t reading;
    reading.clear();
    reading.pressureMeasured = 987.6;
    reading.pressureMeasuredValid = true;
    reading.temperature = 12.5;
    reading.temperatureValid = true;
    session()->putLocalWeather(reading, "roof");
    s.updateWidgets();
    EXPECT_TRUE(s.isLocalWeatherShown());
    EXPECT_EQ(s.mainTabs()->indexOf(s.localWeatherTabPage()), s.mainTabs()->indexOf(s.telemetryTable()->parentWidget()) + 1);
    EXPECT_EQ(tabTexts(*s.mainTabs()).mid(0, 2), QStringList({"Telemetry data", "Local weather"}));
    EXPECT_TRUE(s.byLocalWeatherAction()->isVisible());
    EXPECT_TRUE(s.byLocalWeatherAction()->isEnabled()) << "prefly data may be edited while preparing";

    ASSERT_NE(s.byLocalWeatherButton(), nullptr);
    s.byLocalWeatherButton()->click();
    EXPECT_DOUBLE_EQ(session()->getOptions()->getDouble("surface.temp", 0.0), 12.5);

    kvTest::forceState(*session(), "flyup");
    s.updateWidgets();
    EXPECT_TRUE(s.byLocalWeatherAction()->isVisible());
    EXPECT_FALSE(s.byLocalWeatherAction()->isEnabled());
}

TEST_F(sessionWidgets, StateControlsFollowTheStateMachine) {
    struct stateCase {
        const char* state;
        bool checking;
        const char* label;
        const char* button;
        QStringList menu;
        int style; // with no data for the checks of a start
    };
    const stateCase cases[] = {
        {"prep", false, "Preparing", "Allow fly-up", {}, sets_t::styleCheckFailed},
        {"ready", false, "Ready", "Start", {"Prepare to fly"}, sets_t::styleOther},
        {"flyup", false, "Flying up", "Complete fly", {"Fall down"}, sets_t::styleFlying},
        {"falling", false, "Falling down", "Complete fly", {}, sets_t::styleFlying},
        {"done", false, "Completed", "Prepare to fly", {}, sets_t::styleCompleted},
        {"prep", true, "Preparing", "Complete checking", {}, sets_t::styleCheckFailed},
        {"checked", true, "Check completed", "Allow fly-up", {"Prepare to fly"}, sets_t::styleOther},
        {"ready", true, "Ready", "Start", {"Complete checking"}, sets_t::styleOther},
    };
    for (const int design : {DesignConfig::designDarkIndex, DesignConfig::designLightIndex}) {
        DesignConfig::instance().setDesign(design);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.state) + (c.checking ? " with checking" : ""));
            controller_.reset();
            app_.reset();
            openWith([&](kvOptions::kvOptionsHolder& holder) {
                holder.setBool("msess0.fly.use.checking", c.checking, false);
            });
            kvTest::forceState(*session(), c.state);
            sets_t& s = set();
            s.updateWidgets();
            EXPECT_EQ(s.shownStateId(), c.state);
            EXPECT_EQ(s.stateLabel()->text(), c.label);
            EXPECT_EQ(s.stateButton()->text(), c.button);
            EXPECT_EQ(menuTexts(s.stateMenu()), c.menu);
            EXPECT_EQ(s.stateButton()->popupMode(),
                      c.menu.isEmpty() ? QToolButton::DelayedPopup : QToolButton::MenuButtonPopup);
            EXPECT_EQ(s.stateButton()->styleSheet(), DesignConfig::instance().toolButtonStyle(size_t(c.style)));
        }
    }
    DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
}

TEST(sessionWidgetsStyle, ChecksThenFlagsPickTheStyle) {
    using meteoSession::stateCheckMessage_t;
    namespace st = meteoSession::sessionStates;
    struct styleCase {
        const char* name;
        std::vector<int32_t> levels;
        uint32_t flags;
        int style;
    };
    const styleCase cases[] = {
        {"too little data", {1}, st::stateWordPrep, sets_t::styleCheckFailed},
        {"unstable height", {2, 4}, st::stateWordPrep, sets_t::styleCheckFailed},
        {"only the position warning", {4}, st::stateWordPrep, sets_t::styleCheckWarning},
        {"preparing", {}, st::stateWordPrep, sets_t::stylePreparing},
        {"ready", {}, st::stateWordReady, sets_t::styleOther},
        {"flying", {}, st::stateWordFlyUp | st::stHasFlightData, sets_t::styleFlying},
        {"completed", {}, st::stateWordDone, sets_t::styleCompleted},
    };
    for (const auto& c : cases) {
        std::vector<stateCheckMessage_t> checks;
        for (int32_t level : c.levels)
            checks.push_back({level, dt::trString("check")});
        EXPECT_EQ(sets_t::stateStyleFor(checks, c.flags), c.style) << c.name;
    }
}

TEST_F(sessionWidgets, CompleteFlyAsksForTheReasonFirst) {
    openPlain();
    kvTest::forceState(*session(), "flyup");
    sets_t& s = set();
    s.updateWidgets();
    const auto table = session()->getTelemetryData();

    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& dialog) { static_cast<completeResonDialog&>(dialog).cancelButton()->click(); });
    s.stateButton()->click();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(session()->getStateController()->currentStateId(), "flyup");
    EXPECT_EQ(meteoSession::sessionAttributes(*table).flyEndCause(), kvBaseTypes::fccNone);
    EXPECT_EQ(meteoSession::sessionAttributes(*table).flyEndText(), "");

    std::string stateWhenAccepted;
    watcher.expect([&](QWidget& widget) {
        auto& dialog = static_cast<completeResonDialog&>(widget);
        dialog.codeList()->setCurrentIndex(3);
        dialog.commentField()->setPlainText("lost at 25 km");
        stateWhenAccepted = session()->getStateController()->currentStateId();
        dialog.okButton()->click();
    });
    s.stateButton()->click();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(stateWhenAccepted, "flyup");
    EXPECT_EQ(session()->getStateController()->currentStateId(), "done");
    EXPECT_EQ(meteoSession::sessionAttributes(*table).flyEndCause(), kvBaseTypes::fccSignalLoss);
    EXPECT_EQ(meteoSession::sessionAttributes(*table).flyEndText(), "lost at 25 km");
    EXPECT_EQ(s.stateLabel()->text(), "Completed") << "controls follow the switch at once";
}

TEST_F(sessionWidgets, TheFallingMenuEntrySwitches) {
    openPlain();
    kvTest::forceState(*session(), "flyup");
    sets_t& s = set();
    s.updateWidgets();
    ASSERT_EQ(menuTexts(s.stateMenu()), QStringList({"Fall down"}));
    QMenu* sender = s.stateMenu();
    s.stateMenu()->actions().front()->trigger();
    EXPECT_EQ(session()->getStateController()->currentStateId(), "falling");
    EXPECT_EQ(s.stateMenu(), nullptr);
    EXPECT_FALSE(sender->actions().isEmpty()) << "the menu that sent the signal is kept until the next refresh";
}

TEST_F(sessionWidgets, RefusedSwitchesTellWhy) {
    openPlain();
    sets_t& s = set();
    s.updateWidgets();
    ASSERT_EQ(s.stateButton()->text(), "Allow fly-up");
    kvTest::modalWatcher watcher(true);
    QStringList texts;
    QString title;
    watcher.expect([&](QWidget& box) {
        texts = kvTest::labelTexts(box);
        title = box.windowTitle();
        box.close();
    });
    s.stateButton()->click();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(session()->getStateController()->currentStateId(), "prep");
    EXPECT_EQ(title, "Error");
    // The state machine's own reason follows the prefix.
    EXPECT_TRUE(texts.contains("Can not change state: No telemetry data")) << texts.join("|").toStdString();
    EXPECT_EQ(s.stateLabel()->text(), "Preparing");
}

TEST_F(sessionWidgets, PreflyEditingOutsideItsStatesIsRefused) {
    openPlain();
    sets_t& s = set();
    kvTest::forceState(*session(), "ready");
    kvTest::modalWatcher watcher(true);
    QStringList texts;
    watcher.expect([&](QWidget& box) {
        texts = kvTest::labelTexts(box);
        box.close();
    });
    s.preflyEditButton()->click();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_TRUE(texts.contains("Can not modify prefly data in this state")) << texts.join("|").toStdString();

    // While prefly data may be edited the button opens their set editor.
    kvTest::forceState(*session(), "prep");
    int pages = 0;
    watcher.expect([&](QWidget& w) {
        auto& editor = static_cast<optionsDescriptorsSetEditDialog&>(w);
        pages = editor.pageCount();
        editor.closeButton()->click();
    });
    s.preflyEditButton()->click();
    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[1], "optionsDescriptorsSetEditDialog");
    EXPECT_GT(pages, 0) << "the session's prefly options";
}

TEST_F(sessionWidgets, TheCloudsRowOfThePreflyTableOpensTheCodeEditor) {
    openPlain();
    sets_t& s = set();
    kvTest::forceState(*session(), "prep");
    auto* model = qobject_cast<qmodelPreflyData*>(s.preflyTable()->model());
    ASSERT_NE(model, nullptr);
    model->reload();
    // The table's rows are the session's prefly row options in set order.
    int clouds = -1;
    int row = 0;
    const auto all =
        app_->getConfiguration()->getDescriptorsByUid(session()->getUid(), kvOptions::ownerMeteoSession);
    ASSERT_TRUE(all);
    for (const auto& d : all->snapshot())
        if (d && (d->flags() & kvOptions::dfPreflyTableRow)) {
            if (d->shortKey() == qmodelPreflyData::cloudsKey)
                clouds = row;
            ++row;
        }
    ASSERT_GE(clouds, 0);
    ASSERT_EQ(model->rowCount(), row);
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        auto& editor = static_cast<cloudinessCodeEditor&>(w);
        editor.list(0)->setCurrentRow(4);
        editor.okButton()->click();
    });
    EXPECT_TRUE(model->customEdit(model->index(clouds, qmodelPreflyData::colValue), s.preflyTable()));
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(model->index(clouds, qmodelPreflyData::colValue).data().toString().left(1), "4");
}

TEST_F(sessionWidgets, ColumnMenuInsertsBesideTheClickedColumn) {
    openPlain();
    auto& window = *controller_->mainWindow();
    window.resize(1200, 800);
    sets_t& s = set();
    window.setActiveSession(session());
    window.show();
    for (const auto& pane : window.panes())
        if (pane.title == "Telemetry")
            pane.button->click();
    s.mainTabs()->setCurrentIndex(0);
    QTableView& table = *s.telemetryTable();
    qmodelTelemetryData& model = *s.telemetryModel();
    ASSERT_TRUE(kvTest::processUntil([&] { return table.isVisible() && table.columnWidth(0) > 0; }));
    ASSERT_GE(model.columnCount(), 3);

    // A column the table does not show.
    const auto data = session()->getTelemetryData();
    std::string hiddenCode;
    QString hiddenTitle;
    for (const auto& field : data->telemetry().descriptors(meteoSession::columnSetVisibleMenu))
        if (!model.hasColumn(field.code)) {
            hiddenCode = field.code;
            hiddenTitle = QCoreApplication::translate(meteoSession::columnCaptionContext, field.caption.c_str());
            break;
        }
    ASSERT_FALSE(hiddenCode.empty());

    const auto x = [&](int column, double fraction) {
        int left = 0;
        for (int i = 0; i < column; ++i)
            left += table.columnWidth(i);
        return left + static_cast<int>(table.columnWidth(column) * fraction);
    };
    struct clickCase {
        const char* name;
        std::function<int()> pointX;
        std::function<int()> position;
    };
    const clickCase cases[] = {
        {"right half of column 1", [&] { return x(1, 0.75); }, [] { return 2; }},
        {"left half of column 1", [&] { return x(1, 0.25); }, [] { return 1; }},
        {"right of the last column", [&] { return table.horizontalHeader()->length() + 5; },
         [&] { return model.columnCount(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int position = c.position();
        answerPopup(hiddenTitle);
        s.telemetryMenuContextMenuRequest(&table, &model, QPoint(c.pointX(), 5));
        ASSERT_LT(position, model.columnCount());
        EXPECT_EQ(model.columns()[size_t(position)].field.code, hiddenCode);
        // The same entry again hides it.
        answerPopup(hiddenTitle);
        s.telemetryMenuContextMenuRequest(&table, &model, QPoint(c.pointX(), 5));
        EXPECT_FALSE(model.hasColumn(hiddenCode));
    }
    // The menu lists the columns on offer and marks the shown ones.
    answerPopup(QString());
    s.telemetryMenuContextMenuRequest(&table, &model, QPoint(x(0, 0.5), 5));
    ASSERT_NE(s.columnMenu(), nullptr);
    int marked = 0;
    for (QAction* action : s.columnMenu()->actions())
        if (!action->icon().isNull())
            ++marked;
    EXPECT_EQ(marked, model.columnCount());
}

TEST_F(sessionWidgets, GraphSourcesBindTheSessionColumns) {
    openPlain();
    sets_t& s = set();
    struct curve_t {
        simpleDrawingWidget* chart;
        size_t index;
        const char* column;
        uint64_t colour;
    };
    const curve_t curves[] = {
        {s.tempHumiChart(), 0, "tmprf", 0},
        {s.tempHumiChart(), 1, "humf", 1},
        {s.windSpeedChart(), 0, "spdf", 2},
        {s.windDirectionChart(), 0, "spapf", 3},
    };
    EXPECT_EQ(s.tempHumiChart()->sourceCount(), 2u);
    EXPECT_EQ(s.windSpeedChart()->sourceCount(), 1u);
    EXPECT_EQ(s.windDirectionChart()->sourceCount(), 1u);
    for (const auto& c : curves) {
        SCOPED_TRACE(c.column);
        const drawSource_t& source = c.chart->sourceAt(c.index);
        EXPECT_EQ(source.xColumn.code, c.column);
        EXPECT_EQ(source.yColumn.code, "hphef");
        EXPECT_DOUBLE_EQ(source.lineWidth(), 2.2);
        EXPECT_EQ(source.colorIndex(), c.colour);
        EXPECT_EQ(source.session.lock(), session());
    }
    struct drawingCase {
        int kind;
        const char* list;
        const char* column;
        double width;
        int kinds;
    };
    const drawingCase drawings[] = {
        {sptTemperature, "spTemp", "tmprf", 2.2, 5},
        {sptHumidity, "spHumi", "humf", 1.0, 1},
        {sptWindSpeed, "spSpd", "spdf", 1.0, 49},
        {sptWindDirection, "spDir", "spapf", 1.0, 1},
    };
    for (const auto& d : drawings) {
        SCOPED_TRACE(d.list);
        ASSERT_NE(s.spDrawing(d.kind), nullptr);
        const auto& list = s.spDrawing(d.kind)->spSourceList();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].listName, d.list);
        EXPECT_EQ(list[0].xColumn.code, d.column);
        EXPECT_DOUBLE_EQ(list[0].lineWidth(), d.width);
        EXPECT_EQ(list[0].allowedKinds, d.kinds);
    }
    // Directions fold into 0 .. 360 on the axis and in the value texts.
    EXPECT_EQ(s.windDirectionChart()->xLabelText(-10), "350");
    EXPECT_EQ(s.windDirectionChart()->xLabelText(725), "5");
    EXPECT_EQ(s.spDrawing(sptWindDirection)->valueText(-10), "350°");
    EXPECT_EQ(s.spDrawing(sptWindDirection)->valueText(725), "5°");

    // A second binding replaces the first; an empty session changes nothing.
    specPointDrawning* drawing = s.spDrawing(sptTemperature);
    sets_t::setSpDrawningSource(session(), sptWindSpeed, drawing);
    ASSERT_EQ(drawing->spSourceList().size(), 1u);
    EXPECT_EQ(drawing->spSourceList()[0].listName, "spSpd");
    sets_t::setSpDrawningSource(nullptr, sptHumidity, drawing);
    EXPECT_EQ(drawing->spSourceList()[0].listName, "spSpd");
}

TEST_F(sessionWidgets, WithoutTheProfileTabTheWindCurvesStillUseTheHeightAndWidth) {
    openWith([](kvOptions::kvOptionsHolder& holder) { holder.setBool("app.gui.showMProfileTab", false, false); });
    for (simpleDrawingWidget* chart : {set().windSpeedChart(), set().windDirectionChart()}) {
        ASSERT_EQ(chart->sourceCount(), 1u);
        EXPECT_EQ(chart->sourceAt(0).yColumn.code, "hphef");
        EXPECT_DOUBLE_EQ(chart->sourceAt(0).lineWidth(), 2.2);
    }
}

TEST_F(sessionWidgets, TelegramTabsFollowTheListWhenTheirPaneIsShown) {
    keepStationHosts(false);
    mainWindowWidget& window = openPlain();
    sets_t& s = set();
    auto options = session()->getOptions();
    options->setLLong("guitlg.count", 2);
    for (const auto& [n, format, caption] : {std::tuple{0, "fm-35", "TEMP"}, std::tuple{1, "bufr", "BUFR"}}) {
        const std::string base = "guitlg." + std::to_string(n) + ".";
        options->setString(base + "fmt", format, false);
        options->setString(base + "cfg", "default", false);
        options->setString(base + "name", caption, false);
    }
    EXPECT_EQ(tabTexts(*s.specialPointsTabs()), QStringList({"T/H", "Wind"}));
    kvTest::selectPane(window, "Telegramms");
    EXPECT_EQ(tabTexts(*s.specialPointsTabs()), QStringList({"T/H", "Wind", "TEMP", "BUFR"}));
    EXPECT_EQ(s.telegramTabs().currentViewer(), nullptr);

    // The TEMP tab shows its telegram; F10 in the View menu switches its view mode.
    s.specialPointsTabs()->setCurrentIndex(2);
    telegrammTextViewer* viewer = s.telegramTabs().currentViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->plainView()->toPlainText().isEmpty());
    QMenu& view = kvTest::openMenu(window.viewMenu());
    QAction* mode = kvTest::entryNamed(view, "Telegramm view mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->shortcut(), QKeySequence("F10"));
    const bool before = viewer->showDescriptions();
    mode->trigger();
    EXPECT_NE(viewer->showDescriptions(), before);

    // A tab dropped from the list goes when the pane is shown again.
    options->setLLong("guitlg.count", 1);
    kvTest::selectPane(window, "Telemetry");
    kvTest::selectPane(window, "Telegramms");
    EXPECT_EQ(tabTexts(*s.specialPointsTabs()), QStringList({"T/H", "Wind", "TEMP"}));
    EXPECT_EQ(s.telegramTabs().currentViewer(), viewer) << "the kept tab keeps its viewer";
    s.specialPointsTabs()->setCurrentIndex(0);
    kvTest::openMenu(window.viewMenu());
    EXPECT_EQ(kvTest::entryNamed(*window.viewMenu(), "Telegramm view mode"), nullptr);
}

TEST_F(sessionWidgets, TheSelectedSessionsTelegramIsFormedAtOnce) {
    keepStationHosts(false);
    auto& window = openWith([](kvOptions::kvOptionsHolder& holder) { holder.setLLong("app.meteosessions", 2); });
    ASSERT_EQ(window.sessionWidgets().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto options = session(i)->getOptions();
        options->setLLong("guitlg.count", 1);
        options->setString("guitlg.0.fmt", "fm-35", false);
        options->setString("guitlg.0.cfg", "default", false);
    }
    kvTest::selectPane(window, "Telegramms");
    // The second session's telegram tab is its current one while the first session is shown.
    set(1).specialPointsTabs()->setCurrentIndex(2);
    auto* viewer = set(1).specialPointsTabs()->widget(2)->findChild<telegrammTextViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->plainView()->toPlainText().isEmpty()) << "hidden: nothing formed";
    window.setActiveSession(session(1));
    EXPECT_FALSE(viewer->plainView()->toPlainText().isEmpty());
    EXPECT_TRUE(viewer->updateTimer()->isActive()) << "and followed from now on";
}
