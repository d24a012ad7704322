#include "gui/widgets/guiWidgets/mapPainter/mapObjects.h"

#include "gui/widgets/guiWidgets/mapPainter/mapPainter.h"

// ---- mapIcon -------------------------------------------------------------------

mapIcon::mapIcon(mapPainter* owner, const QString& imagePath) : owner_(owner), pixmap_(imagePath) {
    if (owner_)
        owner_->addIcon(this);
}

void mapIcon::setPosition(double lat, double lon) {
    if (lat == lat_ && lon == lon_)
        return;
    lat_ = lat;
    lon_ = lon;
    if (visible_)
        emit onContentChange();
}

void mapIcon::setAnchor(int anchor) {
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    if (visible_)
        emit onContentChange();
}

void mapIcon::setScale(double scale) {
    if (scale == scale_)
        return;
    scale_ = scale;
    if (visible_)
        emit onContentChange();
}

void mapIcon::setVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    emit onContentChange();
}

// ---- mapPath -------------------------------------------------------------------

mapPath::mapPath(mapPainter* owner) : owner_(owner) {
    owner_->addPath(this);
}

void mapPath::project(mapPoint_t& point) const {
    const kvUtils::mapPoint_t p = kvUtils::mercatorProject(owner_->projection(), point.lat, point.lon, owner_->zoom());
    point.x = p.x;
    point.y = p.y;
}

void mapPath::changed() {
    changed_ = true;
    if (!batching_)
        emit onContentChange();
}

void mapPath::addPoint(double lat, double lon, int marker) {
    mapPoint_t point;
    point.lat = lat;
    point.lon = lon;
    point.marker = marker;
    project(point);
    push_back(point);
    changed();
}

void mapPath::setPoint(int n, double lat, double lon, int marker) {
    if (n < 0 || static_cast<size_t>(n) >= size())
        return;
    mapPoint_t& point = (*this)[static_cast<size_t>(n)];
    if (point.lat == lat && point.lon == lon && point.marker == marker)
        return;
    point.lat = lat;
    point.lon = lon;
    point.marker = marker;
    project(point);
    changed();
}

void mapPath::clearPoints() {
    if (empty())
        return;
    clear();
    changed();
}

void mapPath::beginUpdate() {
    batching_ = true;
    changed_ = false;
}

void mapPath::endUpdate() {
    batching_ = false;
    if (changed_) {
        changed_ = false;
        emit onContentChange();
    }
}

void mapPath::reproject() {
    for (mapPoint_t& point : *this)
        project(point);
}
