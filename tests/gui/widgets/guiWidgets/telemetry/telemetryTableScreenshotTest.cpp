// The "Telemetry data" tab of a session as the session window builds it (the
// tool bar above the table), over 200 records with a start and a final row,
// shown on a display in each design and saved for a person to look at
// (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/qHeaderViewCustom.h"
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "meteoSessions/MeteoSessionController.h"
#include "support/designParam.h"
#include "support/drawningTestSupport.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"
#include "support/syntheticProfile.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int startRow = 3;
constexpr int finalRow = 12;

class TelemetryTableScreenshot : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        session = kvTest::makeSession();
        auto table = session->getTelemetryData();
        kvTest::appendSyntheticRecords(*table, 0, 200);
        table->startIndex(startRow, meteoSession::noLockHeld);
        table->setEndIndex(finalRow, meteoSession::noLockHeld);
        DesignConfig::instance().setDesign(GetParam());
    }
    void TearDown() override { DesignConfig::instance().loadFromOptions(&kvTest::guiApplication()); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
};

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12;
}

} // namespace

TEST_P(TelemetryTableScreenshot, TelemetryData) {
    KV_SKIP_WITHOUT_SCREEN();
    QWidget window;
    window.setWindowTitle("Telemetry data");
    auto* column = new QVBoxLayout(&window);
    auto* bar = new QTelemetryToolBar(nullptr, session, archive::stationHosts_t{});
    column->addWidget(bar);
    auto* view = new QTableView;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->setHorizontalHeader(new QHeaderViewCustom(Qt::Horizontal));
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    column->addWidget(view, 1);
    qmodelTelemetryData model(qmodelTelemetryData::modeRecords);
    model.setSession(session);
    model.setView(view);
    model.setOptionsPrefix("mtt");
    view->setModel(&model);
    bar->setTableView(view);
    bar->updateActions();
    window.resize(1000, 700);

    QImage image;
    const QString name = QString("widgets_telemetryTable_%1")
                             .arg(GetParam() == DesignConfig::designDarkIndex ? "dark" : "light");
    ASSERT_TRUE(kvTest::checkScreenshot(window, name, 5, &image));
    EXPECT_EQ(model.rowCount(), 200);

    // The start and the final row show their colours, the rows between the view's own.
    const auto& design = DesignConfig::instance();
    const auto rowColour = [&](int row) {
        const QRect cell = view->visualRect(model.index(row, model.columnCount() - 1));
        const QPoint at = view->viewport()->mapTo(&window, QPoint(cell.right() - 3, cell.center().y()));
        return image.pixelColor(at * window.devicePixelRatioF());
    };
    EXPECT_TRUE(near(rowColour(startRow), design.namedColors[qmodelTelemetryData::startRowColor]))
        << rowColour(startRow).name().toStdString();
    EXPECT_TRUE(near(rowColour(finalRow), design.namedColors[qmodelTelemetryData::finalRowColor]))
        << rowColour(finalRow).name().toStdString();
    EXPECT_FALSE(near(rowColour(startRow + 2), design.namedColors[qmodelTelemetryData::startRowColor]));
}

INSTANTIATE_TEST_SUITE_P(Designs, TelemetryTableScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex), kvTest::designName);
