#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/qAnimPointer.h"
#include "support/drawningTestSupport.h"
#include "support/guiTestApp.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using kvTest::makeXyTable;
using kvTest::sendMouse;
using kvTest::xy_t;

namespace {

std::vector<xy_t> line(int count, double dx = 1.0, double dy = 10.0) {
    std::vector<xy_t> points;
    for (int i = 0; i < count; ++i)
        points.push_back({i * dx, i * dy});
    return points;
}

bool finiteRanges(const simpleDrawingWidget::ranges_t& r) {
    return std::isfinite(r.minX) && std::isfinite(r.maxX) && std::isfinite(r.minY) && std::isfinite(r.maxY);
}

// Temperature waves over rising heights; the records inside() stay within their ranges.
std::vector<xy_t> waves(int count) {
    std::vector<xy_t> points;
    for (int i = 0; i < count; ++i)
        points.push_back({20 * std::sin(i / 7.0), 10.0 * i});
    return points;
}

xy_t inside(int k) {
    return {15 * std::sin(k * 0.3), 2000.0 - 7.0 * k};
}

// Record k of inside() appended, with the temperature of record `record` set
// to x in the same change (none: -1).
void appendInside(meteoSession::telemetryDataClass& table, int k, int record = -1, double x = 0) {
    const auto lock = table.lockWrite();
    if (record >= 0)
        table.telemetry().records()[static_cast<size_t>(record)].humiTempFilt.temperature = x;
    table.appendRecord(kvTest::xyRecord(inside(k), static_cast<double>(table.recordCount())), &lock);
}

// What a graph of the fixture's size draws of these sources from scratch.
QImage drawnFromScratch(const std::vector<drawSource_t>& sources) {
    simpleDrawingWidget fresh;
    kvTest::showAt(fresh, 400, 300);
    for (const drawSource_t& source : sources)
        fresh.addSource(source);
    return fresh.renderedPixmap().toImage();
}

bool sameRanges(const simpleDrawingWidget::ranges_t& a, const simpleDrawingWidget::ranges_t& b) {
    return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
}

// A Ctrl + left drag in widget pixels, as the mouse makes it.
void ctrlDrag(simpleDrawingWidget& graph, QPointF from, QPointF to) {
    sendMouse(graph, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(graph, QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(graph, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::ControlModifier);
}

class SimpleDrawing : public ::testing::Test {
protected:
    void SetUp() override { kvTest::showAt(graph, 400, 300); }

    // A source over a new table that lives as long as the test.
    drawSource_t kept(const std::vector<xy_t>& points, uint64_t colour = 0) {
        tables.push_back(makeXyTable(points));
        return kvTest::tableSource(tables.back(), colour);
    }

    // Temperature and humidity of the table on the graph; the sources.
    std::vector<drawSource_t>
    showTemperatureAndHumidity(const std::shared_ptr<meteoSession::telemetryDataClass>& table) {
        std::vector<drawSource_t> curves{kvTest::tableSource(table, 0),
                                         kvTest::tableSource(table, 1, "humf")};
        for (const drawSource_t& curve : curves)
            graph.addSource(curve);
        return curves;
    }

    std::vector<std::shared_ptr<meteoSession::telemetryDataClass>> tables;
    simpleDrawingWidget graph;
};

} // namespace

TEST_F(SimpleDrawing, EmptyGraphShowsNoData) {
    EXPECT_FALSE(graph.isReady());
    EXPECT_EQ(graph.sourceCount(), 0u);
    // A source without a data getter is not taken.
    graph.addSource(drawSource_t{});
    EXPECT_EQ(graph.sourceCount(), 0u);
    EXPECT_FALSE(graph.isReady());
}

TEST_F(SimpleDrawing, AllNegativeXRangeEndsAtTheLargest) {
    graph.addSource(kept({{-50, 0}, {-30, 500}, {-10, 1000}}));
    const auto r = graph.dataRanges();
    EXPECT_EQ(r.minX, -50);
    EXPECT_EQ(r.maxX, -10);
    EXPECT_EQ(r.minY, 0);
    EXPECT_EQ(r.maxY, 1000);
    EXPECT_TRUE(graph.isReady());
}

struct flatCase_t {
    const char* name;
    std::vector<xy_t> points;
    simpleDrawingWidget::ranges_t ranges;
};

class SimpleDrawingFlat : public SimpleDrawing, public ::testing::WithParamInterface<flatCase_t> {};

TEST_P(SimpleDrawingFlat, FlatRangeIsWidenedAndTheCurveDrawn) {
    const flatCase_t& c = GetParam();
    graph.addSource(kept(c.points));
    const auto r = graph.dataRanges();
    EXPECT_EQ(r.minX, c.ranges.minX);
    EXPECT_EQ(r.maxX, c.ranges.maxX);
    EXPECT_EQ(r.minY, c.ranges.minY);
    EXPECT_EQ(r.maxY, c.ranges.maxY);
    ASSERT_TRUE(graph.isReady());
    EXPECT_TRUE(finiteRanges(graph.viewRanges()));
    for (const xy_t& p : c.points) {
        EXPECT_TRUE(std::isfinite(graph.valueToPixelX(p.x)));
        EXPECT_TRUE(std::isfinite(graph.valueToPixelY(p.y)));
    }
    const QColor curve = DesignConfig::instance().color(0);
    EXPECT_GT(kvTest::pixelsOf(graph.renderedPixmap().toImage(), curve, 30), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleDrawingFlat,
    ::testing::Values(flatCase_t{"AllHeightsEqual", {{-5, 150}, {0, 150}, {5, 150}}, {-5, 5, 149, 151}},
                      flatCase_t{"OneRecordRepeated", {{3, 150}, {3, 150}, {3, 150}, {3, 150}}, {2, 4, 149, 151}},
                      flatCase_t{"AllValuesEqual", {{-5, 0}, {-5, 100}, {-5, 200}}, {-6, -4, 0, 200}}),
    [](const ::testing::TestParamInfo<flatCase_t>& info) { return info.param.name; });

// ------------------------------------------------------------------ labels

struct thinCase_t {
    const char* name;
    std::vector<QString> texts;
    std::vector<QString> kept;
    double spacing = 20; // half widths are 12
};

class LabelThinning : public ::testing::TestWithParam<thinCase_t> {};

TEST_P(LabelThinning, DropsEverySecondLabelWhileNeighboursOverlap) {
    std::vector<simpleDrawingWidget::axisLabel_t> labels;
    double x = 0;
    for (const QString& text : GetParam().texts) {
        labels.push_back({text, x, 0, 12, 0});
        x += GetParam().spacing;
    }
    simpleDrawingWidget::thinLabels(labels);
    std::vector<QString> kept;
    for (const auto& label : labels)
        kept.push_back(label.text);
    EXPECT_EQ(kept, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelThinning,
    ::testing::Values(thinCase_t{"EqualLengthsLoseTheSecond",
                                 {"10", "20", "30", "40", "50", "60", "70"},
                                 {"10", "30", "50", "70"}},
                      thinCase_t{"ShorterSecondLosesTheFirst",
                                 {"-1000", "-990", "-980", "-970", "-960", "-950"},
                                 {"-990", "-970", "-950"}},
                      thinCase_t{"ApartStayAll", {"1", "2", "3"}, {"1", "2", "3"}, 25}),
    [](const ::testing::TestParamInfo<thinCase_t>& info) { return info.param.name; });

TEST(LabelThinningRepeats, ThinsUntilNoNeighboursOverlap) {
    std::vector<simpleDrawingWidget::axisLabel_t> labels;
    for (int i = 0; i < 40; ++i)
        labels.push_back({QString::number(i * 10 + 100), i * 5.0, 0, 30, 0});
    simpleDrawingWidget::thinLabels(labels);
    ASSERT_GE(labels.size(), 1u);
    EXPECT_LT(labels.size(), 40u);
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_LT(labels[i - 1].x + labels[i - 1].halfWidth, labels[i].x - labels[i].halfWidth);
}

TEST_F(SimpleDrawing, DrawnXLabelsDoNotOverlap) {
    graph.resize(160, 300);
    graph.addSource(kept(line(50, 1234.5, 10)));
    graph.updateGraph(true);
    const auto& labels = graph.drawnXLabels();
    ASSERT_FALSE(labels.empty());
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_LT(labels[i - 1].x + labels[i - 1].halfWidth, labels[i].x - labels[i].halfWidth);
}

TEST_F(SimpleDrawing, LabelsAtTheEndsAreDrawnWhole) {
    // The grid value 100 next to the plot's right end, 3 pixels before the
    // edge (X from 11 to 100.5: the view ends at 101; labels 20 ... 100, of
    // which thinning keeps every second from the first).
    std::vector<xy_t> points = line(21, 4.475, 10);
    for (xy_t& point : points)
        point.x += 11;
    graph.addSource(kept(points));
    const auto& labels = graph.drawnXLabels();
    ASSERT_FALSE(labels.empty());
    const double right = graph.renderedPixmap().width() - 1;
    EXPECT_GT(labels.back().x + (labels.back().textRight - labels.back().textLeft) / 2, right)
        << "the case needs a label reaching beyond the edge";
    for (const auto& label : labels) {
        EXPECT_GE(label.textLeft, 0) << label.text.toStdString();
        EXPECT_LE(label.textRight, right) << label.text.toStdString();
    }
}

TEST_F(SimpleDrawing, GridStepIsTheSmallestWithLinesFarEnoughApart) {
    graph.addSource(kept(line(30, 3.7, 123)));
    ASSERT_TRUE(graph.isReady());
    const QRect plot = graph.plotRectangle();
    const auto view = graph.viewRanges();
    const double spacing = graph.gridSpacing();
    EXPECT_EQ(spacing, DesignConfig::instance().graphSpacing * graph.devicePixelRatioAtStart());
    const auto check = [&](double step, double range, int pixels) {
        const double apart = pixels / (range / step);
        EXPECT_GT(apart, spacing);
        // The next smaller round step would bring the lines too close.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double smaller = std::abs(mantissa - 1) < 1e-9 ? step / 2 : (std::abs(mantissa - 5) < 1e-9 ? step / 2 : step / 2.5);
        EXPECT_LE(pixels / (range / smaller), spacing) << step;
    };
    check(graph.gridStepXValue(), view.maxX - view.minX, plot.width());
    check(graph.gridStepYValue(), view.maxY - view.minY, plot.height());
}

// ------------------------------------------------------------------ zoom

TEST_F(SimpleDrawing, CtrlDragRightZoomsLeftUnzooms) {
    graph.addSource(kept(line(101)));
    ASSERT_TRUE(graph.isReady());
    const double dpr = graph.devicePixelRatioF();
    const double x1 = graph.pixelToValueX(static_cast<int>(100 * dpr));
    const double x2 = graph.pixelToValueX(static_cast<int>(200 * dpr));
    const double y1 = graph.pixelToValueY(static_cast<int>(100 * dpr));
    const double y2 = graph.pixelToValueY(static_cast<int>(200 * dpr));
    ctrlDrag(graph, {100, 100}, {200, 200});
    ASSERT_TRUE(graph.isZoomed());
    EXPECT_FALSE(graph.rubberBandActive());
    const auto view = graph.viewRanges();
    EXPECT_DOUBLE_EQ(view.minX, x1);
    EXPECT_DOUBLE_EQ(view.maxX, x2);
    EXPECT_DOUBLE_EQ(view.minY, std::min(y1, y2));
    EXPECT_DOUBLE_EQ(view.maxY, std::max(y1, y2));

    ctrlDrag(graph, {200, 100}, {150, 100});
    EXPECT_FALSE(graph.isZoomed());
    const auto back = graph.viewRanges();
    EXPECT_EQ(back.minX, 0);
    EXPECT_EQ(back.maxX, 100);
    EXPECT_EQ(back.maxY, 1000);
}

TEST_F(SimpleDrawing, ShortDragOnlyRemovesTheBand) {
    graph.addSource(kept(line(101)));
    const auto before = graph.viewRanges();
    const double dpr = graph.devicePixelRatioF();
    sendMouse(graph, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(graph.rubberBandActive());
    sendMouse(graph, QEvent::MouseMove, {100 + 4 / dpr, 180}, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(graph, QEvent::MouseButtonRelease, {100 + 4 / dpr, 180}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(graph.rubberBandActive());
    EXPECT_FALSE(graph.isZoomed());
    const auto after = graph.viewRanges();
    EXPECT_EQ(after.minX, before.minX);
    EXPECT_EQ(after.maxX, before.maxX);
    // Not zoomed, a leftward drag changes nothing either.
    ctrlDrag(graph, {200, 100}, {100, 100});
    EXPECT_FALSE(graph.isZoomed());
}

TEST_F(SimpleDrawing, HorizontalDragZoomsWithoutAFlatRange) {
    graph.addSource(kept(line(101)));
    ctrlDrag(graph, {100, 150}, {250, 150});
    ASSERT_TRUE(graph.isZoomed());
    const auto view = graph.viewRanges();
    EXPECT_TRUE(finiteRanges(view));
    EXPECT_LT(view.minY, view.maxY);
    EXPECT_TRUE(graph.isReady());
}

TEST_F(SimpleDrawing, ZoomStaysWhileRecordsArriveAndUnzoomTakesThemAll) {
    auto table = makeXyTable(line(101));
    graph.addSource(kvTest::tableSource(table));
    ctrlDrag(graph, {100, 100}, {200, 200});
    ASSERT_TRUE(graph.isZoomed());
    const auto zoomedView = graph.viewRanges();
    kvTest::appendXyRecord(*table, {300, 5000});
    graph.updTmrShoot();
    const auto still = graph.viewRanges();
    EXPECT_EQ(still.minX, zoomedView.minX);
    EXPECT_EQ(still.maxY, zoomedView.maxY);
    EXPECT_EQ(graph.dataRanges().maxY, 1000); // frozen while zoomed
    ctrlDrag(graph, {250, 100}, {100, 100});
    ASSERT_FALSE(graph.isZoomed());
    EXPECT_EQ(graph.dataRanges().maxY, 5000);
    EXPECT_EQ(graph.dataRanges().maxX, 300);
    EXPECT_EQ(graph.viewRanges().maxY, 5000);
}

TEST_F(SimpleDrawing, CtrlPressBeforeDataStartsNoBand) {
    sendMouse(graph, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(graph.rubberBandActive());
    sendMouse(graph, QEvent::MouseButtonRelease, {200, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(graph.isZoomed());
}

// ------------------------------------------------------------------ pointer

TEST_F(SimpleDrawing, AnimatedPointerOnlyForARecordInsideTheWidget) {
    graph.addSource(kept(line(21)));
    ASSERT_TRUE(graph.isReady());
    EXPECT_EQ(graph.animatedShowPointByDataIndex(21), -1);
    EXPECT_EQ(graph.animatedShowPointByDataIndex(-1), -1);
    EXPECT_TRUE(graph.findChildren<QAnimPointer*>().isEmpty());
    const double y = graph.animatedShowPointByDataIndex(10);
    EXPECT_EQ(y, static_cast<int>(graph.valueToWidgetY(100)));
    EXPECT_EQ(graph.findChildren<QAnimPointer*>().size(), 1);
    // Zoomed into the upper right, the first record lies outside the widget.
    ctrlDrag(graph, {250, 40}, {390, 120});
    ASSERT_TRUE(graph.isZoomed());
    EXPECT_EQ(graph.animatedShowPointByDataIndex(0), -1);
}

TEST_F(SimpleDrawing, PointerGoesWhenTheSourcesChange) {
    graph.addSource(kept(line(21)));
    ASSERT_GE(graph.animatedShowPointByDataIndex(10), 0);
    auto pointers = graph.findChildren<QAnimPointer*>();
    ASSERT_EQ(pointers.size(), 1);
    QPointer<QAnimPointer> pointer = pointers.front();
    graph.clearSources();
    pointer->onUpdTmr();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pointer.isNull());
}

// ------------------------------------------------------------------ polling

TEST_F(SimpleDrawing, SourceOfADestroyedTableGoesAtTheNextCycle) {
    auto table = makeXyTable(line(21));
    graph.addSource(kvTest::tableSource(table));
    ASSERT_TRUE(graph.isReady());
    table.reset();
    graph.updTmrShoot();
    EXPECT_FALSE(graph.isReady());
    EXPECT_GT(graph.dataRanges().minX, graph.dataRanges().maxX);
}

TEST(SimpleDrawingHidden, HiddenWidgetDoesNoWork) {
    auto table = makeXyTable(line(21));
    drawSource_t source = kvTest::tableSource(table);
    int revisions = 0;
    int reads = 0;
    source.getRevision = [&revisions, inner = source.getRevision] {
        ++revisions;
        return inner();
    };
    source.getData = [&reads, inner = source.getData](const kvBaseTypes::descriptedStrVectorIface*& out) {
        ++reads;
        return inner(out);
    };
    simpleDrawingWidget graph;
    graph.resize(300, 200);
    graph.addSource(source);
    kvTest::appendXyRecord(*table, {30, 300});
    revisions = 0;
    reads = 0;
    const int renders = graph.renderCount();
    graph.updTmrShoot();
    graph.updTmrShoot();
    EXPECT_EQ(revisions, 0);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(graph.renderCount(), renders);
    kvTest::showAt(graph, 300, 200);
    graph.updTmrShoot();
    EXPECT_GT(revisions, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(graph.dataRanges().maxY, 300);
}

TEST_F(SimpleDrawing, SourcesChangedTogetherRenderOnce) {
    auto first = makeXyTable(line(21));
    auto second = makeXyTable(line(21, 2));
    graph.addSource(kvTest::tableSource(first));
    graph.addSource(kvTest::tableSource(second, 1));
    graph.updTmrShoot();
    const int renders = graph.renderCount();
    kvTest::appendXyRecord(*first, {30, 500});
    kvTest::appendXyRecord(*second, {60, 700});
    // Cycles without a repaint (a repaint runs a cycle of its own).
    graph.updateGraph(false);
    EXPECT_EQ(graph.renderCount(), renders + 1);
    EXPECT_EQ(graph.dataRanges().maxY, 700);
    EXPECT_EQ(graph.dataRanges().maxX, 60);
    graph.updateGraph(false);
    graph.updTmrShoot();
    EXPECT_EQ(graph.renderCount(), renders + 1);
}

TEST_F(SimpleDrawing, RenderWithoutADataChangeDoesNotReadTheTable) {
    auto table = makeXyTable(line(41, 1.5, 7));
    drawSource_t source = kvTest::tableSource(table);
    int reads = 0;
    source.getData = [&reads, inner = source.getData](const kvBaseTypes::descriptedStrVectorIface*& out) {
        ++reads;
        return inner(out);
    };
    graph.addSource(source);
    graph.addSource(kept(line(41, 2.5, 9), 1));
    const int readsAfterFirst = reads;
    EXPECT_EQ(readsAfterFirst, 1); // ranges and curves of one cycle share one pass
    const QImage drawn = graph.renderedPixmap().toImage();
    graph.forceRedraw();
    QEvent style(QEvent::StyleChange);
    QApplication::sendEvent(&graph, &style);
    graph.updTmrShoot();
    EXPECT_EQ(reads, readsAfterFirst);
    // The values kept draw the same pixels as a graph that reads the table.
    EXPECT_TRUE(graph.renderedPixmap().toImage() == drawn);
    simpleDrawingWidget fresh;
    kvTest::showAt(fresh, 400, 300);
    fresh.addSource(kvTest::tableSource(table));
    fresh.addSource(kvTest::tableSource(tables.back(), 1));
    EXPECT_TRUE(fresh.renderedPixmap().toImage() == drawn);
    // A change is read at the next cycle.
    kvTest::appendXyRecord(*table, {80, 400});
    graph.updTmrShoot();
    EXPECT_EQ(reads, readsAfterFirst + 1);
    EXPECT_EQ(graph.dataRanges().maxX, 100);
}

TEST_F(SimpleDrawing, SuspendedUpdatesRenderOnceOnResume) {
    const int renders = graph.renderCount();
    graph.suspendUpdates();
    graph.clearSources();
    graph.addSource(kept(line(21)));
    graph.addSource(kept(line(21, 2), 1));
    EXPECT_EQ(graph.renderCount(), renders);
    graph.resumeUpdates();
    EXPECT_EQ(graph.renderCount(), renders + 1);
    EXPECT_TRUE(graph.isReady());
}

TEST_F(SimpleDrawing, ResizeAndStyleChangeRenderAgain) {
    graph.addSource(kept(line(21)));
    int renders = graph.renderCount();
    graph.resize(500, 350);
    graph.updTmrShoot();
    EXPECT_EQ(graph.renderCount(), renders + 1);
    EXPECT_EQ(graph.renderedPixmap().size(), QSize(500, 350) * graph.devicePixelRatioF());
    renders = graph.renderCount();
    QEvent style(QEvent::StyleChange);
    QApplication::sendEvent(&graph, &style);
    graph.updTmrShoot();
    EXPECT_EQ(graph.renderCount(), renders + 1);
    graph.updTmrShoot();
    EXPECT_EQ(graph.renderCount(), renders + 1);
}

TEST_F(SimpleDrawing, LabelCallbacksWriteTheGridValues) {
    graph.setCallback([](double v) { return QString("x%1").arg(v); });
    graph.addSource(kept(line(21)));
    ASSERT_FALSE(graph.drawnXLabels().empty());
    for (const auto& label : graph.drawnXLabels())
        EXPECT_TRUE(label.text.startsWith("x")) << label.text.toStdString();
}

// ------------------------------------------------------------------ device pixel ratio

class GraphDevicePixelRatio : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { DesignConfig::instance().loadFromOptions(&kvTest::guiApplication()); }
};

TEST_P(GraphDevicePixelRatio, MinGridSpacingIs60AtRatio2) {
    if (qApp->devicePixelRatio() != 2)
        GTEST_SKIP() << "run with QT_SCALE_FACTOR=2 (CTest: drawningsScaleFactor2)";
    DesignConfig::instance().setDesign(GetParam());
    simpleDrawingWidget graph;
    EXPECT_EQ(graph.devicePixelRatioAtStart(), 2.0);
    kvTest::showAt(graph, 300, 200);
    auto table = makeXyTable(line(21));
    graph.addSource(kvTest::tableSource(table));
    ASSERT_TRUE(graph.isReady());
    EXPECT_EQ(graph.gridSpacing(), 60.0);
    EXPECT_EQ(graph.renderedPixmap().size(), QSize(600, 400));
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, GraphDevicePixelRatio,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex));

// ------------------------------------------------------------------ records over the base image

TEST_F(SimpleDrawing, RecordsInsideTheRangesDrawOnlyTheNewestAndGiveThePixelsOfARenderFromScratch) {
    auto table = makeXyTable(waves(400));
    const std::vector<drawSource_t> curves = showTemperatureAndHumidity(table);
    const auto ranges = graph.dataRanges();
    const int fullRenders = graph.fullRenderCount();
    const int renders = graph.renderCount();
    // A record a cycle past two chunk ends, five in one change, one along
    // with a rework of a record near the newest.
    for (int k = 0; k < 150; ++k) {
        if (k == 100) {
            const auto lock = table->lockWrite();
            for (int n = 0; n < 5; ++n)
                table->appendRecord(kvTest::xyRecord(inside(200 + n), 0), &lock);
        } else if (k == 120) {
            appendInside(*table, k, static_cast<int>(table->recordCount()) - 20, -3.0);
        } else {
            appendInside(*table, k);
        }
        graph.updTmrShoot();
        if (k % 50 == 49 || k == 100 || k == 120) {
            ASSERT_TRUE(graph.renderedPixmap().toImage() == drawnFromScratch(curves)) << "after record " << k;
        }
    }
    EXPECT_TRUE(sameRanges(graph.dataRanges(), ranges));
    EXPECT_EQ(graph.fullRenderCount(), fullRenders);
    EXPECT_EQ(graph.renderCount(), renders + 150);
}

TEST_F(SimpleDrawing, NewTopsRedrawAllOnlyWhenTheScaleMovesAndGiveThePixelsOfARenderFromScratch) {
    // Heights 0 ... 3,990 m, then 150 records each 10 m above the last: the
    // view's top (whole 100 m) moves at 4,010 m and every 100 m after, up to
    // 5,410 m: 15 times. The temperatures stay inside their range.
    auto table = makeXyTable(waves(400));
    const std::vector<drawSource_t> curves = showTemperatureAndHumidity(table);
    const int fullRenders = graph.fullRenderCount();
    const int renders = graph.renderCount();
    for (int k = 0; k < 150; ++k) {
        const xy_t top{15 * std::sin(k * 0.3), 4000.0 + 10.0 * k};
        kvTest::appendXyRecord(*table, top);
        graph.updTmrShoot();
        ASSERT_EQ(graph.dataRanges().maxY, top.y);
        if (k % 10 <= 2 || k % 50 == 49) {
            ASSERT_TRUE(graph.renderedPixmap().toImage() == drawnFromScratch(curves)) << "after record " << k;
        }
    }
    EXPECT_EQ(graph.viewRanges().maxY, 5500);
    EXPECT_EQ(graph.fullRenderCount(), fullRenders + 15);
    EXPECT_EQ(graph.renderCount(), renders + 150);
}

TEST_F(SimpleDrawing, AChangeInsideTheBaseImageDrawsItAgain) {
    auto table = makeXyTable(waves(400));
    const std::vector<drawSource_t> curves = showTemperatureAndHumidity(table);
    int fullRenders = graph.fullRenderCount();
    // No new record: read and drawn again at once.
    {
        const auto lock = table->lockWrite();
        table->telemetry().records()[10].humiTempFilt.temperature = -4;
        table->notifyDataChanged();
    }
    graph.updTmrShoot();
    EXPECT_EQ(graph.fullRenderCount(), fullRenders + 1);
    EXPECT_TRUE(graph.renderedPixmap().toImage() == drawnFromScratch(curves));
    // Along with a new record: when the check of older records comes by.
    fullRenders = graph.fullRenderCount();
    appendInside(*table, 0, 200, 4.0);
    for (int k = 1; k < 20 && graph.fullRenderCount() == fullRenders; ++k) {
        graph.updTmrShoot();
        appendInside(*table, k);
    }
    graph.updTmrShoot();
    EXPECT_EQ(graph.fullRenderCount(), fullRenders + 1);
    EXPECT_TRUE(graph.renderedPixmap().toImage() == drawnFromScratch(curves));
    // Another background in the widget's palette, no style change: all of it in the new one.
    const QColor background(10, 200, 30);
    QPalette palette = graph.palette();
    palette.setColor(QPalette::Current, graph.backgroundRole(), background);
    graph.setPalette(palette);
    fullRenders = graph.fullRenderCount();
    appendInside(*table, 30);
    graph.updTmrShoot();
    EXPECT_EQ(graph.fullRenderCount(), fullRenders + 1);
    EXPECT_EQ(graph.renderedPixmap().toImage().pixelColor(1, 1), background);
}

TEST_F(SimpleDrawing, CurvesOfTablesOfOtherLengthsKeepTheOrderOfARenderFromScratch) {
    auto longer = makeXyTable(waves(400));
    auto shorter = makeXyTable(waves(300));
    const std::vector<drawSource_t> curves{kvTest::tableSource(longer, 0), kvTest::tableSource(shorter, 1)};
    for (const drawSource_t& curve : curves)
        graph.addSource(curve);
    // The shorter table's new chunks belong under the longer one's later chunks.
    for (int k = 0; k < 140; ++k) {
        appendInside(k % 2 ? *longer : *shorter, k);
        graph.updTmrShoot();
    }
    EXPECT_TRUE(graph.renderedPixmap().toImage() == drawnFromScratch(curves));
}
