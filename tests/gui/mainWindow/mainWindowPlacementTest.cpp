// Where the main window goes: windowed and centred, full screen on the
// configured monitor, the mode switch and the stored geometry. CTest runs
// these on a display with two X screens (1280 x 1024 and 1024 x 768).
#include "mainWindowTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class mainWindowPlacement : public kvTest::mainWindowTest {
protected:
    void SetUp() override {
        mainWindowTest::SetUp();
        if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs a display with two screens; CTest runs this under xvfb-run";
    }

    QAction* modeSwitch(mainWindowWidget& window) {
        QMetaObject::invokeMethod(window.viewMenu(), "aboutToShow");
        for (QAction* action : window.viewMenu()->actions())
            if (action->text() == "Windowed/fullscreen mode")
                return action;
        return nullptr;
    }

    bool exposed(mainWindowWidget& window) { return QTest::qWaitForWindowExposed(&window, 10000); }

    int64_t option(const std::string& key) { return app_->getOptions()->getLLong(key, int64_t(-12345)); }
};

} // namespace

TEST_F(mainWindowPlacement, WindowedStartWithoutGeometryIsCentredOnTheFirstScreen) {
    configure(windowed);
    auto& window = open();
    ASSERT_TRUE(exposed(window));
    const QRect first = QGuiApplication::screens().front()->geometry();
    EXPECT_EQ(window.geometry(), QRect((first.width() - 1000) / 2, (first.height() - 700) / 2, 1000, 700));
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_EQ(window.minimumSize(), QSize(1000, 700));
}

TEST_F(mainWindowPlacement, ModeSwitchTwiceReturnsAndStoresTheMode) {
    configure(windowed);
    auto& window = open();
    ASSERT_TRUE(exposed(window));
    const QRect placed = window.geometry();

    QAction* mode = modeSwitch(window);
    ASSERT_TRUE(mode);
    mode->trigger();
    EXPECT_FALSE(app_->getOptions()->getBool("gui.windowed.defaultWindow", true));
    EXPECT_TRUE(kvTest::processUntil([&] { return window.isFullScreen(); }));
    EXPECT_EQ(window.windowHandle()->screen(), QGuiApplication::screens().front());

    modeSwitch(window)->trigger();
    EXPECT_TRUE(app_->getOptions()->getBool("gui.windowed.defaultWindow", false));
    EXPECT_TRUE(kvTest::processUntil([&] { return !window.isFullScreen() && window.geometry() == placed; }));
    EXPECT_EQ(window.geometry(), placed);
}

TEST_F(mainWindowPlacement, AMonitorBeyondTheScreensMeansTheLastOne) {
    struct monitorCase {
        int64_t stored;
        int screen;
    };
    const monitorCase cases[] = {{5, 1}, {1, 1}, {-3, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        controller_.reset();
        app_.reset();
        configure([&](kvOptions::kvOptionsHolder& h) { h.setLLong("gui.mon.defaultWindow", c.stored); });
        auto& window = open();
        ASSERT_TRUE(exposed(window));
        QScreen* screen = QGuiApplication::screens()[c.screen];
        EXPECT_EQ(window.monitorIndex(), c.screen);
        EXPECT_TRUE(kvTest::processUntil([&] {
            return window.windowHandle()->screen() == screen && window.geometry() == screen->geometry();
        }));
        EXPECT_EQ(window.geometry(), screen->geometry());
        EXPECT_TRUE(window.isFullScreen());
        EXPECT_EQ(option("gui.mon.defaultWindow"), c.stored) << "the option keeps its value";
    }
}

TEST_F(mainWindowPlacement, MovesAreStoredOnlyWhileWindowed) {
    configure(windowed);
    auto& window = open();
    ASSERT_TRUE(exposed(window));
    window.move(300, 200);
    window.resize(1100, 750);
    EXPECT_TRUE(kvTest::processUntil(
        [&] { return option("gui.geometry.x") == 300 && option("gui.geometry.w") == 1100; }));
    EXPECT_EQ(option("gui.geometry.y"), 200);
    EXPECT_EQ(option("gui.geometry.h"), 750);
    EXPECT_FALSE(app_->getOptions()->getBool("gui.geometry.m", true));

    // Full screen on the second monitor moves and resizes the window: nothing is stored.
    app_->getOptions()->setLLong("gui.mon.defaultWindow", 1);
    modeSwitch(window)->trigger();
    EXPECT_TRUE(kvTest::processUntil([&] { return window.isFullScreen(); }));
    EXPECT_EQ(option("gui.geometry.x"), 300);
    EXPECT_EQ(option("gui.geometry.y"), 200);
    EXPECT_EQ(option("gui.geometry.w"), 1100);
    EXPECT_EQ(option("gui.geometry.h"), 750);

    // Back to windowed: the stored place.
    modeSwitch(window)->trigger();
    EXPECT_TRUE(kvTest::processUntil([&] { return window.geometry() == QRect(300, 200, 1100, 750); }));
}
