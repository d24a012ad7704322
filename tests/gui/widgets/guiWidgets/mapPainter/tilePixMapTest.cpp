// One map tile and its file in the disk tile cache: where the file lies, what
// is read back, what is stored (only bytes that decoded), and the tile's
// state through its download.
#include "gui/widgets/guiWidgets/mapPainter/tilePixMap.h"

#include "support/traceLog.h"
#include "tileTestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>

namespace {

using kvUtils::libcurlDownload;

QByteArray storedBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test in a working folder of its own: the cache starts empty.
class TilePixMapTest : public ::testing::Test {
protected:
    kvTest::workingFolder work_{"kvTileTest"};
};

} // namespace

TEST(TilePixMap, CachePathsAndCoordinateTexts) {
    struct pathCase {
        int x, y, z;
        const char* source;
        const char* path;
        const char* coords;
    };
    for (const auto& c : {pathCase{1234, 567, 11, "osm", "./zmMapCache/osm/11/0/567/1/234.file", "X=1234,Y=567,Z=11"},
                          pathCase{999, 1000, 10, "toner", "./zmMapCache/toner/10/1/0/0/999.file", "X=999,Y=1000,Z=10"},
                          pathCase{0, 0, 0, "wcol", "./zmMapCache/wcol/0/0/0/0/0.file", "X=0,Y=0,Z=0"}}) {
        tilePixMap tile(c.x, c.y, c.z);
        EXPECT_EQ(tile.cacheFileName(c.source).toStdString(), c.path);
        EXPECT_EQ(tile.coordsText(), c.coords);
    }
}

TEST_F(TilePixMapTest, MissingOrUndecodableCacheFilesGiveNoImage) {
    kvTest::traceLog trace({"mtmap"});
    tilePixMap missing(3, 4, 5);
    EXPECT_FALSE(missing.loadFromCache("osm"));
    EXPECT_TRUE(trace.messages().empty()); // a miss is not worth a line

    tilePixMap empty(3, 4, 5);
    writeFile(empty.cacheFileName("osm"), QByteArray());
    EXPECT_FALSE(empty.loadFromCache("osm"));
    writeFile(empty.cacheFileName("osm"), "<html>not a tile</html>");
    EXPECT_FALSE(empty.loadFromCache("osm"));
    EXPECT_FALSE(empty.hasImage());
    EXPECT_TRUE(empty.isLoading()); // no image, no download yet
    EXPECT_FALSE(empty.needsDownload()); // not before the cache read handed it on
    empty.markCacheChecked();
    EXPECT_TRUE(empty.needsDownload());
    EXPECT_FALSE(empty.pixmap());
    EXPECT_EQ(empty.downloadStatusText(), "No download");
}

TEST_F(TilePixMapTest, CachedTileBecomesAPixmapUnlessItIsOnePixel) {
    tilePixMap tile(10, 20, 6);
    writeFile(tile.cacheFileName("osm"), pngBytes(kvTest::makeTileImage(6, 10, 20)));
    kvTest::traceLog trace({"mtmap"});
    ASSERT_TRUE(tile.loadFromCache("osm"));
    EXPECT_TRUE(trace.has("tile X=10,Y=20,Z=6 loading from cache..."));
    EXPECT_TRUE(trace.has("tile X=10,Y=20,Z=6 loaded from cache (OK)"));
    EXPECT_FALSE(tile.isLoading());
    EXPECT_FALSE(tile.needsDownload());
    auto pixmap = tile.pixmap();
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->size(), QSize(256, 256));
    EXPECT_EQ(tile.pixmap(), pixmap); // made once, then kept

    tilePixMap dot(11, 20, 6);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    writeFile(dot.cacheFileName("osm"), pngBytes(one));
    ASSERT_TRUE(dot.loadFromCache("osm"));
    EXPECT_FALSE(dot.pixmap());
    EXPECT_FALSE(dot.isLoading()); // it has its image, it just shows none
}

TEST_F(TilePixMapTest, OnlyDownloadedBytesThatDecodeAreStored) {
    kvTest::tileServer server;
    ASSERT_TRUE(server.started());
    server.addTile(7, 40, 21);

    tilePixMap tile(40, 21, 7);
    tile.touch(9);
    auto good = kvTest::fetchUrl(server.url("/tiles/7/40/21.png"));
    ASSERT_EQ(good->state(), libcurlDownload::done);
    tile.setDownload(good);
    EXPECT_EQ(good->priority(), 9u);
    tile.touch(12);
    EXPECT_EQ(good->priority(), 12u); // a paint that uses the tile raises its download
    ASSERT_TRUE(tile.loadFromDataAndStoreToCache(good->data().data(), good->data().size(), "osm"));
    const QByteArray stored = storedBytes(tile.cacheFileName("osm"));
    EXPECT_EQ(stored, QByteArray(reinterpret_cast<const char*>(good->data().data()),
                                 static_cast<int>(good->data().size())));
    EXPECT_FALSE(tile.isLoading());
    ASSERT_TRUE(tile.pixmap());
    tilePixMap again(40, 21, 7);
    EXPECT_TRUE(again.loadFromCache("osm"));

    // An error page delivered as success: not decoded, not stored, no longer loading.
    tilePixMap page(41, 21, 7);
    auto html = kvTest::fetchUrl(server.url("/html/7/41/21.png"));
    ASSERT_EQ(html->state(), libcurlDownload::done);
    page.setDownload(html);
    EXPECT_FALSE(page.loadFromDataAndStoreToCache(html->data().data(), html->data().size(), "osm"));
    EXPECT_FALSE(QFileInfo::exists(page.cacheFileName("osm")));
    EXPECT_FALSE(page.isLoading());
    EXPECT_FALSE(page.needsDownload());
    EXPECT_EQ(page.downloadStatusText(), "0");

    // A failed download stores nothing.
    tilePixMap failed(42, 21, 7);
    auto refused = kvTest::fetchUrl("http://127.0.0.1:" + std::to_string(kvTest::closedPort()) + "/7/42/21.png");
    ASSERT_EQ(refused->state(), libcurlDownload::failed);
    failed.setDownload(refused);
    EXPECT_FALSE(failed.storeToCache("osm"));
    EXPECT_FALSE(QFileInfo::exists(failed.cacheFileName("osm")));
    EXPECT_FALSE(failed.isLoading());
    EXPECT_EQ(failed.downloadStatusText(), std::to_string(CURLE_COULDNT_CONNECT));

    // A download still queued keeps the tile loading; removing it asks for another.
    tilePixMap queued(43, 21, 7);
    queued.markCacheChecked();
    queued.setDownload(std::make_shared<libcurlDownload>(server.url("/tiles/7/43/21.png")));
    EXPECT_TRUE(queued.isLoading());
    EXPECT_FALSE(queued.needsDownload());
    EXPECT_FALSE(queued.storeToCache("osm"));
    queued.setDownload(nullptr);
    EXPECT_TRUE(queued.needsDownload());
}
