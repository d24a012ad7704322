// The analog gauge: where the needle points on a non-linear scale, the value
// text, the dial's geometry, its width limit and the plain layouts.
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/widgetAnalogGauge.h"

#include "support/screenshotCheck.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Values -100, -10, 0, 10, 100 at positions 0, 0.4, 0.5, 0.6, 1.
std::vector<gaugeRange_t> fiveMarks() {
    std::vector<gaugeRange_t> marks;
    const double values[] = {-100, -10, 0, 10, 100};
    const double positions[] = {0, 0.4, 0.5, 0.6, 1};
    for (int i = 0; i < 5; ++i)
        marks.push_back({values[i], positions[i], Qt::green, Qt::black,
                         gaugeRange_t::thickSegment | gaugeRange_t::longTick | gaugeRange_t::labelled});
    return marks;
}

class AnalogGauge : public ::testing::Test {
protected:
    void SetUp() override {
        gauge.setRanges(fiveMarks());
        gauge.setShowValue(1);
        gauge.resize(200, 200);
        gauge.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge, 10000));
        gauge.repaint();
    }
    widgetAnalogGauge gauge;
};

} // namespace

TEST(AnalogGaugeScale, ValuesMapToPositionsBetweenMarks) {
    struct {
        double value, position;
    } const cases[] = {{5, 0.55}, {500, 1}, {-100, 0}, {-1000, 0}, {-55, 0.2}, {0, 0.5}, {100, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(widgetAnalogGauge::positionOf(fiveMarks(), c.value), c.position, 1e-12) << c.value;
    // Out of order: -1 lies in no increasing pair and takes the first mark's position.
    std::vector<gaugeRange_t> unordered = fiveMarks();
    unordered.resize(3);
    unordered[0].value = 0, unordered[0].position = 0.1;
    unordered[1].value = -5, unordered[1].position = 0.5;
    unordered[2].value = -2, unordered[2].position = 1;
    EXPECT_NEAR(widgetAnalogGauge::positionOf(unordered, -1), 0.1, 1e-12);
    const auto centre = widgetAnalogGauge::circleCenter({0, 0}, {1, 1}, {2, 0});
    EXPECT_NEAR(centre.first, 1, 1e-12);
    EXPECT_NEAR(centre.second, 0, 1e-12);
    const auto line = widgetAnalogGauge::circleCenter({0, 0}, {1, 1}, {2, 2});
    EXPECT_EQ(line, std::make_pair(0.0, 0.0));
}

TEST_F(AnalogGauge, NeedleAndTextFollowTheValue) {
    struct {
        double value, position;
        const char* text;
    } const cases[] = {{5, 0.55, "5"}, {500, 1, "500"}, {-100, 0, "-100"}};
    for (const auto& c : cases) {
        gauge.setValue(c.value);
        EXPECT_NEAR(gauge.lastNeedlePosition(), c.position, 1e-12) << c.value;
        EXPECT_EQ(gauge.valueText().toStdString(), c.text);
    }
    gauge.setValue(12.345);
    EXPECT_EQ(gauge.valueText(), "12.345");
    gauge.setPrecision(1);
    EXPECT_EQ(gauge.valueText(), "12.3");
}

TEST_F(AnalogGauge, DialGeometryOfASquareGauge) {
    EXPECT_EQ(gauge.layoutKind(), widgetAnalogGauge::layoutDial);
    EXPECT_EQ(gauge.arcLeftEnd(), std::make_pair(19.0, 97.0));
    EXPECT_EQ(gauge.arcRightEnd(), std::make_pair(181.0, 97.0));
    EXPECT_DOUBLE_EQ(gauge.captionPanelHeight(), 60.0);
    EXPECT_EQ(gauge.labelAnchors().size(), 5u);
}

TEST_F(AnalogGauge, InactiveShowsNoValueAndHiddenIgnoresValues) {
    gauge.setValue(10);
    gauge.setActive(false);
    EXPECT_FALSE(gauge.isActive());
    EXPECT_TRUE(gauge.valueText().isEmpty());
    const QImage image = gauge.backgroundImage().toImage();
    EXPECT_EQ(image.pixelColor(100, 60), DesignConfig::instance().namedColors[3]);
    gauge.setActive(true);
    gauge.hide();
    gauge.setValue(50);
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 10.0);
}

TEST(AnalogGaugeSize, WideGaugeIsLimitedAndPlainLayoutsShowTheBackground) {
    widgetAnalogGauge gauge;
    gauge.setRanges(fiveMarks());
    gauge.resize(400, 100);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(gauge.width(), 130);

    for (int kind : {widgetAnalogGauge::layoutTall, widgetAnalogGauge::layoutWide}) {
        widgetAnalogGauge plain;
        plain.layoutOverride = kind;
        plain.setRanges(fiveMarks());
        plain.resize(60, 60);
        (void)plain.grab();
        EXPECT_EQ(plain.layoutKind(), kind);
        const QImage image = plain.backgroundImage().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(30, 30), DesignConfig::instance().namedColors[2]) << kind;
        EXPECT_EQ(plain.lastNeedlePosition(), -1.0);
    }
}

TEST(AnalogGaugeSize, FewerThanTwoMarksDrawNothing) {
    widgetAnalogGauge gauge;
    gauge.setRanges({fiveMarks().front()});
    gauge.resize(100, 100);
    (void)gauge.grab();
    EXPECT_TRUE(gauge.backgroundImage().isNull());
    EXPECT_EQ(gauge.lastNeedlePosition(), -1.0);
}

TEST(AnalogGaugeScreenshot, ThreeGaugesInTheLightDesign) {
    KV_SKIP_WITHOUT_SCREEN();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    const char* captions[] = {"AFC", "RSSI", ""};
    const double values[] = {5, -60, 500};
    std::vector<widgetAnalogGauge*> gauges;
    for (int i = 0; i < 3; ++i) {
        auto* gauge = new widgetAnalogGauge;
        auto marks = fiveMarks();
        marks[0].segmentColor = Qt::red;
        marks[3].segmentColor = Qt::red;
        gauge->setRanges(marks);
        gauge->setCaption(captions[i]);
        gauge->setShowValue(1);
        row->addWidget(gauge);
        gauges.push_back(gauge);
    }
    window.resize(600, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    for (int i = 0; i < 3; ++i)
        gauges[i]->setValue(values[i]);
    gauges[1]->setActive(false);
    ASSERT_TRUE(kvTest::checkScreenshot(window, "guiutils_gauges", 5));
}
