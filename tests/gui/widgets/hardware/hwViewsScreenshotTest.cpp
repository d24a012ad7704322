// The live hardware views as the operator sees them, fed like a station
// receiving a sonde: saved as PNG files for a person to look at.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hardware/hwPanelsTestSupport.h"
#include "gui/widgets/hardware/qSpectrPainter.h"
#include "support/screenshotCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct designCase {
    int design;
    const char* name;
};
const designCase designs[] = {{DesignConfig::designLightIndex, "light"}, {DesignConfig::designDarkIndex, "dark"}};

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
