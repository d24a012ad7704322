#include "gui/widgets/guiWidgets/telemetry/qSpecpointsToolBar.h"

#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/specialPointFlags.h"
#include "support/drawningTestSupport.h"
#include "support/syntheticProfile.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kvTest::points_t;
using kvTest::pointsOf;
using meteoSession::spAutomatic;
using meteoSession::spManual;

namespace {

// A session with a made-up ascent, a temperature and humidity pair of
// drawings and their bar.
class SpecPointsToolBar : public ::testing::Test {
protected:
    void SetUp() override {
        session = kvTest::makeSession();
        table = session->getTelemetryData();
        ASSERT_TRUE(table);
        kvTest::appendSyntheticRecords(*table, 0, 600);
        ASSERT_TRUE(setSpDrawningSource(temperature, table, session, sptTemperature));
        ASSERT_TRUE(setSpDrawningSource(humidity, table, session, sptHumidity));
        temperature.setLinkedDrawning(&humidity);
        bar.addDrawning(&temperature);
        bar.addDrawning(&humidity);
    }

    QAbstractButton* modeButton(int mode) const { return bar.modeButtons().button(mode); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::telemetryDataClass> table;
    specPointDrawning temperature;
    specPointDrawning humidity;
    QSpecpointsToolBar bar{nullptr, session};
};

} // namespace

TEST_F(SpecPointsToolBar, ContentsInTheirOrder) {
    ASSERT_NE(modeButton(0), nullptr);
    ASSERT_NE(modeButton(1), nullptr);
    EXPECT_EQ(modeButton(0)->text(), "Information");
    EXPECT_EQ(modeButton(1)->text(), "Edit points");
    EXPECT_TRUE(modeButton(0)->isChecked());
    EXPECT_FALSE(modeButton(1)->isChecked());
    EXPECT_FALSE(modeButton(0)->icon().isNull());
    EXPECT_FALSE(modeButton(1)->icon().isNull());
    QToolButton* operations = nullptr;
    for (QToolButton* button : bar.findChildren<QToolButton*>())
        if (button->text() == "Operations")
            operations = button;
    ASSERT_NE(operations, nullptr);
    EXPECT_EQ(operations->popupMode(), QToolButton::InstantPopup);
    ASSERT_NE(operations->menu(), nullptr);
    const auto actions = operations->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], bar.clearSpecPointsAction());
    EXPECT_EQ(actions[0]->text(), "Clear spec-point");
    EXPECT_EQ(actions[1]->text(), "Search spec-point");
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_FALSE(actions[1]->icon().isNull());
}

TEST_F(SpecPointsToolBar, OneModeSwitchSetsEveryDrawing) {
    bar.show();
    QTest::mouseClick(modeButton(1), Qt::LeftButton);
    EXPECT_EQ(temperature.mode(), specPointDrawning::modeEdit);
    EXPECT_EQ(humidity.mode(), specPointDrawning::modeEdit);
    EXPECT_TRUE(modeButton(1)->isChecked());
    EXPECT_FALSE(modeButton(0)->isChecked());
    QTest::mouseClick(modeButton(0), Qt::LeftButton);
    EXPECT_EQ(temperature.mode(), specPointDrawning::modeInformation);
    EXPECT_EQ(humidity.mode(), specPointDrawning::modeInformation);
}

TEST_F(SpecPointsToolBar, AddedDrawingInEditModeChecksEditPointsAlone) {
    specPointDrawning wind;
    wind.setMode(specPointDrawning::modeEdit);
    bar.addDrawning(&wind);
    EXPECT_TRUE(modeButton(1)->isChecked());
    EXPECT_FALSE(modeButton(0)->isChecked());
    EXPECT_EQ(temperature.mode(), specPointDrawning::modeInformation);
    EXPECT_EQ(humidity.mode(), specPointDrawning::modeInformation);
}

TEST_F(SpecPointsToolBar, ClearOnAPairClearsBothListsAndKeepsLockedPoints) {
    kvTest::setPoints(*table, "spTemp", {{5, spAutomatic}, {200, spAutomatic}, {400, spManual}});
    kvTest::setPoints(*table, "spHumi", {{6, spAutomatic}, {250, spManual}});
    kvTest::setPoints(*table, "spSpd", {{7, spAutomatic}, {300, spAutomatic}});
    kvBaseTypes::dataLock_t lock;
    lock.setLockType(kvBaseTypes::dataLock_t::lockToPoint);
    lock.setToIndex(10);
    table->addDataLock(lock, meteoSession::noLockHeld);
    bar.clearSpecPointsAction()->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"), (points_t{{5, spAutomatic}}));
    EXPECT_EQ(pointsOf(*table, "spHumi"), (points_t{{6, spAutomatic}}));
    // Lists of drawings outside the group stay.
    EXPECT_EQ(pointsOf(*table, "spSpd"), (points_t{{7, spAutomatic}, {300, spAutomatic}}));
}

TEST_F(SpecPointsToolBar, SearchRecalculatesEachListOfTheGroup) {
    {
        const auto lock = table->lockWrite();
        for (const char* name : {"spTemp", "spHumi", "spSpd", "spDir"})
            kvTest::specList(*table, name)->clear();
    }
    bar.searchSpecPointsAction()->trigger();
    EXPECT_FALSE(pointsOf(*table, "spTemp").empty());
    EXPECT_FALSE(pointsOf(*table, "spHumi").empty());
    EXPECT_TRUE(pointsOf(*table, "spSpd").empty());
    EXPECT_TRUE(pointsOf(*table, "spDir").empty());
}

TEST(SpecPointsToolBarAlone, WithoutDrawingsOrSessionClicksDoNothing) {
    QSpecpointsToolBar bar(nullptr, nullptr);
    bar.show();
    QTest::mouseClick(bar.modeButtons().button(1), Qt::LeftButton);
    bar.clearSpecPointsAction()->trigger();
    bar.searchSpecPointsAction()->trigger();
    EXPECT_TRUE(bar.modeButtons().button(1)->isChecked());
    // A drawing that goes before the bar drops out of it.
    auto drawing = std::make_unique<specPointDrawning>();
    bar.addDrawning(drawing.get());
    drawing.reset();
    QTest::mouseClick(bar.modeButtons().button(0), Qt::LeftButton);
    bar.searchSpecPointsAction()->trigger();
}

TEST(SpecPointsToolBarAlone, SessionGoneLeavesTheListsAlone) {
    auto session = kvTest::makeSession();
    auto table = session->getTelemetryData();
    kvTest::appendSyntheticRecords(*table, 0, 100);
    kvTest::setPoints(*table, "spTemp", {{5, spAutomatic}});
    specPointDrawning drawing;
    ASSERT_TRUE(setSpDrawningSource(drawing, table, session, sptTemperature));
    QSpecpointsToolBar bar(nullptr, session);
    bar.addDrawning(&drawing);
    session.reset();
    bar.clearSpecPointsAction()->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"), (points_t{{5, spAutomatic}}));
}
