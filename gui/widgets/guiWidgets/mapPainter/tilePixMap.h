#pragma once
// One square tile of a web map at one zoom: its coordinates, the image
// decoded from the tile server's bytes, the screen pixmap made from it, how
// recently the map used it, and the download that fetches it; and its file
// in the disk tile cache, which holds exactly the bytes the server sent:
//
//   ./zmMapCache/<source>/<z>/<y / 1000>/<y % 1000>/<x / 1000>/<x % 1000>.file
//
// Shared by the tile layer between the GUI thread (pixmap, state queries,
// touch), its loader pool (cache reads) and its downloader (decoding, cache
// writes). The image and the download have a mutex each, never held
// together nor during decoding or file access.
#include "utilities/libcurlDownloader.h"

#include <QImage>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class tilePixMap {
public:
    static constexpr const char* cacheFolder = "./zmMapCache/";

    tilePixMap(int x, int y, int z);
    tilePixMap(const tilePixMap&) = delete;
    tilePixMap& operator=(const tilePixMap&) = delete;

    int x() const { return x_; }
    int y() const { return y_; }
    int z() const { return z_; }
    // The source's URL template of the next download (modulo their number).
    int mirrorIndex() const { return mirrorIndex_.load(); }
    // Moves on to the next mirror; the new index.
    int advanceMirror() { return mirrorIndex_.fetch_add(1) + 1; }

    QString cacheFileName(const QString& sourceName) const;
    // "X=1234,Y=567,Z=11", for log lines.
    std::string coordsText() const;

    // The cached file decoded into the tile's image; false (the image kept)
    // when there is no file or it does not decode.
    bool loadFromCache(const QString& sourceName);
    // Writes the finished download's bytes to the cache file; false when
    // there is no such download or the write failed.
    bool storeToCache(const QString& sourceName) const;
    // Decodes the bytes into the tile's image and, only when they decoded,
    // stores the download's bytes to the cache; false when they do not decode.
    bool loadFromDataAndStoreToCache(const unsigned char* data, size_t size, const QString& sourceName);

    // A new download at once gets the tile's use stamp as its priority; an
    // empty pointer removes the download.
    void setDownload(std::shared_ptr<kvUtils::libcurlDownload> download);
    std::shared_ptr<kvUtils::libcurlDownload> download() const;
    // The paint pass that used the tile last; raises its download's priority.
    void touch(uint64_t stamp);
    uint64_t stamp() const { return stamp_.load(); }
    // The download's libcurl result code, or "No download".
    std::string downloadStatusText() const;

    // GUI thread only: the screen pixmap, made from the image on first use;
    // empty while there is no image larger than 1 x 1 pixel.
    std::shared_ptr<QPixmap> pixmap();
    // No image yet, and a download is still to come or under way.
    bool isLoading() const;
    // Neither an image nor a download, and the disk cache already asked (a
    // tile still waiting for its cache read must not be fetched meanwhile).
    bool needsDownload() const;
    bool hasImage() const;
    // Set by the cache read once it missed and handed the tile on.
    void markCacheChecked() { cacheChecked_.store(true); }
    bool isCacheChecked() const { return cacheChecked_.load(); }
    // GUI thread only: whether the tile's cache read is queued in the loader
    // pool (a read of an older tile with the same coordinates may hold it up).
    bool cacheReadQueued = false;

private:
    void setImage(std::shared_ptr<QImage> image);

    const int x_;
    const int y_;
    const int z_;
    std::atomic<int> mirrorIndex_{0};
    mutable std::mutex imageMutex_;
    std::shared_ptr<QImage> image_;
    std::shared_ptr<QPixmap> pixmap_;
    std::atomic<uint64_t> stamp_{0};
    std::atomic<bool> cacheChecked_{false};
    mutable std::mutex downloadMutex_;
    std::shared_ptr<kvUtils::libcurlDownload> download_;
};
