#pragma once
// The one-pixel frame along the edges of the hardware and locator panels.
#include <QColor>
#include <QSize>

class QPainter;

void drawPanelFrame(QPainter& painter, const QSize& size, const QColor& color);
