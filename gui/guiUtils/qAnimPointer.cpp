#include "gui/guiUtils/qAnimPointer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

QAnimPointer::QAnimPointer(int x, int y, int size, const QColor& color, keepAlive_t keepAlive, QWidget* parent)
    : QWidget(parent), x_(x), y_(y), color_(color), keepAlive_(std::move(keepAlive)) {
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &QAnimPointer::onUpdTmr);
    timer_.start();
    setFixedSize(size, size);
    setGeometry(x + size / -2, y + size / -2, size, size);
    setVisible(true);
}

QAnimPointer::~QAnimPointer() = default;

int QAnimPointer::alpha() const {
    if (ticks_ <= 9)
        return 30 + 22 * ticks_;
    if (ticks_ < lifetime_ - 9)
        return 255;
    return 30 + 22 * (lifetime_ - ticks_);
}

void QAnimPointer::onUpdTmr() {
    ++ticks_;
    phase_ += 0.11;
    repaint();
    if (keepAlive_ && !keepAlive_(this)) {
        timer_.stop();
        deleteLater();
        hide();
        return;
    }
    if (ticks_ > lifetime_)
        deleteLater();
}

void QAnimPointer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor c = color_;
    c.setAlpha(std::clamp(alpha(), 0, 255));
    painter.setPen(QPen(c, 3.5));
    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    const double radius = (0.2 * std::sin(0.4 * phase_) + 0.3) * (width() - 2);
    for (const double angle : {phase_, phase_ + 1.571}) {
        const double dx = radius * std::sin(angle);
        const double dy = radius * std::cos(angle);
        painter.drawLine(QPointF(cx + dx, cy + dy), QPointF(cx + 0.6 * dx, cy + 0.6 * dy));
        painter.drawLine(QPointF(cx - dx, cy - dy), QPointF(cx - 0.6 * dx, cy - 0.6 * dy));
    }
}
