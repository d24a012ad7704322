// The map painter driven by real mouse and wheel events, its layers, icons
// and paths, and what its render puts into the pixmap.
#include "gui/widgets/guiWidgets/mapPainter/mapObjects.h"
#include "gui/widgets/guiWidgets/mapPainter/mapPainter.h"

#include "support/tempDir.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Records what the painter tells it and clamps the zoom to its limits.
class recordingLayer : public mpLayerBase {
public:
    recordingLayer(mapPainter* owner, int minZoom, int maxZoom)
        : mpLayerBase(owner), minZoom_(minZoom), maxZoom_(maxZoom) {}
    void setViewSize(int width, int height) override { sizes.emplace_back(width, height); }
    int setZoom(int zoom, int, int) override { return zoom < 0 ? zoom : std::clamp(zoom, minZoom_, maxZoom_); }

    std::vector<QSize> sizes;

private:
    int minZoom_;
    int maxZoom_;
};

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void sendWheel(QWidget& widget, QPoint at, QPoint angleDelta) {
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

bool isTrackGreen(const QColor& c) {
    return c.green() > 150 && c.red() < 120 && c.blue() < 120;
}

// Green track pixels within radius of a point.
int greenAround(const QImage& image, QPointF at, int radius) {
    int count = 0;
    for (int y = int(at.y()) - radius; y <= int(at.y()) + radius; ++y)
        for (int x = int(at.x()) - radius; x <= int(at.x()) + radius; ++x)
            if (image.rect().contains(x, y) && isTrackGreen(image.pixelColor(x, y)))
                ++count;
    return count;
}

// A 400 x 300 painter over Yekaterinburg at zoom 10, shown and painted once.
class MapPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.resize(400, 300);
        map.setCenter(56.84, 60.6);
        map.setZoom(10);
        map.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
        map.repaint();
    }

    QPointF geoPixel(double lat, double lon) const { return map.pixmapPointOf(lat, lon); }

    mapPainter map{nullptr, 256};
};

} // namespace

TEST_F(MapPainterTest, WheelTurnKeepsThePointUnderTheCursor) {
    struct wheelCase {
        QPoint cursor;
        int delta;
        int zoomAfter;
    };
    for (const auto& c : {wheelCase{{100, 80}, 120, 11}, wheelCase{{330, 240}, 120, 12}, wheelCase{{20, 270}, -120, 11},
                          wheelCase{{200, 150}, 0, 10}}) {
        SCOPED_TRACE("cursor " + std::to_string(c.cursor.x()) + "," + std::to_string(c.cursor.y()) + " delta " +
                     std::to_string(c.delta));
        sendMouse(map, QEvent::MouseMove, c.cursor, Qt::NoButton);
        const kvUtils::mapPoint_t under = map.geoAt(QPointF(c.cursor));
        sendWheel(map, c.cursor, QPoint(c.delta == 0 ? 120 : 0, c.delta));
        EXPECT_EQ(map.zoom(), c.zoomAfter); // a horizontal turn (no vertical delta) zooms out
        const QPointF now = map.pixmapPointOf(under.x, under.y);
        EXPECT_NEAR(now.x(), c.cursor.x(), 1.0);
        EXPECT_NEAR(now.y(), c.cursor.y(), 1.0);
    }
}

TEST_F(MapPainterTest, DoubleClickZoomsInOneLevelOnThePoint) {
    const QPoint click(300, 90);
    const kvUtils::mapPoint_t target = map.geoAt(QPointF(click));
    QTest::mouseDClick(&map, Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_EQ(map.zoom(), 11);
    EXPECT_NEAR(map.centerLat(), target.x, 1e-9);
    EXPECT_NEAR(map.centerLon(), target.y, 1e-9);
}

TEST_F(MapPainterTest, LeftDragMovesTheContentAndOtherButtonsDoNot) {
    const QPointF before = geoPixel(56.84, 60.6);
    // The right and middle buttons neither start a drag ...
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        sendMouse(map, QEvent::MouseButtonPress, {100, 100}, button);
        sendMouse(map, QEvent::MouseMove, {160, 130}, button);
        sendMouse(map, QEvent::MouseButtonRelease, {160, 130}, button);
        EXPECT_EQ(geoPixel(56.84, 60.6), before);
    }
    // ... nor end one.
    sendMouse(map, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    sendMouse(map, QEvent::MouseMove, {130, 110}, Qt::LeftButton);
    sendMouse(map, QEvent::MouseButtonRelease, {130, 110}, Qt::RightButton);
    sendMouse(map, QEvent::MouseMove, {150, 125}, Qt::LeftButton);
    const QPointF dragged = geoPixel(56.84, 60.6);
    EXPECT_NEAR(dragged.x() - before.x(), 50.0, 1.0);
    EXPECT_NEAR(dragged.y() - before.y(), 25.0, 1.0);
    sendMouse(map, QEvent::MouseButtonRelease, {150, 125}, Qt::LeftButton);
    sendMouse(map, QEvent::MouseMove, {10, 10}, Qt::NoButton);
    EXPECT_EQ(geoPixel(56.84, 60.6), dragged);
}

TEST(MapPainter, ZeroSizeWidgetHasAnEmptyPixmap) {
    mapPainter map(nullptr, 256);
    auto* layer = new recordingLayer(&map, 0, 20);
    map.addLayer(layer);
    map.resize(0, 0);
    map.updatePixmapSize();
    map.render();
    EXPECT_EQ(map.pixmap().size(), QSize(0, 0));
    ASSERT_FALSE(layer->sizes.empty());
    EXPECT_EQ(layer->sizes.back(), QSize(0, 0));
}

TEST(MapPainter, ZoomClampedByALayerIsKeptAndReprojectsOnlyOnChange) {
    mapPainter map(nullptr, 256);
    map.addLayer(new recordingLayer(&map, 3, 12));
    auto* track = new mapPath(&map);
    track->addPoint(56.0, 60.0, 0);
    EXPECT_EQ(map.setZoom(20), 12);
    EXPECT_EQ(map.zoom(), 12);
    const double x12 = kvUtils::mercatorProject(map.projection(), 56.0, 60.0, 12).x;
    EXPECT_DOUBLE_EQ((*track)[0].x, x12);
    // A request clamped to the zoom already shown reprojects nothing.
    (*track)[0].x = -1.0;
    EXPECT_EQ(map.setZoom(15), 12);
    EXPECT_DOUBLE_EQ((*track)[0].x, -1.0);
    EXPECT_EQ(map.setZoom(1), 3);
    EXPECT_DOUBLE_EQ((*track)[0].x, kvUtils::mercatorProject(map.projection(), 56.0, 60.0, 3).x);
}

TEST_F(MapPainterTest, PathWithAGapDrawsOnlyTheLineAfterIt) {
    auto* track = new mapPath(&map);
    // drawn, gap, drawn, drawn
    const double lat[] = {56.88, 56.80, 56.84, 56.84};
    const double lon[] = {60.45, 60.52, 60.55, 60.75};
    const int marker[] = {0, -1, 0, 0};
    for (int i = 0; i < 4; ++i)
        track->addPoint(lat[i], lon[i], marker[i]);
    map.render();
    const QImage image = map.pixmap().toImage();
    const QPointF a = geoPixel(lat[0], lon[0]), b = geoPixel(lat[1], lon[1]);
    const QPointF c = geoPixel(lat[2], lon[2]), d = geoPixel(lat[3], lon[3]);
    EXPECT_GT(greenAround(image, (c + d) / 2, 1), 0);
    EXPECT_EQ(greenAround(image, a, 3), 0); // the first point alone leaves no mark
    EXPECT_EQ(greenAround(image, (a + b) / 2, 2), 0);
    EXPECT_EQ(greenAround(image, (b + c) / 2, 2), 0);
    EXPECT_EQ(greenAround(image, (a + c) / 2, 2), 0);
}

TEST_F(MapPainterTest, PathSignalsOncePerBatchAndIgnoresNonChanges) {
    auto* track = new mapPath(&map);
    QSignalSpy changes(track, &mapPath::onContentChange);
    track->beginUpdate();
    track->addPoint(56.0, 60.0, 0);
    track->addPoint(56.1, 60.1, -1);
    track->setPoint(0, 56.2, 60.2, 0);
    EXPECT_EQ(changes.count(), 0);
    track->endUpdate();
    EXPECT_EQ(changes.count(), 1);
    track->beginUpdate();
    track->endUpdate();
    EXPECT_EQ(changes.count(), 1);

    track->setPoint(2, 1.0, 1.0, 0);  // one past the end
    track->setPoint(-1, 1.0, 1.0, 0);
    track->setPoint(1, 56.1, 60.1, -1); // the same point
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(track->size(), 2u);
    track->setPoint(1, 56.1, 60.1, 0);
    EXPECT_EQ(changes.count(), 2);
    track->addPoint(56.3, 60.3, 0);
    EXPECT_EQ(changes.count(), 3);
    track->clearPoints();
    EXPECT_TRUE(track->empty());
    EXPECT_EQ(changes.count(), 4);
    track->clearPoints(); // nothing left to remove
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(MapPainterTest, IconsAreKeptOnceAndDrawnAtTheirAnchor) {
    kvTest::tempDir dir("kvMapIcon");
    const QString red = QString::fromStdString(dir.string()) + "/red.png";
    QImage square(10, 10, QImage::Format_ARGB32);
    square.fill(QColor(255, 0, 0));
    ASSERT_TRUE(square.save(red));

    mapIcon icon(&map, red);
    map.addIcon(&icon);
    EXPECT_EQ(map.icons().count(&icon), 1);

    QSignalSpy changes(&icon, &mapIcon::onContentChange);
    icon.setPosition(56.84, 60.6);
    icon.setPosition(56.84, 60.6);
    EXPECT_EQ(changes.count(), 1);
    icon.setVisible(false);
    icon.setScale(2.0); // hidden: no signal for the value
    EXPECT_EQ(changes.count(), 2);
    icon.setVisible(true);
    icon.setScale(1.0);
    EXPECT_EQ(changes.count(), 4);

    struct anchorCase {
        int anchor;
        QPoint inside;
    };
    const QPointF centre = geoPixel(56.84, 60.6);
    const QPoint c = centre.toPoint();
    for (const auto& a : {anchorCase{0, c + QPoint(0, -5)}, anchorCase{1, c}, anchorCase{2, QPoint(5, 5)}}) {
        SCOPED_TRACE("anchor " + std::to_string(a.anchor));
        icon.setAnchor(a.anchor);
        map.onContentChanged();
        map.render();
        EXPECT_EQ(map.pixmap().toImage().pixelColor(a.inside), QColor(255, 0, 0));
    }

    // An image that failed to load is never drawn.
    mapIcon missing(&map, QString::fromStdString(dir.string()) + "/none.png");
    missing.setAnchor(2);
    icon.setVisible(false);
    map.render();
    EXPECT_NE(map.pixmap().toImage().pixelColor(5, 5), QColor(255, 0, 0));
}

TEST_F(MapPainterTest, ContentSignalsWaitForTheRefreshTick) {
    map.render();
    ASSERT_FALSE(map.isChanged());
    auto* layer = new recordingLayer(&map, 0, 20);
    map.addLayer(layer);
    map.render();
    emit layer->onContentChange();
    EXPECT_TRUE(map.isChanged());
    // The 50 ms tick renders it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !map.isChanged(); }, 5000));
}
