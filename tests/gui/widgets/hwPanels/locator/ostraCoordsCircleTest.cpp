// The coordinates circle: needle length and direction, when it repaints,
// and the square limit.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/locator/ostraCoordsCircle.h"

#include <QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class countingCircle : public ostraCoordsCircle {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        ostraCoordsCircle::paintEvent(event);
    }
};

bool isNeedle(const QColor& c) {
    return c.green() > 150 && c.red() < 90 && c.blue() < 90;
}

} // namespace

TEST(CoordsCircle, NeedleShrinksLinearlyWithElevation) {
    struct lengthCase {
        double elevation;
        double length;
    };
    for (const lengthCase& c : {lengthCase{-10, 80}, lengthCase{90, 40}, lengthCase{40, 60}, lengthCase{190, 0},
                                lengthCase{-30, 88}})
        EXPECT_DOUBLE_EQ(ostraCoordsCircle::needleLength(80, c.elevation), c.length) << c.elevation;
}

TEST(CoordsCircle, NeedlePointsAlongTheAzimuthWithNorthUp) {
    struct directionCase {
        double azimuth;
        double elevation;
        QPoint onNeedle;
        QPoint beyondTip;
    };
    // 200 x 200: radius 92 around (100, 100).
    const directionCase cases[] = {
        {0, -10, {100, 20}, {100, 5}},
        {90, -10, {180, 100}, {195, 100}},
        {180, 90, {100, 140}, {100, 152}},
        {270, 40, {40, 100}, {25, 100}},
    };
    for (const directionCase& c : cases) {
        SCOPED_TRACE(c.azimuth);
        ostraCoordsCircle circle;
        circle.resize(200, 200);
        const QColor inside = circle.grab().toImage().pixelColor(c.onNeedle);
        EXPECT_FALSE(isNeedle(inside));
        EXPECT_EQ(inside.rgb(), DesignConfig::instance().color(61).rgb()) << "the circle's fill";
        circle.setPosition(c.azimuth, c.elevation);
        const QImage image = circle.grab().toImage();
        EXPECT_TRUE(isNeedle(image.pixelColor(c.onNeedle)));
        EXPECT_FALSE(isNeedle(image.pixelColor(c.beyondTip)));
        circle.clearPosition();
        EXPECT_FALSE(isNeedle(circle.grab().toImage().pixelColor(c.onNeedle)));
    }
}

TEST(CoordsCircle, RepaintsOnlyForPositionChanges) {
    countingCircle circle;
    circle.resize(120, 120);
    circle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&circle));
    QCoreApplication::processEvents();
    const int base = circle.paints;
    circle.clearPosition();
    circle.setTexts("12.5°", "3.25°");
    EXPECT_EQ(circle.paints, base) << "nothing to clear, texts wait for the position";
    circle.setPosition(12.5, 3.25);
    EXPECT_EQ(circle.paints, base + 1);
    EXPECT_TRUE(circle.hasPosition());
    circle.clearPosition();
    EXPECT_EQ(circle.paints, base + 2);
    circle.hide();
    circle.setPosition(1, 1);
    circle.clearPosition();
    EXPECT_EQ(circle.paints, base + 2) << "hidden: no repaint";
}

TEST(CoordsCircle, NeverWiderThanTall) {
    ostraCoordsCircle circle;
    circle.resize(300, 120);
    circle.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(circle.maximumWidth(), 120);
    circle.resize(300, 120);
    EXPECT_EQ(circle.width(), 120);
}
