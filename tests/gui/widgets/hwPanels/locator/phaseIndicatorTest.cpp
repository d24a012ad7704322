// The phase indicator: its groups and bars, the bars against the locator's
// values and maximum, and (on a display) a picture of it beside the
// coordinates circle.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/locator/ostraCoordsCircle.h"
#include "gui/widgets/hwPanels/locator/phaseIndicator.h"
#include "hardware/hwLocatorBase.h"
#include "support/screenshotCheck.h"

#include <QHBoxLayout>
#include <QImage>
#include <gtest/gtest.h>

#include <array>

namespace {

class phaseLocator : public hardware::hwLocatorBase {
public:
    phaseLocator() : hwLocatorBase("loc0", {}) {}
    vInt getPhase(int index) const override { return index >= 0 && index < 4 ? phases[size_t(index)] : vInt(); }
    vInt getPhaseRange() const override { return maximum; }
    std::array<vInt, 4> phases;
    vInt maximum{30000000};
};

} // namespace

TEST(PhaseIndicator, GroupsAndBarsInDrawingOrder) {
    phaseIndicator indicator(nullptr);
    ASSERT_EQ(indicator.groups().size(), 2u);
    EXPECT_EQ(indicator.groups()[0].title, "Azimuth");
    EXPECT_EQ(indicator.groups()[1].title, "Elevation");
    const std::vector<std::pair<int, QString>> bars = {{1, "Phase 2"}, {3, "Phase 4"}, {0, "Phase 1"}, {2, "Phase 3"}};
    size_t n = 0;
    for (const auto& group : indicator.groups())
        for (const auto& bar : group.bars) {
            ASSERT_LT(n, bars.size());
            EXPECT_EQ(bar.phaseIndex, bars[n].first);
            EXPECT_EQ(bar.label, bars[n].second);
            ++n;
        }
    EXPECT_FALSE(indicator.metricsMeasured());
    indicator.grab();
    EXPECT_TRUE(indicator.metricsMeasured());
    EXPECT_GT(indicator.groups()[0].titleWidth, 0);
    EXPECT_GT(indicator.groups()[1].bars[0].labelHeight, 0);
}

TEST(PhaseIndicator, BarsFillInProportionToTheMaximum) {
    struct barCase {
        const char* name;
        phaseLocator::vInt value;
        phaseLocator::vInt maximum;
        bool drawn;
        double fraction;
    };
    const barCase cases[] = {
        {"full", {30000000}, {30000000}, true, 1.0},
        {"half", {15000000}, {30000000}, true, 0.5},
        {"empty", {0}, {30000000}, true, 0.0},
        {"above the maximum", {60000000}, {30000000}, true, 2.0},
        {"no value", {}, {30000000}, false, 0.0},
        {"no maximum", {100}, {}, false, 0.0},
        {"zero maximum", {100}, {0}, true, 0.0},
    };
    for (const barCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto locator = std::make_shared<phaseLocator>();
        locator->phases = {c.value, c.value, c.value, c.value};
        locator->maximum = c.maximum;
        phaseIndicator indicator(locator);
        indicator.resize(300, 100);
        indicator.grab();
        const auto& drawn = indicator.drawnBars();
        ASSERT_EQ(drawn.size(), c.drawn ? 4u : 0u);
        for (const auto& bar : drawn)
            EXPECT_EQ(bar.filledWidth, int(c.fraction * bar.rect.width())) << bar.phaseIndex;
    }
}

TEST(PhaseIndicator, OneHundredPixelsHighStillDrawsEveryBar) {
    auto locator = std::make_shared<phaseLocator>();
    locator->phases = {phaseLocator::vInt(30000000), phaseLocator::vInt(0), phaseLocator::vInt(7500000),
                       phaseLocator::vInt()};
    phaseIndicator indicator(locator);
    indicator.resize(260, 100);
    const QImage image = indicator.grab().toImage();
    const auto& drawn = indicator.drawnBars();
    ASSERT_EQ(drawn.size(), 3u) << "phase 4 has no value";
    const int titleHeight = indicator.groups()[0].titleHeight;
    const double groupHeight = (100 - 4) / 2.0;
    for (const auto& bar : drawn) {
        const int group = bar.phaseIndex % 2 == 1 ? 0 : 1;
        const int row = bar.phaseIndex < 2 ? 0 : 1;
        const double rowHeight = (groupHeight - 4 - titleHeight) / 2.0;
        EXPECT_DOUBLE_EQ(bar.rect.top(), group * groupHeight + 2 + titleHeight + 1 + row * rowHeight);
        EXPECT_DOUBLE_EQ(bar.rect.height(), rowHeight - 2);
        EXPECT_DOUBLE_EQ(bar.rect.right(), 260 - 5.0);
    }
    // Phase 1 full: colour 14 fills its bar; phase 2 empty: its inside keeps the background.
    const QColor bar = DesignConfig::instance().color(14);
    const auto inside = [&](int phase) {
        for (const auto& b : drawn)
            if (b.phaseIndex == phase)
                return image.pixelColor(b.rect.center().toPoint());
        return QColor();
    };
    EXPECT_EQ(inside(0).rgb(), bar.rgb());
    EXPECT_NE(inside(1).rgb(), bar.rgb());
}

TEST(PhaseIndicator, NoLocatorDrawsTitlesOnly) {
    phaseIndicator indicator(nullptr);
    indicator.resize(200, 100);
    indicator.grab();
    EXPECT_TRUE(indicator.drawnBars().empty());
    EXPECT_TRUE(indicator.metricsMeasured());
}

TEST(LocatorIndicatorsScreenshot, CircleAndPhases) {
    KV_SKIP_WITHOUT_SCREEN();
    auto locator = std::make_shared<phaseLocator>();
    locator->phases = {phaseLocator::vInt(24000000), phaseLocator::vInt(9000000), phaseLocator::vInt(30000000),
                       phaseLocator::vInt(0)};
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* circle = new ostraCoordsCircle;
    circle->setTexts(QString("%1°").arg(123.4, 0, 'f', 1), QString("%1°").arg(35.25, 0, 'f', 2));
    circle->setPosition(123.4, 35.25);
    row->addWidget(circle);
    row->addWidget(new phaseIndicator(locator));
    window.resize(560, 260);
    ASSERT_TRUE(kvTest::checkScreenshot(window, "hwpanels_locator_indicators", 6));
}
