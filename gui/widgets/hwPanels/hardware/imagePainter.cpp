#include "gui/widgets/hwPanels/hardware/imagePainter.h"

#include <QPainter>

#include <algorithm>

imagePainter::imagePainter(QWidget* parent) : QWidget(parent) {}

void imagePainter::setImage(const QString& path) {
    source_ = QPixmap(path);
    loaded_ = !source_.isNull() && source_.width() > 0 && source_.height() > 0;
    scaled_ = QPixmap();
    if (loaded_)
        rescale();
    if (isVisible())
        repaint();
}

void imagePainter::setMargin(int margin) {
    margin_ = margin;
    rescale();
    if (isVisible())
        repaint();
}

void imagePainter::rescale() {
    if (!loaded_)
        return;
    const double factor = std::min(double(width() - 2 * margin_) / source_.width(),
                                   double(height() - 2 * margin_) / source_.height());
    const QSize target(int(source_.width() * factor), int(source_.height() * factor));
    if (target == scaled_.size())
        return;
    // A widget smaller than its border shows nothing.
    if (target.width() <= 0 || target.height() <= 0) {
        scaled_ = QPixmap();
        return;
    }
    scaled_ = source_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void imagePainter::paintEvent(QPaintEvent*) {
    if (!loaded_)
        return;
    rescale();
    if (scaled_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap((width() - scaled_.width()) / 2, (height() - scaled_.height()) / 2, scaled_);
}
