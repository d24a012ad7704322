// The "User drawnings" tab with two charts over a two-hour made-up ascent, in
// each design, saved for a person to look at (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/drawnings/userDrawningsWidget.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/designParam.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"
#include "support/syntheticProfile.h"

#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

class UserDrawningsScreenshot : public kvTest::appFolderTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { DesignConfig::instance().setDesign(GetParam()); }
    void TearDown() override {
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
        appFolderTest::TearDown();
    }
};

} // namespace

TEST_P(UserDrawningsScreenshot, TwoCharts) {
    KV_SKIP_WITHOUT_SCREEN();
    auto session = makeApp().getSession(0);
    ASSERT_TRUE(session);
    kvTest::appendSyntheticRecords(*session->getTelemetryData(), 0, 7200);
    QTabWidget window;
    auto* charts = new userDrawningsWidget(nullptr, session);
    window.addTab(charts, "User drawnings");
    userDrawning_t thermo;
    thermo.name = "Temperature and humidity";
    thermo.series.push_back({"tmprf", "hphef", 30, 2.0, 1});
    thermo.series.push_back({"humf", "hphef", 31, 1.5, 2});
    charts->addOrUpdate(thermo);
    userDrawning_t wind;
    wind.name = "Wind";
    wind.series.push_back({"spdf", "hphef", 32, 2.0, 1});
    charts->addOrUpdate(wind);
    ASSERT_EQ(charts->tabWidget()->count(), 2);
    window.resize(900, 600);
    const QString name = GetParam() == DesignConfig::designDarkIndex ? "widgets_userdrawnings_dark"
                                                                      : "widgets_userdrawnings_light";
    ASSERT_TRUE(kvTest::checkScreenshot(window, name, 8));
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, UserDrawningsScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         kvTest::designName);
