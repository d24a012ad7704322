// The Fly page with the locator peer connected, on a display at 1160 x 900,
// in both designs; saved for a person to look at (build/test-artefacts/).
#include "flyPageLocatorSupport.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"

#include "gui/guiUtils/designConfig.h"

#include <QWindow>
#include <gtest/gtest.h>

namespace {

class flyPageLocatorScreenshot : public kvTest::flyPageLocatorTest {
protected:
    void TearDown() override {
        flyPageLocatorTest::TearDown();
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
    }
};

} // namespace

TEST_F(flyPageLocatorScreenshot, FlyPageWithConnectedPeerScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& d : kvTest::bothDesigns) {
        SCOPED_TRACE(d.name);
        controller_.reset();
        device.reset();
        app_.reset();
        DesignConfig::instance().setDesign(d.design);
        auto& window = openWithLocator();
        ASSERT_TRUE(online());
        peer.set("Freq_offset", 2e6);
        ASSERT_TRUE(seen([&] { return device->getSwitch(hardware::swFreqOffset).value == 2000000; }));
        // Most of the display: the fragments need the width.
        window.setGeometry(0, 0, 1160, 900);
        ASSERT_TRUE(kvTest::processUntil(
            [&] { return window.windowHandle() && window.windowHandle()->geometry().size() == QSize(1160, 900); }));
        // The layouts settle on the display's answer to the resize.
        kvTest::processUntil([] { return false; }, 1);
        ASSERT_TRUE(set().flyPage()->isVisible());
        set().updateWidgets();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("flyPageLocator_%1").arg(d.name), 8));
    }
}
