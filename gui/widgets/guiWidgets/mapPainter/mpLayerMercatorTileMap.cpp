#include "gui/widgets/guiWidgets/mapPainter/mpLayerMercatorTileMap.h"

#include "appCore/kvApplication.h"
#include "application/taskWorkerHost.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "options/networkProxy.h"
#include "options/secretKeys.h"

#include <QPainter>

#include <algorithm>
#include <limits>

KV_USE_LOG_GROUP(guiLog::tileMap);

namespace {

const QColor loadingColor(255, 255, 255);
const QColor errorColorOdd(200, 200, 210);
const QColor errorColorEven(190, 190, 190);
// The tile texts are centred in a square this large, so they are never clipped.
constexpr double textBoxSize = 32767.0;
// Beyond this zoom 2^zoom tiles no longer fit an int.
constexpr int highestZoom = 30;

std::shared_ptr<kvUtils::workerTaskHost> taskHostOf(kvApp::kvApplication* application) {
    kvApp::taskControl* tasks = application ? application->getTaskControl() : nullptr;
    return tasks ? std::make_shared<kvApp::taskWorkerHost>(*tasks) : nullptr;
}

kvUtils::proxySettingsProvider_t proxyOf(kvApp::kvApplication* application) {
    kvApp::cfgNetworkSettings* network = application ? application->getNetworkSettings() : nullptr;
    return network ? network->proxySettingsProvider() : kvUtils::proxySettingsProvider_t{};
}

int tilesPerSide(int zoom) {
    return 1 << std::clamp(zoom, 0, highestZoom);
}

} // namespace

size_t mpLayerMercatorTileMap::coordsHash::operator()(const tileCoords_t& c) const noexcept {
    // 2^32 over the golden ratio spreads neighbouring columns apart.
    constexpr uint32_t fibonacciMultiplier = 2654435761u;
    return (static_cast<size_t>(static_cast<uint32_t>(c.x)) * fibonacciMultiplier) ^
           (static_cast<size_t>(static_cast<uint32_t>(c.y)) << 21) ^ static_cast<size_t>(c.z);
}

mpLayerMercatorTileMap::mpLayerMercatorTileMap(mapPainter* owner)
    : mpLayerBase(owner), zoom_(owner ? owner->zoom() : defaultMinZoom),
      source_(std::make_shared<const source_t>(source_t{"default", {}, {}})) {
    kvApp::kvApplication* application = owner ? owner->application() : nullptr;
    std::shared_ptr<kvUtils::workerTaskHost> tasks = taskHostOf(application);
    downloader_ = std::make_unique<kvUtils::libcurlDownloader>(proxyOf(application), downloadWorkers, tasks);
    pool_ = std::make_unique<asyncExecPool<tileCoords_t>>(loaderSlots, tasks);
}

mpLayerMercatorTileMap::~mpLayerMercatorTileMap() {
    pool_.reset();
    downloader_.reset();
    index_.clear();
    tiles_.clear();
}

void mpLayerMercatorTileMap::resetView() {
    setViewSize(800, 600);
    if (owner_)
        setCenter(owner_->centerLat(), owner_->centerLon());
}

void mpLayerMercatorTileMap::setViewSize(int width, int height) {
    viewWidth_ = width;
    viewHeight_ = height;
    const int ts = owner_ ? owner_->tileSize() : 256;
    if (ts <= 0)
        return;
    const int candidate = (width / ts + 4) * (height / ts + 4) * 2;
    memoryLimit_ = std::max(memoryLimit_, candidate);
}

void mpLayerMercatorTileMap::setCenter(double lat, double lon) {
    centerLat_ = lat;
    centerLon_ = lon;
    if (!owner_)
        return;
    const kvUtils::mapPoint_t c = kvUtils::mercatorProject(owner_->projection(), lat, lon, zoom_);
    centerX_ = c.x;
    centerY_ = c.y;
    const kvUtils::mapTilePos_t pos = kvUtils::mercatorTileOf(owner_->projection(), c);
    centerTileX_ = pos.tileX;
    centerTileY_ = pos.tileY;
    offsetX_ = pos.offsetX;
    offsetY_ = pos.offsetY;
}

int mpLayerMercatorTileMap::setZoom(int zoom, int minZoom, int maxZoom) {
    if (minZoom > 0)
        minZoom_ = std::min(minZoom, highestZoom);
    if (maxZoom > 0)
        maxZoom_ = std::min(maxZoom, highestZoom);
    if (zoom >= 0) {
        if (zoom < minZoom_)
            zoom = minZoom_;
        else if (zoom >= maxZoom_)
            zoom = maxZoom_;
        if (zoom == zoom_)
            return zoom_;
        zoom_ = zoom;
    }
    setCenter(centerLat_, centerLon_);
    return zoom_;
}

QString mpLayerMercatorTileMap::sourceName() const {
    return source_->name;
}

void mpLayerMercatorTileMap::setSource(const QStringList& urls, const QString& name, const QStringList& secrets) {
    index_.clear();
    tiles_.clear();
    source_ = std::make_shared<const source_t>(source_t{name, urls, secrets});
    if (owner_)
        emit onContentChange();
}

// ---- tiles -------------------------------------------------------------------

std::shared_ptr<tilePixMap> mpLayerMercatorTileMap::getTile(int x, int y, int z) {
    const int n = tilesPerSide(z);
    if (x < 0)
        x += n;
    else if (x >= n)
        x -= n;
    if (y < 0)
        y += n;
    else if (y >= n)
        y -= n;
    const tileCoords_t key{x, y, z};
    if (auto found = index_.find(key); found != index_.end()) {
        found->second->touch(paintCounter_);
        return found->second;
    }
    auto tile = std::make_shared<tilePixMap>(x, y, z);
    tile->touch(paintCounter_);
    tiles_.append(tile);
    index_.emplace(key, tile);
    queueCacheRead(tile);
    return tile;
}

void mpLayerMercatorTileMap::queueCacheRead(const std::shared_ptr<tilePixMap>& tile) {
    std::weak_ptr<tilePixMap> weak = tile;
    sourcePtr source = source_;
    tile->cacheReadQueued =
        pool_->add(tileCoords_t{tile->x(), tile->y(), tile->z()}, [this, weak, source] { loadTile(weak, source); });
}

void mpLayerMercatorTileMap::loadTile(const std::weak_ptr<tilePixMap>& weakTile, const sourcePtr& source) {
    const std::shared_ptr<tilePixMap> tile = weakTile.lock();
    if (!tile) {
        // A newer tile of these coordinates may have found this read in the
        // pool's way; the next paint queues its own.
        emit onContentChange();
        return;
    }
    KVLOGO_V << "Loading tile from cache: " << tile->cacheFileName(source->name).toStdString();
    if (tile->loadFromCache(source->name)) {
        KVLOGO_V << "Loaded";
        emit onContentChange();
        return;
    }
    KVLOGO_V << "Not in cache, loading from network";
    beginLoad(tile, source);
    // Only now: until the tile has its download, the trim must not start another.
    tile->markCacheChecked();
}

void mpLayerMercatorTileMap::doBeginLoadMap(const std::shared_ptr<tilePixMap>& tile) {
    beginLoad(tile, source_);
}

void mpLayerMercatorTileMap::beginLoad(const std::shared_ptr<tilePixMap>& tile, const sourcePtr& source) {
    if (!tile || source->templates.isEmpty())
        return;
    const int m = static_cast<int>(source->templates.size());
    const int mirror = tile->mirrorIndex();
    QString url = source->templates[mirror % m];
    url.replace("${x}", QString::number(tile->x()))
        .replace("${y}", QString::number(tile->y()))
        .replace("${z}", QString::number(tile->z()));
    QString loggable = url;
    for (const QString& secret : source->secrets)
        if (!secret.isEmpty())
            loggable.replace(secret, QString::fromUtf8(kvOptions::hiddenValueText.data(),
                                                       static_cast<int>(kvOptions::hiddenValueText.size())));
    KVLOGO_V << "begin load tile " << tile->coordsText() << " tile source idx = " << mirror;

    std::weak_ptr<tilePixMap> weak = tile;
    auto download = std::make_shared<kvUtils::libcurlDownload>(
        url.toStdString(),
        [this, weak, source](const kvUtils::libcurlDownload& finished) { downloadFinished(finished, weak, source); });
    download->setLoggableUrl(loggable.toStdString());
    // Nobody but the queue holds it once the tile is dropped: then it is skipped.
    download->setSkipWhenUnreferenced(true);
    tile->setDownload(download);
    downloader_->addDownload(std::move(download));
}

void mpLayerMercatorTileMap::downloadFinished(const kvUtils::libcurlDownload& download,
                                              const std::weak_ptr<tilePixMap>& weakTile, const sourcePtr& source) {
    const std::shared_ptr<tilePixMap> tile = weakTile.lock();
    if (!tile) {
        KVLOGO_V << "tile loas while loading, load result = " << download.state();
        return;
    }
    KVLOGO_V << "tile " << tile->coordsText() << " loading callback, load result = " << download.state();
    if (download.state() == kvUtils::libcurlDownload::done) {
        tile->loadFromDataAndStoreToCache(download.data().data(), download.data().size(), source->name);
    } else if (tile->advanceMirror() < static_cast<int>(source->templates.size())) {
        KVLOGO_V << "tile " << tile->coordsText() << " load unsuccess, download resetted for next try";
        tile->setDownload(nullptr);
    }
    emit onContentChange();
}

bool mpLayerMercatorTileMap::isTileVisible(const std::shared_ptr<tilePixMap>& tile) const {
    if (!tile || tile->z() != zoom_ || !owner_)
        return false;
    const double ts = owner_->tileSize();
    const double halfW = viewWidth_ * 0.5 / ts;
    const double halfH = viewHeight_ * 0.5 / ts;
    return centerTileX_ - halfW - 1 <= tile->x() && tile->x() <= centerTileX_ + halfW + 1 &&
           centerTileY_ - halfH - 1 <= tile->y() && tile->y() <= centerTileY_ + halfH + 1;
}

void mpLayerMercatorTileMap::tileChanged(const std::shared_ptr<tilePixMap>& tile) {
    if (isTileVisible(tile))
        emit onContentChange();
}

void mpLayerMercatorTileMap::removeTiles(uint64_t stamp) {
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if ((*it)->stamp() == stamp) {
            index_.erase(tileCoords_t{(*it)->x(), (*it)->y(), (*it)->z()});
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }
}

void mpLayerMercatorTileMap::maintainTiles() {
    if (memoryLimit_ < minMemoryLimit)
        memoryLimit_ = minMemoryLimit;
    while (tiles_.size() > memoryLimit_) {
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        for (const auto& tile : tiles_)
            oldest = std::min(oldest, tile->stamp());
        removeTiles(oldest);
    }
    uint64_t newest = 0;
    for (const auto& tile : tiles_) {
        // A cache read held up by an older tile of the same coordinates.
        if (!tile->cacheReadQueued)
            queueCacheRead(tile);
        if (tile->needsDownload())
            newest = std::max(newest, tile->stamp());
    }
    if (newest == 0)
        return;
    for (const auto& tile : tiles_)
        if (tile->stamp() == newest && tile->needsDownload())
            doBeginLoadMap(tile);
}

// ---- painting ----------------------------------------------------------------

void mpLayerMercatorTileMap::drawTileBox(QPainter* painter, const QPointF& topLeft, const QString& text,
                                         const QBrush& brush) const {
    const double ts = owner_->tileSize();
    const QRectF square(topLeft, QSizeF(ts, ts));
    painter->setBrush(brush);
    painter->drawRects(&square, 1);
    QRectF textBox(0, 0, textBoxSize, textBoxSize);
    textBox.moveCenter(square.center());
    painter->drawText(textBox, Qt::AlignCenter, text);
}

void mpLayerMercatorTileMap::paint(QPainter* painter) {
    ++paintCounter_;
    if (!owner_ || !painter)
        return;
    const double ts = owner_->tileSize();
    const double w = viewWidth_;
    const double h = viewHeight_;
    const int nx = static_cast<int>(w * 0.5 / ts + 1);
    const int ny = static_cast<int>(h * 0.5 / ts + 1);
    const int n = tilesPerSide(zoom_);
    for (int i = centerTileY_ - ny; i <= centerTileY_ + ny; ++i) {
        for (int j = centerTileX_ - nx; j <= centerTileX_ + nx; ++j) {
            const double px = ts * (j - centerTileX_) + w * 0.5 - offsetX_;
            const double py = ts * (i - centerTileY_) + h * 0.5 - offsetY_;
            if (!(-ts < px && px < w && -ts < py && py < h))
                continue;
            // Outside the world's columns and rows nothing is drawn, so
            // nothing is fetched there either.
            if (j < 0 || j >= n || i < 0 || i >= n)
                continue;
            const std::shared_ptr<tilePixMap> tile = getTile(j, i, zoom_);
            if (!tile || !isTileVisible(tile))
                continue;
            if (tile->isLoading()) {
                drawTileBox(painter, QPointF(px, py), tr("Loading %1,%2...").arg(j).arg(i), QBrush(loadingColor));
            } else if (const std::shared_ptr<QPixmap> image = tile->pixmap()) {
                painter->drawPixmap(QPointF(px, py), *image);
            } else {
                const QColor color = (tile->x() + tile->y()) % 2 ? errorColorOdd : errorColorEven;
                drawTileBox(painter, QPointF(px, py),
                            tr("Load error: %1").arg(QString::fromUtf8(tile->downloadStatusText().c_str())),
                            QBrush(color));
            }
        }
    }
    maintainTiles();
}
