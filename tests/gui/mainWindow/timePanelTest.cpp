// The time panel: where the main window puts it, what it shows before and
// during a flight (the station's or the sonde's elapsed time), and how its
// font follows its width.
#include "mainWindowTestSupport.h"

#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/mainWindow/timePanel.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "utilities/timeUtils.h"

#include <QRegularExpression>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

namespace {

using kvTest::mainWindowTest;

class timePanelTest : public mainWindowTest {
protected:
    timePanel& openWithPanel() {
        configure([](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setLLong("app.gui.timepanel", kvApp::appGuiFlags::timePanelAboveNotify);
        });
        auto& window = open();
        EXPECT_TRUE(window.clockPanel());
        return *window.clockPanel();
    }

    // Ticks until the panel settled its font on its width.
    static bool settle(timePanel& panel) {
        int last = -1;
        int steady = 0;
        return kvTest::processUntil([&] {
            QMetaObject::invokeMethod(&panel, "tick");
            steady = panel.fontPixels() == last ? steady + 1 : 0;
            last = panel.fontPixels();
            return steady > 3;
        });
    }
};

TEST_F(timePanelTest, StandsAboveOrBelowTheNotificationsAsTheOptionSays) {
    struct placeCase {
        int64_t option;
        int offset; // from the notifications' place; 0: no panel
    };
    const placeCase cases[] = {{0, 0}, {1, 0}, {2, -1}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        auto& window = reopen([&](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setLLong("app.gui.timepanel", c.option);
        });
        if (c.offset == 0) {
            EXPECT_FALSE(window.clockPanel());
            EXPECT_TRUE(window.findChildren<timePanel*>().isEmpty());
            continue;
        }
        ASSERT_TRUE(window.clockPanel());
        auto* column = qobject_cast<QVBoxLayout*>(window.notifyWidget()->parentWidget()->layout());
        ASSERT_TRUE(column);
        EXPECT_EQ(column->indexOf(window.clockPanel()), column->indexOf(window.notifyWidget()) + c.offset);
        EXPECT_TRUE(window.clockPanel()->isVisible());
        EXPECT_EQ(window.clockPanel()->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
}

TEST_F(timePanelTest, WithoutASessionTheTextsStay) {
    timePanel panel(nullptr);
    panel.show();
    QMetaObject::invokeMethod(&panel, "tick");
    EXPECT_EQ(panel.clockText(), "00:00:00");
    EXPECT_EQ(panel.flightText(), "--:--:--");
    panel.setSessionSource([] { return std::shared_ptr<meteoSession::MeteoSessionController>(); });
    QMetaObject::invokeMethod(&panel, "tick");
    EXPECT_EQ(panel.clockText(), "00:00:00");
    EXPECT_EQ(panel.flightText(), "--:--:--");
}

TEST_F(timePanelTest, OnTheGroundItShowsTheLocalTimeAndNoFlight) {
    timePanel& panel = openWithPanel();
    constexpr double now = 1718445600.0 + 3600.0 * 5 + 60.0 * 7 + 9.0; // 05:07:09 UTC
    panel.setClock([] { return now; });
    QMetaObject::invokeMethod(&panel, "tick");
    EXPECT_EQ(panel.clockText().toStdString(), kvUtils::timeFormat("%H:%M:%S", now + kvUtils::utcOffsetSeconds()));
    EXPECT_EQ(panel.flightText(), "--.--.--");
}

// S: the sonde's elapsed time from the launch record to the final one; W: the
// station's clock since the launch record was received.
TEST_F(timePanelTest, FlightTimeIsTheStationsWhileItLeadsTheSondesByLessThanTwoMinutes) {
    timePanel& panel = openWithPanel();
    auto session = app_->getSession(0);
    kvTest::forceState(*session, "flyup");
    auto table = session->getTelemetryData();
    constexpr double received = 1718445600.0;
    {
        auto guard = table->lockWrite();
        for (double t : {100.0, 700.0}) {
            auto record = kvTest::makeRecord(t);
            record.systemTime = received + (t - 100.0);
            table->appendRecord(record, &guard);
        }
        table->startIndex(0, &guard);
        table->setEndIndex(1, &guard);
    }
    struct flightCase {
        double station; // W, with S = 600 s
        const char* shown;
    };
    const flightCase cases[] = {
        {650.0, "00:10:50"}, {719.0, "00:11:59"}, {720.0, "00:10:00"}, {600.0, "00:10:00"}, {590.0, "00:10:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        panel.setClock([&] { return received + c.station; });
        QMetaObject::invokeMethod(&panel, "tick");
        EXPECT_EQ(panel.flightText(), c.shown);
    }

    // A session back on the ground shows no flight.
    kvTest::forceState(*session, "prep");
    QMetaObject::invokeMethod(&panel, "tick");
    EXPECT_EQ(panel.flightText(), "--.--.--");
}

TEST_F(timePanelTest, ShownFlightSecondsRule) {
    struct ruleCase {
        double sonde, station, shown;
    };
    const ruleCase cases[] = {
        {600, 650, 650}, {600, 720, 600}, {600, 719.9, 719.9}, {600, 600, 600}, {600, 10, 600}, {0, 50, 50},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(timePanel::shownFlightSeconds(c.sonde, c.station), c.shown) << c.sonde << " " << c.station;
}

TEST_F(timePanelTest, FontFollowsTheWidthUpTo22Pixels) {
    configure(windowed);
    open();
    auto session = app_->getSession(0);
    // A child, as in the window's column: only a window is held to its layout's minimum.
    QWidget holder;
    holder.resize(1000, 200);
    auto& panel = *new timePanel(&holder);
    panel.setSessionSource([session] { return session; });
    holder.show();

    panel.resize(900, 80);
    ASSERT_TRUE(settle(panel));
    EXPECT_EQ(panel.fontPixels(), timePanel::largestFontPx) << "wide: the largest font";

    panel.resize(70, 80);
    ASSERT_TRUE(settle(panel));
    const int narrow = panel.fontPixels();
    EXPECT_LT(narrow, timePanel::initialFontPx);
    EXPECT_GE(narrow, timePanel::smallestFontPx);

    panel.resize(60, 80);
    ASSERT_TRUE(settle(panel));
    EXPECT_LE(panel.fontPixels(), narrow) << "narrower only shrinks";

    panel.resize(400, 80);
    ASSERT_TRUE(settle(panel));
    EXPECT_GT(panel.fontPixels(), narrow) << "wider lets it grow again";
    EXPECT_LE(panel.fontPixels(), timePanel::largestFontPx);
}

} // namespace
