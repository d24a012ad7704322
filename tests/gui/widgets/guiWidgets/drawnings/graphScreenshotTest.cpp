// The live graphs of a session window (temperature with humidity, wind speed,
// wind direction) over a two-hour made-up ascent, shown on a display in each
// design and saved for a person to look at (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "support/designParam.h"
#include "support/drawningTestSupport.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"
#include "support/syntheticProfile.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class GraphScreenshot : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { DesignConfig::instance().setDesign(GetParam()); }
    void TearDown() override { DesignConfig::instance().loadFromOptions(&kvTest::guiApplication()); }
};

} // namespace

TEST_P(GraphScreenshot, ProfileGraphs) {
    KV_SKIP_WITHOUT_SCREEN();
    auto table = kvTest::makeSyntheticTable(7200, false);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* thermo = new simpleDrawingWidget;
    auto* speed = new simpleDrawingWidget;
    auto* direction = new simpleDrawingWidget;
    row->addWidget(thermo, 2);
    row->addWidget(speed, 1);
    row->addWidget(direction, 1);
    thermo->addSource(kvTest::tableSource(table, 0, "tmprf"));
    thermo->addSource(kvTest::tableSource(table, 1, "humf"));
    speed->addSource(kvTest::tableSource(table, 2, "spdf"));
    direction->setCallback([](double v) { return QString::number(reducedDirection(v), 'g', 6); });
    direction->addSource(kvTest::tableSource(table, 3, "spapf"));
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    for (simpleDrawingWidget* graph : {thermo, speed, direction}) {
        graph->updTmrShoot();
        ASSERT_TRUE(graph->isReady());
    }
    const QString name = GetParam() == DesignConfig::designDarkIndex ? "widgets_graphs_dark" : "widgets_graphs_light";
    ASSERT_TRUE(kvTest::checkScreenshot(window, name, 20));
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, GraphScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         kvTest::designName);
