#pragma once
// The map view of one meteo session: a web tile map with the station ("home"
// icon), the sonde's latest position (marker) and the flight track from the
// session's telemetry table. A menu bar offers the tile sources and two zoom
// steps. While shown it updates itself from the session every 200 ms; it
// never moves the view by itself. The view (centre, zoom) and the tile
// source are kept in the application options under the session's uid.
#include "gui/widgets/guiWidgets/mapPainter/mapPainter.h"
#include "gui/widgets/guiWidgets/mapPainter/mapTileSources.h"

#include <QList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class QMenuBar;
class mapIcon;
class mapPath;
class mpLayerMercatorTileMap;

namespace meteoSession {
class MeteoSessionController;
class telemetryDataClass;
} // namespace meteoSession
namespace kvOptions {
class optionsInterface;
}

class telemetryMapWidget : public mapPainter {
    Q_OBJECT
public:
    static constexpr int updateIntervalMs = 200;
    static constexpr int menuBarHeight = 32;
    // The least height of map under the menu bar.
    static constexpr int minimumMapHeight = 128;
    static constexpr double defaultLat = 55.171316;
    static constexpr double defaultLon = 61.278693;
    static constexpr int defaultZoom = 13;
    // Records re-read after each new record (the coordinate filter reworks
    // about this many behind the newest), and older ones checked per update.
    static constexpr size_t trackTailRecords = 128;
    static constexpr size_t trackSweepRecords = 32;

    // keyPrefix: the short prefix of the view options (the main window gives "mtmap").
    telemetryMapWidget(QWidget* parent, const std::string& keyPrefix,
                       std::shared_ptr<meteoSession::MeteoSessionController> session);
    // Stores the view; deletes the icons (the painter deletes layer and track).
    ~telemetryMapWidget() override;

    // The session's options, or the application's; empty once the session is gone.
    std::shared_ptr<kvOptions::optionsInterface> getOptions(bool sessionOptions) const;
    void initTileSources();
    // The stored source index; -1 without options or when none is stored.
    int storedTileSource() const;
    // Clamped into the table; reloads the source, applies its zoom limits,
    // and stores the index when it changed.
    void selectTileSource(int index);
    int currentTileSource() const { return currentTileSource_; }
    // Icons and track from the session (the track only when its table changed).
    void updateFromSession();

    const QList<tileSource_t>& tileSources() const { return tileSources_; }
    const std::string& optionKeyPrefix() const { return optionKeyPrefix_; }
    mapIcon* homeIcon() const { return homeIcon_; }
    mapIcon* sondeIcon() const { return sondeIcon_; }
    mapPath* track() const { return track_; }
    mpLayerMercatorTileMap* tileLayer() const { return tileLayer_; }
    QMenuBar* mapMenuBar() const { return menuBar_; }
    bool isUpdating() const { return updateTimer_.isActive(); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    // As wide as the menu bar shows all its items.
    QSize minimumSizeHint() const override;

public slots:
    void onUpdTmr();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    // Under the table's reader lock.
    void updateTrack(const meteoSession::telemetryDataClass& table, int32_t counter);

    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    std::string keyPrefix_;
    mapIcon* homeIcon_ = nullptr;
    mapIcon* sondeIcon_ = nullptr;
    mapPath* track_ = nullptr;
    mpLayerMercatorTileMap* tileLayer_ = nullptr;
    QTimer updateTimer_;
    QList<tileSource_t> tileSources_;
    std::string optionKeyPrefix_;
    QMenuBar* menuBar_ = nullptr;
    int32_t lastChangeCounter_ = 0;
    int currentTileSource_ = -1;
    // What the track was last built from: the table's first index and
    // change counter, and where the check of older records goes on.
    int32_t trackBegin_ = -1;
    int32_t trackCounter_ = 0;
    size_t sweepFrom_ = 0;
};
