#include "gui/guiUtils/widgetAnalogGauge.h"

#include "gui/guiUtils/anchoredText.h"
#include "gui/guiUtils/designConfig.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// namedColors entries of the design.
constexpr size_t colourBackActive = 2;
constexpr size_t colourBackInactive = 3;
constexpr size_t colourFrameActive = 4;
constexpr size_t colourFrameInactive = 5;
constexpr size_t colourNeedle = 6;

constexpr double pi = 3.14159265358979323846;
constexpr double arcStep = 0.025; // radians per step of an arc segment
constexpr int flatteningPasses = 11;

QFont gaugeFont() {
    QFont font("Helvetica");
    font.setPointSize(10);
    return font;
}

QColor namedColour(size_t index) { return DesignConfig::instance().namedColors[index]; }

} // namespace

widgetAnalogGauge::widgetAnalogGauge(QWidget* parent) : QWidget(parent) {}

widgetAnalogGauge::~widgetAnalogGauge() = default;

void widgetAnalogGauge::setRanges(std::vector<gaugeRange_t> marks) {
    ranges = std::move(marks);
    backgroundDirty = true;
}

void widgetAnalogGauge::setCaption(const QString& text) {
    caption = text;
    if (isVisible())
        repaint();
}

void widgetAnalogGauge::setValue(double newValue) {
    if (!isVisible() || std::fabs(newValue - value) <= 0.000001)
        return;
    value = newValue;
    repaint();
}

void widgetAnalogGauge::setActive(bool on) {
    if (on == active)
        return;
    active = on;
    backgroundDirty = true;
    repaint();
}

void widgetAnalogGauge::setShowValue(int show) {
    showValue = show != 0;
    repaint();
}

void widgetAnalogGauge::setPrecision(int decimals) { precision = decimals; }

double widgetAnalogGauge::positionOf(const std::vector<gaugeRange_t>& marks, double v) {
    if (marks.empty())
        return 0.0;
    v = std::clamp(v, std::min(marks.front().value, marks.back().value),
                   std::max(marks.front().value, marks.back().value));
    for (size_t k = 1; k < marks.size(); ++k) {
        const gaugeRange_t& a = marks[k - 1];
        const gaugeRange_t& b = marks[k];
        if (a.value < v && v <= b.value)
            return a.position + (v - a.value) * (b.position - a.position) / (b.value - a.value);
    }
    return marks.front().position;
}

QString widgetAnalogGauge::valueText() const {
    if (!active)
        return {};
    return precision < 0 ? QString::number(value, 'g', 6) : QString::number(value, 'f', precision);
}

std::pair<double, double> widgetAnalogGauge::circleCenter(std::pair<double, double> p1, std::pair<double, double> p2,
                                                          std::pair<double, double> p3) {
    const auto [x1, y1] = p1;
    const auto [x2, y2] = p2;
    const auto [x3, y3] = p3;
    const double d = 2.0 * ((y3 - y2) * (x2 - x1) - (x3 - x2) * (y2 - y1));
    if (std::fabs(d) < 0.000001)
        return {0.0, 0.0};
    const double s1 = x1 * x1 + y1 * y1;
    const double s2 = x2 * x2 + y2 * y2;
    const double s3 = x3 * x3 + y3 * y3;
    const double cx = ((y3 - y2) * (s2 - s1) - (y2 - y1) * (s3 - s2)) / d;
    const double cy = ((x2 - x1) * (s3 - s2) - (x3 - x2) * (s2 - s1)) / d;
    return {cx, cy};
}

std::pair<double, double> widgetAnalogGauge::pointAt(double angle, double radius) const {
    return {centerX + radius * std::sin(angle), centerY + radius * std::cos(angle)};
}

void widgetAnalogGauge::resizeEvent(QResizeEvent* event) {
    setMinimumWidth(24);
    backgroundDirty = true;
    setMaximumWidth(static_cast<int>(height() * 1.3));
    QWidget::resizeEvent(event);
}

void widgetAnalogGauge::paintEvent(QPaintEvent*) {
    renderBackground();
    QPainter painter(this);
    if (!background.isNull())
        painter.drawPixmap(0, 0, background);
    painter.setRenderHint(QPainter::Antialiasing);
    drawOverlay(painter);
}

void widgetAnalogGauge::drawFrame(QPainter& painter) {
    const QColor colour = namedColour(active ? colourFrameActive : colourFrameInactive);
    const int w = cachedWidth;
    const int h = cachedHeight;
    const int b = border;
    painter.fillRect(QRect(QPoint(0, 0), QPoint(b - 1, h - 1)), colour);
    painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, b - 1)), colour);
    painter.fillRect(QRect(QPoint(w - b, 0), QPoint(w - 1, h - 1)), colour);
    painter.fillRect(QRectF(0, h - panelHeight, w, panelHeight), colour);
}

void widgetAnalogGauge::renderBackground() {
    if (!backgroundDirty || ranges.size() < 2)
        return;
    const int w = width();
    const int h = height();
    cachedWidth = w;
    cachedHeight = h;
    if (layoutOverride != 0)
        layoutKind_ = layoutOverride;
    else if (w > 0 && static_cast<double>(h) / w < 0.2)
        layoutKind_ = layoutWide;
    else if (h > 0 && static_cast<double>(w) / h >= 0.15)
        layoutKind_ = layoutDial;
    else
        layoutKind_ = layoutTall;
    background = QPixmap(std::max(w, 1), std::max(h, 1));
    // The tall and wide layouts draw no scale: their image is the plain background.
    background.fill(namedColour(active ? colourBackActive : colourBackInactive));
    backgroundDirty = false;
    labelAnchors_.clear();
    if (layoutKind_ != layoutDial)
        return;

    QPainter painter(&background);
    painter.setFont(gaugeFont());
    panelHeight = h * 0.3;
    drawFrame(painter);

    const int b = border;
    int yc = (h - 2 * b) / 2;
    if (h > w)
        yc -= (h - w) / 2;
    endsY_ = yc;
    leftEnd = {b + sideInset, yc};
    rightEnd = {w - b - sideInset, yc};
    topPoint = {w / 2.0, b + topInset};
    for (int pass = 0; pass < flatteningPasses; ++pass) {
        std::tie(centerX, centerY) = circleCenter(leftEnd, topPoint, rightEnd);
        if (centerY > h - panelHeight + 2 * b)
            break;
        topPoint.second += std::clamp(std::fabs(yc - centerY) / 2.0, 0.01, 1.0);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    startAngle = std::atan2(centerX - leftEnd.first, centerY - leftEnd.second) + pi;
    endAngle = std::atan2(centerX - rightEnd.first, centerY - rightEnd.second) + pi;
    tickRadius = std::fabs(centerY - topPoint.second) - 8.0;

    double previousAngle = 0.0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const gaugeRange_t& mark = ranges[i];
        const double ai = startAngle + (endAngle - startAngle) * mark.position;
        QPen tickPen(mark.tickColor);
        tickPen.setWidthF(tickPenWidth);
        painter.setPen(tickPen);
        const auto inner = pointAt(ai, tickRadius);
        const auto outer = pointAt(ai, tickRadius + ((mark.flags & gaugeRange_t::longTick) ? longTick : shortTick));
        painter.drawLine(QPointF(inner.first, inner.second), QPointF(outer.first, outer.second));
        labelAnchors_.push_back(outer);
        if ((mark.flags & gaugeRange_t::labelled) && active)
            drawAnchoredText(painter, outer.first, outer.second, Qt::AlignHCenter | Qt::AlignBottom,
                             QString::number(mark.value, 'g', 6));
        if (i > 0) {
            QPen segmentPen(ranges[i - 1].segmentColor);
            segmentPen.setWidthF((mark.flags & gaugeRange_t::thickSegment) ? thickArcWidth : tickPenWidth);
            painter.setPen(segmentPen);
            QPainterPath path;
            const auto from = pointAt(previousAngle, tickRadius);
            path.moveTo(from.first, from.second);
            // Angles fall from the left end to the right end.
            if (ai < previousAngle) {
                for (double a = previousAngle - arcStep; a > ai; a -= arcStep) {
                    const auto at = pointAt(a, tickRadius);
                    path.lineTo(at.first, at.second);
                }
                const auto last = pointAt(ai, tickRadius);
                path.lineTo(last.first, last.second);
            }
            painter.drawPath(path);
        }
        previousAngle = ai;
    }
    drawFrame(painter);
}

void widgetAnalogGauge::drawOverlay(QPainter& painter) {
    if (ranges.size() < 2 || layoutKind_ != layoutDial)
        return;
    shownValue = std::clamp(value, std::min(ranges.front().value, ranges.back().value),
                            std::max(ranges.front().value, ranges.back().value));
    const double p = positionOf(ranges, shownValue);
    needlePosition_ = p;
    if (active) {
        painter.setPen(namedColour(colourNeedle));
        const auto tip = pointAt(startAngle + p * (endAngle - startAngle), tickRadius + shortTick);
        painter.drawLine(QPointF(centerX, centerY), QPointF(tip.first, tip.second));
    }
    drawFrame(painter);
    const QString text = valueText();
    painter.setFont(gaugeFont());
    painter.setPen(QColor(0, 0, 0, 255));
    const int w = cachedWidth;
    const int h = cachedHeight;
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    if (caption.isEmpty()) {
        if (showValue)
            drawAnchoredText(painter, w / 2.0, h - panelHeight / 2, centred, text);
    } else {
        if (showValue)
            drawAnchoredText(painter, w / 2.0, (h + endsY_ - panelHeight) / 2, centred, text);
        drawAnchoredText(painter, w / 2.0, h - panelHeight / 2, centred, caption);
    }
}
