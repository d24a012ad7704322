#include "gui/widgets/hwPanels/hardware/graphicLine.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/translationInstaller.h"
#include "hardware/hwComponents/hwComponentBase.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// A range narrower than this is flat: the samples give it, or failing them
// it is opened upwards by flatWidth so that the line lies on the bottom row.
constexpr double flatRange = 1e-6;
constexpr double flatWidth = 1e-5;
constexpr int legendLeft = 2;
constexpr int legendTop = 2;
// Read-out box distance from the cursor.
constexpr int readoutGap = 3;
constexpr int textAlignment = Qt::AlignLeft | Qt::AlignTop;

QString fixedText(double value, int precision) {
    return QString("%1").arg(value, 0, 'f', std::max(precision, 0));
}

// The text's box laid out from the top-left corner.
QRect textBox(const QFontMetrics& metrics, const QString& text) {
    constexpr int unbounded = 1 << 20;
    return metrics.boundingRect(QRect(0, 0, unbounded, unbounded), textAlignment, text);
}

bool isSet(double value) {
    return !std::isnan(value);
}

QString legendText(const hwStatusItem& line) {
    QString text = trStringToQString(line.caption);
    const QString units = trStringToQString(line.unit);
    if (isSet(line.nominal))
        text += QString(" (%1 %2)").arg(fixedText(line.nominal, line.decimals), units);
    else if (!units.isEmpty() && !isSet(line.value))
        text += " (" + units + ")";
    if (isSet(line.value))
        text += ": " + fixedText(line.value, line.decimals) + units;
    return text;
}

} // namespace

graphicLine::graphicLine(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component)
    : QWidget(parent), component_(std::move(component)) {
    setMouseTracking(true);
}

bool graphicLine::refresh() {
    if (isVisible())
        repaint();
    return alive_;
}

void graphicLine::disableHover() {
    setMouseTracking(false);
    hoverEnabled_ = false;
}

void graphicLine::mouseMoveEvent(QMouseEvent* event) {
    if (!hoverEnabled_)
        return;
    hoverX_ = int(std::floor(event->localPos().x() + 0.5));
    if (hoverX_ < 0)
        hoverHit_ = false;
    repaint();
}

void graphicLine::leaveEvent(QEvent*) {
    if (!hoverEnabled_)
        return;
    hoverX_ = -1;
    hoverHit_ = false;
    repaint();
}

void graphicLine::paintEvent(QPaintEvent*) {
    legends_.clear();
    readout_.clear();
    readoutBox_ = QRect();
    const auto component = component_.lock();
    if (!component) {
        alive_ = false;
        return;
    }
    const int count = component->getStatusValuesCount();
    if (count <= 0)
        return;

    const int w = width();
    const int h = height();
    const DesignConfig& design = DesignConfig::instance();
    const QFontMetrics metrics(font());
    QPainter painter(this);
    std::vector<hwStatusPoint> samples;
    for (int i = 0; i < count; ++i) {
        hwStatusItem line;
        samples.clear();
        const QPen pen(design.seriesColor(size_t(i)), 1, Qt::SolidLine);
        if (!component->getStatusValue(line, samples, size_t(std::max(w - 1, 0)), i) || samples.size() < 2)
            continue;

        if (std::abs(line.maximum - line.minimum) < flatRange) {
            line.minimum = line.maximum = samples.front().value;
            for (const hwStatusPoint& sample : samples) {
                line.minimum = std::min(line.minimum, sample.value);
                line.maximum = std::max(line.maximum, sample.value);
            }
        }
        legends_.push_back({legendText(line), pen.color(), {}});
        if (std::abs(line.maximum - line.minimum) < flatRange)
            line.maximum = line.minimum + flatWidth;
        for (const hwStatusMark& mark : line.marks) {
            line.minimum = std::min(line.minimum, mark.value);
            line.maximum = std::max(line.maximum, mark.value);
        }
        const double scale = (h - 2) / (line.maximum - line.minimum);
        const auto yOf = [&](double v) { return h - (v - line.minimum) * scale - 1; };

        painter.setPen(QPen(design.color(levelColorIndex), 1));
        for (const hwStatusMark& mark : line.marks) {
            const int y = int(yOf(mark.value));
            painter.drawLine(1, y, w - 1, y);
        }
        if (hoverX_ >= 0 && hoverEnabled_) {
            painter.setPen(QPen(design.color(cursorColorIndex), 1));
            painter.drawLine(hoverX_, 0, hoverX_, h - 1);
        }

        hoverHit_ = false;
        QPolygonF points;
        points.reserve(int(samples.size()));
        for (size_t k = 0; k < samples.size(); ++k) {
            const double x = w - 2 - double(k);
            points << QPointF(x, yOf(samples[k].value));
            if (hoverX_ >= 0 && std::abs(x - hoverX_) <= hoverReach) {
                hoverHit_ = true;
                hoverValue_ = samples[k].value;
                hoverSecondValue_ = double(samples[k].time);
            }
        }
        painter.setPen(pen);
        painter.drawPolyline(points);

        if (hoverHit_ && hoverEnabled_) {
            const QString units = trStringToQString(line.unit);
            QString text = trStringToQString(line.caption) + ": " + fixedText(hoverValue_, line.decimals);
            if (!units.isEmpty())
                text += " " + units;
            readout_.push_back({text, pen.color(), {}});
        }
    }

    if (!readout_.empty()) {
        int boxWidth = 0;
        int boxHeight = 0;
        for (paintedText_t& text : readout_) {
            text.box = textBox(metrics, text.text);
            boxWidth = std::max(boxWidth, text.box.right() + 1);
            boxHeight += text.box.height();
        }
        const int top = (h - 1 - boxHeight) / 2;
        int left = hoverX_ + readoutGap;
        if (hoverX_ + readoutGap + boxWidth >= w - 1)
            left = hoverX_ - boxWidth - readoutGap;
        readoutBox_ = QRect(left, top, boxWidth, boxHeight);
        painter.fillRect(readoutBox_, design.colorWithAlpha(boxAlpha));
        int y = top;
        for (paintedText_t& text : readout_) {
            text.box = QRect(left, y, text.box.width(), text.box.height());
            painter.setPen(text.color);
            painter.drawText(text.box, textAlignment, text.text);
            y += text.box.height();
        }
    }

    int y = legendTop;
    for (paintedText_t& legend : legends_) {
        legend.box = textBox(metrics, legend.text).translated(legendLeft, y);
        painter.fillRect(legend.box, design.colorWithAlpha(boxAlpha));
        painter.setPen(legend.color);
        painter.drawText(legend.box, textAlignment, legend.text);
        y = legend.box.bottom() + 1;
    }
}
