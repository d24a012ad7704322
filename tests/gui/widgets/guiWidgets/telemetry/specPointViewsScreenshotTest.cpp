// The two special-point pairs of a session window (temperature with
// humidity, wind speed with wind direction) with their tool bars, over a
// two-hour made-up ascent with the points its lists find, shown on a display
// in each design and saved for a person to look at (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "gui/widgets/guiWidgets/telemetry/qSpecpointsToolBar.h"
#include "meteoSessions/MeteoSessionController.h"
#include "support/designParam.h"
#include "support/drawningTestSupport.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"
#include "support/syntheticProfile.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr size_t twoHours = 7200;

struct pairWindow_t {
    QWidget window;
    QSpecpointsToolBar* bar = nullptr;
    specPointDrawning* left = nullptr;
    specPointDrawning* right = nullptr;
};

// A tool bar over two linked drawings, as a session window places them.
std::unique_ptr<pairWindow_t> makePair(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                                       int leftKind, int rightKind) {
    auto pair = std::make_unique<pairWindow_t>();
    auto* column = new QVBoxLayout(&pair->window);
    auto* bar = new QSpecpointsToolBar(&pair->window, session);
    pair->bar = bar;
    column->addWidget(bar);
    auto* row = new QHBoxLayout;
    pair->left = new specPointDrawning;
    pair->right = new specPointDrawning;
    row->addWidget(pair->left);
    row->addWidget(pair->right);
    column->addLayout(row, 1);
    EXPECT_TRUE(setSpDrawningSource(*pair->left, session->getTelemetryData(), session, leftKind));
    EXPECT_TRUE(setSpDrawningSource(*pair->right, session->getTelemetryData(), session, rightKind));
    pair->left->setLinkedDrawning(pair->right);
    bar->addDrawning(pair->left);
    bar->addDrawning(pair->right);
    pair->window.resize(900, 640);
    pair->window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pair->window, 10000));
    pair->left->updTmrShoot();
    pair->right->updTmrShoot();
    EXPECT_TRUE(pair->left->isReady());
    EXPECT_TRUE(pair->right->isReady());
    return pair;
}

// The widget position of record r of a drawing.
QPointF recordAt(specPointDrawning& drawing, size_t r) {
    const auto& source = drawing.spSourceList().front();
    const auto table = source.telemetry.lock();
    const auto lock = table->lockRead();
    double x = 0;
    double y = 0;
    columnReader(source.xColumn, table->telemetry()).read(r, x);
    columnReader(source.yColumn, table->telemetry()).read(r, y);
    return {drawing.valueToWidgetX(x), drawing.valueToWidgetY(y)};
}

class SpecPointViewsScreenshot : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        session = kvTest::makeSession();
        auto table = session->getTelemetryData();
        kvTest::appendSyntheticRecords(*table, 0, twoHours);
        table->indexDataProcessDataToIdx(twoHours - 1, true, meteoSession::noLockHeld);
        DesignConfig::instance().setDesign(GetParam());
    }
    void TearDown() override { DesignConfig::instance().loadFromOptions(&kvTest::guiApplication()); }

    QString shotName(const char* view) const {
        return QString("widgets_%1_%2").arg(view, GetParam() == DesignConfig::designDarkIndex ? "dark" : "light");
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
};

} // namespace

TEST_P(SpecPointViewsScreenshot, TemperatureAndHumidity) {
    KV_SKIP_WITHOUT_SCREEN();
    auto pair = makePair(session, sptTemperature, sptHumidity);
    // The information cursor at the tropopause, on both drawings.
    const auto points = kvTest::pointsOf(*session->getTelemetryData(), "spTemp");
    size_t tropopause = twoHours / 3;
    for (const auto& [record, kind] : points)
        if (kind & meteoSession::spTropopause)
            tropopause = record;
    kvTest::sendMouse(*pair->left, QEvent::MouseMove, recordAt(*pair->left, tropopause) + QPointF(40, 0));
    EXPECT_GE(pair->left->spSourceList().front().selectedPoint, 0);
    EXPECT_GT(pair->right->cursorHeight(), 0);
    ASSERT_TRUE(kvTest::checkScreenshot(pair->window, shotName("sp_temp_humi"), 20));
}

TEST_P(SpecPointViewsScreenshot, WindSpeedAndDirection) {
    KV_SKIP_WITHOUT_SCREEN();
    auto pair = makePair(session, sptWindSpeed, sptWindDirection);
    // Edit mode over a record between points: the add candidate and its label.
    QTest::mouseClick(pair->bar->modeButtons().button(specPointDrawning::modeEdit), Qt::LeftButton);
    ASSERT_EQ(pair->right->mode(), specPointDrawning::modeEdit);
    const auto points = kvTest::pointsOf(*session->getTelemetryData(), "spSpd");
    ASSERT_GE(points.size(), 2u);
    const size_t between = (points[points.size() / 2 - 1].first + points[points.size() / 2].first) / 2;
    kvTest::sendMouse(*pair->left, QEvent::MouseMove, recordAt(*pair->left, between) + QPointF(2, 0));
    EXPECT_EQ(pair->left->spSourceList().front().hoverState, 2);
    ASSERT_TRUE(kvTest::checkScreenshot(pair->window, shotName("sp_wind"), 20));
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, SpecPointViewsScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         kvTest::designName);
