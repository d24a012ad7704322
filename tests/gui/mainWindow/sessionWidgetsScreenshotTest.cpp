// The main window with one session in flight on a display, windowed at
// 1000 x 700: the Preparing pane and the "Telemetry data" tab in both
// designs, and the profile, wind and map tabs; saved as screenshots for a
// person to look at (build/test-artefacts/).
#include "mainWindowTestSupport.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"
#include "support/soundingFlight.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/widgets/guiWidgets/mapPainter/telemetryMapWidget.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"

#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class sessionWidgetsScreenshot : public kvTest::mainWindowTest {
protected:
    void TearDown() override {
        mainWindowTest::TearDown();
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
    }

    // The window with half an hour of a flight in the session's table.
    mainWindowWidget& openInFlight() {
        configure(windowed);
        auto& window = open();
        const auto session = app_->getSession(0);
        kvTest::forceState(*session, "flyup");
        const auto table = session->getTelemetryData();
        soundingTest::flight_t flight;
        kvBaseTypes::zmTelemetryRecordStruct last;
        {
            const auto lock = table->lockWrite();
            for (int t = 0; t <= 1800; ++t) {
                last = soundingTest::recordAt(flight, t);
                // A direction that turns with height, for the direction graph.
                last.windFilt.dirGradPlain = soundingTest::windDirection + 30.0 * std::sin(t / 300.0);
                last.windFilt.dirGradPlainValid = true;
                table->appendRecord(last, &lock);
            }
        }
        table->notifyDataChanged();
        last.signalQuality = 0.92;
        last.signalQualityValid = true;
        last.navi.sat0Count = 9;
        last.navi.sat1Count = 4;
        auto& widgets = *window.sessionWidgets().front();
        widgets.updateWidgets();
        widgets.showRecord(last);
        return window;
    }

};

} // namespace

TEST_F(sessionWidgetsScreenshot, PreparingAndTelemetryPanesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& d : kvTest::bothDesigns) {
        SCOPED_TRACE(d.name);
        controller_.reset();
        app_.reset();
        DesignConfig::instance().setDesign(d.design);
        auto& window = openInFlight();
        EXPECT_EQ(window.size(), QSize(1000, 700));
        kvTest::selectPane(window, "Preparing");
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("sessionPreparing_%1").arg(d.name), 8));
        kvTest::selectPane(window, "Telemetry");
        auto& widgets = *window.sessionWidgets().front();
        widgets.mainTabs()->setCurrentIndex(0);
        // The table learns of the records on its own poll.
        EXPECT_TRUE(kvTest::processUntil([&] { return widgets.telemetryModel()->rowCount() > 0; }));
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("sessionTelemetry_%1").arg(d.name), 8));
    }
}

TEST_F(sessionWidgetsScreenshot, ChartAndMapTabsScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    DesignConfig::instance().setDesign(DesignConfig::designDarkIndex);
    auto& window = openInFlight();
    kvTest::selectPane(window, "Telemetry");
    QTabWidget& tabs = *window.sessionWidgets().front()->mainTabs();
    for (const char* tab : {"Temp-Humi", "Speed-dir", "Map"}) {
        SCOPED_TRACE(tab);
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.tabText(i) == tab)
                tabs.setCurrentIndex(i);
        ASSERT_EQ(tabs.tabText(tabs.currentIndex()), tab);
        if (auto* map = window.sessionWidgets().front()->map()) {
            map->setCenter(soundingTest::stationLat + 0.001, soundingTest::stationLon + 0.02);
            map->setZoom(12);
        }
        // The graphs poll their sources; give them a few of their ticks.
        kvTest::processUntil([] { return false; }, 1);
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("sessionTab_%1").arg(tab), 8));
    }
}
