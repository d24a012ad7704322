// The oscilloscope view over a session's locator: which frames it takes,
// the display modes stepped by clicks and kept as an option, the overlay of
// the telemetry view, zooming by drags and its end, the range window's edges
// dragged on the locator, the cursor, a locator that is offline, and flat
// traces and frames without a time span drawn.
#include "gui/widgets/hwPanels/hardware/qWindowOscPainter.h"
#include "gui/widgets/hwPanels/hardware/hwPanelsTestSupport.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "options/kvOptionsHolder.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// 201 samples over 0 to 200 us, one per microsecond; the plot runs from
// pixel 2 to 402, so time t lies at pixel 2 + 2t.
constexpr int oscViewWidth = 405;
constexpr int oscViewHeight = 200;
constexpr uint16_t points = 201;

lcp::dataWindowHeader_t frameHeader(uint16_t begin = 50, uint16_t end = 80, uint16_t marker = 120) {
    lcp::dataWindowHeader_t h;
    h.marker = marker;
    h.start = 0;
    h.stop = 2000;
    h.highlightBegin = begin;
    h.highlightEnd = end;
    h.points = points;
    return h;
}

std::vector<uint8_t> wave(size_t n, int period) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i % size_t(period)) * 255 / size_t(period));
    return v;
}

int pixelOf(double us) {
    return 2 + int(2 * us);
}

class oscilloscopeView : public kvTest::liveViewTest<QWindowOscPainter> {
protected:
    oscilloscopeView() : liveViewTest({oscViewWidth, oscViewHeight}) {}

    // A valid frame taken and drawn.
    void showFrame(const lcp::dataWindowHeader_t& h = frameHeader()) {
        locator->setOscilloscopeData(wave(points, 20), wave(points, 33), h);
        view->timerEventS2();
        view->grab();
    }

    void drag(QPoint from, QPoint to) {
        kvTest::moveMouse(*view, from);
        kvTest::pressMouse(*view, from, Qt::LeftButton);
        kvTest::moveMouse(*view, to, Qt::LeftButton);
        kvTest::releaseMouse(*view, to, Qt::LeftButton);
        view->grab();
    }
};

} // namespace

TEST_F(oscilloscopeView, TakesOnlyValidFrames) {
    struct frameCase {
        const char* name;
        size_t first;
        size_t second;
        bool present;
    };
    const frameCase cases[] = {
        {"as long as the header says", points, points, true},
        {"vectors of different lengths", points, points - 1, false},
        {"an empty vector", 0, 0, false},
        {"both shorter than the header says", points - 1, points - 1, false},
        {"valid again", points, points, true},
    };
    EXPECT_FALSE(view->dataPresent());
    for (const frameCase& c : cases) {
        SCOPED_TRACE(c.name);
        locator->setOscilloscopeData(wave(c.first, 10), wave(c.second, 10), frameHeader());
        view->timerEventS2();
        EXPECT_EQ(view->dataPresent(), c.present);
    }
    // Drawn: the band over the window, the full frame on the axis.
    view->grab();
    EXPECT_EQ(view->windowBeginX(), pixelOf(50));
    EXPECT_EQ(view->windowEndX(), pixelOf(80));
    EXPECT_DOUBLE_EQ(view->axisMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(view->axisMaximum(), 200.0);
}

// A flat channel has no range to scale: its line lies along the plot's
// bottom, whatever its level. Checked in columns clear of the band, the time
// marks, their labels and the marker: the plot above its bottom rows stays
// one colour, and the bottom rows carry the line.
TEST_F(oscilloscopeView, FramesAreDrawnFlatOnThePlotsBottomOrAsNoData) {
    // A view that never had a frame shows "No data" only.
    view->resize(oscViewWidth, oscViewHeight);
    const QImage noFrame = view->grab().toImage();

    auto telemetryView = std::make_shared<hardware::hwComponentTelemetryView>(set, "telev0");
    set->addComponent(telemetryView);
    const std::vector<int8_t> telemetry(600, 5);
    telemetryView->putSamples(telemetry.data(), telemetry.size());

    const auto liesOnTheBottom = [](const QImage& image, const QRect& plot) {
        // Between the labels under the marks every 50 us, away from the band.
        for (const int x : {pixelOf(25), pixelOf(124), pixelOf(128)}) {
            const QRgb above = image.pixel(x, plot.top());
            for (int y = plot.top(); y < plot.bottom() - 1; ++y)
                if (image.pixel(x, y) != above)
                    return ::testing::AssertionFailure() << "column " << x << " drawn at row " << y;
            bool line = false;
            for (int y = plot.bottom() - 1; y <= plot.bottom() + 1; ++y)
                line = line || image.pixel(x, y) != above;
            if (!line)
                return ::testing::AssertionFailure() << "column " << x << " has no line at the bottom";
        }
        return ::testing::AssertionSuccess();
    };
    const std::vector<uint8_t> flatLow(points, 3);
    const std::vector<uint8_t> flatHigh(points, 250);
    const std::vector<uint8_t> moving = wave(points, 20);
    struct frameCase {
        const char* name;
        std::vector<uint8_t> top;
        std::vector<uint8_t> bottom;
        int mode; // 1 lays the telemetry over the top plot, 2 over the bottom one
        bool topFlat;
        bool bottomFlat;
    };
    const frameCase cases[] = {
        {"flat top trace", flatHigh, moving, 0, true, false},
        {"flat bottom trace", moving, flatLow, 0, false, true},
        {"both flat at different levels", flatLow, flatHigh, 0, true, true},
        {"flat overlay on the top plot", moving, moving, 1, true, false},
        {"flat overlay on the bottom plot", moving, moving, 2, false, true},
    };
    const auto header = frameHeader(50, 80, points); // no marker
    for (const frameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The locator hands the bottom trace first.
        locator->setOscilloscopeData(c.bottom, c.top, header);
        view->timerEventS2();
        for (int click = 0; click < QWindowOscPainter::modeCount && view->mode() != c.mode; ++click) {
            kvTest::moveMouse(*view, {300, 50});
            kvTest::clickMouse(*view, {300, 50}, Qt::LeftButton);
        }
        ASSERT_EQ(view->mode(), c.mode);
        view->timerEventS2();
        const QImage image = view->grab().toImage();
        ASSERT_TRUE(view->dataPresent());
        ASSERT_FALSE(view->topPlot().isEmpty());
        if (c.topFlat)
            EXPECT_TRUE(liesOnTheBottom(image, view->topPlot()));
        else
            EXPECT_FALSE(liesOnTheBottom(image, view->topPlot())) << "a moving trace is seen";
        if (c.bottomFlat)
            EXPECT_TRUE(liesOnTheBottom(image, view->bottomPlot()));
        else
            EXPECT_FALSE(liesOnTheBottom(image, view->bottomPlot())) << "a moving trace is seen";
    }

    // First and last sample at the same time: no axis, so "No data" as
    // without a frame.
    for (int click = 0; click < QWindowOscPainter::modeCount && view->mode() != 0; ++click) {
        kvTest::moveMouse(*view, {300, 50});
        kvTest::clickMouse(*view, {300, 50}, Qt::LeftButton);
    }
    kvTest::moveMouse(*view, {-10, -10});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    auto noSpan = header;
    noSpan.start = 1000;
    noSpan.stop = 1000;
    locator->setOscilloscopeData(moving, moving, noSpan);
    view->timerEventS2();
    EXPECT_TRUE(view->dataPresent());
    EXPECT_EQ(view->grab().toImage(), noFrame);
}

TEST_F(oscilloscopeView, ClicksStepTheDisplayModeAndTheOptionKeepsIt) {
    auto telemetryView = std::make_shared<hardware::hwComponentTelemetryView>(set, "telev0");
    set->addComponent(telemetryView);
    const std::vector<int8_t> telemetry(600, 5);
    telemetryView->putSamples(telemetry.data(), telemetry.size());
    showFrame();
    ASSERT_EQ(view->mode(), 0);
    view->timerEventS2();
    EXPECT_EQ(view->overlaySampleCount(), 0u); // mode 0 fetches no overlay

    const std::string key = "gui.osc.msess0.prep.mode";
    for (const int expected : {1, 2, 3, 4, 5, 6, 0, 1}) {
        SCOPED_TRACE(expected);
        kvTest::moveMouse(*view, {300, 50});
        kvTest::clickMouse(*view, {300, 50}, Qt::LeftButton);
        EXPECT_EQ(view->mode(), expected);
        EXPECT_EQ(view->overlayEnabled(), expected != 0);
        EXPECT_EQ(app().getOptions()->getLLong(key, int64_t(-1)), expected);
        EXPECT_FALSE(view->zoomed());
    }
    view->timerEventS2();
    EXPECT_GT(view->overlaySampleCount(), 0u);
    // A view made now starts in the stored mode; a value the view never
    // writes shows both traces.
    EXPECT_EQ(makeView()->mode(), 1);
    app().getOptions()->setLLong(key, -3);
    EXPECT_EQ(makeView()->mode(), 0);
}

TEST_F(oscilloscopeView, DragsZoomInToTheRightAndOutToTheLeft) {
    showFrame();
    struct zoomCase {
        const char* name;
        int from;
        int to;
        bool zoomed;
        double minimum;
        double maximum;
        int mode;
    };
    const zoomCase cases[] = {
        {"sixty pixels to the right", 200, 260, true, 99.0, 129.0, 0},
        {"six pixels to the right", 200, 206, true, 99.0, 102.0, 0},
        {"five pixels: a click", 200, 205, false, 0.0, 200.0, 1},
    };
    for (const zoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        drag({c.from, 50}, {c.to, 50});
        EXPECT_EQ(view->zoomed(), c.zoomed);
        EXPECT_DOUBLE_EQ(view->axisMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ(view->axisMaximum(), c.maximum);
        EXPECT_EQ(view->mode(), c.mode);
        // The same drag to the left shows the whole frame again.
        drag({c.to, 50}, {c.from, 50});
        EXPECT_FALSE(view->zoomed());
        EXPECT_DOUBLE_EQ(view->axisMaximum(), 200.0);
    }
}

// A zoom ends by itself once it is 100 ticks old and the marker lies outside it.
TEST_F(oscilloscopeView, AZoomEndsOnceOldAndTheMarkerIsOutOfView) {
    showFrame();
    drag({200, 50}, {260, 50}); // 99 to 129 us, the marker at 120 inside
    ASSERT_TRUE(view->zoomed());
    for (int k = 0; k < 120; ++k)
        view->timerEventS2();
    view->grab();
    EXPECT_TRUE(view->zoomed());

    drag({260, 50}, {200, 50});
    drag({200, 50}, {260, 50});
    showFrame(frameHeader(50, 80, 10)); // the marker at 10 us; the zoom's first tick
    for (int k = 2; k < QWindowOscPainter::zoomTicksBeforeRelease; ++k)
        view->timerEventS2();
    EXPECT_TRUE(view->zoomed());
    view->timerEventS2();
    EXPECT_FALSE(view->zoomed());
}

TEST_F(oscilloscopeView, TheWindowsEdgesAreDraggedOnTheLocator) {
    // The end edge stops 2 pixels after the begin edge: one sample.
    showFrame();
    kvTest::moveMouse(*view, {pixelOf(80) + 3, 50});
    EXPECT_EQ(view->hoverMode(), 2);
    kvTest::pressMouse(*view, {pixelOf(80) + 3, 50}, Qt::LeftButton);
    kvTest::moveMouse(*view, {pixelOf(70), 50}, Qt::LeftButton);
    EXPECT_EQ(view->header().highlightEnd, 70);
    kvTest::moveMouse(*view, {10, 50}, Qt::LeftButton);
    kvTest::releaseMouse(*view, {10, 50}, Qt::LeftButton);
    EXPECT_EQ(view->header().highlightBegin, 50);
    EXPECT_EQ(view->header().highlightEnd, 51);
    EXPECT_EQ(locator->widths, (std::vector<double>{20.0, 1.0}));
    view->grab();
    EXPECT_EQ(view->windowEndX(), pixelOf(51));

    // The begin edge moves the whole window and stops where its end meets the last point.
    showFrame();
    kvTest::moveMouse(*view, {pixelOf(50) - 2, 50});
    EXPECT_EQ(view->hoverMode(), 1);
    kvTest::pressMouse(*view, {pixelOf(50) - 2, 50}, Qt::LeftButton);
    kvTest::moveMouse(*view, {pixelOf(60), 50}, Qt::LeftButton);
    EXPECT_EQ(view->header().highlightBegin, 60);
    EXPECT_EQ(view->header().highlightEnd, 90);
    kvTest::moveMouse(*view, {oscViewWidth - 1, 50}, Qt::LeftButton);
    kvTest::releaseMouse(*view, {oscViewWidth - 1, 50}, Qt::LeftButton);
    EXPECT_EQ(view->header().highlightBegin, 170);
    EXPECT_EQ(view->header().highlightEnd, 200);
    EXPECT_EQ(locator->starts, (std::vector<double>{60.0, 170.0}));
    EXPECT_FALSE(view->zoomed());
}

TEST_F(oscilloscopeView, CursorFollowsThePointerUntilItLeaves) {
    showFrame();
    kvTest::moveMouse(*view, {pixelOf(149), 50});
    EXPECT_DOUBLE_EQ(view->cursorValue(), 149.0);
    EXPECT_EQ(view->hoverMode(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(view->cursorValue(), QWindowOscPainter::noCursor);
}

TEST_F(oscilloscopeView, AnOfflineLocatorBlursTheViewAndIgnoresThePointer) {
    showFrame();
    locator->online = false;
    view->timerEventS2();
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(view->graphicsEffect());
    ASSERT_NE(blur, nullptr);
    EXPECT_DOUBLE_EQ(blur->blurRadius(), 4.0);
    kvTest::moveMouse(*view, {pixelOf(50), 50});
    EXPECT_EQ(view->hoverMode(), 0);
    EXPECT_EQ(view->cursorValue(), QWindowOscPainter::noCursor);
    drag({200, 50}, {300, 50});
    EXPECT_FALSE(view->zoomed());
    EXPECT_EQ(view->mode(), 0);

    locator->online = true;
    view->timerEventS2();
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    kvTest::moveMouse(*view, {pixelOf(50), 50});
    EXPECT_EQ(view->hoverMode(), 1);
}

TEST_F(oscilloscopeView, LabelTexts) {
    struct labelCase {
        double us;
        QString mark;
        QString cursor;
    };
    const labelCase cases[] = {
        {100.0, "100 us\r\n14.98 km", "100 us\r\n14.98 km"},
        {12.6, "12.6 us\r\n1.89 km", "13 us\r\n1.89 km"},
        {0.0, "0 us\r\n0.00 km", "0 us\r\n0.00 km"},
    };
    for (const labelCase& c : cases) {
        SCOPED_TRACE(c.us);
        EXPECT_EQ(view->markText(c.us), c.mark);
        EXPECT_EQ(view->cursorText(c.us), c.cursor);
    }
}
