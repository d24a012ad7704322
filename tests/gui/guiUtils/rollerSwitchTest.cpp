// The roller, the switch, the clickable label and the text edit that
// reports the end of editing, driven by mouse and focus events.
#include "gui/guiUtils/signalWidgets.h"
#include "gui/guiUtils/widgetRoller.h"
#include "gui/guiUtils/widgetSwitch.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A 100 x 100 roller that has been painted (its centre and radius come from
// the last paint).
class RollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        roller.resize(100, 100);
        (void)roller.grab();
    }
    float degrees(QPoint at) const { return std::atan2(float(at.y() - 50), float(at.x() - 50)) * 180 / float(M_PI); }

    widgetRoller roller;
};

// Pixels of the mark's orange dot (the back image has none).
int markPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 80 && c.green() < 160 && c.blue() < 60)
                ++count;
        }
    return count;
}

} // namespace

TEST_F(RollerTest, StepsAcrossTheHalfTurnLineStaySmall) {
    struct dragCase {
        QPoint from, to;
    };
    // Just above and just below the negative x axis: 178.1 and -178.1 degrees.
    for (const auto& c : {dragCase{{20, 51}, {20, 49}}, dragCase{{20, 49}, {20, 51}}, dragCase{{80, 50}, {50, 80}}}) {
        QSignalSpy rolls(&roller, &widgetRoller::onRoll);
        const float before = roller.totalAngle();
        sendMouse(roller, QEvent::MouseButtonPress, c.from);
        sendMouse(roller, QEvent::MouseMove, c.to);
        sendMouse(roller, QEvent::MouseButtonRelease, c.to);
        ASSERT_EQ(rolls.count(), 1);
        float step = degrees(c.to) - degrees(c.from);
        if (step > 180)
            step -= 360;
        else if (step < -180)
            step += 360;
        EXPECT_NEAR(rolls.at(0).at(0).toFloat(), step, 1e-3);
        EXPECT_LE(std::fabs(step), 90.0f);
        EXPECT_NEAR(rolls.at(0).at(1).toFloat(), std::hypot(c.to.x() - 50.0f, c.to.y() - 50.0f), 1e-3);
        EXPECT_NEAR(roller.totalAngle() - before, step, 1e-3);
    }
}

TEST_F(RollerTest, PressOutsideTheKnobStartsNoDrag) {
    QSignalSpy rolls(&roller, &widgetRoller::onRoll);
    sendMouse(roller, QEvent::MouseButtonPress, {0, 50}); // exactly the radius away
    sendMouse(roller, QEvent::MouseMove, {50, 0});
    sendMouse(roller, QEvent::MouseMove, {90, 50});
    EXPECT_EQ(rolls.count(), 0);
    sendMouse(roller, QEvent::MouseButtonPress, {50, 60}, Qt::RightButton); // not the left button
    sendMouse(roller, QEvent::MouseMove, {60, 50});
    EXPECT_EQ(rolls.count(), 0);
    sendMouse(roller, QEvent::MouseButtonPress, {1, 50}); // just inside
    sendMouse(roller, QEvent::MouseMove, {50, 1});
    EXPECT_EQ(rolls.count(), 1);
    sendMouse(roller, QEvent::MouseButtonRelease, {50, 1});
    sendMouse(roller, QEvent::MouseMove, {99, 50}); // the drag has ended
    EXPECT_EQ(rolls.count(), 1);
}

TEST_F(RollerTest, LockedRollerShowsNoMarkAndStopsADrag) {
    EXPECT_GT(markPixels(roller.grab().toImage()), 0);
    QSignalSpy rolls(&roller, &widgetRoller::onRoll);
    sendMouse(roller, QEvent::MouseButtonPress, {80, 50});
    sendMouse(roller, QEvent::MouseMove, {80, 60});
    EXPECT_EQ(rolls.count(), 1);
    roller.setLocked(true);
    EXPECT_TRUE(roller.isLocked());
    sendMouse(roller, QEvent::MouseMove, {70, 80});
    EXPECT_EQ(rolls.count(), 1);
    EXPECT_EQ(markPixels(roller.grab().toImage()), 0);
    roller.setLocked(false);
    EXPECT_GT(markPixels(roller.grab().toImage()), 0);
}

TEST_F(RollerTest, RotateByAddsToTheAngle) {
    roller.rotateBy(30);
    roller.rotateBy(-45.5f);
    EXPECT_FLOAT_EQ(roller.totalAngle(), -15.5f);
}

namespace {

// A two-position switch of the AGC image (one column, two rows of 48 x 48).
class SwitchTest : public ::testing::Test {
protected:
    void SetUp() override { toggle.setImage(":/images/agc.png", 1, 2, 0); }
    void paintAt(int width, int height) {
        toggle.setFixedSize(width, height);
        (void)toggle.grab();
    }

    widgetSwitch toggle;
};

} // namespace

TEST_F(SwitchTest, ClicksSelectTheZoneAndAlwaysReport) {
    paintAt(40, 40);
    EXPECT_EQ(toggle.drawnRect(), QRect(0, 0, 40, 40));
    QSignalSpy positions(&toggle, &widgetSwitch::onPosSet);
    struct clickCase {
        int x;
        int position;
    };
    for (const auto& c : {clickCase{10, 0}, clickCase{30, 1}, clickCase{30, 1}, clickCase{19, 0}, clickCase{39, 1}}) {
        sendMouse(toggle, QEvent::MouseButtonPress, {c.x, 20});
        EXPECT_EQ(toggle.position(), c.position) << c.x;
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_EQ(positions.takeLast().at(0).toInt(), c.position) << c.x;
    }
    sendMouse(toggle, QEvent::MouseButtonRelease, {10, 20});
    sendMouse(toggle, QEvent::MouseMove, {10, 20});
    EXPECT_EQ(toggle.position(), 1);
}

TEST_F(SwitchTest, ClickOnASwitchNarrowerThanItsPositionsDoesNothing) {
    paintAt(1, 40);
    EXPECT_EQ(toggle.drawnRect().width(), 1);
    QSignalSpy positions(&toggle, &widgetSwitch::onPosSet);
    sendMouse(toggle, QEvent::MouseButtonPress, {0, 20});
    EXPECT_EQ(positions.count(), 0);
    EXPECT_EQ(toggle.position(), 0);
}

TEST_F(SwitchTest, ClicksIgnoredWhenInactiveOrDisplayOnlyOrBeforeAnImage) {
    paintAt(40, 40);
    QSignalSpy positions(&toggle, &widgetSwitch::onPosSet);
    toggle.setInactive(true);
    sendMouse(toggle, QEvent::MouseButtonPress, {30, 20});
    toggle.setInactive(false);
    toggle.setImage(":/images/agc.png", 1, 2, 1);
    sendMouse(toggle, QEvent::MouseButtonPress, {30, 20});
    widgetSwitch empty;
    empty.resize(40, 40);
    (void)empty.grab();
    QSignalSpy emptyPositions(&empty, &widgetSwitch::onPosSet);
    sendMouse(empty, QEvent::MouseButtonPress, {30, 20});
    EXPECT_EQ(positions.count(), 0);
    EXPECT_EQ(emptyPositions.count(), 0);
    EXPECT_EQ(toggle.position(), 0);
}

TEST_F(SwitchTest, SetPositionLimitsAndReportsOnRequest) {
    QSignalSpy positions(&toggle, &widgetSwitch::onPosSet);
    toggle.setPosition(5, false);
    EXPECT_EQ(toggle.position(), 1);
    EXPECT_EQ(positions.count(), 0);
    toggle.setPosition(-3, true);
    EXPECT_EQ(toggle.position(), 0);
    ASSERT_EQ(positions.count(), 1);
    EXPECT_EQ(positions.at(0).at(0).toInt(), 0);
    toggle.setPosition(0, true); // unchanged, still reported
    EXPECT_EQ(positions.count(), 2);
}

TEST_F(SwitchTest, FitsOneFrameAndGreysWhenInactive) {
    toggle.fitToImage();
    EXPECT_EQ(toggle.size(), QSize(48, 48));
    toggle.setPosition(1, false);
    const QImage active = toggle.grab().toImage();
    toggle.setInactive(true);
    const QImage inactive = toggle.grab().toImage();
    EXPECT_NE(active, inactive);
    // The "on" frame is green; its grey copy has no colour left.
    const QColor activeTrack = active.pixelColor(20, 24);
    const QColor inactiveTrack = inactive.pixelColor(20, 24);
    EXPECT_GT(activeTrack.green(), activeTrack.red());
    EXPECT_LE(std::abs(inactiveTrack.red() - inactiveTrack.green()), 8);
}

TEST(SignalWidgets, ClickableLabelReportsEveryPress) {
    ClickableLabel label("Logo");
    QSignalSpy clicks(&label, &ClickableLabel::clicked);
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mousePress(&label, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(label.text(), "Logo");
}

TEST(SignalWidgets, TextEditReportsEveryFocusLoss) {
    QTextEditExtended edit;
    QSignalSpy finished(&edit, &QTextEditExtended::onEditFinish);
    edit.setPlainText("x = 1");
    for (int i = 0; i < 2; ++i) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&edit, &out);
    }
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(edit.toPlainText(), "x = 1");
}
