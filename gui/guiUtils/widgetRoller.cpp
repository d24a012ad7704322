#include "gui/guiUtils/widgetRoller.h"

#include "gui/guiUtils/disabledPixmap.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr float degreesPerRadian = static_cast<float>(180.0 / M_PI);

} // namespace

widgetRoller::widgetRoller(QWidget* parent)
    : QWidget(parent), markImage_(markImagePath), backImage_(backImagePath),
      backImageDisabled_(makeDisabledPixmap(backImage_)) {
    setAttribute(Qt::WA_MouseTracking);
    ready_ = true;
}

widgetRoller::~widgetRoller() = default;

void widgetRoller::setLocked(bool locked) {
    if (locked == locked_)
        return;
    locked_ = locked;
    repaint();
}

void widgetRoller::rotateBy(float degrees) {
    totalAngle_ += degrees;
    repaint();
}

void widgetRoller::paintEvent(QPaintEvent*) {
    if (!ready_)
        return;
    const int w = markImage_.width();
    const int h = markImage_.height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    const int largest = std::max(w, h);
    if (largest > 0) {
        const double scale = static_cast<double>(std::min(width(), height())) / largest;
        painter.scale(scale, scale);
    }
    const QPoint corner(static_cast<int>(-w / 2.0), static_cast<int>(-h / 2.0));
    painter.drawPixmap(corner, locked_ ? backImageDisabled_ : backImage_);
    painter.rotate(totalAngle_);
    if (!locked_)
        painter.drawPixmap(corner, markImage_);
    centerX_ = width() / 2.0;
    centerY_ = height() / 2.0;
    radius_ = std::min(width(), height()) / 2.0;
}

void widgetRoller::mousePressEvent(QMouseEvent* event) {
    if (!ready_ || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->localPos().toPoint();
    const double dx = at.x() - centerX_;
    const double dy = at.y() - centerY_;
    if (std::hypot(dx, dy) < radius_) {
        dragging_ = true;
        lastAngle_ = static_cast<float>(std::atan2(dy, dx)) * degreesPerRadian;
    }
}

void widgetRoller::mouseMoveEvent(QMouseEvent* event) {
    if (!ready_ || locked_ || !dragging_)
        return;
    const QPoint at = event->localPos().toPoint();
    const float dx = static_cast<float>(at.x() - centerX_);
    const float dy = static_cast<float>(at.y() - centerY_);
    const float angle = std::atan2(dy, dx) * degreesPerRadian;
    const float radius = std::hypot(dx, dy);
    float step = angle - lastAngle_;
    if (step > 180)
        step -= 360;
    else if (step < -180)
        step += 360;
    lastAngle_ = angle;
    totalAngle_ += step;
    repaint();
    emit onRoll(step, radius);
}

void widgetRoller::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}
