#pragma once
// A tile server for the map tests: tiles drawn by the test (each showing its
// z/x/y), written as a z/x/y tree that the test HTTP server serves under
// "/tiles/", and a working folder of the test's own, so that the disk tile
// cache ("./zmMapCache/") starts empty.
#include "support/fetchUrl.h"
#include "support/httpTestServer.h"
#include "support/workingFolder.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace kvTest {

// A 256-pixel tile: a pale square with a border and its "z/x/y" in the
// middle, shaded by the parity of x + y.
inline QImage makeTileImage(int z, int x, int y, int size = 256) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill((x + y) % 2 ? QColor(222, 233, 214) : QColor(236, 228, 208));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(150, 160, 170), 2));
    painter.drawRect(1, 1, size - 3, size - 3);
    painter.setPen(QColor(80, 90, 100));
    QFont font = painter.font();
    font.setPixelSize(size / 8);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter,
                     QString("%1/%2/%3").arg(z).arg(x).arg(y));
    return image;
}

class tileServer {
public:
    // Serves the folder "tiles" of a working folder of the test's own.
    tileServer() : work_("kvMapTest"), tiles_(work_.path() / "tiles") {
        std::filesystem::create_directories(tiles_);
        std::string error;
        started_ = server_.start({"--tiles", tiles_.string()}, error);
        if (!started_)
            ADD_FAILURE() << "tile server: " << error;
    }

    bool started() const { return started_; }
    // Writes tile z/x/y as <ext> under the served tree.
    void addTile(int z, int x, int y, const char* ext = "png") {
        const auto folder = tiles_ / std::to_string(z) / std::to_string(x);
        std::filesystem::create_directories(folder);
        const auto file = folder / (std::to_string(y) + "." + ext);
        makeTileImage(z, x, y).save(QString::fromStdString(file.string()));
    }
    void addTiles(int z, int x0, int x1, int y0, int y1, const char* ext = "png") {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                addTile(z, x, y, ext);
    }
    // The mirror template of the served tree.
    QString urlTemplate(const char* ext = "png") const {
        return QString::fromStdString(server_.url("/tiles/${z}/${x}/${y}.")) + ext;
    }
    QString htmlTemplate() const { return QString::fromStdString(server_.url("/html/${z}/${x}/${y}.png")); }
    std::string url(const std::string& path) const { return server_.url(path); }
    // The paths asked for so far (the log page itself not counted).
    std::vector<std::string> requested() const {
        std::vector<std::string> paths;
        std::istringstream in(fetchText(server_.url("/log")));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                paths.push_back(line);
        return paths;
    }
    const std::filesystem::path& folder() const { return work_.path(); }

private:
    workingFolder work_;
    std::filesystem::path tiles_;
    httpTestServer server_;
    bool started_ = false;
};

} // namespace kvTest
