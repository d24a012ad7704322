// The tuner control panel: what it builds for the session's hardware (the
// test channel and locator, and the base-station tuner's real channel), how
// its refresh mirrors the hardware, what its selectors and switch send, the
// spreading of the gauge row with the clock panel, the locator menu entries,
// and a rebuild for another session.
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/widgetAnalogGauge.h"
#include "gui/guiUtils/widgetRoller.h"
#include "gui/guiUtils/widgetSwitch.h"
#include "gui/widgets/hwPanels/hardware/clockPanelMaker.h"
#include "gui/widgets/hwPanels/hardware/tunerPanelTestSupport.h"
#include "gui/widgets/hwPanels/hardware/widgetFrequencyController.h"
#include "gui/widgets/hwPanels/hardware/widgetTunerControl.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/screenshotCheck.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A clock panel stand-in that keeps its session source.
class testClockMaker : public clockPanelMaker {
public:
    QWidget* makeClockPanel(QWidget* parent, sessionSource_t source) const override {
        auto* clock = new QLabel("12:00:00", parent);
        clock->setObjectName("testClock");
        sources.push_back(std::move(source));
        return clock;
    }
    mutable std::vector<sessionSource_t> sources;
};

template <typename T> QAbstractButton* buttonOf(EnumSelector<T>* selector, const QString& text) {
    for (auto* b : selector->template findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

template <typename T> QString checkedText(EnumSelector<T>* selector) {
    for (auto* b : selector->template findChildren<QAbstractButton*>())
        if (b->isChecked())
            return b->text();
    return {};
}

QStringList labelTexts(QWidget& widget) {
    QStringList texts;
    for (auto* label : widget.findChildren<QLabel*>())
        texts << label->text();
    texts.sort();
    return texts;
}

bool processUntil(const std::function<bool()>& done) {
    return kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

class tunerControlTest : public kvTest::tunerPanelTest {
protected:
    // The panel bound to the session, shown and refreshed once (no wider
    // than the offscreen screen).
    void bind(widgetTunerControl& panel, int width = 780) {
        panel.setMeteoSession(session);
        panel.resize(width, panel.height());
        panel.show();
        panel.onUpdTmr();
    }
    void withTimePanel() { storeOption("app.gui.timepanel", int64_t(1)); }
    // The session on the test tuner and a second one on a set with a locator.
    void startTunerAndLocatorSessions() {
        startWith(kvTest::panelTunerType, [this] {
            storeOption("app.meteosessions", int64_t(2));
            storeOption("app.hardwares", int64_t(2));
            storeOption("hw1.tunertype", std::string(kvTest::panelLocatorType));
            storeOption("msess1.hardware", std::string("hw1"));
            storeOption("msess1.tunerchannel", int64_t(0));
        });
    }
};

} // namespace

TEST_F(tunerControlTest, TunerLayoutPlacesWhatTheChannelOffers) {
    struct offerCase {
        const char* name;
        bool scale;
        bool lna;
        bool att;
        bool agc;
    };
    const offerCase cases[] = {
        {"everything", true, true, true, true},
        {"no RSSI scale", false, true, true, false},
        {"no switches", true, false, false, false},
    };
    startWith(kvTest::panelTunerType);
    for (const offerCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel().scale.valid = c.scale;
        channel().lnaControl = c.lna;
        channel().attControl = c.att;
        channel().agcControl = c.agc;
        widgetTunerControl panel;
        panel.setMeteoSession(session);
        EXPECT_FALSE(panel.usesLocatorLayout());
        EXPECT_EQ(panel.height(), widgetTunerControl::panelHeight);
        ASSERT_TRUE(panel.frequencyDial());
        EXPECT_EQ(panel.frequencyDial()->geometry(), QRect(4, 4, 178, 50));
        EXPECT_EQ(panel.frequencyDial()->digitCount(), 7);
        EXPECT_EQ(panel.frequencyDial()->unitExponent(), 2);
        ASSERT_TRUE(panel.roller());
        EXPECT_EQ(panel.roller()->geometry(), QRect(300, 0, 100, 80));
        ASSERT_EQ(panel.rssiGauge() != nullptr, c.scale);
        if (c.scale) {
            EXPECT_EQ(panel.rssiGauge()->geometry(), QRect(400, 4, 140, 100));
        }
        ASSERT_TRUE(panel.afcGauge());
        EXPECT_EQ(panel.afcGauge()->geometry(), QRect(560, 4, 140, 100));
        ASSERT_TRUE(panel.afcSelector());
        EXPECT_EQ(panel.afcSelector()->geometry(), QRect(8, 80, 96, 22));
        ASSERT_EQ(panel.lnaSelector() != nullptr, c.lna);
        if (c.lna) {
            EXPECT_EQ(panel.lnaSelector()->geometry(), QRect(109, 80, 144, 22));
        }
        ASSERT_EQ(panel.attSelector() != nullptr, c.att);
        if (c.att) {
            EXPECT_EQ(panel.attSelector()->geometry(), QRect(258, 80, 144, 22));
        }
        ASSERT_EQ(panel.agcSwitch() != nullptr, c.agc);
        if (c.agc) {
            EXPECT_EQ(panel.agcSwitch()->geometry().topLeft(), QPoint(108, 60));
        }
        EXPECT_FALSE(panel.trackingSelector());
        EXPECT_FALSE(panel.releasePointButton());
        EXPECT_EQ(panel.gaugeRow().size(), c.scale ? 2u : 1u);
        EXPECT_FALSE(panel.clockPanel());
    }
}

TEST_F(tunerControlTest, RollerTunesTheChannelThroughTheDial) {
    startWith(kvTest::panelTunerType);
    widgetTunerControl panel;
    bind(panel);
    panel.frequencyDial()->updateTimerEvent();
    emit panel.roller()->onRoll(3.0f, 40.0f);
    EXPECT_EQ(channel().sentFrequencies, std::vector<double>({403000270.0}));
}

TEST_F(tunerControlTest, RefreshMirrorsTheChannel) {
    using vF = kvTest::panelChannel::vFloat;
    using vB = kvTest::panelChannel::vBool;
    using vI = kvTest::panelChannel::vInt;
    struct stateCase {
        const char* name;
        bool frequency;
        vF rssi;
        vF afcLevel;
        vB afc;
        vB agc;
        vI lna;
        vI att;
        // expected
        bool rollerLocked;
        bool rssiActive;
        bool afcActive;
        double afcShown;
        QString afcChecked;
        bool afcEnabled;
        int agcPosition;
        bool agcGrey;
        QString lnaChecked;
        bool lnaEnabled;
        QString attChecked;
        bool attEnabled;
    };
    const stateCase cases[] = {
        {"all valid, automatic", true, {-75.5f}, {0.5f}, {true}, {true}, {0}, {1},
         false, true, true, 25.0, "AFC", true, 0, false, "Auto", true, "Auto", true},
        {"manual switches", true, {-90.0f}, {-1.0f}, {false}, {false}, {2}, {3},
         false, true, true, -50.0, "MFC", true, 1, false, "Far", true, "Off", true},
        {"manual off and on", true, {-90.0f}, {0.0f}, {true}, {true}, {3}, {2},
         false, true, true, 0.0, "AFC", true, 0, false, "Near", true, "On", true},
        // Invalid values keep the gauges' values and the selectors' checks.
        {"nothing valid", false, {}, {}, {}, {}, {}, {},
         true, false, false, 0.0, "MFC", false, 0, true, "Near", false, "On", false},
    };
    startWith(kvTest::panelTunerType);
    channel().agcControl = true;
    widgetTunerControl panel;
    bind(panel);
    for (const stateCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel().frequency = c.frequency ? kvTest::panelChannel::vDouble(403e6) : kvTest::panelChannel::vDouble();
        channel().rssi = c.rssi;
        channel().afcLevel = c.afcLevel;
        channel().afc = c.afc;
        channel().agc = c.agc;
        channel().lna = c.lna;
        channel().att = c.att;
        panel.onUpdTmr();
        EXPECT_EQ(panel.roller()->isLocked(), c.rollerLocked);
        EXPECT_EQ(panel.rssiGauge()->isActive(), c.rssiActive);
        // An invalid level keeps the last one shown.
        EXPECT_DOUBLE_EQ(panel.rssiGauge()->currentValue(), c.rssi.valid ? double(c.rssi.value) : -90.0);
        EXPECT_EQ(panel.afcGauge()->isActive(), c.afcActive);
        EXPECT_DOUBLE_EQ(panel.afcGauge()->currentValue(), c.afcShown);
        EXPECT_EQ(checkedText(panel.afcSelector()), c.afcChecked);
        EXPECT_EQ(panel.afcSelector()->isEnabled(), c.afcEnabled);
        EXPECT_EQ(panel.agcSwitch()->position(), c.agcPosition);
        EXPECT_EQ(panel.agcSwitch()->isInactive(), c.agcGrey);
        EXPECT_EQ(checkedText(panel.lnaSelector()), c.lnaChecked);
        EXPECT_EQ(panel.lnaSelector()->isEnabled(), c.lnaEnabled);
        EXPECT_EQ(checkedText(panel.attSelector()), c.attChecked);
        EXPECT_EQ(panel.attSelector()->isEnabled(), c.attEnabled);
    }
    EXPECT_TRUE(channel().sentAgc.empty()) << "the refresh moves the switch without emitting";
    EXPECT_TRUE(channel().sentLna.empty());
    EXPECT_TRUE(channel().sentAfc.empty());
}

TEST_F(tunerControlTest, HiddenPanelDoesNotRefresh) {
    startWith(kvTest::panelTunerType);
    widgetTunerControl panel;
    panel.setMeteoSession(session);
    channel().afc = {true};
    panel.onUpdTmr();
    EXPECT_TRUE(panel.afcSelector()->isEnabled()) << "untouched since construction";
    EXPECT_EQ(checkedText(panel.afcSelector()), "AFC");
    channel().afc = {};
    panel.onUpdTmr();
    EXPECT_TRUE(panel.afcSelector()->isEnabled());
}

TEST_F(tunerControlTest, SwitchChoicesSendModesKeepingTheStateOnAuto) {
    struct clickCase {
        const char* name;
        bool lna; // else the attenuator
        QString button;
        int currentMode;
        int sent;
    };
    const clickCase cases[] = {
        {"LNA far", true, "Far", 0, 2},
        {"LNA near", true, "Near", 0, 3},
        {"LNA auto while manual off", true, "Auto", 3, 1},
        {"LNA auto while manual on", true, "Auto", 2, 0},
        {"LNA auto while automatic off", true, "Auto", 1, 1},
        {"attenuator on", false, "On", 1, 2},
        {"attenuator off", false, "Off", 0, 3},
        {"attenuator auto while manual off", false, "Auto", 3, 1},
        {"attenuator auto while manual on", false, "Auto", 2, 0},
    };
    startWith(kvTest::panelTunerType);
    widgetTunerControl panel;
    bind(panel);
    for (const clickCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel().lna = {c.currentMode};
        channel().att = {c.currentMode};
        channel().sentLna.clear();
        channel().sentAtt.clear();
        panel.onUpdTmr(); // a known mode enables the selectors
        QAbstractButton* button = buttonOf(c.lna ? panel.lnaSelector() : panel.attSelector(), c.button);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(c.lna ? channel().sentLna : channel().sentAtt, std::vector<int>({c.sent}));
        EXPECT_TRUE((c.lna ? channel().sentAtt : channel().sentLna).empty());
    }
}

TEST_F(tunerControlTest, AfcSelectorAndAgcSwitchSendWhatWasClicked) {
    startWith(kvTest::panelTunerType);
    channel().agcControl = true;
    channel().afc = {true};
    widgetTunerControl panel;
    bind(panel);
    QTest::mouseClick(buttonOf(panel.afcSelector(), "MFC"), Qt::LeftButton);
    QTest::mouseClick(buttonOf(panel.afcSelector(), "AFC"), Qt::LeftButton);
    EXPECT_EQ(channel().sentAfc, std::vector<bool>({false, true}));

    // The channel reports AGC on: the switch is clickable, the right half is "off".
    channel().agc = {true};
    panel.onUpdTmr();
    widgetSwitch* agc = panel.agcSwitch();
    agc->grab(); // lays out the drawn frame that the click zones divide
    QTest::mouseClick(agc, Qt::LeftButton, Qt::NoModifier, QPoint(agc->width() - 2, agc->height() / 2));
    QTest::mouseClick(agc, Qt::LeftButton, Qt::NoModifier, QPoint(1, agc->height() / 2));
    EXPECT_EQ(channel().sentAgc, std::vector<bool>({false, true}));
}

TEST_F(tunerControlTest, ClicksWithTheSessionGoneDoNothing) {
    startWith(kvTest::panelTunerType);
    channel().afc = {true};
    widgetTunerControl panel;
    bind(panel);
    ASSERT_TRUE(panel.afcSelector()->isEnabled());
    auto& ch = channel();
    auto keep = session->getTunerChannel().lock();
    QPointer<QAbstractButton> mfc = buttonOf(panel.afcSelector(), "MFC");
    session.reset();
    app_.reset();
    QTest::mouseClick(mfc, Qt::LeftButton);
    panel.onUpdTmr();
    EXPECT_TRUE(ch.sentAfc.empty());
    EXPECT_TRUE(panel.frequencyDial()) << "the controls stay";
}

TEST_F(tunerControlTest, GaugeRowSpreadsRightOfTheRollerWithTheClock) {
    struct widthCase {
        int width;
        int slot;
    };
    withTimePanel();
    startWith(kvTest::panelTunerType);
    auto maker = std::make_shared<testClockMaker>();
    widgetTunerControl panel;
    panel.setClockPanelMaker(maker);
    panel.setMeteoSession(session);
    ASSERT_TRUE(panel.clockPanel());
    // Placed right of the last gauge before any spreading.
    EXPECT_EQ(panel.clockPanel()->geometry(), QRect(703, 8, 150, 94));
    EXPECT_EQ(panel.clockPanel()->minimumWidth(), 110);
    ASSERT_EQ(maker->sources.size(), 1u);
    EXPECT_EQ(maker->sources[0](), session);
    ASSERT_EQ(panel.gaugeRow().size(), 3u);
    EXPECT_EQ(panel.gaugeRow().back(), panel.clockPanel());

    for (const widthCase& c : {widthCase{1000, 197}, widthCase{1200, 200}, widthCase{800, 131}}) {
        panel.resize(c.width, panel.height());
        panel.layoutGaugeRow();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(panel.gaugeRow()[i]->geometry(), QRect(407 + int(i) * c.slot, 8, c.slot - 8, 94))
                << c.width << " wide, row widget " << i;
    }
}

TEST_F(tunerControlTest, ClockOnlyWithTheOptionAndAMaker) {
    struct clockCase {
        bool option;
        bool maker;
        bool clock;
    };
    for (const clockCase& c : {clockCase{true, true, true}, clockCase{false, true, false}, clockCase{true, false, false}}) {
        if (c.option)
            withTimePanel();
        else
            storeOption("app.gui.timepanel", int64_t(0));
        startWith(kvTest::panelTunerType);
        widgetTunerControl panel;
        if (c.maker)
            panel.setClockPanelMaker(std::make_shared<testClockMaker>());
        panel.setMeteoSession(session);
        EXPECT_EQ(panel.clockPanel() != nullptr, c.clock) << c.option << c.maker;
        session.reset();
    }
}

TEST_F(tunerControlTest, LocatorWithoutChannelGetsOnlyTheClockSpreadFrom400) {
    withTimePanel();
    startWith(kvTest::panelLocatorType, [this] { storeOption("msess0.tunerchannel", int64_t(-1)); });
    ASSERT_TRUE(session->getLocator().lock());
    ASSERT_FALSE(session->getTunerChannel().lock());
    widgetTunerControl panel;
    panel.setClockPanelMaker(std::make_shared<testClockMaker>());
    bind(panel);
    EXPECT_FALSE(panel.frequencyDial());
    EXPECT_FALSE(panel.trackingSelector());
    EXPECT_EQ(panel.height(), widgetTunerControl::panelHeight);
    ASSERT_EQ(panel.gaugeRow().size(), 1u);
    EXPECT_EQ(panel.clockPanel()->geometry(), QRect(400, 8, 192, 94));
}

TEST_F(tunerControlTest, LocatorLayoutBuildsTheReceiverControlsAndTheLocatorRow) {
    struct transceiverCase {
        bool option;
        bool built;
    };
    for (const transceiverCase& c : {transceiverCase{false, false}, transceiverCase{true, true}}) {
        SCOPED_TRACE(c.option);
        startWith(kvTest::panelLocatorType);
        app_->getOptions()->setBool("app.gui.showTranscvr", c.option, false);
        widgetTunerControl panel;
        bind(panel);
        EXPECT_TRUE(panel.usesLocatorLayout());
        ASSERT_TRUE(panel.frequencyDial());
        EXPECT_EQ(panel.frequencyDial()->digitCount(), 5);
        EXPECT_EQ(panel.frequencyDial()->fractionDigits(), 1);
        EXPECT_EQ(panel.frequencyDial()->unitExponent(), 5);
        EXPECT_DOUBLE_EQ(panel.frequencyDial()->rollerStep(), 10000.0);
        EXPECT_TRUE(panel.frequencyDial()->rollerStepFixed());
        EXPECT_FALSE(panel.roller());
        EXPECT_FALSE(panel.attSelector());
        EXPECT_FALSE(panel.agcSwitch());
        EXPECT_TRUE(panel.rssiGauge());
        EXPECT_TRUE(panel.afcGauge());
        EXPECT_TRUE(panel.lnaSelector());
        EXPECT_TRUE(panel.trackingSelector());
        EXPECT_EQ(panel.afcSelector()->maximumWidth(), 130);
        EXPECT_EQ(panel.transceiverSelector() != nullptr, c.built);
        const QStringList labels = labelTexts(panel);
        QStringList expected = {"ESA zone", "Sonde tracking"};
        if (c.built)
            expected << "Transceiver";
        EXPECT_EQ(labels, expected);

        QTest::mouseClick(panel.releasePointButton(), Qt::LeftButton);
        EXPECT_EQ(locator().commands, std::vector<unsigned>({hardware::cmdToReleasePoint}));
        session.reset();
    }
}

TEST_F(tunerControlTest, TrackingSelectorFollowsAndSteersTheLocator) {
    startWith(kvTest::panelLocatorType);
    widgetTunerControl panel;
    bind(panel);
    EXPECT_FALSE(panel.trackingSelector()->isEnabled()) << "no tracking state yet";
    locator().tracking = {false};
    panel.onUpdTmr();
    EXPECT_TRUE(panel.trackingSelector()->isEnabled());
    EXPECT_EQ(checkedText(panel.trackingSelector()), "Man");
    locator().tracking = {true};
    panel.onUpdTmr();
    EXPECT_EQ(checkedText(panel.trackingSelector()), "Aut");
    QTest::mouseClick(buttonOf(panel.trackingSelector(), "Man"), Qt::LeftButton);
    QTest::mouseClick(buttonOf(panel.trackingSelector(), "Aut"), Qt::LeftButton);
    EXPECT_EQ(locator().sentTracking, std::vector<bool>({false, true}));
}

TEST_F(tunerControlTest, LocatorMenuEntriesFollowTheCommandsAndTheFlight) {
    struct menuCase {
        const char* name;
        const char* state;
        bool calibrating;
        bool flipping;
        QStringList texts;
        std::vector<bool> enabled;
    };
    const menuCase cases[] = {
        {"on the ground", "prep", false, false, {"Calibrate driver", "Flip locator"}, {true, true}},
        {"flying up", "flyup", false, false, {"Calibrate driver", "Flip locator"}, {false, false}},
        {"falling", "falling", false, false, {"Calibrate driver", "Flip locator"}, {false, false}},
        {"calibrating", "prep", true, false, {"Calibrating...", "Flip locator"}, {false, true}},
        {"flipping", "done", false, true, {"Calibrate driver", "Flipping locator..."}, {true, false}},
    };
    startWith(kvTest::panelLocatorType);
    for (const menuCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvTest::forceState(*session, c.state);
        locator().calibrating = c.calibrating;
        locator().flipping = c.flipping;
        QMenu menu;
        widgetTunerControl::addLocatorMenuActions(&menu, session);
        QStringList texts;
        std::vector<bool> enabled;
        for (QAction* a : menu.actions()) {
            texts << a->text();
            enabled.push_back(a->isEnabled());
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(enabled, c.enabled);
    }
    kvTest::forceState(*session, "prep");
    locator().calibrating = false;
    locator().flipping = false;
    locator().commands.clear();
    QMenu menu;
    widgetTunerControl::fillLocatorMenu(&menu, session);
    for (QAction* a : menu.actions())
        a->trigger();
    EXPECT_EQ(locator().commands, std::vector<unsigned>({hardware::cmdStartCalibration, hardware::cmdStartFlip}));
}

TEST_F(tunerControlTest, NoLocatorNoMenuEntries) {
    startWith(kvTest::panelTunerType);
    QMenu menu;
    widgetTunerControl::addLocatorMenuActions(&menu, session);
    widgetTunerControl::addLocatorMenuActions(&menu, {});
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(tunerControlTest, ASecondSessionReplacesEveryControlOfTheFirst) {
    withTimePanel();
    startTunerAndLocatorSessions();
    auto second = app_->getSession(1);
    ASSERT_TRUE(second);
    widgetTunerControl panel;
    panel.setClockPanelMaker(std::make_shared<testClockMaker>());
    bind(panel);
    const QList<QPointer<QWidget>> first = [&] {
        QList<QPointer<QWidget>> l;
        for (QWidget* w : panel.findChildren<QWidget*>())
            l << w;
        return l;
    }();
    ASSERT_GT(first.size(), 8);
    panel.setMeteoSession(second);
    for (const QPointer<QWidget>& w : first)
        EXPECT_TRUE(w.isNull()) << "left over from the first build";
    EXPECT_TRUE(panel.usesLocatorLayout());
    EXPECT_FALSE(panel.roller());
    ASSERT_TRUE(panel.clockPanel());
    EXPECT_EQ(panel.gaugeRow().size(), 3u);
    // A session already gone leaves the controls as they are.
    QPointer<widgetFrequencyController> dial = panel.frequencyDial();
    panel.setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController>());
    EXPECT_FALSE(dial.isNull());
}

TEST_F(tunerControlTest, FrameIsOnePixelOfTheDesignFrameColour) {
    widgetTunerControl panel;
    panel.resize(60, 40);
    const QImage image = panel.grab().toImage();
    const QColor frame = DesignConfig::instance().frameColor();
    for (const QPoint& p : {QPoint(0, 0), QPoint(59, 0), QPoint(59, 39), QPoint(0, 39), QPoint(30, 0), QPoint(0, 20)})
        EXPECT_EQ(image.pixelColor(p).rgb(), frame.rgb()) << p.x() << "," << p.y();
    EXPECT_NE(image.pixelColor(30, 20).rgb(), frame.rgb());
}

// The base-station tuner's own channel: a scale, LNA and attenuator, no AGC;
// without a status from the board its values are unknown, a status report
// shows in the controls.
TEST_F(tunerControlTest, BaseStationChannelShowsTheBoardStatus) {
    startWith(bsOstraEth::tunerTypeName, [this] { storeOption("hw0.tuneruid", std::string("01AB")); });
    widgetTunerControl panel;
    bind(panel);
    ASSERT_TRUE(panel.rssiGauge());
    ASSERT_TRUE(panel.lnaSelector());
    ASSERT_TRUE(panel.attSelector());
    EXPECT_FALSE(panel.agcSwitch());
    EXPECT_FALSE(panel.rssiGauge()->isActive());
    EXPECT_FALSE(panel.afcGauge()->isActive());
    EXPECT_FALSE(panel.lnaSelector()->isEnabled());
    EXPECT_FALSE(panel.attSelector()->isEnabled());
    EXPECT_FALSE(panel.afcSelector()->isEnabled());
    EXPECT_TRUE(panel.roller()->isLocked());

    // The board's switch pairs (on, automatic): LNA automatic and off,
    // attenuator manual and off.
    ASSERT_TRUE(boardStatus(402000000, -67.5f, 0b10, 0b00));
    panel.onUpdTmr();
    EXPECT_TRUE(panel.rssiGauge()->isActive());
    EXPECT_DOUBLE_EQ(panel.rssiGauge()->currentValue(), -67.5);
    EXPECT_EQ(checkedText(panel.lnaSelector()), "Auto");
    EXPECT_EQ(checkedText(panel.attSelector()), "Off");
    EXPECT_EQ(checkedText(panel.afcSelector()), "AFC");
    EXPECT_TRUE(panel.lnaSelector()->isEnabled());
    EXPECT_FALSE(panel.roller()->isLocked());
}

TEST_F(tunerControlTest, TunerAndLocatorPanelsScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    withTimePanel();
    startTunerAndLocatorSessions();
    channel().agcControl = true;
    channel().rssi = {-72.3f};
    channel().afcLevel = {0.3f};
    channel().afc = {true};
    channel().agc = {true};
    channel().lna = {2};
    channel().att = {0};
    channel().frequency = {403250000, true};
    auto second = app_->getSession(1);
    auto locatorChannel = std::dynamic_pointer_cast<kvTest::panelChannel>(second->getTunerChannel().lock());
    locatorChannel->frequency = {1680500000, true};
    locatorChannel->scale = {true, -110, -100, -20, -10, -70, -50};
    locatorChannel->rssi = {-64.0f};
    locatorChannel->afcLevel = {-0.1f};
    locatorChannel->afc = {false};
    locatorChannel->lna = {0};

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* tuner = new widgetTunerControl;
    tuner->setClockPanelMaker(std::make_shared<testClockMaker>());
    tuner->setMeteoSession(session);
    auto* locatorPanel = new widgetTunerControl;
    locatorPanel->setMeteoSession(second);
    column->addWidget(tuner);
    column->addWidget(locatorPanel);
    window.resize(1000, 250);
    window.show();
    ASSERT_TRUE(processUntil([&] {
        return !tuner->frequencyDial()->isGray() && tuner->frequencyDial()->frequency() == 403250000.0 &&
               locatorPanel->frequencyDial()->frequency() == 1680500000.0;
    }));
    ASSERT_TRUE(kvTest::checkScreenshot(window, "hwpanels_tuner_control", 20));
}
