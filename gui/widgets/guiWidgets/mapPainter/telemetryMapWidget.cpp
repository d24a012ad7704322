#include "gui/widgets/guiWidgets/mapPainter/telemetryMapWidget.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/mapPainter/mapObjects.h"
#include "gui/widgets/guiWidgets/mapPainter/mpLayerMercatorTileMap.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

constexpr const char* homeImage = ":/images/home.png";
constexpr const char* sondeImage = ":/images/Map-Marker-Blue-small.png";
constexpr double iconScale = 0.5;

} // namespace

telemetryMapWidget::telemetryMapWidget(QWidget* parent, const std::string& keyPrefix,
                                       std::shared_ptr<meteoSession::MeteoSessionController> session)
    : mapPainter(session ? session->getApp() : nullptr, 256, parent), session_(session), keyPrefix_(keyPrefix),
      optionKeyPrefix_((session ? session->getUid() : std::string()) + "." + keyPrefix) {
    tileLayer_ = new mpLayerMercatorTileMap(this);
    tileLayer_->resetView();
    initTileSources();
    addLayer(tileLayer_);

    if (auto options = getOptions(false)) {
        const double lon = options->getDouble(optionKeyPrefix_ + ".lon", defaultLon);
        const double lat = options->getDouble(optionKeyPrefix_ + ".lat", defaultLat);
        setCenter(lat, lon);
        setZoom(static_cast<int>(options->getLLong(optionKeyPrefix_ + ".z", int64_t{defaultZoom})));
    } else {
        setCenter(defaultLat, defaultLon);
        setZoom(defaultZoom);
    }

    // The sonde first, so that the station is drawn over it.
    sondeIcon_ = new mapIcon(this, sondeImage);
    sondeIcon_->setScale(iconScale);
    homeIcon_ = new mapIcon(this, homeImage);
    homeIcon_->setScale(iconScale);
    track_ = new mapPath(this);

    updateFromSession();

    installEventFilter(this);
    updateTimer_.setInterval(updateIntervalMs);
    connect(&updateTimer_, &QTimer::timeout, this, &telemetryMapWidget::onUpdTmr);

    buildMenu();
    menuBar_->setGeometry(0, 0, width(), menuBarHeight);
}

telemetryMapWidget::~telemetryMapWidget() {
    updateTimer_.stop();
    if (auto options = getOptions(false)) {
        options->setDouble(optionKeyPrefix_ + ".lat", centerLat(), false);
        options->setDouble(optionKeyPrefix_ + ".lon", centerLon(), false);
        options->setLLong(optionKeyPrefix_ + ".z", zoom());
    }
    delete homeIcon_;
    delete sondeIcon_;
}

void telemetryMapWidget::buildMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName("mapBar");
    QMenu* tiles = menuBar_->addMenu(tr("Tiles"));
    connect(tiles, &QMenu::aboutToShow, tiles, [tiles] { DesignConfig::instance().applyMenuStyle(tiles); });
    for (int i = 0; i < tileSources_.size(); ++i)
        connect(tiles->addAction(tileSources_[i].caption), &QAction::triggered, this,
                [this, i] { selectTileSource(i); });
    connect(menuBar_->addAction(tr("Zoom+")), &QAction::triggered, this, [this] {
        setZoom(zoom() + 1);
        repaint();
    });
    connect(menuBar_->addAction(tr("Zoom-")), &QAction::triggered, this, [this] {
        setZoom(zoom() - 1);
        repaint();
    });
}

std::shared_ptr<kvOptions::optionsInterface> telemetryMapWidget::getOptions(bool sessionOptions) const {
    const auto session = session_.lock();
    if (!session)
        return nullptr;
    if (sessionOptions)
        return session->getOptions();
    kvApp::kvApplication* application = session->getApp();
    return application ? application->getOptions() : nullptr;
}

// ---- tile sources ------------------------------------------------------------

void telemetryMapWidget::initTileSources() {
    mapTileSources::declareOptions(application());
    tileSources_ = mapTileSources::buildTable(application());
    // Made current first, so that selecting it does not store it again.
    currentTileSource_ = storedTileSource();
    selectTileSource(storedTileSource());
}

int telemetryMapWidget::storedTileSource() const {
    const auto options = getOptions(false);
    return options ? static_cast<int>(options->getLLong(optionKeyPrefix_ + "map.tile", int64_t{-1})) : -1;
}

void telemetryMapWidget::selectTileSource(int index) {
    if (tileSources_.isEmpty())
        return;
    index = std::clamp(index, 0, static_cast<int>(tileSources_.size()) - 1);
    const tileSource_t& source = tileSources_[index];
    tileLayer_->setSource(source.urls, source.id, source.secrets);
    tileLayer_->setZoom(-1, source.minZoom, source.maxZoom);
    if (zoom() < source.minZoom)
        setZoom(source.minZoom);
    if (zoom() > source.maxZoom)
        setZoom(source.maxZoom);
    if (index != currentTileSource_) {
        if (auto options = getOptions(false))
            options->setLLong(optionKeyPrefix_ + "map.tile", index);
        currentTileSource_ = index;
    }
}

// ---- session -------------------------------------------------------------------

void telemetryMapWidget::onUpdTmr() {
    if (isVisible())
        updateFromSession();
}

bool telemetryMapWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        if (event->type() == QEvent::Show) {
            updateFromSession();
            updateTimer_.start();
        } else if (event->type() == QEvent::Hide) {
            updateTimer_.stop();
        }
    }
    return mapPainter::eventFilter(watched, event);
}

QSize telemetryMapWidget::minimumSizeHint() const {
    // A narrower bar hides its last items behind an extension button.
    return {menuBar_ ? menuBar_->sizeHint().width() : 0, menuBarHeight + minimumMapHeight};
}

void telemetryMapWidget::resizeEvent(QResizeEvent* event) {
    mapPainter::resizeEvent(event);
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), menuBarHeight);
}

void telemetryMapWidget::updateFromSession() {
    if (auto options = getOptions(true))
        homeIcon_->setPosition(options->getDouble("station.pos.lat", 0.0), options->getDouble("station.pos.lon", 0.0));
    if (const auto session = session_.lock()) {
        const std::shared_ptr<meteoSession::telemetryDataClass> table = session->getTelemetryData();
        if (!table)
            return;
        const int32_t counter = table->changeCounter();
        if (counter != lastChangeCounter_) {
            const auto lock = table->lockRead();
            const auto& records = table->telemetry().records();
            bool sondeShown = false;
            if (table->workRangeSize() > 0) {
                const int32_t end = table->endIndex();
                if (end >= 0 && static_cast<size_t>(end) < records.size() && records[end].coordFilt.wgs84Valid) {
                    sondeIcon_->setPosition(records[end].coordFilt.wgs84.lat, records[end].coordFilt.wgs84.lon);
                    sondeShown = true;
                }
            }
            sondeIcon_->setVisible(sondeShown);
            lastChangeCounter_ = counter;
            updateTrack(*table, counter);
        }
    }
    repaintIfChanged();
}

void telemetryMapWidget::updateTrack(const meteoSession::telemetryDataClass& table, int32_t counter) {
    const auto& records = table.telemetry().records();
    const int32_t begin = table.beginIndex();
    size_t n = table.workRangeSize();
    if (begin < 0 || static_cast<size_t>(begin) >= records.size())
        n = 0;
    else
        n = std::min(n, records.size() - static_cast<size_t>(begin));

    track_->beginUpdate();
    // A shorter table is a new sounding: the old track goes, and the map
    // is told so even when no new point follows.
    if (n < track_->size())
        track_->clearPoints();
    const size_t had = track_->size();
    auto takeRecord = [&](size_t i) {
        const auto& fix = records[static_cast<size_t>(begin) + i].coordFilt;
        const int marker = fix.wgs84Valid ? 0 : -1;
        if (i < had)
            track_->setPoint(static_cast<int>(i), fix.wgs84.lat, fix.wgs84.lon, marker);
        else
            track_->addPoint(fix.wgs84.lat, fix.wgs84.lon, marker);
    };
    if (n > 1) {
        // Every record appended since the last look moved the counter by one.
        // Then only the newest records, which the processing still reworks,
        // are read again, and a few older ones per update in turn; any other
        // change (a recalculation, a new start point) reads them all.
        const bool appendsOnly = had > 1 && begin == trackBegin_ &&
                                 static_cast<uint32_t>(counter) - static_cast<uint32_t>(trackCounter_) == n - had;
        size_t from = 0;
        if (appendsOnly && had > trackTailRecords) {
            from = had - trackTailRecords;
            if (sweepFrom_ >= from)
                sweepFrom_ = 0;
            const size_t sweepEnd = std::min(from, sweepFrom_ + trackSweepRecords);
            for (size_t i = sweepFrom_; i < sweepEnd; ++i)
                takeRecord(i);
            // The tail moves on by a record per update: start over once caught up.
            sweepFrom_ = sweepEnd < from ? sweepEnd : 0;
        }
        for (size_t i = from; i < n; ++i)
            takeRecord(i);
    }
    track_->endUpdate();
    trackBegin_ = begin;
    trackCounter_ = counter;
}
