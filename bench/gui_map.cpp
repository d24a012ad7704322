// The session map:
//   - the render of a track of 20,000 points of which half are gaps (100
//     polylines), the map painter's one stroke per pass against stroking the
//     pass's path at the end of every polyline, as the track was drawn before
//     (the new render should be at least 10 times faster);
//   - the track's update after one new record, with 100, 1,000 and 7,200
//     records in the table (the cost per new record should stay flat, within
//     1.5 times);
//   - a paint of a 1920 x 1080 map whose memory list holds only the tiles in
//     view, and one holding 176 tiles (tiles out of view should cost nothing:
//     within 1.2 times).
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "bench/guiBenchMain.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiStartup.h"
#include "gui/widgets/guiWidgets/mapPainter/mapObjects.h"
#include "gui/widgets/guiWidgets/mapPainter/mapPainter.h"
#include "gui/widgets/guiWidgets/mapPainter/mpLayerMercatorTileMap.h"
#include "gui/widgets/guiWidgets/mapPainter/telemetryMapWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int trackPoints = 20000;
constexpr int polylineLength = 100; // drawn points, then as many gaps

// A wandering track across a 1280 x 800 view at zoom 12.
void fillTrack(mapPainter& map, mapPath& track) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-6.0, 6.0);
    double x = 640, y = 400;
    track.beginUpdate();
    for (int i = 0; i < trackPoints; ++i) {
        x = std::clamp(x + step(random), 20.0, 1260.0);
        y = std::clamp(y + step(random), 20.0, 780.0);
        const kvUtils::mapPoint_t geo = map.geoAt(QPointF(x, y));
        track.addPoint(geo.x, geo.y, (i / polylineLength) % 2 ? -1 : 0);
    }
    track.endUpdate();
}

class trackView {
public:
    trackView() {
        map.resize(1280, 800);
        map.setZoom(12);
        map.setCenter(56.84, 60.6);
        map.updatePixmapSize();
        fillTrack(map, *track);
    }
    mapPainter map{nullptr, 256};
    mapPath* track = new mapPath(&map);
};

void BM_TrackRender(benchmark::State& state) {
    trackView view;
    for (auto _ : state) {
        view.map.onContentChanged();
        view.map.render();
    }
    state.counters["points"] = trackPoints;
}
BENCHMARK(BM_TrackRender)->Unit(benchmark::kMillisecond);

// The render as it was: the pass's one path stroked with both pens each
// time a polyline ended, so every earlier polyline was drawn again.
void BM_TrackRenderStrokingEveryPolyline(benchmark::State& state) {
    trackView view;
    const QPixmap& pixmap = view.map.pixmap();
    QPixmap canvas(pixmap.size());
    // World pixels to pixmap pixels.
    const kvUtils::mapPoint_t origin = kvUtils::mercatorProject(view.map.projection(), 0, 0, view.map.zoom());
    const QPointF offset = view.map.pixmapPointOf(0, 0) - QPointF(origin.x, origin.y);
    const QPen border(QColor(100, 100, 100, 255), 3.0);
    const QPen line(QColor(50, 250, 50, 255), 1.5);
    for (auto _ : state) {
        canvas.fill(DesignConfig::instance().windowColor);
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setBrush(Qt::NoBrush);
        QPainterPath pass;
        bool open = false;
        auto close = [&] {
            painter.setPen(border);
            painter.drawPath(pass);
            painter.setPen(line);
            painter.drawPath(pass);
            open = false;
        };
        for (const mapPoint_t& p : *view.track) {
            if (p.marker < 0) {
                if (open)
                    close();
                continue;
            }
            const QPointF at = QPointF(p.x, p.y) + offset;
            open ? pass.lineTo(at) : pass.moveTo(at);
            open = true;
        }
        if (open)
            close();
    }
    state.counters["points"] = trackPoints;
}
BENCHMARK(BM_TrackRenderStrokingEveryPolyline)->Unit(benchmark::kMillisecond);

kvBaseTypes::zmTelemetryRecordStruct trackRecord(int i) {
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    r.referenceTime = i;
    r.referenceTimeValid = true;
    r.coordFilt.wgs84.lat = 56.84 + i * 1e-4;
    r.coordFilt.wgs84.lon = 60.6 + std::sin(i / 300.0) * 0.05;
    r.coordFilt.wgs84Valid = i % 600 < 540;
    return r;
}

// One record appended, then the window's update; the table goes back to
// its size every 64 records (not timed).
void BM_TrackUpdatePerRecord(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msbench", holder, nullptr, 0);
    session->init(session);
    auto table = session->getTelemetryData();
    {
        const auto lock = table->lockWrite();
        for (size_t i = 0; i < size; ++i)
            table->appendRecord(trackRecord(static_cast<int>(i)), &lock);
    }
    telemetryMapWidget window(nullptr, "mtmap", session);
    window.updateFromSession();
    size_t added = 0;
    for (auto _ : state) {
        if (added == 64) {
            state.PauseTiming();
            {
                const auto lock = table->lockWrite();
                table->telemetry().records().resize(size);
                table->notifyDataChanged();
            }
            window.updateFromSession();
            added = 0;
            state.ResumeTiming();
        }
        {
            const auto lock = table->lockWrite();
            table->appendRecord(trackRecord(static_cast<int>(size + added)), &lock);
        }
        ++added;
        window.updateFromSession();
    }
    state.counters["records"] = static_cast<double>(size);
}
BENCHMARK(BM_TrackUpdatePerRecord)->Arg(100)->Arg(1000)->Arg(7200)->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 map at zoom 12 whose tiles in view come from the disk cache
// of a folder of its own; with the argument 1 the memory list also holds
// tiles out of view, up to its limit (176 for this view).
void BM_TilePaint(benchmark::State& state) {
    const bool fullMemory = state.range(0) != 0;
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kvMapBench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        mapPainter map(nullptr, 256);
        auto* layer = new mpLayerMercatorTileMap(&map);
        map.addLayer(layer);
        layer->setSource({}, "bench");
        map.resize(1920, 1080);
        map.setZoom(12);
        map.setCenter(56.84, 60.6);
        map.updatePixmapSize();
        const kvUtils::mapTilePos_t centre = kvUtils::mercatorTileOf(
            map.projection(), kvUtils::mercatorProject(map.projection(), 56.84, 60.6, 12));
        QImage tile(256, 256, QImage::Format_RGB32);
        for (int x = centre.tileX - 6; x <= centre.tileX + 6; ++x) {
            for (int y = centre.tileY - 4; y <= centre.tileY + 4; ++y) {
                tilePixMap cached(x, y, 12);
                const QString path = cached.cacheFileName("bench");
                QDir().mkpath(path.section("/", 0, -2));
                tile.fill(QColor::fromHsv((x * 37 + y * 11) % 360, 60, 230));
                tile.save(path, "PNG");
            }
        }
        map.render();
        // The tiles in view read from the cache.
        QElapsedTimer waited;
        waited.start();
        auto allShown = [&] {
            for (const auto& t : layer->tiles())
                if (!t->pixmap())
                    return false;
            return true;
        };
        while (!allShown() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const int inView = static_cast<int>(layer->tiles().size());
        if (fullMemory)
            for (int i = 0; layer->tiles().size() < layer->memoryLimit(); ++i)
                layer->getTile(centre.tileX + 20 + i % 20, centre.tileY + 20 + i / 20, 12);
        for (auto _ : state) {
            map.onContentChanged();
            map.render();
        }
        state.counters["inView"] = inView;
        state.counters["inMemory"] = static_cast<double>(layer->tiles().size());
    }
    std::filesystem::current_path(old);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_TilePaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
