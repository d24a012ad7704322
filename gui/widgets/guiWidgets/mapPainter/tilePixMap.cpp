#include "gui/widgets/guiWidgets/mapPainter/tilePixMap.h"

#include "gui/guiUtils/guiLogGroups.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

KV_USE_LOG_GROUP(guiLog::tileMap);

tilePixMap::tilePixMap(int x, int y, int z) : x_(x), y_(y), z_(z) {}

QString tilePixMap::cacheFileName(const QString& sourceName) const {
    const auto ux = static_cast<unsigned>(x_);
    const auto uy = static_cast<unsigned>(y_);
    return QString(cacheFolder) + sourceName + "/" + QString::number(static_cast<unsigned>(z_)) + "/" +
           QString::number(uy / 1000) + "/" + QString::number(uy % 1000) + "/" + QString::number(ux / 1000) + "/" +
           QString::number(ux % 1000) + ".file";
}

std::string tilePixMap::coordsText() const {
    return "X=" + std::to_string(x_) + ",Y=" + std::to_string(y_) + ",Z=" + std::to_string(z_);
}

void tilePixMap::setImage(std::shared_ptr<QImage> image) {
    std::lock_guard<std::mutex> guard(imageMutex_);
    image_ = std::move(image);
}

bool tilePixMap::hasImage() const {
    std::lock_guard<std::mutex> guard(imageMutex_);
    return image_ != nullptr;
}

bool tilePixMap::loadFromCache(const QString& sourceName) {
    const QString path = cacheFileName(sourceName);
    if (!QFileInfo::exists(path))
        return false;
    KVLOGO_V << "tile " << coordsText() << " loading from cache...";
    auto image = std::make_shared<QImage>();
    if (!image->load(path))
        return false;
    KVLOGO_V << "tile " << coordsText() << " loaded from cache (OK)";
    setImage(std::move(image));
    return true;
}

bool tilePixMap::storeToCache(const QString& sourceName) const {
    KVLOGO_V << "tile " << coordsText() << " storing to cache...";
    const std::shared_ptr<kvUtils::libcurlDownload> current = download();
    if (!current || current->state() != kvUtils::libcurlDownload::done || current->data().empty())
        return false;
    const std::vector<uint8_t>& bytes = current->data();
    const QString path = cacheFileName(sourceName);
    QDir().mkpath(path.section("/", 0, -2));
    // Written aside and renamed into place: a reader never sees half a tile,
    // and two maps storing the same tile do not mix their bytes.
    QSaveFile file(path);
    bool stored = file.open(QIODevice::WriteOnly) &&
                  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                      static_cast<qint64>(bytes.size()) &&
                  file.commit();
    KVLOGO_V << "tile " << coordsText() << " storing result = " << (stored ? "TRUE" : "FALSE");
    return stored;
}

bool tilePixMap::loadFromDataAndStoreToCache(const unsigned char* data, size_t size, const QString& sourceName) {
    auto image = std::make_shared<QImage>();
    if (!data || size == 0 || !image->loadFromData(data, static_cast<int>(size)))
        return false;
    KVLOGO_V << "tile " << coordsText() << " loaded from data";
    setImage(std::move(image));
    storeToCache(sourceName);
    return true;
}

void tilePixMap::setDownload(std::shared_ptr<kvUtils::libcurlDownload> download) {
    if (download)
        download->setPriority(stamp_.load());
    std::lock_guard<std::mutex> guard(downloadMutex_);
    download_ = std::move(download);
}

std::shared_ptr<kvUtils::libcurlDownload> tilePixMap::download() const {
    std::lock_guard<std::mutex> guard(downloadMutex_);
    return download_;
}

void tilePixMap::touch(uint64_t stamp) {
    stamp_.store(stamp);
    if (const auto current = download())
        current->setPriority(stamp);
}

std::string tilePixMap::downloadStatusText() const {
    const auto current = download();
    if (!current)
        return "No download";
    return std::to_string(current->resultCode());
}

std::shared_ptr<QPixmap> tilePixMap::pixmap() {
    if (pixmap_)
        return pixmap_;
    std::shared_ptr<QImage> image;
    {
        std::lock_guard<std::mutex> guard(imageMutex_);
        image = image_;
    }
    if (image && image->width() > 1 && image->height() > 1) {
        auto made = std::make_shared<QPixmap>(QPixmap::fromImage(*image, Qt::AutoColor));
        if (!made->isNull())
            pixmap_ = std::move(made);
    }
    return pixmap_;
}

bool tilePixMap::isLoading() const {
    if (hasImage())
        return false;
    const auto current = download();
    return !current || current->isPending();
}

bool tilePixMap::needsDownload() const {
    return isCacheChecked() && !hasImage() && !download();
}
