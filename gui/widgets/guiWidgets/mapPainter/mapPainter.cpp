#include "gui/widgets/guiWidgets/mapPainter/mapPainter.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/mapPainter/mapObjects.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

// The track: a green line with a dark grey border.
const QColor trackBorderColor(100, 100, 100, 255);
const QColor trackLineColor(50, 250, 50, 255);
constexpr double trackBorderWidth = 3.0;
constexpr double trackLineWidth = 1.5;

} // namespace

// ---- mpLayerBase -------------------------------------------------------------

mpLayerBase::mpLayerBase(mapPainter* owner) : owner_(owner) {}

mpLayerBase::~mpLayerBase() = default;

void mpLayerBase::setViewSize(int, int) {}

void mpLayerBase::setCenter(double, double) {}

int mpLayerBase::setZoom(int zoom, int, int) {
    return zoom;
}

void mpLayerBase::paint(QPainter*) {}

// ---- mapPainter --------------------------------------------------------------

mapPainter::mapPainter(kvApp::kvApplication* application, int tileSize, QWidget* parent)
    : QWidget(parent), application_(application), tileSize_(tileSize), projection_(tileSize) {
    setAttribute(Qt::WA_MouseTracking);
    connect(&refreshTimer_, &QTimer::timeout, this, &mapPainter::onRefreshTick);
    refreshTimer_.start(refreshIntervalMs);
}

mapPainter::~mapPainter() {
    refreshTimer_.stop();
    qDeleteAll(layers_);
    layers_.clear();
    qDeleteAll(paths_);
    paths_.clear();
}

void mapPainter::onRefreshTick() {
    if (isVisible() && changed_)
        repaint();
}

void mapPainter::addLayer(mpLayerBase* layer) {
    if (!layer)
        return;
    layers_.append(layer);
    layer->setViewSize(pixmap_.width(), pixmap_.height());
    layer->setCenter(centerLat_, centerLon_);
    layer->setZoom(zoom_, -1, -1);
    connect(layer, &mpLayerBase::onContentChange, this, &mapPainter::onLayerContentChange);
    if (isVisible()) {
        changed_ = true;
        repaint();
    }
}

void mapPainter::addIcon(mapIcon* icon) {
    if (!icon || icons_.contains(icon))
        return;
    icons_.append(icon);
    connect(icon, &mapIcon::onContentChange, this, &mapPainter::onContentChanged);
    changed_ = true;
}

void mapPainter::addPath(mapPath* path) {
    if (!path || paths_.contains(path))
        return;
    paths_.append(path);
    connect(path, &mapPath::onContentChange, this, &mapPainter::onContentChanged);
    changed_ = true;
}

void mapPainter::setCenter(double lat, double lon) {
    centerLat_ = lat;
    centerLon_ = lon;
    for (mpLayerBase* layer : layers_)
        layer->setCenter(lat, lon);
    updateCenterPixel();
    changed_ = true;
}

int mapPainter::setZoom(int zoom) {
    for (mpLayerBase* layer : layers_)
        zoom = layer->setZoom(zoom, -1, -1);
    if (zoom != zoom_) {
        zoom_ = zoom;
        changed_ = true;
        for (mapPath* path : paths_)
            path->reproject();
    }
    updateCenterPixel();
    return zoom_;
}

void mapPainter::updateCenterPixel() {
    const kvUtils::mapPoint_t c = kvUtils::mercatorProject(projection_, centerLat_, centerLon_, zoom_);
    centerX_ = c.x;
    centerY_ = c.y;
}

void mapPainter::moveBy(double dx, double dy) {
    const kvUtils::mapPoint_t c = geoAt(QPointF(pixmap_.width() / 2.0 - dx, pixmap_.height() / 2.0 - dy));
    setCenter(c.x, c.y);
    repaintIfChanged();
}

kvUtils::mapPoint_t mapPainter::geoAt(const QPointF& point) const {
    const kvUtils::mapPoint_t world(point.x() - pixmap_.width() * 0.5 + centerX_,
                                    point.y() - pixmap_.height() * 0.5 + centerY_);
    return kvUtils::mercatorUnproject(projection_, world, zoom_);
}

QPointF mapPainter::pixmapPointOf(double lat, double lon) const {
    const kvUtils::mapPoint_t p = kvUtils::mercatorProject(projection_, lat, lon, zoom_);
    return QPointF(p.x - (centerX_ - pixmap_.width() * 0.5), p.y - (centerY_ - pixmap_.height() * 0.5));
}

QPointF mapPainter::cursorPixmapPoint() const {
    const double r = devicePixelRatioF();
    return QPointF(r * lastMouseX_, r * lastMouseY_);
}

void mapPainter::zoomStepAtCursor(int step) {
    const kvUtils::mapPoint_t l = geoAt(cursorPixmapPoint());
    setZoom(zoom_ + step);
    setCenter(l.x, l.y);
}

void mapPainter::zoomKeepingCursor(int newZoom) {
    const QPointF p = cursorPixmapPoint();
    const kvUtils::mapPoint_t l = geoAt(p);
    setZoom(newZoom);
    const QPointF p2 = pixmapPointOf(l.x, l.y);
    moveBy(p.x() - p2.x(), p.y() - p2.y());
}

void mapPainter::repaintIfChanged() {
    if (changed_)
        repaint();
}

void mapPainter::setLastMousePos(const QPoint& position) {
    lastMouseX_ = position.x();
    lastMouseY_ = position.y();
}

void mapPainter::onLayerContentChange() {
    changed_ = true;
}

void mapPainter::onContentChanged() {
    changed_ = true;
}

// ---- mouse -------------------------------------------------------------------

void mapPainter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    setLastMousePos(event->localPos().toPoint());
}

void mapPainter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void mapPainter::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->localPos().toPoint();
    if (dragging_)
        moveBy(p.x() - lastMouseX_, p.y() - lastMouseY_);
    setLastMousePos(p);
}

void mapPainter::wheelEvent(QWheelEvent* event) {
    zoomKeepingCursor(event->angleDelta().y() > 0 ? zoom_ + 1 : zoom_ - 1);
    repaintIfChanged();
}

void mapPainter::mouseDoubleClickEvent(QMouseEvent* event) {
    setLastMousePos(event->localPos().toPoint());
    zoomStepAtCursor(1);
    repaintIfChanged();
}

// ---- painting ----------------------------------------------------------------

void mapPainter::paintEvent(QPaintEvent*) {
    updatePixmapSize();
    render();
    if (pixmap_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QRectF(0, 0, width(), height()), pixmap_, QRectF(pixmap_.rect()));
}

void mapPainter::updatePixmapSize() {
    const double r = devicePixelRatioF();
    const int w = static_cast<int>(width() * r);
    const int h = static_cast<int>(height() * r);
    if (pixmap_.width() != w || pixmap_.height() != h) {
        pixmap_ = QPixmap(w, h);
        changed_ = true;
    }
    for (mpLayerBase* layer : layers_)
        layer->setViewSize(w, h);
}

void mapPainter::render() {
    if (!changed_)
        return;
    changed_ = false;
    // A zero-size widget has nothing to draw on.
    if (pixmap_.isNull())
        return;
    // Areas no layer covers show the window colour, not stale content.
    pixmap_.fill(DesignConfig::instance().windowColor);
    QPainter painter(&pixmap_);
    for (mpLayerBase* layer : layers_)
        layer->paint(&painter);
    // Layers paint without the hints. (The toolkit's high-quality
    // antialiasing hint is obsolete: plain antialiasing is that quality.)
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawPaths(painter);
    drawIcons(painter);
}

void mapPainter::drawPaths(QPainter& painter) const {
    // Every polyline of the pass goes into one path that is stroked once:
    // stroking at each polyline's end would redraw all earlier ones too.
    QPainterPath track;
    const double ox = pixmap_.width() * 0.5 - centerX_;
    const double oy = pixmap_.height() * 0.5 - centerY_;
    for (const mapPath* path : paths_) {
        bool open = false;
        for (const mapPoint_t& point : *path) {
            if (point.marker < 0) {
                open = false;
                continue;
            }
            const QPointF p(point.x + ox, point.y + oy);
            if (open)
                track.lineTo(p);
            else
                track.moveTo(p);
            open = true;
        }
    }
    if (track.isEmpty())
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackBorderColor, trackBorderWidth));
    painter.drawPath(track);
    painter.setPen(QPen(trackLineColor, trackLineWidth));
    painter.drawPath(track);
}

void mapPainter::drawIcons(QPainter& painter) const {
    for (const mapIcon* icon : icons_) {
        if (icon->pixmap().isNull() || !icon->isVisible())
            continue;
        const QPointF p = pixmapPointOf(icon->lat(), icon->lon());
        const double w = icon->scale() * icon->pixmap().width();
        const double h = icon->scale() * icon->pixmap().height();
        QPointF topLeft(0, 0);
        if (icon->anchor() == mapIcon::anchorBottomCenter)
            topLeft = QPointF(p.x() - w / 2, p.y() - h);
        else if (icon->anchor() == mapIcon::anchorCenter)
            topLeft = QPointF(p.x() - w / 2, p.y() - h / 2);
        painter.drawPixmap(QRectF(topLeft, QSizeF(w, h)), icon->pixmap(), QRectF(icon->pixmap().rect()));
    }
}
