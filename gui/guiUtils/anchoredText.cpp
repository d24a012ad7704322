#include "gui/guiUtils/anchoredText.h"

#include <QPainter>
#include <QRectF>

void drawAnchoredText(QPainter& painter, double x, double y, int flags, const QString& text) {
    constexpr double extent = 32767.0;
    double left = x;
    if (flags & Qt::AlignHCenter)
        left = x - 16383.5;
    else if (flags & Qt::AlignRight)
        left = x - extent;
    double top = y - extent;
    if (flags & Qt::AlignVCenter)
        top = y - 16383.5;
    else if (flags & Qt::AlignTop)
        top = y;
    else
        flags |= Qt::AlignBottom;
    painter.drawText(QRectF(left, top, extent, extent), flags, text);
}
