// The value-history graph of a component: one polyline per status value in
// the series colours from the right edge, its range (given, from the samples,
// opened for a flat line, widened by the level marks), the legend texts, the
// cursor read-out under the pointer and where its box goes, and a component
// that is gone or has nothing to show.
#include "gui/widgets/hwPanels/hardware/graphicLine.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/hardware/statusTestSupport.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using kvTest::captioned;
using kvTest::ramp;
using kvTest::scriptedComponent;

constexpr int graphWidth = 400;
// Samples enough for every pixel column.
constexpr size_t fullWidth = graphWidth - 1;
constexpr int graphHeight = 100;
constexpr double none = std::numeric_limits<double>::quiet_NaN();

QColor series(int i) {
    return DesignConfig::instance().seriesColor(size_t(i));
}
QColor palette(size_t i) {
    return DesignConfig::instance().color(i);
}
bool hasColour(const QImage& image, int x, int y, const QColor& colour) {
    return image.pixelColor(x, y).rgb() == colour.rgb();
}

class graphicLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        component = std::make_shared<scriptedComponent>(std::weak_ptr<hardware::zmBaseStationHardware>(), "c0",
                                                        "test");
        graph = std::make_unique<graphicLine>(nullptr, component);
        graph->resize(graphWidth, graphHeight);
        graph->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graph.get()));
    }
    void addLine(hwStatusItem item, std::vector<hwStatusPoint> points) {
        component->lines.push_back({std::move(item), std::move(points)});
    }

    std::shared_ptr<scriptedComponent> component;
    std::unique_ptr<graphicLine> graph;
};

} // namespace

TEST_F(graphicLineTest, LinesFromTheRightInSeriesColoursWithStackedLegends) {
    // Over the range 0..10 the first line lies on the bottom row, the second on row 1.
    addLine(captioned("A", 0, 10), ramp(50, 0.0, 0.0));
    addLine(captioned("B", 0, 10), ramp(30, 10.0, 0.0));
    const QImage image = kvTest::picture(*graph);
    // One sample per pixel column was asked for.
    ASSERT_EQ(component->asked, (std::vector<size_t>{graphWidth - 1, graphWidth - 1}));

    const int newest = graphWidth - 2;
    EXPECT_TRUE(hasColour(image, newest, graphHeight - 1, series(0)));
    EXPECT_TRUE(hasColour(image, newest - 48, graphHeight - 1, series(0)));
    EXPECT_FALSE(hasColour(image, newest - 50, graphHeight - 1, series(0)));
    EXPECT_FALSE(hasColour(image, newest + 1, graphHeight - 1, series(0)));
    EXPECT_TRUE(hasColour(image, newest, 1, series(1)));
    EXPECT_TRUE(hasColour(image, newest - 28, 1, series(1)));
    EXPECT_FALSE(hasColour(image, newest - 30, 1, series(1)));

    const auto& legends = graph->legends();
    ASSERT_EQ(legends.size(), 2u);
    EXPECT_EQ(legends[0].text, "A");
    EXPECT_EQ(legends[0].color, series(0));
    EXPECT_EQ(legends[0].box.topLeft(), QPoint(2, 2));
    EXPECT_EQ(legends[1].text, "B");
    EXPECT_EQ(legends[1].color, series(1));
    EXPECT_EQ(legends[1].box.topLeft(), QPoint(2, legends[0].box.bottom() + 1));
    EXPECT_TRUE(graph->alive());

    // Nothing is kept between paints: each asks again, and new samples replace the old line.
    component->lines = {{captioned("A", 0, 10), ramp(50, 10.0, 0.0)}};
    component->asked.clear();
    const QImage next = kvTest::picture(*graph);
    EXPECT_EQ(component->asked, std::vector<size_t>{graphWidth - 1});
    EXPECT_FALSE(hasColour(next, newest, graphHeight - 1, series(0)));
    EXPECT_TRUE(hasColour(next, newest, 1, series(0)));
    EXPECT_EQ(graph->legends().size(), 1u);
}

TEST_F(graphicLineTest, RangeFromSamplesFlatLinesAndLevelMarks) {
    struct rangeCase {
        const char* name;
        hwStatusItem item;
        std::vector<hwStatusPoint> points;
        int newestRow; // where the newest sample lies
    };
    hwStatusItem flatGiven = captioned("flat", 7.5, 7.5);
    hwStatusItem marked = captioned("marked", -10, 10);
    marked.marks = {{dt::trString("Minimal value"), -130.0}, {dt::trString("Maximal value"), 130.0}};
    const rangeCase cases[] = {
        // A constant line lies on the bottom row, whether the component gave its flat range or none.
        {"flat range given", flatGiven, ramp(20, 7.5, 0.0), graphHeight - 1},
        {"no range given", captioned("none", 0, 0), ramp(20, 7.5, 0.0), graphHeight - 1},
        // No range: the samples 5..24 give it, the newest (24) on row 1.
        {"range of the samples", captioned("samples", 3, 3), ramp(20, 24.0, -1.0), 1},
        // Marks outside the range widen it: 0 lies halfway between -130 and 130.
        {"marks widen", marked, ramp(20, 0.0, 0.0), graphHeight - 1 - (graphHeight - 2) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        component->lines = {{c.item, c.points}};
        const QImage image = kvTest::picture(*graph);
        EXPECT_TRUE(hasColour(image, graphWidth - 2, c.newestRow, series(0)));
        EXPECT_FALSE(hasColour(image, graphWidth - 2, c.newestRow - 1, series(0)));
        for (const hwStatusMark& mark : c.item.marks) {
            // The marks span the width on the rows of their values: the range's ends.
            const int row = mark.value < 0 ? graphHeight - 1 : 1;
            EXPECT_TRUE(hasColour(image, 100, row, palette(graphicLine::levelColorIndex))) << mark.value;
            EXPECT_TRUE(hasColour(image, graphWidth - 1, row, palette(graphicLine::levelColorIndex)));
        }
    }
}

TEST_F(graphicLineTest, LegendTexts) {
    struct legendCase {
        const char* caption;
        double nominal;
        double value;
        int decimals;
        const char* unit;
        const char* legend;
    };
    const legendCase cases[] = {
        {"Main power line", 12.34, none, 1, "V", "Main power line (12.3 V)"},
        {"Fan speed", none, 1500, 0, "RPM", "Fan speed: 1500RPM"},
        {"Main power line", 12.0, 12.31, 1, "V", "Main power line (12.0 V): 12.3V"},
        {"Receive bytes", none, none, 0, "Bytes", "Receive bytes (Bytes)"},
        {"Telemetry view", none, none, 0, "", "Telemetry view"},
        {"Plain", none, 3.14159, 2, "", "Plain: 3.14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        hwStatusItem item = captioned(c.caption);
        item.nominal = c.nominal;
        item.value = c.value;
        item.decimals = c.decimals;
        item.unit = dt::trString(c.unit);
        component->lines = {{item, ramp(10, 0.0, 0.1)}};
        graph->grab();
        ASSERT_EQ(graph->legends().size(), 1u);
        EXPECT_EQ(graph->legends()[0].text, c.legend);
    }
}

TEST_F(graphicLineTest, CursorReadsOutTheSamplesUnderIt) {
    hwStatusItem item = captioned("Fan speed", 0, graphWidth);
    item.decimals = 0;
    item.unit = dt::trString("RPM");
    addLine(item, ramp(fullWidth - 9, 0.0, 1.0)); // sample k has the value k and lies at x = 398 - k
    addLine(captioned("Short", 0, 1), ramp(20, 0.5, 0.0));

    // As the toolkit delivers the pointer: the graph follows it without a pressed button.
    QTest::mouseMove(graph.get(), {40, 50});
    ASSERT_EQ(graph->hoverX(), 40);
    // Only the first line reaches x = 40; of its samples at 41, 40 and 39 the last one read wins.
    ASSERT_EQ(graph->readout().size(), 1u);
    EXPECT_EQ(graph->readout()[0].text, "Fan speed: 359 RPM");
    EXPECT_EQ(graph->readout()[0].color, series(0));
    EXPECT_EQ(graph->hoverSecondValue(), 1359.0);
    // The second line was drawn last and has no sample there.
    EXPECT_FALSE(graph->hoverHit());
    QRect box = graph->readoutBox();
    EXPECT_EQ(box.left(), 43);
    EXPECT_EQ(box.top(), (graphHeight - 1 - box.height()) / 2);
    EXPECT_EQ(box.width(), graph->readout()[0].box.width());
    const QImage image = kvTest::picture(*graph);
    EXPECT_TRUE(hasColour(image, 40, 0, palette(graphicLine::cursorColorIndex)));

    // Near the right edge the box goes to the left of the cursor.
    QTest::mouseMove(graph.get(), {390, 50});
    ASSERT_EQ(graph->readout().size(), 2u);
    EXPECT_EQ(graph->readout()[0].text, "Fan speed: 9 RPM");
    EXPECT_EQ(graph->readout()[1].text, "Short: 0.50");
    EXPECT_EQ(graph->readout()[1].box.top(), graph->readout()[0].box.bottom() + 1);
    box = graph->readoutBox();
    EXPECT_EQ(box.right(), 390 - 3 - 1);
    EXPECT_EQ(box.height(), graph->readout()[0].box.height() + graph->readout()[1].box.height());
}

TEST_F(graphicLineTest, PointerPositionRoundsHalvesUp) {
    addLine(captioned("A", 0, graphWidth), ramp(fullWidth, 0.0, 1.0));
    const struct {
        double x;
        int hoverX;
        bool readout;
    } cases[] = {{40.4, 40, true}, {40.5, 41, true}, {39.5, 40, true}, {-0.4, 0, true}, {-0.6, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        kvTest::movePointer(*graph, {40.0, 50.0});
        kvTest::movePointer(*graph, {c.x, 50.0});
        EXPECT_EQ(graph->hoverX(), c.hoverX);
        EXPECT_EQ(graph->hoverHit(), c.readout);
        EXPECT_EQ(graph->readout().empty(), !c.readout);
    }
}

TEST_F(graphicLineTest, LeavingOrDisabledHoverShowsNoCursor) {
    addLine(captioned("A", 0, graphWidth), ramp(fullWidth, 0.0, 1.0));
    kvTest::movePointer(*graph, {60.0, 50.0});
    ASSERT_FALSE(graph->readout().empty());
    kvTest::leave(*graph);
    EXPECT_EQ(graph->hoverX(), -1);
    EXPECT_FALSE(graph->hoverHit());
    EXPECT_TRUE(graph->readout().empty());
    EXPECT_FALSE(hasColour(kvTest::picture(*graph), 60, 0, palette(graphicLine::cursorColorIndex)));

    EXPECT_TRUE(graph->hasMouseTracking());
    graph->disableHover();
    EXPECT_FALSE(graph->hasMouseTracking());
    EXPECT_FALSE(graph->hoverEnabled());
    kvTest::movePointer(*graph, {60.0, 50.0});
    EXPECT_EQ(graph->hoverX(), -1);
    EXPECT_TRUE(graph->readout().empty());
    EXPECT_FALSE(hasColour(kvTest::picture(*graph), 60, 0, palette(graphicLine::cursorColorIndex)));
}

TEST_F(graphicLineTest, LinesWithoutDataAreLeftOut) {
    // No lines at all: nothing drawn, still alive.
    EXPECT_TRUE(graph->refresh());
    EXPECT_TRUE(graph->legends().empty());

    addLine(captioned("refused"), ramp(10, 0.0, 1.0));
    component->lines.back().answers = false;
    addLine(captioned("one sample"), ramp(1, 0.0, 1.0));
    addLine(captioned("drawn", 0, 10), ramp(10, 10.0, 0.0));
    const QImage image = kvTest::picture(*graph);
    ASSERT_EQ(graph->legends().size(), 1u);
    EXPECT_EQ(graph->legends()[0].text, "drawn");
    // A line keeps the colour of its index.
    EXPECT_EQ(graph->legends()[0].color, series(2));
    EXPECT_TRUE(hasColour(image, graphWidth - 2, 1, series(2)));
}

TEST_F(graphicLineTest, GoneComponentDrawsNothingFromThenOn) {
    addLine(captioned("A", 0, 10), ramp(10, 1.0, 0.0));
    ASSERT_TRUE(graph->refresh());
    ASSERT_EQ(graph->legends().size(), 1u);
    graphicLine hidden(nullptr, component);
    component.reset();
    // Refresh paints only a visible graph: a hidden one cannot learn that the component went.
    EXPECT_TRUE(hidden.refresh());
    EXPECT_FALSE(graph->refresh());
    EXPECT_FALSE(graph->alive());
    EXPECT_TRUE(graph->legends().empty());
    EXPECT_FALSE(graph->refresh());
}
