// The Fly page with the locator peer connected, on a display at 1160 x 900
// and at the window's minimum size, in both designs, with the ESA control
// whole in its cell, and in both languages with no text cut; saved for a
// person to look at (build/test-artefacts/).
#include "flyPageLocatorSupport.h"
#include "support/guiTestApp.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/shownTexts.h"
#include "support/wholeTexts.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/orientablePushButton.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"

#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>

namespace {

using fly_t = flyPageWidgets;

class flyPageLocatorScreenshot : public kvTest::flyPageLocatorTest {
protected:
    // The whole control shows: it stays left of the elevation buttons and
    // above the azimuth buttons, and its circle with both strips lies inside it.
    void expectEsaControlInItsCell() {
        QWidget* page = set().flyPage();
        widgetLocatorEsaAndPosCtl* esa = fly().esaControl();
        ASSERT_NE(esa, nullptr);
        const QRect control(esa->mapTo(page, QPoint(0, 0)), esa->size());
        const QWidget* elevation = fly().elevationButton(fly_t::elBigUp)->parentWidget();
        const QWidget* azimuth = fly().azimuthButton(fly_t::azBigLeft)->parentWidget();
        EXPECT_LE(control.right(), elevation->mapTo(page, QPoint(0, 0)).x()) << "under the elevation buttons";
        EXPECT_LE(control.bottom(), azimuth->mapTo(page, QPoint(0, 0)).y()) << "under the azimuth buttons";
        EXPECT_TRUE(page->rect().contains(control));
        EXPECT_GT(esa->radius(), 50);
        const QRect inside = esa->rect();
        EXPECT_TRUE(inside.contains(esa->plotRect()));
        EXPECT_TRUE(inside.contains(esa->scaleZone(widgetLocatorEsaAndPosCtl::zoneRight).rect));
        EXPECT_TRUE(inside.contains(esa->scaleZone(widgetLocatorEsaAndPosCtl::zoneBottom).rect));
        // The azimuth buttons keep their size.
        for (size_t b = 0; b < fly_t::azButtonCount; ++b) {
            const QPushButton* button = fly().azimuthButton(fly_t::azimuthButton_t(b));
            EXPECT_GE(button->width(), button->minimumWidth());
        }
    }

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
        // Most of the display (the fragments need the width), then the
        // smallest window the program allows.
        const QSize minimum = window.minimumSize().expandedTo(QSize(1, 1));
        for (const QSize size : {QSize(1160, 900), minimum}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            window.setGeometry(0, 0, size.width(), size.height());
            ASSERT_TRUE(kvTest::processUntil(
                [&] { return window.windowHandle() && window.windowHandle()->geometry().size() == size; }));
            // The layouts settle on the display's answer to the resize.
            kvTest::processUntil([] { return false; }, 1);
            ASSERT_TRUE(set().flyPage()->isVisible());
            set().updateWidgets();
            expectEsaControlInItsCell();
            const QString name = size == QSize(1160, 900) ? QString("flyPageLocator_%1").arg(d.name)
                                                          : QString("flyPageLocator_%1_minimum").arg(d.name);
            EXPECT_TRUE(kvTest::checkScreenshot(window, name, 8));
        }
    }
}

// The window as it opens (1000 x 700, its least size) in either language:
// every text of the page whole in the design's font, the fragments under the
// pointing control, the values beside it and the turned stop included.
TEST_F(flyPageLocatorScreenshot, FlyPageAtTheOpeningSizeInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        controller_.reset();
        device.reset();
        app_.reset();
        auto& window = openWithLocator();
        ASSERT_TRUE(online());
        ASSERT_TRUE(kvTest::processUntil([&] {
            return window.windowHandle() && window.windowHandle()->geometry().size() == QSize(1000, 700);
        }));
        ASSERT_TRUE(set().flyPage()->isVisible());
        set().updateWidgets();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("flyPageLocator-") + language.name, 8));
        auto cut = kvTest::cutTexts(*set().flyPage());
        EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
        kvTest::shownTexts texts;
        texts.addWidget(*set().flyPage(), "Fly page");
        const auto foreign = kvTest::foreignTexts(texts.texts(), language.russian, kvTest::commonAllowances());
        EXPECT_TRUE(foreign.empty()) << kvTest::joinedTextLines(foreign);
        // And at the window's minimum size.
        window.resize(window.minimumSize());
        ASSERT_TRUE(kvTest::processUntil(
            [&] { return window.windowHandle() && window.windowHandle()->geometry().size() == window.minimumSize(); }));
        set().updateWidgets();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("flyPageLocator-min-") + language.name, 8));
        cut = kvTest::cutTexts(*set().flyPage());
        EXPECT_TRUE(cut.empty()) << "at the minimum size:\n" << kvTest::joinedLines(cut);
    }
}
