#include "gui/guiUtils/widgetSwitch.h"

#include "gui/guiUtils/disabledPixmap.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

widgetSwitch::widgetSwitch(QWidget* parent) : QWidget(parent) {}

widgetSwitch::~widgetSwitch() = default;

void widgetSwitch::setImage(const QString& file, int columns, int rows, int mode) {
    sprite_ = QPixmap(file);
    spriteDisabled_ = makeDisabledPixmap(sprite_);
    columns_ = columns;
    rows_ = rows;
    mode_ = mode;
    ready_ = true;
    repaint();
}

void widgetSwitch::fitToImage() {
    if (columns_ > 0 && rows_ > 0)
        setFixedSize(sprite_.width() / columns_, sprite_.height() / rows_);
}

void widgetSwitch::setPosition(int position, bool emitSignal) {
    position = std::max(std::min(position, columns_ * rows_ - 1), 0);
    if (position != position_) {
        position_ = position;
        repaint();
    }
    if (emitSignal)
        emit onPosSet(position);
}

void widgetSwitch::setInactive(bool inactive) {
    if (inactive == inactive_)
        return;
    inactive_ = inactive;
    repaint();
}

void widgetSwitch::paintEvent(QPaintEvent*) {
    if (!ready_ || columns_ <= 0 || rows_ <= 0)
        return;
    const int row = position_ / columns_;
    const int column = position_ % columns_;
    if (row >= rows_)
        return;
    const int frameWidth = sprite_.width() / columns_;
    const int frameHeight = sprite_.height() / rows_;
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    const double scale = std::min(static_cast<double>(height()) / frameHeight,
                                  static_cast<double>(width()) / frameWidth);
    drawnRect_ = QRect(QPoint(0, 0), QPoint(static_cast<int>(frameWidth * scale) - 1,
                                            static_cast<int>(frameHeight * scale) - 1));
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(drawnRect_, inactive_ ? spriteDisabled_ : sprite_,
                       QRect(column * frameWidth, row * frameHeight, frameWidth, frameHeight));
}

void widgetSwitch::mousePressEvent(QMouseEvent* event) {
    if (!ready_ || columns_ <= 0 || rows_ <= 0 || inactive_ || mode_ != 0)
        return;
    // Narrower than one pixel per position: no zone can be told apart, so
    // the click selects nothing.
    const int zoneWidth = drawnRect_.width() / (columns_ * rows_);
    if (zoneWidth <= 0)
        return;
    setPosition(qRound(event->localPos().x()) / zoneWidth, true);
}

void widgetSwitch::mouseReleaseEvent(QMouseEvent*) {}

void widgetSwitch::mouseMoveEvent(QMouseEvent*) {}
