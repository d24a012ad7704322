#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"

#include "gui/guiUtils/designConfig.h"
#include "dataContainers/specialPointFlags.h"
#include "support/drawningTestSupport.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using kvTest::points_t;
using kvTest::pointsOf;
using kvTest::sendMouse;
using meteoSession::spAutomatic;
using meteoSession::spManual;
using meteoSession::spTropopause;

namespace {

// 21 records, 100 m apart, temperature falling one degree a record.
std::vector<kvTest::xy_t> smallProfile() {
    std::vector<kvTest::xy_t> points;
    for (int i = 0; i <= 20; ++i)
        points.push_back({20.0 - i, 100.0 * i});
    return points;
}

std::vector<QString> actionTexts(const QMenu* menu) {
    std::vector<QString> texts;
    if (menu)
        for (const QAction* action : menu->actions())
            texts.push_back(action->text());
    return texts;
}

QAction* actionNamed(const QMenu* menu, const QString& text) {
    if (menu)
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

class SpecPointDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        table = kvTest::makeXyTable(smallProfile());
        kvTest::setPoints(*table, "spTemp", {{2, spAutomatic}, {8, spTropopause}, {15, spManual}});
        ASSERT_TRUE(setSpDrawningSource(drawing, table, {}, sptTemperature));
        kvTest::showAt(drawing, 400, 600);
        drawing.updTmrShoot();
        ASSERT_TRUE(drawing.isReady());
        QObject::connect(&drawing, &specPointDrawning::spSelectionChanged,
                         [this](std::string id, int sp, int data) { selections.emplace_back(id, sp, data); });
    }

    // Where record r is drawn, widget pixels.
    QPointF at(size_t r) const {
        const kvTest::xy_t p = smallProfile()[r];
        return {drawing.valueToWidgetX(p.x), drawing.valueToWidgetY(p.y)};
    }
    void moveTo(QPointF pos) { sendMouse(drawing, QEvent::MouseMove, pos); }
    void click(QPointF pos, Qt::MouseButton button) {
        sendMouse(drawing, QEvent::MouseButtonPress, pos, button);
        sendMouse(drawing, QEvent::MouseButtonRelease, pos, button);
    }
    const specPointSource_t& source() const { return drawing.spSourceList().front(); }

    std::shared_ptr<meteoSession::telemetryDataClass> table;
    specPointDrawning drawing;
    std::vector<std::tuple<std::string, int, int>> selections;
};

} // namespace

TEST_F(SpecPointDrawing, BindingTakesTheParameterOfTheList) {
    ASSERT_EQ(drawing.spSourceList().size(), 1u);
    EXPECT_EQ(source().listName, "spTemp");
    EXPECT_EQ(source().allowedKinds, spManual | spTropopause);
    EXPECT_EQ(source().xColumn.code, "tmprf");
    EXPECT_EQ(source().yColumn.code, "hphef");
    EXPECT_DOUBLE_EQ(source().lineWidth(), 2.2);
    EXPECT_EQ(drawing.sourceCount(), 1u);
    EXPECT_EQ(drawing.mode(), specPointDrawning::modeInformation);
}

TEST_F(SpecPointDrawing, InformationModeSnapsToThePointAtTheNearestRecord) {
    // Far from the point horizontally, at the height of its record.
    const QPointF mouse(drawing.plotRectangle().left() / drawing.devicePixelRatioF() + 3, at(8).y() + 2);
    moveTo(mouse);
    EXPECT_EQ(source().selectedPoint, 1);
    EXPECT_EQ(source().hoverState, 1);
    EXPECT_EQ(source().dataIndex, 8);
    EXPECT_EQ(source().selectedKind, spTropopause);
    EXPECT_EQ(source().nearestIndex, 8);
    EXPECT_DOUBLE_EQ(drawing.cursorHeight(), 800.0);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back(), std::make_tuple(std::string("spTemp"), 1, 8));
    // Between records without a point: a cursor, no selection.
    moveTo({mouse.x(), at(11).y()});
    EXPECT_EQ(source().selectedPoint, -1);
    EXPECT_EQ(source().hoverState, 0);
    EXPECT_EQ(source().nearestIndex, 11);
    EXPECT_NEAR(drawing.cursorHeight(), 1100.0, 10.0);
}

TEST_F(SpecPointDrawing, EditModeAddsWithALeftClickOnACandidateAndDeletesOnAPoint) {
    drawing.setMode(specPointDrawning::modeEdit);
    moveTo(at(5) + QPointF(3, 2));
    EXPECT_EQ(source().hoverState, 2);
    EXPECT_EQ(source().dataIndex, 5);
    EXPECT_DOUBLE_EQ(drawing.cursorHeight(), -1.0); // no cursor in edit mode
    click(at(5) + QPointF(3, 2), Qt::LeftButton);
    EXPECT_EQ(pointsOf(*table, "spTemp"), (points_t{{2, spAutomatic}, {5, spManual}, {8, spTropopause}, {15, spManual}}));
    // The hover follows: the new point is under the mouse.
    EXPECT_EQ(source().hoverState, 3);

    moveTo(at(15));
    EXPECT_EQ(source().hoverState, 3);
    click(at(15), Qt::LeftButton);
    EXPECT_EQ(pointsOf(*table, "spTemp"), (points_t{{2, spAutomatic}, {5, spManual}, {8, spTropopause}}));
    // Far from the curve there is nothing to add.
    moveTo(at(10) + QPointF(60, 0));
    EXPECT_EQ(source().hoverState, 0);
    click(at(10) + QPointF(60, 0), Qt::LeftButton);
    EXPECT_EQ(pointsOf(*table, "spTemp").size(), 3u);
}

TEST_F(SpecPointDrawing, ContextMenusOfThePointAndOfACandidate) {
    drawing.setMode(specPointDrawning::modeEdit);
    click(at(8), Qt::RightButton);
    EXPECT_EQ(actionTexts(drawing.lastContextMenu()),
              (std::vector<QString>{"Delete point", "Change to \"Tropopause\"", "Change to \"Manual\""}));
    click(at(4), Qt::RightButton);
    EXPECT_EQ(actionTexts(drawing.lastContextMenu()),
              (std::vector<QString>{"Add as \"Tropopause\"", "Add as \"Manual\""}));
    // A right click changes nothing by itself.
    EXPECT_EQ(pointsOf(*table, "spTemp").size(), 3u);
    QAction* add = actionNamed(drawing.lastContextMenu(), "Add as \"Tropopause\"");
    ASSERT_NE(add, nullptr);
    add->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"),
              (points_t{{2, spAutomatic}, {4, spTropopause}, {8, spTropopause}, {15, spManual}}));
    drawing.lastContextMenu()->close();
}

struct menuCase_t {
    const char* name;
    int kind;
    std::vector<QString> addEntries;
};

class SpecPointMenus : public ::testing::TestWithParam<menuCase_t> {};

TEST_P(SpecPointMenus, CandidateMenuOffersTheListsKinds) {
    auto table = kvTest::makeXyTable(smallProfile());
    specPointDrawning drawing;
    ASSERT_TRUE(setSpDrawningSource(drawing, table, {}, GetParam().kind));
    kvTest::showAt(drawing, 400, 600);
    drawing.setMode(specPointDrawning::modeEdit);
    double x = 0;
    {
        const auto lock = table->lockRead();
        ASSERT_TRUE(columnReader(drawing.spSourceList().front().xColumn, table->telemetry()).read(6, x));
    }
    const QPointF pos(drawing.valueToWidgetX(x), drawing.valueToWidgetY(600));
    sendMouse(drawing, QEvent::MouseButtonPress, pos, Qt::RightButton);
    ASSERT_EQ(drawing.spSourceList().front().hoverState, 2);
    EXPECT_EQ(actionTexts(drawing.lastContextMenu()), GetParam().addEntries);
    drawing.lastContextMenu()->close();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SpecPointMenus,
    ::testing::Values(menuCase_t{"Humidity", sptHumidity, {"Add as \"Manual\""}},
                      menuCase_t{"WindSpeed",
                                 sptWindSpeed,
                                 {"Add as \"Higher wind\"", "Add as \"Maximum wind\"", "Add as \"Manual\""}},
                      menuCase_t{"WindDirection", sptWindDirection, {"Add as \"Manual\""}}),
    [](const ::testing::TestParamInfo<menuCase_t>& info) { return info.param.name; });

TEST_F(SpecPointDrawing, NoAllowedKindsLeaveOnlyDeletePoint) {
    // Rebind the same table with no addable kinds.
    specPointSource_t bare = source();
    bare.allowedKinds = 0;
    drawing.clearSources();
    drawing.addSpSource(bare, "spTemp");
    drawing.setMode(specPointDrawning::modeEdit);
    click(at(4), Qt::RightButton);
    ASSERT_NE(drawing.lastContextMenu(), nullptr);
    EXPECT_TRUE(actionTexts(drawing.lastContextMenu()).empty());
    click(at(15), Qt::RightButton);
    EXPECT_EQ(actionTexts(drawing.lastContextMenu()), (std::vector<QString>{"Delete point"}));
    actionNamed(drawing.lastContextMenu(), "Delete point")->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"), (points_t{{2, spAutomatic}, {8, spTropopause}}));
    drawing.lastContextMenu()->close();
}

TEST_F(SpecPointDrawing, LinkedDrawingShowsTheCursorAndLeavingClearsBoth) {
    specPointDrawning humidity;
    ASSERT_TRUE(setSpDrawningSource(humidity, table, {}, sptHumidity));
    kvTest::showAt(humidity, 400, 600);
    drawing.setLinkedDrawning(&humidity);
    ASSERT_EQ(humidity.linkedDrawning(), &drawing);
    drawing.setMode(specPointDrawning::modeEdit);
    moveTo(at(10) + QPointF(50, 0));
    EXPECT_DOUBLE_EQ(drawing.cursorHeight(), -1.0);
    EXPECT_NEAR(humidity.cursorHeight(), 1000.0, 10.0);
    EXPECT_GT(humidity.cursorWidgetY(), 0.0);
    EXPECT_EQ(humidity.spSourceList().front().nearestIndex, 10);

    drawing.setMode(specPointDrawning::modeInformation);
    moveTo(at(15));
    ASSERT_EQ(source().selectedPoint, 2);
    selections.clear();
    kvTest::sendLeave(drawing);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections.back(), std::make_tuple(std::string("spTemp"), -1, 15));
    EXPECT_EQ(source().selectedPoint, -1);
    EXPECT_EQ(source().hoverState, 0);
    EXPECT_DOUBLE_EQ(drawing.cursorHeight(), -1.0);
    EXPECT_DOUBLE_EQ(humidity.cursorHeight(), -1.0);
}

TEST_F(SpecPointDrawing, LinksOnlyOnce) {
    specPointDrawning a;
    specPointDrawning b;
    drawing.setLinkedDrawning(&a);
    drawing.setLinkedDrawning(&b); // b is free, but a pair is not split by a third
    EXPECT_EQ(b.linkedDrawning(), &drawing);
    a.setLinkedDrawning(&b); // b is linked already
    EXPECT_EQ(a.linkedDrawning(), &drawing);
    EXPECT_EQ(b.linkedDrawning(), &drawing);
    drawing.setLinkedDrawning(nullptr);
    EXPECT_EQ(drawing.linkedDrawning(), nullptr);
}

TEST_F(SpecPointDrawing, LinkedDrawingGoneFirstIsForgotten) {
    auto other = std::make_unique<specPointDrawning>();
    drawing.setLinkedDrawning(other.get());
    other.reset();
    EXPECT_EQ(drawing.linkedDrawning(), nullptr);
    moveTo(at(5));
}

// ------------------------------------------------------------------ stale menus and locks

TEST_F(SpecPointDrawing, StaleChangeMenuChangesThePointOfItsRecord) {
    drawing.setMode(specPointDrawning::modeEdit);
    click(at(2), Qt::RightButton);
    QAction* change = actionNamed(drawing.lastContextMenu(), "Change to \"Tropopause\"");
    ASSERT_NE(change, nullptr);
    // Meanwhile a point below moves the menu's point one place on.
    kvTest::setPoints(*table, "spTemp", {{1, spManual}});
    change->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"),
              (points_t{{1, spManual}, {2, spTropopause}, {8, spTropopause}, {15, spManual}}));
    drawing.lastContextMenu()->close();
}

TEST_F(SpecPointDrawing, StaleMenuOfAGonePointChangesNothing) {
    drawing.setMode(specPointDrawning::modeEdit);
    click(at(15), Qt::RightButton);
    QAction* change = actionNamed(drawing.lastContextMenu(), "Change to \"Tropopause\"");
    ASSERT_NE(change, nullptr);
    {
        const auto lock = table->lockWrite();
        kvTest::specList(*table, "spTemp")->removePoint(15);
    }
    const points_t before = pointsOf(*table, "spTemp");
    const int counter = kvTest::specList(*table, "spTemp")->changeCounter();
    change->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"), before);
    EXPECT_EQ(kvTest::specList(*table, "spTemp")->changeCounter(), counter);
    // An add entry for a record the table no longer has does nothing either.
    click(at(20), Qt::RightButton);
    QAction* add = actionNamed(drawing.lastContextMenu(), "Add as \"Manual\"");
    ASSERT_NE(add, nullptr);
    {
        const auto lock = table->lockWrite();
        table->clear(&lock);
    }
    add->trigger();
    EXPECT_TRUE(pointsOf(*table, "spTemp").empty());
    drawing.lastContextMenu()->close();
}

TEST_F(SpecPointDrawing, EachEditIsOneWriteSection) {
    int announced = 0;
    table->setSessionHooks({[&announced] { ++announced; }, {}, {}});
    drawing.setMode(specPointDrawning::modeEdit);
    // Adding a point of a kind is two list operations; one section announces once.
    click(at(4), Qt::RightButton);
    announced = 0;
    actionNamed(drawing.lastContextMenu(), "Add as \"Tropopause\"")->trigger();
    EXPECT_EQ(announced, 1);
    announced = 0;
    click(at(6), Qt::LeftButton);
    EXPECT_EQ(announced, 1);
    announced = 0;
    click(at(6), Qt::LeftButton);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(pointsOf(*table, "spTemp"),
              (points_t{{2, spAutomatic}, {4, spTropopause}, {8, spTropopause}, {15, spManual}}));
    drawing.lastContextMenu()->close();
    table->setSessionHooks({});
}

TEST_F(SpecPointDrawing, NothingIsAddedRemovedOrChangedInsideLockedData) {
    kvBaseTypes::dataLock_t lock;
    lock.setLockType(kvBaseTypes::dataLock_t::lockToPoint);
    lock.setToIndex(10);
    table->addDataLock(lock, meteoSession::noLockHeld);
    const points_t before = pointsOf(*table, "spTemp");
    drawing.setMode(specPointDrawning::modeEdit);
    click(at(5), Qt::LeftButton);  // candidate inside the lock
    click(at(8), Qt::LeftButton);  // point inside the lock
    click(at(2), Qt::RightButton); // point inside the lock
    actionNamed(drawing.lastContextMenu(), "Change to \"Manual\"")->trigger();
    click(at(5), Qt::RightButton);
    actionNamed(drawing.lastContextMenu(), "Add as \"Tropopause\"")->trigger();
    EXPECT_EQ(pointsOf(*table, "spTemp"), before);
    // Beyond the lock the edits go through.
    click(at(15), Qt::LeftButton);
    click(at(12), Qt::LeftButton);
    EXPECT_EQ(pointsOf(*table, "spTemp"), (points_t{{2, spAutomatic}, {8, spTropopause}, {12, spManual}}));
    drawing.lastContextMenu()->close();
}

// ------------------------------------------------------------------ image layer and ranges

TEST_F(SpecPointDrawing, RangesMakeRoomForBandsAndTicks) {
    kvTest::setPoints(*table, "spTemp", {{19, spTropopause}, {20, spManual}, {0, spManual}});
    drawing.updTmrShoot();
    double band20 = 0;
    double band19 = 0;
    {
        const auto lock = table->lockRead();
        const auto* list = kvTest::specList(*table, "spTemp");
        band20 = list->findCriteriaAt(list->size() - 1);
        band19 = list->findCriteriaAt(list->size() - 2);
    }
    const auto r = drawing.dataRanges();
    EXPECT_DOUBLE_EQ(r.minX, std::min({0 - band20 - 0.05, 1 - band19 - 0.05, 1 - 4.05}));
    EXPECT_DOUBLE_EQ(r.minY, -20.0); // 1 % of the height range
    EXPECT_DOUBLE_EQ(r.maxY, 2020.0);
}

TEST_F(SpecPointDrawing, ListChangeRendersAtTheNextTick) {
    const int renders = drawing.renderCount();
    drawing.updTmrShoot();
    EXPECT_EQ(drawing.renderCount(), renders);
    {
        const auto lock = table->lockWrite();
        kvTest::specList(*table, "spTemp")->setPointType(0, spManual);
    }
    drawing.updTmrShoot();
    EXPECT_EQ(drawing.renderCount(), renders + 1);
    EXPECT_EQ(source().extraRevision(), kvTest::specList(*table, "spTemp")->changeCounter());
}

TEST_F(SpecPointDrawing, TropopauseTicks) {
    // Two tropopauses in a row each get a tick; one followed only by a point
    // without values gets none.
    {
        const auto lock = table->lockWrite();
        table->telemetry().records()[16].humiTempFilt.temperatureValid = false;
    }
    kvTest::setPoints(*table, "spTemp", {{12, spTropopause}, {13, spTropopause}, {16, spManual}});
    {
        const auto lock = table->lockWrite();
        kvTest::specList(*table, "spTemp")->removePoint(15);
    }
    drawing.forceRedraw();
    const QImage image = drawing.renderedPixmap().toImage();
    const QColor tick = DesignConfig::instance().color(5);
    const auto tickAt = [&](size_t r) {
        const kvTest::xy_t p = smallProfile()[r];
        // A quarter of the way along the tick.
        const QPoint pixel(static_cast<int>(std::lround(drawing.valueToPixelX(p.x - 1))),
                           static_cast<int>(std::lround(drawing.valueToPixelY(p.y + 500))));
        int hits = 0;
        for (int dx = -1; dx <= 1; ++dx)
            hits += kvTest::nearColour(image.pixelColor(pixel + QPoint(dx, 0)), tick, 40);
        return hits > 0;
    };
    EXPECT_TRUE(tickAt(8));
    EXPECT_TRUE(tickAt(12));
    EXPECT_FALSE(tickAt(13));
}

TEST(SpecPointDrawingTexts, KindTexts) {
    const std::vector<std::pair<int, QString>> kinds{{1, "Manual"},       {2, "Automatic"},    {4, "Tropopause"},
                                                     {8, "First point"},  {16, "Maximum wind"}, {32, "Higher wind"},
                                                     {3, ""},             {64, ""}};
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(specPointDrawning::kindText(kind), text) << kind;
}

// ------------------------------------------------------------------ binding

TEST(SpecPointBinding, ParametersTheirListsAndValueTexts) {
    auto table = kvTest::makeXyTable(smallProfile());
    struct bindCase_t {
        int kind;
        const char* list;
        const char* column;
        uint64_t colour;
        double width;
        int kinds;
        double value;
        QString text;
    };
    const bindCase_t cases[] = {
        {sptTemperature, "spTemp", "tmprf", 0, 2.2, 5, 21.26, "21.3℃"},
        {sptHumidity, "spHumi", "humf", 1, 1.0, 1, 55.4, "55%"},
        {sptWindSpeed, "spSpd", "spdf", 2, 1.0, 49, 12.34, "12.3m/s"},
        {sptWindDirection, "spDir", "spapf", 3, 1.0, 1, -10, "350°"},
        {sptWindDirection, "spDir", "spapf", 3, 1.0, 1, 725, "5°"},
    };
    for (const bindCase_t& c : cases) {
        SCOPED_TRACE(c.list);
        specPointDrawning drawing;
        ASSERT_TRUE(setSpDrawningSource(drawing, table, {}, c.kind));
        ASSERT_EQ(drawing.spSourceList().size(), 1u);
        const specPointSource_t& source = drawing.spSourceList().front();
        EXPECT_EQ(source.listName, c.list);
        EXPECT_EQ(source.xColumn.code, c.column);
        EXPECT_EQ(source.yColumn.code, "hphef");
        EXPECT_EQ(source.colorIndex(), c.colour);
        EXPECT_DOUBLE_EQ(source.lineWidth(), c.width);
        EXPECT_EQ(source.allowedKinds, c.kinds);
        EXPECT_EQ(drawing.valueText(c.value), c.text);
    }
    // The wind direction's axis shows the reduced direction too.
    specPointDrawning direction;
    ASSERT_TRUE(setSpDrawningSource(direction, table, {}, sptWindDirection));
    EXPECT_EQ(direction.xLabelText(-10), "350");
    EXPECT_EQ(direction.xLabelText(370.5), "10.5");
    specPointDrawning temperature;
    ASSERT_TRUE(setSpDrawningSource(temperature, table, {}, sptTemperature));
    EXPECT_EQ(temperature.xLabelText(-10), "-10");
}

TEST(SpecPointBinding, RebindingReplacesAndUnknownKindsLeaveAlone) {
    auto table = kvTest::makeXyTable(smallProfile());
    specPointDrawning drawing;
    ASSERT_TRUE(setSpDrawningSource(drawing, table, {}, sptTemperature));
    ASSERT_TRUE(setSpDrawningSource(drawing, table, {}, sptWindSpeed));
    ASSERT_EQ(drawing.spSourceList().size(), 1u);
    EXPECT_EQ(drawing.spSourceList().front().listName, "spSpd");
    EXPECT_EQ(drawing.sourceCount(), 1u);
    EXPECT_FALSE(setSpDrawningSource(drawing, table, {}, sptNone));
    EXPECT_FALSE(setSpDrawningSource(drawing, table, {}, 5));
    EXPECT_FALSE(setSpDrawningSource(drawing, nullptr, {}, sptHumidity));
    EXPECT_EQ(drawing.spSourceList().front().listName, "spSpd");
}

TEST(SpecPointBinding, DirectionIsReducedToAFullCircle) {
    EXPECT_DOUBLE_EQ(reducedDirection(-10), 350);
    EXPECT_DOUBLE_EQ(reducedDirection(725), 5);
    EXPECT_DOUBLE_EQ(reducedDirection(360), 0);
}
