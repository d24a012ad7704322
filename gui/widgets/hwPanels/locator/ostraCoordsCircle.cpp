#include "gui/widgets/hwPanels/locator/ostraCoordsCircle.h"

#include "gui/guiUtils/designConfig.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double lowElevation = -10.0;
constexpr double highElevation = 90.0;
constexpr int inset = 8;
constexpr double penWidth = 2.5;
constexpr int textPointSize = 18;
// Design palette entries.
constexpr size_t outlineColor = 10;
constexpr size_t fillColor = 61;

QPen solidPen(const QColor& color) {
    return QPen(QBrush(color), penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

ostraCoordsCircle::ostraCoordsCircle(QWidget* parent) : QWidget(parent) {}

ostraCoordsCircle::~ostraCoordsCircle() = default;

void ostraCoordsCircle::setPosition(double azimuth, double elevation) {
    azimuth_ = azimuth;
    elevation_ = elevation;
    hasPosition_ = true;
    if (isVisible())
        repaint();
}

void ostraCoordsCircle::clearPosition() {
    if (!hasPosition_)
        return;
    hasPosition_ = false;
    if (isVisible())
        repaint();
}

void ostraCoordsCircle::setTexts(const QString& azimuthText, const QString& elevationText) {
    azimuthText_ = azimuthText;
    elevationText_ = elevationText;
}

double ostraCoordsCircle::needleLength(double radius, double elevation) {
    return radius + (elevation - lowElevation) * (0.5 * radius - radius) / (highElevation - lowElevation);
}

void ostraCoordsCircle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setMaximumWidth(height());
}

void ostraCoordsCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.fillRect(rect(), palette().brush(backgroundRole()));

    const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double r = std::min(inner.width() / 2.0, inner.height() / 2.0);
    const QPointF c = inner.center();
    const DesignConfig& design = DesignConfig::instance();
    painter.setPen(solidPen(design.color(outlineColor)));
    painter.setBrush(QBrush(design.color(fillColor), Qt::SolidPattern));
    painter.drawEllipse(c, r, r);
    if (!hasPosition_)
        return;

    painter.setPen(solidPen(QColor(20, 200, 20, 255)));
    const double length = needleLength(r, elevation_);
    const double a = azimuth_ * M_PI / 180.0;
    painter.drawLine(c, QPointF(c.x() + std::sin(a) * length, c.y() - std::cos(a) * length));

    painter.setPen(solidPen(design.color(outlineColor)));
    QFont font = painter.font();
    font.setPointSize(textPointSize);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, azimuthText_);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignBottom, elevationText_);
}
