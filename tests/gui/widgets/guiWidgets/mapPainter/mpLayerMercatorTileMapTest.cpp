// The tile layer against a local tile server: mirrors tried in turn, error
// pages, the disk cache before the network, the memory list and its trim,
// zoom limits and the world's edge.
#include "gui/widgets/guiWidgets/mapPainter/mpLayerMercatorTileMap.h"

#include "support/traceLog.h"
#include "tileTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int waitMs = 30000;

QString closedTemplate() {
    return QString("http://127.0.0.1:%1/${z}/${x}/${y}.png").arg(kvTest::closedPort());
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shown 200 x 200 map with one tile layer, centred on one tile so that it
// is the only one in view; tiles are served from the test's own folder.
class TileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.started());
        map.resize(200, 200);
        layer->resetView();
        map.addLayer(layer);
    }

    void showTile(int x, int y, int z) {
        map.setZoom(z);
        const kvUtils::mapPoint_t centre =
            kvUtils::mercatorUnproject(map.projection(), kvUtils::mapPoint_t((x + 0.5) * 256, (y + 0.5) * 256), z);
        map.setCenter(centre.x, centre.y);
        map.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
        map.repaint();
    }
    std::shared_ptr<tilePixMap> tileAt(int x, int y, int z) const {
        for (const auto& tile : layer->tiles())
            if (tile->x() == x && tile->y() == y && tile->z() == z)
                return tile;
        return nullptr;
    }
    // Waits until the tile is in the state asked for (the map repaints on its
    // own, which starts further mirrors), then renders it once more.
    std::shared_ptr<tilePixMap> waitForTile(int x, int y, int z,
                                            const std::function<bool(tilePixMap&)>& state) {
        std::shared_ptr<tilePixMap> tile;
        (void)QTest::qWaitFor(
            [&] {
                tile = tileAt(x, y, z);
                return tile && state(*tile);
            },
            waitMs);
        map.onContentChanged();
        map.repaint();
        return tile;
    }
    std::shared_ptr<tilePixMap> loaded(int x, int y, int z) {
        return waitForTile(x, y, z, [](tilePixMap& t) { return t.pixmap() != nullptr; });
    }

    kvTest::tileServer server;
    mapPainter map{nullptr, 256};
    mpLayerMercatorTileMap* layer = new mpLayerMercatorTileMap(&map);
};

} // namespace

TEST_F(TileLayerTest, AFailingMirrorPassesTheTileToTheNextWhichIsCached) {
    server.addTile(10, 600, 300);
    kvTest::traceLog trace({"mtmap", "lcurlDwlr"});
    // The second mirror carries an access key that the log must not show.
    layer->setSource({closedTemplate(), server.urlTemplate() + "?key=S3cr3tKey"}, "fo", {"S3cr3tKey"});
    showTile(600, 300, 10);
    const auto tile = loaded(600, 300, 10);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->pixmap());
    EXPECT_EQ(tile->mirrorIndex(), 1);
    EXPECT_EQ(server.requested(), std::vector<std::string>{"/tiles/10/600/300.png?key=S3cr3tKey"});

    // The file is written right after the image is taken.
    const QString cached = "./zmMapCache/fo/10/0/300/0/600.file";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(cached); }, waitMs));
    EXPECT_EQ(fileBytes(cached), fileBytes(QString::fromStdString((server.folder() / "tiles/10/600/300.png").string())));

    EXPECT_TRUE(trace.has("begin load tile X=600,Y=300,Z=10 tile source idx = 0"));
    EXPECT_TRUE(trace.has("tile X=600,Y=300,Z=10 load unsuccess, download resetted for next try"));
    EXPECT_TRUE(trace.has("begin load tile X=600,Y=300,Z=10 tile source idx = 1"));
    EXPECT_TRUE(trace.has(server.url("/tiles/10/600/300.png?key=<hidden>")));
    EXPECT_FALSE(trace.has("S3cr3tKey"));
    // The served image is what the map shows.
    EXPECT_EQ(map.pixmap().toImage().pixelColor(100, 20), kvTest::makeTileImage(10, 600, 300).pixelColor(128, 48));
}

TEST_F(TileLayerTest, AnErrorPageDeliveredAsSuccessEndsInLoadError0) {
    server.addTile(10, 600, 300);
    layer->setSource({server.htmlTemplate(), server.urlTemplate()}, "ht");
    showTile(600, 300, 10);
    const auto tile = waitForTile(600, 300, 10, [](tilePixMap& t) {
        return t.download() && t.download()->state() == kvUtils::libcurlDownload::done && !t.isLoading();
    });
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->pixmap());
    EXPECT_EQ(tile->downloadStatusText(), "0");
    EXPECT_FALSE(QFileInfo::exists("./zmMapCache/ht/10/0/300/0/600.file"));
    // A while later still no further mirror was asked.
    QTest::qWait(300);
    EXPECT_EQ(server.requested(), std::vector<std::string>{"/html/10/600/300.png"});
    // The error box: 600 + 300 is even.
    EXPECT_EQ(map.pixmap().toImage().pixelColor(20, 20), QColor(190, 190, 190));
}

TEST_F(TileLayerTest, ThreeFailingMirrorsShowTheErrorBoxAfterTheThird) {
    kvTest::traceLog trace({"mtmap"});
    layer->setSource({closedTemplate(), closedTemplate(), closedTemplate()}, "three");
    showTile(601, 300, 10);
    const auto tile = waitForTile(601, 300, 10, [](tilePixMap& t) { return t.mirrorIndex() == 3 && !t.isLoading(); });
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->mirrorIndex(), 3);
    EXPECT_EQ(tile->downloadStatusText(), std::to_string(CURLE_COULDNT_CONNECT));
    for (const char* idx : {"0", "1", "2"})
        EXPECT_TRUE(trace.has(std::string("begin load tile X=601,Y=300,Z=10 tile source idx = ") + idx)) << idx;
    EXPECT_FALSE(trace.has("tile source idx = 3"));
    // 601 + 300 is odd.
    EXPECT_EQ(map.pixmap().toImage().pixelColor(20, 20), QColor(200, 200, 210));
}

TEST_F(TileLayerTest, ACachedTileNeverReachesTheServer) {
    server.addTile(10, 600, 300);
    const QString cached = "./zmMapCache/cached/10/0/300/0/600.file";
    ASSERT_TRUE(QDir().mkpath("./zmMapCache/cached/10/0/300/0"));
    ASSERT_TRUE(kvTest::makeTileImage(10, 600, 300).save(cached, "PNG"));
    layer->setSource({server.urlTemplate()}, "cached");
    showTile(600, 300, 10);
    const auto tile = loaded(600, 300, 10);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->pixmap());
    EXPECT_FALSE(tile->download());
    QTest::qWait(300);
    EXPECT_TRUE(server.requested().empty());
}

TEST_F(TileLayerTest, ASourceWithoutTemplatesKeepsItsTilesLoading) {
    layer->setSource({}, "none");
    showTile(600, 300, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileAt(600, 300, 10) && tileAt(600, 300, 10)->isCacheChecked(); }, waitMs));
    map.onContentChanged();
    map.repaint();
    EXPECT_TRUE(tileAt(600, 300, 10)->isLoading());
    EXPECT_EQ(map.pixmap().toImage().pixelColor(20, 20), QColor(255, 255, 255));
}

TEST_F(TileLayerTest, SetSourceEmptiesTheMemoryList) {
    layer->setSource({closedTemplate()}, "first");
    showTile(600, 300, 10);
    ASSERT_FALSE(layer->tiles().isEmpty());
    QSignalSpy changes(layer, &mpLayerBase::onContentChange);
    layer->setSource({server.urlTemplate()}, "second");
    EXPECT_TRUE(layer->tiles().isEmpty());
    EXPECT_EQ(layer->sourceName(), "second");
    EXPECT_GE(changes.count(), 1);
    // The next paint asks for the tile again, now from the new source's folder.
    server.addTile(10, 600, 300);
    const auto tile = loaded(600, 300, 10);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(QTest::qWaitFor([] { return QFileInfo::exists("./zmMapCache/second/10/0/300/0/600.file"); }, waitMs));
}

TEST(TileLayer, TrimDropsEveryTileOfTheOldestStamp) {
    mapPainter map(nullptr, 256);
    auto* layer = new mpLayerMercatorTileMap(&map);
    map.addLayer(layer);
    EXPECT_EQ(layer->memoryLimit(), mpLayerMercatorTileMap::initialMemoryLimit);
    layer->setMemoryLimit(10); // raised to the least limit at the trim
    for (int i = 0; i < 70; ++i)
        layer->getTile(i, 5, 8)->touch(i < 10 ? 1 : 2);
    ASSERT_EQ(layer->tiles().size(), 70);
    layer->maintainTiles();
    EXPECT_EQ(layer->memoryLimit(), 64);
    ASSERT_EQ(layer->tiles().size(), 60); // all ten of the oldest stamp, not just six
    for (const auto& tile : layer->tiles())
        EXPECT_EQ(tile->stamp(), 2u);
    // A dropped tile is made anew when asked for again.
    const auto again = layer->getTile(3, 5, 8);
    EXPECT_EQ(layer->tiles().size(), 61);
    EXPECT_EQ(layer->getTile(3, 5, 8), again);
}

TEST(TileLayer, ZoomLimits) {
    mapPainter map(nullptr, 256);
    auto* layer = new mpLayerMercatorTileMap(&map);
    map.addLayer(layer);
    struct zoomCase {
        int zoom, minZoom, maxZoom;
        int expected;
    };
    for (const auto& c : {zoomCase{20, -1, -1, 17}, zoomCase{1, -1, -1, 2}, zoomCase{17, 0, 0, 17},
                          zoomCase{-1, 3, 16, 17}, zoomCase{20, -1, -1, 16}, zoomCase{1, -1, -1, 3}}) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.minZoom) + " " + std::to_string(c.maxZoom));
        EXPECT_EQ(layer->setZoom(c.zoom, c.minZoom, c.maxZoom), c.expected);
        EXPECT_EQ(layer->zoom(), c.expected);
    }
    EXPECT_EQ(layer->minZoom(), 3);
    EXPECT_EQ(layer->maxZoom(), 16);
    // Through the painter: the layer's clamp is the painter's zoom.
    EXPECT_EQ(map.setZoom(30), 16);
}

TEST(TileLayer, NothingIsDrawnOrFetchedBeyondTheWorldsEdge) {
    mapPainter map(nullptr, 256);
    auto* layer = new mpLayerMercatorTileMap(&map);
    map.addLayer(layer);
    layer->setSource({}, "edge");
    map.setZoom(3);
    map.setCenter(0.0, -179.0);
    map.resize(800, 600);
    map.updatePixmapSize();
    map.render();
    ASSERT_FALSE(layer->tiles().isEmpty());
    for (const auto& tile : layer->tiles()) {
        EXPECT_LT(tile->x(), 3) << "column " << tile->x() << " wrapped round";
        EXPECT_TRUE(layer->isTileVisible(tile));
    }
    // West of the date line the window colour shows, east of it the tiles' boxes.
    const QImage image = map.pixmap().toImage();
    EXPECT_NE(image.pixelColor(100, 300), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(500, 320), QColor(255, 255, 255));
}

// Sources replaced while cache reads and downloads of the earlier ones are
// under way, then the map destroyed with work in flight (a run under the
// thread sanitizer watches the reads of the source on the workers).
TEST(TileLayer, SourceChangesWhileTilesLoadAndDestructionInFlight) {
    kvTest::tileServer server;
    ASSERT_TRUE(server.started());
    server.addTiles(9, 300, 303, 150, 153);
    auto map = std::make_unique<mapPainter>(nullptr, 256);
    auto* layer = new mpLayerMercatorTileMap(map.get());
    map->addLayer(layer);
    map->resize(512, 512);
    map->setZoom(9);
    const kvUtils::mapPoint_t centre =
        kvUtils::mercatorUnproject(map->projection(), kvUtils::mapPoint_t(302 * 256, 152 * 256), 9);
    map->setCenter(centre.x, centre.y);
    map->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map.get()));
    for (int i = 0; i <= 40; ++i) {
        layer->setSource({i % 2 ? server.htmlTemplate() : closedTemplate(), server.urlTemplate()},
                         QString("src%1").arg(i % 3));
        map->repaint();
        QCoreApplication::processEvents();
    }
    // The last source settles: every tile in view from its second mirror.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !layer->tiles().isEmpty() &&
                   std::all_of(layer->tiles().begin(), layer->tiles().end(),
                               [](const std::shared_ptr<tilePixMap>& t) { return t->pixmap() != nullptr; });
        },
        waitMs));
    layer->setSource({server.urlTemplate()}, "last");
    map->repaint();
    map.reset();
}
