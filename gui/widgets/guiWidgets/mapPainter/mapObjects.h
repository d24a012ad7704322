#pragma once
// What a map shows besides its layers: icons (a small image at a latitude and
// longitude) and paths (tracks made of polylines with gaps). Both register
// with their map painter when they are made; paths then belong to it, icons
// to whoever made them. GUI thread only.
#include <QObject>
#include <QPixmap>
#include <QString>

#include <vector>

class mapPainter;

// One point of a path; x and y are world pixels at the painter's zoom.
struct mapPoint_t {
    double lat = 0.0;
    double lon = 0.0;
    double x = 0.0;
    double y = 0.0;
    // 0 or more: drawn; negative: a gap that ends the polyline before it.
    int marker = 0;
};

class mapIcon : public QObject {
    Q_OBJECT
public:
    // Anchors: the image's bottom centre, or its centre, on the position.
    static constexpr int anchorBottomCenter = 0;
    static constexpr int anchorCenter = 1;

    // Loads the image (a resource path such as ":/images/home.png").
    mapIcon(mapPainter* owner, const QString& imagePath);

    void setPosition(double lat, double lon);
    void setAnchor(int anchor);
    void setScale(double scale);
    void setVisible(bool visible);

    bool isVisible() const { return visible_; }
    double lat() const { return lat_; }
    double lon() const { return lon_; }
    double scale() const { return scale_; }
    int anchor() const { return anchor_; }
    const QPixmap& pixmap() const { return pixmap_; }

signals:
    void onContentChange();

private:
    mapPainter* owner_;
    double lat_ = 0.0;
    double lon_ = 0.0;
    int anchor_ = anchorBottomCenter;
    double scale_ = 1.0;
    bool visible_ = true;
    QPixmap pixmap_;
};

// Whoever holds the path may read and clear its points directly.
class mapPath : public QObject, public std::vector<mapPoint_t> {
    Q_OBJECT
public:
    // The owner must not be null.
    explicit mapPath(mapPainter* owner);

    void addPoint(double lat, double lon, int marker);
    // Ignored for an index out of range and for a point that stays the same.
    void setPoint(int n, double lat, double lon, int marker);
    // Removes every point; a change when there were any.
    void clearPoints();
    // Changes between the two signal once, at endUpdate.
    void beginUpdate();
    void endUpdate();
    // World pixels of every point at the owner's current zoom.
    void reproject();

signals:
    void onContentChange();

private:
    void project(mapPoint_t& point) const;
    void changed();

    mapPainter* owner_;
    bool batching_ = false;
    bool changed_ = false;
};
