#pragma once
// The map widget: a piece of the world in Web-Mercator projection that the
// operator drags, zooms with the wheel and zooms in on with a double click.
// It knows nothing of what it shows: layers (tile maps), paths (tracks) and
// icons register with it and are rendered into an off-screen pixmap, only
// when something changed; every paint event copies that pixmap.
//
// Geometry is in world pixels: the position of a latitude and longitude on
// the Mercator plane at the current zoom, the world being tile size * 2^zoom
// pixels wide and high. Everything here lives on the GUI thread; layers may
// signal a change from worker threads (the connection is then queued).
#ifndef Q_MOC_RUN // moc cannot parse the C++20 concepts the header uses
#include "utilities/numericUtils.h"
#endif

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QPainter;
class mapIcon;
class mapPath;
class mapPainter;

namespace kvApp {
class kvApplication;
}

// A layer of the map, drawn before the paths and icons in registration order.
class mpLayerBase : public QObject {
    Q_OBJECT
public:
    explicit mpLayerBase(mapPainter* owner);
    ~mpLayerBase() override;

    // The pixmap size in device pixels.
    virtual void setViewSize(int width, int height);
    // The view centre in degrees.
    virtual void setCenter(double lat, double lon);
    // Proposes a zoom (negative: none) and new limits (zero or negative:
    // keep); returns the zoom the layer accepts.
    virtual int setZoom(int zoom, int minZoom, int maxZoom);
    // Draws the layer on the pixmap.
    virtual void paint(QPainter* painter);

    mapPainter* owner() const { return owner_; }

signals:
    // The layer's picture changed; may be emitted from any thread.
    void onContentChange();

protected:
    mapPainter* owner_;
};

class mapPainter : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 50;

    mapPainter(kvApp::kvApplication* application, int tileSize, QWidget* parent = nullptr);
    // Deletes the layers and paths; icons stay with whoever created them.
    ~mapPainter() override;

    // The painter owns the layer from here on.
    void addLayer(mpLayerBase* layer);
    // Icons and paths register themselves from their constructors; a second
    // registration of the same object is ignored.
    void addIcon(mapIcon* icon);
    void addPath(mapPath* path);

    void setCenter(double lat, double lon);
    // Passed through every layer (each may clamp it); returns the zoom kept.
    int setZoom(int zoom);
    // Moves the content by (dx, dy) pixmap pixels.
    void moveBy(double dx, double dy);
    // Latitude (x) and longitude (y) of a pixmap point.
    kvUtils::mapPoint_t geoAt(const QPointF& point) const;
    // The pixmap point of a latitude and longitude.
    QPointF pixmapPointOf(double lat, double lon) const;
    // One zoom step centred on the geographic point under the cursor.
    void zoomStepAtCursor(int step);
    // A new zoom that keeps the geographic point under the cursor in place.
    void zoomKeepingCursor(int newZoom);
    void repaintIfChanged();

    // The two steps of a paint before the copy to the screen: a pixmap of
    // the widget's size in device pixels (every layer told its size), then
    // the render of layers, paths and icons into it when something changed.
    void updatePixmapSize();
    void render();
    using QWidget::render;

    kvApp::kvApplication* application() const { return application_; }
    int zoom() const { return zoom_; }
    int tileSize() const { return tileSize_; }
    double centerLat() const { return centerLat_; }
    double centerLon() const { return centerLon_; }
    const kvUtils::mercatorProjection_t& projection() const { return projection_; }
    const QPixmap& pixmap() const { return pixmap_; }
    bool isChanged() const { return changed_; }
    const QList<mpLayerBase*>& layers() const { return layers_; }
    const QList<mapIcon*>& icons() const { return icons_; }
    const QList<mapPath*>& paths() const { return paths_; }
    // Recomputes the centre's world pixel at the current zoom.
    void updateCenterPixel();
    void setLastMousePos(const QPoint& position);

public slots:
    void onLayerContentChange();
    void onContentChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onRefreshTick();
    // The cursor in pixmap pixels.
    QPointF cursorPixmapPoint() const;
    void drawPaths(QPainter& painter) const;
    void drawIcons(QPainter& painter) const;

    kvApp::kvApplication* application_;
    int tileSize_;
    QPixmap pixmap_;
    bool changed_ = true;
    QList<mpLayerBase*> layers_;
    QList<mapIcon*> icons_;
    QList<mapPath*> paths_;
    QTimer refreshTimer_;
    double centerLat_ = 0.0;
    double centerLon_ = 0.0;
    int zoom_ = 15;
    bool dragging_ = false;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    kvUtils::mercatorProjection_t projection_;
};
