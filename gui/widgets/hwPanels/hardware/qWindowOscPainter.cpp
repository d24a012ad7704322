#include "gui/widgets/hwPanels/hardware/qWindowOscPainter.h"

#include "gui/guiUtils/calcGridStep.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/hardware/liveViewTools.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hardware/hwLocatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "options/kvOptionsHolder.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// What each plot shows in a display mode: the plot's own trace and the
// telemetry view's graph, in drawing order, each with its alpha.
enum layerKind_t { layerNone, layerTrace, layerOverlay };
struct layer_t {
    layerKind_t kind = layerNone;
    int alpha = 255;
};
struct modeLayers_t {
    layer_t top[2];
    layer_t bottom[2];
};
constexpr int faint = 125;
constexpr modeLayers_t modeTable[QWindowOscPainter::modeCount] = {
    {{{layerTrace}}, {{layerTrace}}},
    {{{layerOverlay}}, {{layerTrace}}},
    {{{layerTrace}}, {{layerOverlay}}},
    {{{layerTrace, faint}, {layerOverlay}}, {{layerTrace}}},
    {{{layerOverlay, faint}, {layerTrace}}, {{layerTrace}}},
    {{{layerTrace}}, {{layerTrace, faint}, {layerOverlay}}},
    {{{layerTrace}}, {{layerOverlay, faint}, {layerTrace}}},
};

constexpr size_t topTraceColor = 53;
constexpr size_t bottomTraceColor = 52;
constexpr size_t overlayColor = 54;
constexpr size_t bandColor = 55;
constexpr size_t markerColor = 56;
constexpr size_t cursorColor = 53;
constexpr size_t noDataColor = 21;
constexpr int cursorBandAlpha = 120;
constexpr int cursorBoxAlpha = 190;
// About one time mark per this many pixels.
constexpr int markSpacing = 50;
constexpr int markCount = 100;

std::string modeKey(const std::string& name) {
    return "gui.osc." + name + ".mode";
}

void minMax(const std::vector<uint8_t>& samples, uint8_t& minimum, uint8_t& maximum) {
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    minimum = *low;
    maximum = *high;
}

// Text of two lines, as wide as its wider line.
int textWidth(const QFontMetrics& metrics, const QString& text) {
    return metrics.boundingRect(QRect(), 0, text).width();
}

} // namespace

QWindowOscPainter::QWindowOscPainter(kvApp::kvApplication* app, const std::string& name, QWidget* parent)
    : QWidget(parent), name_(name), app_(app) {
    timer_ = hwPanels::startTicking(this, &QWindowOscPainter::timerEventS2, tickMs);
    retranslate();
    if (auto options = hwPanels::viewOptions(app_)) {
        const int64_t stored = options->getLLong(modeKey(name_), int64_t(0));
        // Only the view writes the option; anything else shows both traces.
        mode_ = stored >= 0 && stored < modeCount ? displayMode(stored) : 0;
    }
    changeMode(0);
}

QWindowOscPainter::~QWindowOscPainter() = default;

void QWindowOscPainter::setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session) {
    session_ = std::move(session);
}

void QWindowOscPainter::retranslate() {
    noDataText_ = tr("No data");
}

QString QWindowOscPainter::markText(double us) const {
    return tr("%1 us").arg(us, 0, 'g', 6) + "\r\n" +
           tr("%1 km").arg(meteoSession::delayToRange(us), 0, 'f', 2);
}

QString QWindowOscPainter::cursorText(double us) const {
    return tr("%1 us").arg(us, 0, 'f', 0) + "\r\n" +
           tr("%1 km").arg(meteoSession::delayToRange(us), 0, 'f', 2);
}

int QWindowOscPainter::valueToPixel(double us) const {
    return int((us - axisMinimum_) * xScale_ + plotLeft_);
}

double QWindowOscPainter::pixelToValue(int x) const {
    return (x - plotLeft_) / xScale_ + axisMinimum_;
}

void QWindowOscPainter::updateCursorValue() {
    cursorValue_ =
        dataPresent_ && pointerX_ >= 0 && pointerX_ <= width() - 1 ? pixelToValue(pointerX_) : noCursor;
}

void QWindowOscPainter::changeMode(int step) {
    mode_ += step;
    if (mode_ >= modeCount)
        mode_ = 0;
    overlayEnabled_ = mode_ >= 1 && mode_ < modeCount;
    if (!isVisible() || step == 0)
        return;
    if (auto options = hwPanels::viewOptions(app_))
        options->setLLong(modeKey(name_), mode_);
    pictureStale_ = true;
    update();
}

// ---- Tick -------------------------------------------------------------------

void QWindowOscPainter::timerEventS2() {
    if (zoomed_)
        ++zoomTicks_;
    if (!isVisible())
        return;
    if (zoomTicks_ >= zoomTicksBeforeRelease && markerOutOfView_ && zoomed_) {
        zoomed_ = false;
        pictureStale_ = true;
    }
    auto locator = meteoSession::MeteoSessionController::lockLocator(session_);
    if (!locator)
        return;
    if (hwPanels::applyOnlineLook(*this, locator->isOnline(), onlineLook_))
        pictureStale_ = true;

    if (locator->getOscilloscopeData(bottomSamples_, topSamples_, header_, frameCounter_)) {
        const bool valid = !bottomSamples_.empty() && bottomSamples_.size() == topSamples_.size() &&
                           bottomSamples_.size() == header_.points;
        dataPresent_ = valid;
        if (valid) {
            minMax(topSamples_, topMinimum_, topMaximum_);
            minMax(bottomSamples_, bottomMinimum_, bottomMaximum_);
            pictureStale_ = true;
        }
    }
    if (overlayEnabled_)
        fetchOverlay(*locator);
    if (autoRepaint_ && pictureStale_)
        update();
}

void QWindowOscPainter::fetchOverlay(const hardware::hwLocatorBase& locator) {
    auto set = locator.getHardware();
    if (!set)
        return;
    for (const auto& component : set->liveComponents()) {
        auto view = std::dynamic_pointer_cast<hardware::hwComponentTelemetryView>(component);
        if (!view)
            continue;
        hwStatusItem line;
        std::vector<hwStatusPoint> samples;
        if (view->getStatusValue(line, samples, size_t(std::max(width(), 0)), 0)) {
            // A new window (its first sample renumbered) brings its range along.
            if (!samples.empty() &&
                (overlaySamples_.empty() || samples.front().time != overlaySamples_.front().time))
                overlayLine_ = line;
            overlaySamples_ = std::move(samples);
            pictureStale_ = true;
        }
        return;
    }
}

// ---- Painting -------------------------------------------------------------------

void QWindowOscPainter::relayout() {
    if (!hwPanels::fitPicture(*this, picture_, pictureSize_))
        return;
    pictureStale_ = true;
}

void QWindowOscPainter::paintEvent(QPaintEvent*) {
    if (DesignConfig::instance().isChanged(designRevision_))
        pictureStale_ = true;
    relayout();
    if (pictureStale_) {
        pictureStale_ = false;
        redrawPicture();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
    const int h = pictureSize_.height();
    if (dataPresent_ && header_.marker < header_.points) {
        const int x = valueToPixel(header_.valueAt(header_.marker));
        painter.setPen(DesignConfig::instance().color(markerColor));
        painter.drawLine(x, topMargin, x, h - bottomMargin);
        markerOutOfView_ = x < 1 || x >= pictureSize_.width();
    }
    if (dataPresent_ && cursorValue_ > noCursor)
        drawCursor(painter);
    if (!interactive()) {
        hoverMode_ = 0;
        rangeDrag_ = false;
    }
}

void QWindowOscPainter::redrawPicture() {
    const int w = pictureSize_.width();
    const int h = pictureSize_.height();
    picture_.fill(palette().color(backgroundRole()));
    QPainter painter(&picture_);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignConfig& design = DesignConfig::instance();

    if (!zoomed_ && dataPresent_) {
        axisMinimum_ = header_.valueAt(0);
        axisMaximum_ = header_.valueAt(size_t(header_.points) - 1);
    }
    // A frame without a time span has no axis to draw on.
    if (!dataPresent_ || topSamples_.size() < 2 || !(axisMaximum_ > axisMinimum_)) {
        painter.setPen(design.color(noDataColor));
        painter.drawText(QRect(0, 0, w - 1, h - 1), Qt::AlignCenter, noDataText_);
        return;
    }
    const int plotHeight = (h - topMargin - bottomMargin - plotGap) / 2;
    topPlot_ = QRect(QPoint(leftMargin, topMargin), QPoint(w - 1 - rightMargin, topMargin + plotHeight - 1));
    bottomPlot_ = topPlot_.translated(0, topPlot_.height() + plotGap);
    plotLeft_ = topPlot_.left();
    xScale_ = double(topPlot_.right() - topPlot_.left()) / (axisMaximum_ - axisMinimum_);

    windowBand_ = QRect(QPoint(valueToPixel(header_.valueAt(header_.highlightBegin)), topMargin),
                        QPoint(valueToPixel(header_.valueAt(header_.highlightEnd)), h - 1 - bottomMargin));
    painter.fillRect(windowBand_, design.color(bandColor));
    updateCursorValue();
    windowBeginX_ = windowBand_.left();
    windowEndX_ = windowBand_.right();
    const int middle = (topPlot_.bottom() + bottomPlot_.top()) / 2;
    painter.setPen(design.defaultColor);
    painter.drawLine(leftMargin, middle, w - leftMargin, middle);
    drawTimeMarks(painter, middle);

    drawPlot(painter, topPlot_, true);
    drawPlot(painter, bottomPlot_, false);
}

void QWindowOscPainter::drawTimeMarks(QPainter& painter, int middle) {
    const int w = pictureSize_.width();
    const int h = pictureSize_.height();
    if (w < markSpacing)
        return;
    const DesignConfig& design = DesignConfig::instance();
    const double step =
        calcGridStep((axisMaximum_ - axisMinimum_) / double(w / markSpacing), {1, 2.5, 5}, {0, 1, 2, 3});
    const QFontMetrics metrics = painter.fontMetrics();
    double t = axisMinimum_ - std::fmod(axisMinimum_, step) - step;
    for (int k = 0; k < markCount; ++k, t += step) {
        const int i = header_.indexOf(t);
        if (i < 0)
            continue;
        // The mark sits on the nearest sample.
        int x = valueToPixel(header_.valueAt(size_t(i)));
        painter.setPen(design.defaultColor);
        painter.drawLine(x, topMargin, x, h - bottomMargin);
        if (x < 0 || x > w)
            continue;
        const QString label = markText(t);
        const int lw = textWidth(metrics, label);
        int align = Qt::AlignCenter;
        if (x <= lw / 2) {
            x = lw / 2 + 2;
            align = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (x >= w - 1 - lw / 2) {
            x = w - 2 - lw / 2;
            align = Qt::AlignRight | Qt::AlignVCenter;
        }
        const int left = x - 1 - lw / 2;
        painter.setPen(design.foregroundColor);
        painter.drawText(QRect(QPoint(left, middle - 20), QPoint(left + lw, middle + 19)), align, label);
    }
}

void QWindowOscPainter::drawPlot(QPainter& painter, const QRect& plot, bool top) {
    const modeLayers_t& layers = modeTable[std::clamp(mode_, 0, modeCount - 1)];
    for (const layer_t& layer : top ? layers.top : layers.bottom) {
        if (layer.kind == layerTrace && top)
            drawTrace(painter, plot, topSamples_, topMinimum_, topMaximum_, topTraceColor, layer.alpha);
        else if (layer.kind == layerTrace)
            drawTrace(painter, plot, bottomSamples_, bottomMinimum_, bottomMaximum_, bottomTraceColor,
                      layer.alpha);
        else if (layer.kind == layerOverlay)
            drawOverlay(painter, plot, layer.alpha);
    }
}

void QWindowOscPainter::drawTrace(QPainter& painter, const QRect& plot, const std::vector<uint8_t>& samples,
                                  uint8_t minimum, uint8_t maximum, size_t colorIndex, int alpha) {
    // A flat channel lies along the plot's bottom.
    const double scale = maximum > minimum ? double(plot.bottom() - plot.top()) / (maximum - minimum) : 0.0;
    QPainterPath path;
    for (size_t i = 0; i < samples.size(); ++i) {
        const QPointF p(valueToPixel(header_.valueAt(i)),
                        plot.bottom() - int((samples[i] - minimum) * scale));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    painter.strokePath(path, QPen(DesignConfig::instance().colorAlpha(colorIndex, alpha)));
}

void QWindowOscPainter::drawOverlay(QPainter& painter, const QRect& plot, int alpha) {
    if (overlaySamples_.empty())
        return;
    const double range = overlayLine_.maximum - overlayLine_.minimum;
    // A flat graph lies along the plot's bottom.
    const double scale = range > 0 ? double(plot.bottom() - plot.top()) / range : 0.0;
    QPainterPath path;
    for (size_t i = 0; i < overlaySamples_.size(); ++i) {
        const QPointF p(plot.left() + int(i),
                        plot.bottom() - int(scale * (overlaySamples_[i].value - overlayLine_.minimum)));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    painter.strokePath(path, QPen(DesignConfig::instance().colorAlpha(overlayColor, alpha)));
}

void QWindowOscPainter::drawCursor(QPainter& painter) {
    const DesignConfig& design = DesignConfig::instance();
    const int w = pictureSize_.width();
    const int h = pictureSize_.height();
    const int x = pointerX_;
    painter.fillRect(QRect(QPoint(x - 1, topMargin), QPoint(x + 1, h - 1 - bottomMargin)),
                     design.colorWithAlpha(cursorBandAlpha));
    painter.setPen(design.color(cursorColor));
    painter.drawLine(x, topMargin, x, h - bottomMargin);
    const int dragged = std::abs(dragStartX_ - x);
    if (rangeDrag_ && dragged > clickDistance) {
        painter.fillRect(
            QRect(std::min(dragStartX_, x), topMargin, dragged, h - 1 - bottomMargin - topMargin),
            design.colorWithAlpha(cursorBandAlpha));
        painter.setPen(design.color(cursorColor));
        painter.drawLine(dragStartX_, topMargin, dragStartX_, h - bottomMargin);
    }
    const QString label = cursorText(cursorValue_);
    const QFontMetrics metrics = painter.fontMetrics();
    const int lw = textWidth(metrics, label);
    int left = x - 3 - lw / 2;
    int right = left + lw + 5;
    if (left < leftMargin) {
        right += leftMargin - left;
        left = leftMargin;
    }
    if (right >= w - rightMargin) {
        left -= right - (w - 1 - rightMargin);
        right = w - 1 - rightMargin;
    }
    const QRect box(QPoint(left, pointerY_ + 24), QPoint(right, pointerY_ + 27 + 2 * metrics.height()));
    painter.fillRect(box, design.colorWithAlpha(cursorBoxAlpha));
    painter.setPen(design.color(cursorColor));
    painter.drawText(box, Qt::AlignCenter, label);
}

// ---- Pointer ----------------------------------------------------------------------

void QWindowOscPainter::pointerMoved(const QMouseEvent* event) {
    if (event != nullptr) {
        pointerX_ = std::min(event->pos().x(), width() - 1 - rightMargin);
        pointerY_ = event->pos().y();
    } else {
        pointerX_ = -100;
    }
    bool stale = false;
    if (edgeDrag_ && (hoverMode_ == 1 || hoverMode_ == 2)) {
        auto locator = meteoSession::MeteoSessionController::lockLocator(session_);
        if (hoverMode_ == 2) {
            pointerX_ = std::max(pointerX_, windowBeginX_ + 2);
            pointerY_ = std::max(pointerY_ - 20, 0);
            const int i = header_.indexOf(pixelToValue(pointerX_));
            if (i > 0 && i > header_.highlightBegin) {
                const double length = header_.valueAt(size_t(i)) - header_.valueAt(header_.highlightBegin);
                if (locator && length > 0)
                    locator->setWindowWidth(length);
                stale = true;
            }
        } else {
            int i = header_.indexOf(pixelToValue(pointerX_));
            // The whole window stays inside the frame.
            const int limit = int(header_.points) - (int(header_.highlightEnd) - int(header_.highlightBegin));
            if (i >= limit) {
                i = limit - 1;
                pointerX_ = valueToPixel(header_.valueAt(size_t(std::max(i, 0))));
            }
            pointerY_ = std::max(pointerY_ - 20, 0);
            if (i > 0) {
                const double start = header_.valueAt(size_t(i));
                if (locator && start > 0)
                    locator->setWindowStart(start);
            }
            stale = true;
        }
    }
    updateCursorValue();
    if (stale) {
        pictureStale_ = true;
        // The locator's frame holds the moved window at once.
        timerEventS2();
    }
    update();
    if (rangeDrag_ || edgeDrag_)
        return;
    if (std::abs(pointerX_ - windowBeginX_) <= edgeGrabDistance) {
        hoverMode_ = 1;
        setCursor(Qt::SizeAllCursor);
    } else if (std::abs(pointerX_ - windowEndX_) <= edgeGrabDistance) {
        hoverMode_ = 2;
        setCursor(Qt::SizeHorCursor);
    } else {
        hoverMode_ = 0;
        setCursor(Qt::ArrowCursor);
    }
}

void QWindowOscPainter::mouseMoveEvent(QMouseEvent* event) {
    if (interactive())
        pointerMoved(event);
}

void QWindowOscPainter::leaveEvent(QEvent* event) {
    // Leaving always hides the cursor.
    pointerMoved(nullptr);
    QWidget::leaveEvent(event);
}

void QWindowOscPainter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !interactive())
        return;
    if (hoverMode_ == 1 || hoverMode_ == 2) {
        edgeDrag_ = true;
    } else {
        rangeDrag_ = true;
        dragStartValue_ = cursorValue_;
        dragStartX_ = pointerX_;
    }
}

void QWindowOscPainter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (rangeDrag_) {
        if (std::abs(dragStartX_ - pointerX_) > clickDistance) {
            zoomTicks_ = 0;
            if (cursorValue_ > dragStartValue_) {
                zoomed_ = true;
                axisMinimum_ = dragStartValue_;
                axisMaximum_ = cursorValue_;
            } else {
                zoomed_ = false; // a drag to the left shows the whole frame
            }
        } else {
            changeMode(1);
        }
        rangeDrag_ = false;
        pictureStale_ = true;
    }
    edgeDrag_ = false;
    update();
}

void QWindowOscPainter::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else
        QWidget::changeEvent(event);
}
