// The framed panel: its refresh timer follows the period asked for, a fragment
// without a refresh of its own drops the timer after the first tick, and the
// frame is one pixel of the design's frame colour along the edges only.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/locator/qWinFragment.h"
#include "support/waitUntil.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

struct periodCase {
    int periodMs;
    bool timer;
};

class countingFragment : public QWinFragment {
public:
    explicit countingFragment(int periodMs) : QWinFragment(nullptr, {}, {}, {}, nullptr, periodMs) {}
    void refresh() override { ++ticks; }
    int ticks = 0;
};

} // namespace

TEST(QWinFragment, TimerOnlyForPeriodsAboveFourMilliseconds) {
    for (const periodCase& c : {periodCase{-1, false}, periodCase{0, false}, periodCase{4, false},
                                periodCase{5, true}, periodCase{200, true}}) {
        QWinFragment fragment(nullptr, {}, {}, {}, nullptr, c.periodMs);
        EXPECT_EQ(fragment.hasRefreshTimer(), c.timer) << c.periodMs;
    }
}

TEST(QWinFragment, PlainFragmentDropsItsTimerAtTheFirstTick) {
    QWinFragment fragment(nullptr, {}, {}, {}, nullptr, 5);
    ASSERT_TRUE(fragment.hasRefreshTimer());
    EXPECT_TRUE(kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !fragment.hasRefreshTimer();
    }));
}

TEST(QWinFragment, DerivedRefreshKeepsTheTimerRunning) {
    countingFragment fragment(5);
    EXPECT_TRUE(kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return fragment.ticks >= 3;
    }));
    EXPECT_TRUE(fragment.hasRefreshTimer());
}

TEST(QWinFragment, FrameIsOnePixelAlongTheEdges) {
    QWinFragment fragment(nullptr, {}, {}, {}, nullptr, -1);
    fragment.resize(40, 30);
    const QColor frame = DesignConfig::instance().frameColor();
    const QImage image = fragment.grab().toImage();
    for (const QPoint& p : {QPoint(0, 0), QPoint(39, 0), QPoint(39, 29), QPoint(0, 29), QPoint(20, 0), QPoint(0, 15),
                            QPoint(39, 15), QPoint(20, 29)})
        EXPECT_EQ(image.pixelColor(p).rgb(), frame.rgb()) << p.x() << "," << p.y();
    EXPECT_NE(image.pixelColor(1, 1).rgb(), frame.rgb());
    EXPECT_NE(image.pixelColor(20, 15).rgb(), frame.rgb());
}
