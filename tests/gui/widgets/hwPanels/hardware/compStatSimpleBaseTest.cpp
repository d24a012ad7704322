// The component status tiles: the picture each kind shows, the picture area
// as wide as the tile is high with the picture fitted into it less its
// border and centred, rescaled only when the fitted size changes, a picture
// that does not load, and the graph's read-out switched off only on the
// telemetry view's tile.
#include "gui/widgets/hwPanels/hardware/compStatComPort.h"
#include "gui/widgets/hwPanels/hardware/compStatFan.h"
#include "gui/widgets/hwPanels/hardware/compStatPowerline.h"
#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"
#include "gui/widgets/hwPanels/hardware/compStatTelemetryViewer.h"
#include "gui/widgets/hwPanels/hardware/graphicLine.h"
#include "gui/widgets/hwPanels/hardware/imagePainter.h"
#include "gui/widgets/hwPanels/hardware/statusTestSupport.h"
#include "support/tempDir.h"

#include <QLayout>
#include <QPixmap>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kvTest::scriptedComponent;
using tileMaker_t = std::function<std::unique_ptr<compStatSimpleBase>(std::weak_ptr<hardware::hwComponentBase>)>;

template <class Tile> tileMaker_t maker() {
    return [](std::weak_ptr<hardware::hwComponentBase> component) {
        return std::make_unique<Tile>(nullptr, std::move(component));
    };
}

const QColor solid(20, 160, 60);

class compStatTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        component = std::make_shared<scriptedComponent>(std::weak_ptr<hardware::zmBaseStationHardware>(), "c0",
                                                        "test");
        component->lines.push_back({kvTest::captioned("A", 0, 10), kvTest::ramp(100, 5.0, 0.0)});
    }
    // The tile shown at that size, laid out.
    void show(compStatSimpleBase& tile, QSize size) {
        tile.resize(size);
        tile.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
        settle(tile);
    }
    static void settle(compStatSimpleBase& tile) {
        QCoreApplication::processEvents();
        tile.layout()->activate();
        tile.grab();
    }
    // A picture file of one colour.
    QString solidPicture(int width, int height) {
        QPixmap pixmap(width, height);
        pixmap.fill(solid);
        const QString path = QString::fromStdString((folder.path() / "solid.png").string());
        EXPECT_TRUE(pixmap.save(path));
        return path;
    }

    kvTest::tempDir folder{"kvTileTest"};
    std::shared_ptr<scriptedComponent> component;
};

} // namespace

TEST_F(compStatTileTest, EachKindShowsItsPictureAndGraph) {
    const struct {
        const char* name;
        tileMaker_t make;
        const char* picture;
        bool hover;
    } kinds[] = {
        {"power line", maker<compStatPowerline>(), ":/images/bat.png", true},
        {"serial port", maker<compStatComPort>(), ":/images/comport.png", true},
        {"fan", maker<compStatFan>(), ":/images/fan.png", true},
        {"telemetry view", maker<compStatTelemetryViewer>(), ":/images/telemetry.png", false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto tile = kind.make(component);
        show(*tile, {400, 60});
        EXPECT_FALSE(QPixmap(kind.picture).isNull());
        EXPECT_TRUE(tile->icon()->loaded());
        EXPECT_FALSE(tile->icon()->scaled().isNull());
        EXPECT_EQ(tile->icon()->margin(), compStatSimpleBase::iconMargin);

        // The graph fills the row right of the picture and reads out only where the kind allows.
        graphicLine& graph = *tile->graph();
        EXPECT_EQ(graph.geometry().left(), tile->icon()->geometry().right() + 1 + compStatSimpleBase::layoutSpacing);
        EXPECT_EQ(graph.geometry().right(), 400 - 1 - compStatSimpleBase::layoutMargin);
        EXPECT_TRUE(tile->refresh());
        ASSERT_EQ(graph.legends().size(), 1u);
        kvTest::movePointer(graph, {float(graph.width() - 10), 20.0});
        EXPECT_EQ(graph.hoverEnabled(), kind.hover);
        EXPECT_EQ(graph.readout().size(), kind.hover ? 1u : 0u);
    }
}

TEST_F(compStatTileTest, PictureAreaIsSquareToTheTileAndThePictureFitsCentred) {
    compStatFan tile(nullptr, component);
    // A picture twice as wide as high: it fits 34 x 30 at 34 x 17.
    tile.setIcon(solidPicture(64, 32));
    show(tile, {300, 40});
    imagePainter& icon = *tile.icon();
    ASSERT_EQ(icon.size(), QSize(40, 36));
    ASSERT_EQ(icon.scaled().size(), QSize(34, 17));
    const QImage image = kvTest::picture(icon);
    const auto isSolid = [&](int x, int y) { return image.pixelColor(x, y).rgb() == solid.rgb(); };
    // Placed at ((40 - 34) / 2, (36 - 17) / 2) = (3, 9).
    EXPECT_TRUE(isSolid(3, 9));
    EXPECT_TRUE(isSolid(36, 25));
    EXPECT_FALSE(isSolid(2, 9));
    EXPECT_FALSE(isSolid(3, 8));
    EXPECT_FALSE(isSolid(37, 25));
    EXPECT_FALSE(isSolid(36, 26));
}

TEST_F(compStatTileTest, PictureRescaledOnlyWhenItsFittedSizeChanges) {
    compStatPowerline tile(nullptr, component);
    tile.setIcon(solidPicture(64, 64));
    show(tile, {300, 40});
    const qint64 first = tile.icon()->scaled().cacheKey();
    ASSERT_EQ(tile.icon()->scaled().size(), QSize(30, 30));

    // Wider: the same picture area, the same scaled picture.
    tile.resize(500, 40);
    settle(tile);
    EXPECT_EQ(tile.icon()->scaled().cacheKey(), first);

    // Higher: a larger area and a new picture.
    tile.resize(500, 60);
    settle(tile);
    EXPECT_EQ(tile.icon()->size(), QSize(60, 56));
    EXPECT_EQ(tile.icon()->scaled().size(), QSize(50, 50));
    EXPECT_NE(tile.icon()->scaled().cacheKey(), first);
}

TEST_F(compStatTileTest, PictureThatDoesNotLoadLeavesTheGraph) {
    compStatComPort tile(nullptr, component);
    tile.setIcon(QString::fromStdString((folder.path() / "missing.png").string()));
    show(tile, {300, 40});
    EXPECT_FALSE(tile.icon()->loaded());
    EXPECT_TRUE(tile.icon()->scaled().isNull());
    EXPECT_TRUE(tile.refresh());
    EXPECT_EQ(tile.graph()->legends().size(), 1u);
}

TEST_F(compStatTileTest, RefreshFailsOnceTheComponentIsGone) {
    compStatFan tile(nullptr, component);
    show(tile, {300, 40});
    ASSERT_TRUE(tile.refresh());
    component.reset();
    EXPECT_FALSE(tile.refresh());
    EXPECT_FALSE(tile.refresh());
}
