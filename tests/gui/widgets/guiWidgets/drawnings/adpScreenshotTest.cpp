// The aerological diagram as its tab shows it, before the launch (grid and
// adiabats only) and in flight over a two-hour made-up ascent, in each design,
// saved for a person to look at (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/adpDrawning.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/designParam.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"
#include "support/syntheticProfile.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class AdpScreenshot : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { DesignConfig::instance().setDesign(GetParam()); }
    void TearDown() override { DesignConfig::instance().loadFromOptions(&kvTest::guiApplication()); }

    // The made-up ascent with a dew point 3 to 15 °C below the temperature, its special points found.
    static void fillProfile(meteoSession::telemetryDataClass& table, size_t count) {
        {
            const auto lock = table.lockWrite();
            for (size_t i = 0; i < count; ++i) {
                auto record = kvTest::profileRecord(kvTest::syntheticLevel(i), static_cast<double>(i));
                const double h = record.coordFilt.geopotentialHeight;
                record.humiTempFilt.dewPoint = record.humiTempFilt.temperature - 3 - 12 * h / 30000;
                record.humiTempFilt.dewPointValid = true;
                table.appendRecord(record, &lock);
            }
        }
        table.startIndex(0, meteoSession::noLockHeld);
        table.indexDataProcessDataToIdx(count - 1, true, meteoSession::noLockHeld);
    }

    void shoot(const char* state, const QString& name, bool withProfile) {
        auto session = kvTest::makeDetachedSession();
        kvTest::forceState(*session, state);
        if (withProfile)
            fillProfile(*session->getTelemetryData(), 7200);
        QTabWidget tabs;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* diagram = new adpDrawning;
        layout->addWidget(diagram);
        tabs.addTab(page, "ADP");
        diagram->setSession(session);
        tabs.resize(1000, 760);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs, 10000));
        diagram->updTmrShoot();
        EXPECT_EQ(diagram->lastRenderFacts().profileDrawn, withProfile);
        const QString design = GetParam() == DesignConfig::designDarkIndex ? "_dark" : "_light";
        ASSERT_TRUE(kvTest::checkScreenshot(tabs, name + design, 8));
    }
};

} // namespace

TEST_P(AdpScreenshot, ReadyShowsTheGrid) {
    KV_SKIP_WITHOUT_SCREEN();
    shoot("ready", "widgets_adp_ready", false);
}

TEST_P(AdpScreenshot, FlyupShowsTheProfile) {
    KV_SKIP_WITHOUT_SCREEN();
    shoot("flyup", "widgets_adp_flyup", true);
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, AdpScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         kvTest::designName);
