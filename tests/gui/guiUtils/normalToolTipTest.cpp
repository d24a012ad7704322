// The program's tool tip: the application-wide filter takes every tool-tip
// request, the one tool-tip widget shows the text 16 px right of and below the
// cursor in the window of the widget, follows the cursor on that widget and
// hides when it leaves; the toolkit's own tool tip never shows.
#include "gui/guiUtils/normalToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ToolTip : public ::testing::Test {
protected:
    void SetUp() override {
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        left = new QLabel("left");
        right = new QLabel("right");
        left->setToolTip("left tip");
        right->setToolTip("right tip");
        left->setFixedSize(100, 50);
        right->setFixedSize(100, 50);
        row->addWidget(left);
        row->addWidget(right);
        window.move(100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    }
    void TearDown() override { delete normalToolTip::instance(); }

    // A tool-tip request of the widget at a point of it, as the toolkit sends it.
    bool request(QWidget* widget, QPoint at) {
        QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
        return QApplication::sendEvent(widget, &event) && event.isAccepted();
    }
    // The cursor at a point of a widget, then one follow tick.
    void cursorAt(QWidget* widget, QPoint at) {
        QCursor::setPos(widget->mapToGlobal(at));
        normalToolTip::instance()->followStep();
    }

    EntireAppFilter filter{qApp};
    QWidget window;
    QLabel* left = nullptr;
    QLabel* right = nullptr;
};

} // namespace

TEST_F(ToolTip, ShownBesideTheCursorInTheWidgetsWindowNeverTheToolkits) {
    request(left, {20, 10});
    normalToolTip* tip = normalToolTip::instance();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_FALSE(tip->isWindow());
    EXPECT_EQ(tip->parentWidget(), &window);
    EXPECT_EQ(tip->shownText(), "left tip");
    EXPECT_EQ(tip->pos(), QPoint(20 + 16, 10 + 16));
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(ToolTipStartup, TheGuiStartUpInstallsTheFilter) {
    // The GUI test main starts the GUI as the program does; no filter of the test's own here.
    QLabel label("label");
    label.setToolTip("startup tip");
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label, 10000));
    QHelpEvent event(QEvent::ToolTip, {5, 5}, label.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&label, &event);
    ASSERT_NE(normalToolTip::instance(), nullptr);
    EXPECT_EQ(normalToolTip::instance()->shownText(), "startup tip");
    EXPECT_FALSE(QToolTip::isVisible());
    delete normalToolTip::instance();
}

TEST_F(ToolTip, ExclamationMarkAndMissingTextsRemoveIt) {
    request(left, {20, 10});
    ASSERT_NE(normalToolTip::instance(), nullptr);
    right->setToolTip("!");
    request(right, {20, 10});
    EXPECT_EQ(normalToolTip::instance(), nullptr);

    QToolButton iconOnly(&window);
    iconOnly.setText("button text");
    iconOnly.setToolButtonStyle(Qt::ToolButtonIconOnly);
    request(&iconOnly, {2, 2});
    ASSERT_NE(normalToolTip::instance(), nullptr);
    EXPECT_EQ(normalToolTip::instance()->shownText(), "button text");
    QToolButton beside(&window);
    beside.setText("beside");
    beside.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    request(&beside, {2, 2});
    EXPECT_EQ(normalToolTip::instance(), nullptr);
}

TEST_F(ToolTip, FollowsOnTheWidgetAndHidesWhenLeavingIt) {
    request(left, {50, 25});
    normalToolTip* tip = normalToolTip::instance();
    ASSERT_NE(tip, nullptr);
    cursorAt(left, {60, 30});
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->pos(), QPoint(60 + 16, 30 + 16));
    // Onto the neighbour within 8 px of the last position: hidden at the 21st tick.
    cursorAt(left, {95, 30});
    cursorAt(right, {2, 30}); // 7 px from (95, 30)
    ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), right);
    for (int tick = 2; tick <= 20; ++tick) {
        QCursor::setPos(right->mapToGlobal(QPoint(tick % 2 ? 1 : 2, 30)));
        tip->followStep();
        ASSERT_TRUE(tip->isVisible()) << tick;
    }
    QCursor::setPos(right->mapToGlobal(QPoint(1, 31)));
    tip->followStep();
    EXPECT_FALSE(tip->isVisible());
    // Far from the last position: hidden at once.
    request(left, {50, 25});
    cursorAt(left, {50, 25});
    ASSERT_TRUE(tip->isVisible());
    cursorAt(right, {50, 25});
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(ToolTip, MovesToAnotherWindowAndGoesWithItsWindow) {
    request(left, {20, 10});
    normalToolTip* tip = normalToolTip::instance();
    ASSERT_NE(tip, nullptr);
    auto other = std::make_unique<QLabel>("other");
    other->setToolTip("other tip");
    other->resize(200, 100);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get(), 10000));
    request(other.get(), {30, 30});
    EXPECT_EQ(normalToolTip::instance(), tip);
    EXPECT_EQ(tip->parentWidget(), other.get());
    EXPECT_TRUE(tip->isVisible());
    other.reset();
    EXPECT_EQ(normalToolTip::instance(), nullptr);
    request(left, {20, 10});
    EXPECT_NE(normalToolTip::instance(), nullptr);
}
