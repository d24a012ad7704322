#include "gui/widgets/hwPanels/hardware/panelFrame.h"

#include <QPainter>

void drawPanelFrame(QPainter& painter, const QSize& size, const QColor& color) {
    painter.setPen(QPen(color, 1));
    const int w = size.width();
    const int h = size.height();
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, 0, h - 1);
    painter.drawLine(0, h - 1, 0, 0);
}
