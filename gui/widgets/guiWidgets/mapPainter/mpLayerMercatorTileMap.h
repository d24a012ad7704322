#pragma once
// The map layer that draws a web map of square Web-Mercator tiles (column x
// and row y from 0 to 2^z - 1 at zoom z, row 0 at the north edge). Tiles come
// from a source: mirror URL templates with "${x}", "${y}" and "${z}" and a
// short name that names the source's folder in the disk tile cache.
//
// The layer keeps the tiles it used in a memory list, reads missing ones
// from the disk cache on a loader pool, downloads those not cached (moving
// to the next mirror when a download fails), and shows a box with a text
// for tiles still loading or failed. The memory list lives on the GUI
// thread; pool jobs and download callbacks hold weak pointers to their tiles
// and a copy of the source they were made for.
#include "gui/widgets/guiWidgets/mapPainter/asyncExecPool.h"
#include "gui/widgets/guiWidgets/mapPainter/mapPainter.h"
#include "gui/widgets/guiWidgets/mapPainter/tilePixMap.h"

#include <QBrush>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <unordered_map>

class mpLayerMercatorTileMap : public mpLayerBase {
    Q_OBJECT
public:
    struct tileCoords_t {
        int x = 0;
        int y = 0;
        int z = 0;
        bool operator==(const tileCoords_t&) const = default;
    };

    static constexpr int defaultMinZoom = 2;
    static constexpr int defaultMaxZoom = 17;
    static constexpr int initialMemoryLimit = 128;
    static constexpr int minMemoryLimit = 64;
    static constexpr int loaderSlots = 4;
    static constexpr int downloadWorkers = 4;

    explicit mpLayerMercatorTileMap(mapPainter* owner);
    // The pool's running jobs and the downloader's running transfers finish
    // first (their callbacks still find their tiles); queued ones are dropped.
    ~mpLayerMercatorTileMap() override;

    // An 800 x 600 view on the owner's centre.
    void resetView();
    void setViewSize(int width, int height) override;
    void setCenter(double lat, double lon) override;
    int setZoom(int zoom, int minZoom, int maxZoom) override;
    void paint(QPainter* painter) override;

    // Empties the memory list and takes the new source. Every text of
    // secrets found in a URL (an access key) is shown as "<hidden>" by the
    // log lines.
    void setSource(const QStringList& urls, const QString& name, const QStringList& secrets = {});
    // The tile at (x, y, z), x and y wrapped into range once each way; a new
    // one is listed and its cache read queued. Touched with the paint counter.
    std::shared_ptr<tilePixMap> getTile(int x, int y, int z);
    // Starts the tile's download from the current source's mirror.
    void doBeginLoadMap(const std::shared_ptr<tilePixMap>& tile);
    // Trims the memory list to its limit (whole paint passes at a time) and
    // starts the downloads of the newest tiles that need one. After every paint.
    void maintainTiles();
    bool isTileVisible(const std::shared_ptr<tilePixMap>& tile) const;

    int zoom() const { return zoom_; }
    int minZoom() const { return minZoom_; }
    int maxZoom() const { return maxZoom_; }
    int memoryLimit() const { return memoryLimit_; }
    // Below the least limit it is raised again at the next trim.
    void setMemoryLimit(int limit) { memoryLimit_ = limit; }
    const QList<std::shared_ptr<tilePixMap>>& tiles() const { return tiles_; }
    QString sourceName() const;
    uint32_t paintCounter() const { return paintCounter_; }

public slots:
    // Signals a change when the tile is one the view shows.
    void tileChanged(const std::shared_ptr<tilePixMap>& tile);

private:
    // What a job or download was made for; never changed once shared.
    struct source_t {
        QString name;
        QStringList templates;
        QStringList secrets;
    };
    using sourcePtr = std::shared_ptr<const source_t>;
    struct coordsHash {
        size_t operator()(const tileCoords_t& c) const noexcept;
    };

    void queueCacheRead(const std::shared_ptr<tilePixMap>& tile);
    // Pool thread.
    void loadTile(const std::weak_ptr<tilePixMap>& weakTile, const sourcePtr& source);
    // Any thread.
    void beginLoad(const std::shared_ptr<tilePixMap>& tile, const sourcePtr& source);
    // Downloader thread.
    void downloadFinished(const kvUtils::libcurlDownload& download, const std::weak_ptr<tilePixMap>& weakTile,
                          const sourcePtr& source);
    void drawTileBox(QPainter* painter, const QPointF& topLeft, const QString& text, const QBrush& brush) const;
    void removeTiles(uint64_t stamp);

    int minZoom_ = defaultMinZoom;
    int maxZoom_ = defaultMaxZoom;
    uint32_t paintCounter_ = 0;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    double centerLat_ = 0.0;
    double centerLon_ = 0.0;
    int zoom_;
    int memoryLimit_ = initialMemoryLimit;
    int centerTileX_ = 0;
    int centerTileY_ = 0;
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;
    double viewWidth_ = 0.0;
    double viewHeight_ = 0.0;
    sourcePtr source_;
    // Creation order, and an index of the same tiles by their coordinates.
    QList<std::shared_ptr<tilePixMap>> tiles_;
    std::unordered_map<tileCoords_t, std::shared_ptr<tilePixMap>, coordsHash> index_;
    std::unique_ptr<kvUtils::libcurlDownloader> downloader_;
    std::unique_ptr<asyncExecPool<tileCoords_t>> pool_;
};
