// The replay control window over real hardware-log replays: its title through
// the simulator's states, the position and speed bars in both directions, the
// window going when the set drops the replay, and the replay ending with the
// window.
#include "gui/widgets/hwPanels/hardware/simulationCtlToolWin.h"
#include "hardware/simulating/simulators/simulatorFixture.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace simulator;

constexpr uint32_t recordStepMs = 1000;
constexpr uint32_t recordedMs = 600 * recordStepMs;

class simulationWindowTest : public kvTest::simulatorFixture {
protected:
    void TearDown() override {
        delete window_;
        simulatorFixture::TearDown();
    }

    // A tuner channel recorded for ten minutes, one record a second.
    std::shared_ptr<simulatorBase> flight(const std::string& componentType = "tunerChannel") {
        kvTest::hwblBuilder log;
        log.data(0, runIdComponentIndex, runIdRecordKind, {0, 0});
        log.component(0, componentType, "channel-0", 0);
        for (uint32_t t = 0; t <= recordedMs; t += recordStepMs)
            log.data(t, 0, 1, {uint8_t(t / recordStepMs)});
        return replay(log.bytes);
    }
    std::shared_ptr<simulatorBase> playingFlight() {
        addHook("channel-0", "tunerChannel");
        auto sim = flight();
        EXPECT_EQ(settledState(*sim), simulatorPlaying);
        return sim;
    }

    simulationCtlToolWin& open(const std::shared_ptr<simulatorBase>& sim) {
        window_ = new simulationCtlToolWin(nullptr, sim);
        window_->show();
        return *window_;
    }
    // Runs the event loop (timer ticks, deferred deletion) until done holds.
    static bool processUntil(const std::function<bool()>& done) {
        return kvTest::waitUntil([&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        });
    }
    bool seekedTo(simulatorBase& sim, uint32_t ms) {
        return kvTest::waitUntil([&] { return sim.getCurrentTime() == ms; });
    }

    QPointer<simulationCtlToolWin> window_;
};

} // namespace

TEST_F(simulationWindowTest, OpensAsAToolWindowWithTwoBars) {
    auto& win = open(playingFlight());
    EXPECT_TRUE(win.windowFlags() & Qt::Tool);
    EXPECT_TRUE(win.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(win.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(win.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_GE(win.width(), 350);
    EXPECT_GE(win.height(), 100);
    // The timer brings the recorded length without being asked.
    EXPECT_TRUE(processUntil([&] { return win.positionBar()->maximum() == int(recordedMs); }));
    for (QScrollBar* bar : {win.positionBar(), win.speedBar()}) {
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
        EXPECT_TRUE(bar->hasTracking());
        EXPECT_GE(bar->height(), 24);
        EXPECT_EQ(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
}

TEST_F(simulationWindowTest, TitleFollowsTheSimulatorsState) {
    struct fileCase {
        const char* name;
        std::function<std::shared_ptr<simulatorBase>()> start;
        QString title;
        QString reason; // empty: no reason shown
    };
    // A log whose second record (after the 36 + 12 bytes of the first) is cut in its body.
    const auto cutLog = [&] {
        kvTest::hwblBuilder log;
        log.data(0, runIdComponentIndex, runIdRecordKind, {0, 0, 0, 0});
        log.data(0, runIdComponentIndex, runIdRecordKind, std::vector<uint8_t>(2000, 0));
        log.bytes.resize(48 + 36 + 1000);
        return replay(log.bytes);
    };
    const fileCase files[] = {
        {"a file that is not there", [&] { return hw->createSimulator("missing.hwbl"); },
         "File open failed, error 1", "The file cannot be opened"},
        {"a file of 1023 bytes", [&] { return replay(std::vector<uint8_t>(1023, 0)); },
         "File open failed, error 2", "The file is shorter than 1024 bytes"},
        {"a log cut in its second record", cutLog, "File open failed, error 3",
         "The record chain ends before the end of the file at byte 48"},
        {"a component the set lacks", [&] { return flight("fan"); },
         "Wrong hardware type, can't link interfaces", ""},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.name);
        auto sim = c.start();
        settledState(*sim);
        open(sim).updTmrEvent();
        EXPECT_EQ(window_->windowTitle(), c.title);
        EXPECT_EQ(window_->reasonLabel()->isVisible(), !c.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            QLabel* label = window_->reasonLabel();
            EXPECT_EQ(label->text(), c.reason);
            // The whole reason shows: its label has the height its wrapped
            // lines need and lies inside the window.
            QCoreApplication::processEvents();
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_LE(label->geometry().bottom(), window_->height());
        }
        delete window_;
    }

    auto sim = playingFlight();
    auto& win = open(sim);
    // Slow enough that a seek stays where it went while the test reads it.
    sim->setSpeed(simulatorBase::minSpeed);
    struct stateCase {
        const char* name;
        std::function<void()> act;
        QString title;
    };
    const stateCase states[] = {
        {"replaying, half way",
         [&] {
             sim->time(recordedMs / 2);
             ASSERT_TRUE(seekedTo(*sim, recordedMs / 2));
         },
         "Simulating 50.0%..."},
        {"replaying, at the end",
         [&] {
             sim->time(recordedMs);
             ASSERT_TRUE(seekedTo(*sim, recordedMs));
         },
         "Simulating 100.0%..."},
        {"complete", [&] { sim->setState(simulatorCompleted); }, "Completed"},
        {"an unknown state keeps the title", [&] { sim->setState(9); }, "Completed"},
        {"loading, all read", [&] { sim->setState(simulatorLoading); }, "Loading simulation file, 100%..."},
    };
    for (const auto& c : states) {
        SCOPED_TRACE(c.name);
        c.act();
        win.updTmrEvent();
        EXPECT_EQ(win.windowTitle(), c.title);
    }
}

TEST_F(simulationWindowTest, PositionBarFollowsTheReplayAndDraggingSeeks) {
    auto sim = playingFlight();
    auto& win = open(sim);
    sim->setSpeed(simulatorBase::minSpeed);
    sim->time(recordedMs / 4);
    ASSERT_TRUE(seekedTo(*sim, recordedMs / 4));
    win.updTmrEvent();
    QScrollBar* bar = win.positionBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), int(recordedMs));
    EXPECT_EQ(bar->value(), int(recordedMs / 4));

    // Every intermediate value of a drag seeks, not only the release.
    bar->setSliderDown(true);
    for (const uint32_t ms : {200 * recordStepMs, 350 * recordStepMs, 500 * recordStepMs}) {
        bar->setSliderPosition(int(ms));
        EXPECT_TRUE(seekedTo(*sim, ms)) << ms;
        win.updTmrEvent();
        EXPECT_EQ(bar->value(), int(ms));
    }
    bar->setSliderDown(false);
    EXPECT_EQ(sim->getSpeed(), double(simulatorBase::minSpeed));
}

TEST_F(simulationWindowTest, SpeedBarSetsTheSpeedInTenths) {
    auto sim = playingFlight();
    auto& win = open(sim);
    win.updTmrEvent();
    QScrollBar* bar = win.speedBar();
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->value(), 10);

    struct speedCase {
        int bar;
        double speed;
    };
    for (const auto& c : {speedCase{15, 1.5}, speedCase{1, 0.1}, speedCase{300, 30.0}, speedCase{7, 0.7}}) {
        SCOPED_TRACE(c.bar);
        bar->setValue(c.bar);
        EXPECT_DOUBLE_EQ(sim->getSpeed(), c.speed);
        // The tick shows it again without sending it back.
        win.updTmrEvent();
        EXPECT_EQ(bar->value(), c.bar);
        EXPECT_DOUBLE_EQ(sim->getSpeed(), c.speed);
    }
    // A speed set elsewhere shows on the bar.
    sim->setSpeed(2.5);
    win.updTmrEvent();
    EXPECT_EQ(bar->value(), 25);
    EXPECT_DOUBLE_EQ(sim->getSpeed(), 2.5);
}

TEST_F(simulationWindowTest, WindowGoesWhenTheSetDropsTheReplay) {
    struct dropCase {
        const char* name;
        std::function<void(simulationCtlToolWin&)> poke; // empty: the window's own timer
    };
    const dropCase cases[] = {
        {"the update timer", {}},
        {"a move of the position bar", [](simulationCtlToolWin& w) { w.positionBar()->setValue(5000); }},
        {"a move of the speed bar", [](simulationCtlToolWin& w) { w.speedBar()->setValue(20); }},
    };
    addHook("channel-0", "tunerChannel");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = flight();
        ASSERT_EQ(settledState(*sim), simulatorPlaying);
        open(sim);
        std::weak_ptr<simulatorBase> watched = sim;
        sim.reset();
        hw->setSimulator(nullptr);
        // The window never held it.
        EXPECT_TRUE(watched.expired());
        if (c.poke)
            c.poke(*window_);
        EXPECT_TRUE(processUntil([&] { return window_.isNull(); }));
        EXPECT_EQ(hw->getSimulator(), nullptr);
    }
}

TEST_F(simulationWindowTest, ClosingTheWindowEndsOnlyItsOwnReplay) {
    auto sim = playingFlight();
    const auto channel = hooks.back();
    EXPECT_TRUE(channel->getSimulationMode());
    std::weak_ptr<simulatorBase> watched = sim;
    open(sim);
    sim.reset();
    window_->close();
    EXPECT_TRUE(processUntil([&] { return window_.isNull(); }));
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(hw->getSimulator(), nullptr);
    EXPECT_FALSE(channel->getSimulationMode());

    // An older replay still held elsewhere: its window leaves the set's newer one alone.
    auto older = flight();
    open(older);
    auto newer = flight();
    ASSERT_EQ(hw->getSimulator(), newer);
    delete window_;
    EXPECT_EQ(hw->getSimulator(), newer);
    EXPECT_TRUE(channel->getSimulationMode());
}

TEST_F(simulationWindowTest, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    // Playing a third of the way in, in both languages at the opening and minimum sizes.
    addHook("channel-0", "tunerChannel");
    std::shared_ptr<simulatorBase> sim;
    kvTest::shootInBothLanguages(
        {"simulationCtlToolWin", [&]() -> std::unique_ptr<QWidget> {
             sim = flight();
             EXPECT_EQ(settledState(*sim), simulatorPlaying);
             sim->setSpeed(2.5);
             sim->time(recordedMs / 3);
             EXPECT_TRUE(kvTest::waitUntil([&] { return sim->getCurrentTime() >= recordedMs / 3; }));
             auto win = std::make_unique<simulationCtlToolWin>(nullptr, sim);
             win->updTmrEvent();
             return win;
         }});

    // A refused file: the reason shows whole, in either language.
    for (const auto& language : kvTest::bothLanguages) {
        kvTest::russianTranslation translation(language.russian);
        auto refused = replay(std::vector<uint8_t>(1023, 0));
        settledState(*refused);
        open(refused).updTmrEvent();
        EXPECT_TRUE(
            kvTest::checkScreenshot(*window_, QString("simulationCtlToolWin_refused-") + language.name));
        delete window_;
    }
}
