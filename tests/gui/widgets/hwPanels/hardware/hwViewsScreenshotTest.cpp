// The live hardware views as the operator sees them, fed like a station
// receiving a sonde: saved as PNG files for a person to look at.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/hardware/hwPanelsTestSupport.h"
#include "gui/widgets/hwPanels/hardware/qSpectrPainter.h"
#include "gui/widgets/hwPanels/hardware/qWindowOscPainter.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "support/screenshotCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct designCase {
    int design;
    const char* name;
};
const designCase designs[] = {{DesignConfig::designLightIndex, "light"},
                              {DesignConfig::designDarkIndex, "dark"}};

class hwViewsScreenshot : public kvTest::panelsAppTest {
protected:
    void TearDown() override {
        DesignConfig::instance().setDesign(DesignConfig::designLightIndex);
        panelsAppTest::TearDown();
    }
};

// dBm over 600 kHz around 402 MHz: a noise floor, the sonde drifting
// slowly up and a weaker carrier further up.
hardware::tunerChannelInfo_t receivedSpectrum(int k, std::mt19937& noise) {
    std::normal_distribution<double> floor(-112.0, 2.5);
    hardware::tunerChannelInfo_t s;
    s.offsetFrequency = 401.7e6;
    s.firstFrequency = 0.0;
    s.lastFrequency = 600.0e3;
    s.values.resize(600);
    const double sonde = 280.0 + 0.8 * k;
    for (size_t i = 0; i < s.values.size(); ++i) {
        const double d = double(i) - sonde;
        const double carrier = double(i) - 460.0;
        s.values[i] = std::max(floor(noise), std::max(-60.0 - d * d / 8.0, -95.0 - carrier * carrier / 2.0));
    }
    return s;
}

// A data window of 400 us: the sonde's echo at 205 us in both channels over
// noise, the range window around it.
void receiveWindow(hardware::hwLocatorBase& locator, std::mt19937& noise) {
    std::normal_distribution<double> level(40.0, 6.0);
    const uint16_t points = 400;
    std::vector<uint8_t> a(points), b(points);
    for (size_t i = 0; i < points; ++i) {
        const double d = (double(i) - 205.0) / 4.0;
        const double echo = 180.0 * std::exp(-d * d);
        a[i] = uint8_t(std::clamp(level(noise) + echo, 0.0, 255.0));
        b[i] = uint8_t(std::clamp(level(noise) + 0.6 * echo + 20.0 * std::sin(double(i) / 9.0), 0.0, 255.0));
    }
    lcp::dataWindowHeader_t h;
    h.marker = 205;
    h.start = 0;
    h.stop = 3990;
    h.highlightBegin = 180;
    h.highlightEnd = 232;
    h.points = points;
    locator.setOscilloscopeData(a, b, h);
}

} // namespace

TEST_F(hwViewsScreenshot, SpectrumAndWaterfallScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const designCase& d : designs) {
        SCOPED_TRACE(d.name);
        DesignConfig::instance().setDesign(d.design);
        QSpectrPainter view(&app(), "msess0.fly");
        view.setMeteoSession(session);
        view.resize(640, 240);
        view.show();
        std::mt19937 noise(7);
        for (int k = 0; k < QSpectrPainter::historyDepth; ++k) {
            tuner->channel->publish(receivedSpectrum(k, noise));
            view.timerEventS2();
        }
        ASSERT_EQ(view.rowCount(), QSpectrPainter::historyDepth);
        kvTest::moveMouse(view, {view.plotLeft() + 330, 40});
        EXPECT_FALSE(view.selectionText().isEmpty());
        EXPECT_TRUE(kvTest::checkScreenshot(view, QString("spectrumView_%1").arg(d.name), 8));
    }
}

TEST_F(hwViewsScreenshot, OscilloscopeScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    // The telemetry view's graph laid over the top trace in the second picture.
    auto telemetryView = std::make_shared<hardware::hwComponentTelemetryView>(set, "telev0");
    set->addComponent(telemetryView);
    std::vector<int8_t> telemetry(800);
    for (size_t i = 0; i < telemetry.size(); ++i)
        telemetry[i] = int8_t(std::lround(90.0 * std::sin(double(i) / 14.0) * std::cos(double(i) / 61.0)));
    telemetryView->putSamples(telemetry.data(), telemetry.size());
    const struct {
        designCase design;
        int mode;
    } cases[] = {{designs[0], 0}, {designs[1], 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design.name);
        DesignConfig::instance().setDesign(c.design.design);
        app().getOptions()->setLLong("gui.osc.msess0.fly.mode", c.mode);
        QWindowOscPainter view(&app(), "msess0.fly");
        view.setMeteoSession(session);
        view.setAutoRepaint(true);
        view.resize(640, 240);
        view.show();
        std::mt19937 noise(11);
        receiveWindow(*locator, noise);
        view.timerEventS2();
        ASSERT_TRUE(view.dataPresent());
        view.grab();
        kvTest::moveMouse(view, {view.valueToPixel(260.0), 60});
        EXPECT_GT(view.cursorValue(), 250.0);
        EXPECT_TRUE(kvTest::checkScreenshot(view, QString("oscilloscopeView_%1").arg(c.design.name), 8));
    }
}
