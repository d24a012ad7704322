#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"

#include "gui/guiUtils/anchoredText.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/qAnimPointer.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <utility>

KV_USE_LOG_GROUP(guiLog::drawing);

namespace {

constexpr int updatePeriodMs = 100;
// Grid lines and labels per axis and render.
constexpr int maxGridValues = 102;
// A rubber band narrower than this (pixmap pixels) changes nothing.
constexpr int minZoomDrag = 4;
constexpr double minGridStep = 0.0001;

// The grid values of one axis: whole multiples of the step (no sums drifting
// away from round values) from one step below the view's minimum up to its
// maximum, at most maxGridValues of them.
template <typename Visit> void forEachGridValue(double min, double max, double step, Visit&& visit) {
    const double first = std::floor(min / step) - 1;
    for (int k = 0; k < maxGridValues; ++k) {
        const double value = (first + k) * step;
        if (!(value < max))
            break;
        visit(value);
    }
}

Qt::PenStyle penStyleOf(int style) {
    // A custom dash needs a pattern that the sources do not carry.
    if (style < Qt::NoPen || style > Qt::DashDotDotLine)
        return Qt::SolidLine;
    return static_cast<Qt::PenStyle>(style);
}

} // namespace

simpleDrawingWidget::simpleDrawingWidget(QWidget* parent) : QWidget(parent) {
    dpr = metric(QPaintDevice::PdmDevicePixelRatioScaled) / 65536.0;
    setMouseTracking(true);
    updTmr.setInterval(updatePeriodMs);
    connect(&updTmr, &QTimer::timeout, this, &simpleDrawingWidget::updTmrShoot);
    updTmr.start();
}

simpleDrawingWidget::~simpleDrawingWidget() = default;

// ------------------------------------------------------------------ sources

void simpleDrawingWidget::scheduleFullUpdate() {
    ++sourcesRevision;
    rangesDirty = true;
    redrawNeeded = true;
    if (!updatesSuspended)
        updateGraph(true);
}

void simpleDrawingWidget::addSource(const drawSource_t& source) {
    if (!source.getData)
        return;
    sources.push_back(source);
    caches_.emplace_back();
    scheduleFullUpdate();
}

void simpleDrawingWidget::clearSources() {
    sources.clear();
    caches_.clear();
    scheduleFullUpdate();
}

const sourceValues_t& simpleDrawingWidget::sourceValues(size_t i) {
    valuesCache_t& cache = caches_[i];
    drawSource_t& source = sources[i];
    const bool tracked = static_cast<bool>(source.getRevision);
    // The revision before the values: a change meanwhile shows at the next check.
    const int revision = tracked ? source.getRevision() : 0;
    if (cache.read && (tracked ? cache.revision == revision : cache.cycle == cycle_))
        return cache.values;
    // Without a revision every pass reads the values whole.
    const uint32_t step =
        tracked && cache.read ? static_cast<uint32_t>(revision) - static_cast<uint32_t>(cache.revision) : 0;
    size_t changedFrom = 0;
    refreshSourceValues(source, cache.values, step, cache.sweep, changedFrom);
    if (changedFrom < cache.rangedUpTo) {
        cache.rangedUpTo = 0;
        cache.settledRanges = emptyRanges();
    }
    cache.changedFrom = std::min(cache.changedFrom, changedFrom);
    cache.read = true;
    cache.revision = revision;
    cache.cycle = cycle_;
    cache.generation = ++generation_;
    if (tracked)
        source.setDataRevision(revision);
    return cache.values;
}

void simpleDrawingWidget::forceRedraw() {
    scheduleFullUpdate();
}

void simpleDrawingWidget::suspendUpdates() {
    updatesSuspended = true;
}

void simpleDrawingWidget::resumeUpdates() {
    updatesSuspended = false;
    if (rangesDirty || redrawNeeded)
        scheduleFullUpdate();
}

void simpleDrawingWidget::setCallback(labelCallback_t callback) {
    xLabelCallback = std::move(callback);
}

void simpleDrawingWidget::setYCallback(labelCallback_t callback) {
    yLabelCallback = std::move(callback);
}

QString simpleDrawingWidget::xLabelText(double value) const {
    return xLabelCallback ? xLabelCallback(value) : QString::number(value, 'g', 6);
}

// ------------------------------------------------------------------ update cycle

void simpleDrawingWidget::updTmrShoot() {
    if (!testAttribute(Qt::WA_WState_Visible))
        return;
    checkExtraChanges();
    updateGraph(true);
}

void simpleDrawingWidget::updateGraph(bool repaintWidget) {
    const double ratio = devicePixelRatioF();
    const QSize size(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    if (pixmap.size() != size) {
        pixmap = size.isEmpty() ? QPixmap() : QPixmap(size);
        redrawNeeded = true;
    }
    ++cycle_;
    // Reading a source's values takes its revision up, so the sources that
    // changed together are read and drawn in one cycle.
    for (const drawSource_t& source : sources) {
        if (source.getRevision && source.getRevision() != source.dataRevision()) {
            rangesDirty = true;
            dataArrived_ = true;
            break;
        }
    }
    if (rangesDirty)
        computeRanges();
    if (redrawNeeded)
        renderPixmap();
    else if (dataArrived_)
        renderNewData();
    if (repaintWidget && repaintPending)
        repaintNow();
}

void simpleDrawingWidget::repaintNow() {
    repaintPending = false;
    repaint();
}

void simpleDrawingWidget::refreshBackground() {
    background = palette().brush(QPalette::Current, backgroundRole()).color();
    redrawNeeded = true;
    backgroundValid = true;
}

void simpleDrawingWidget::ensureBackground() {
    if (!backgroundValid)
        refreshBackground();
}

void simpleDrawingWidget::widenFlatRange(double& min, double& max) {
    if (min == max) {
        min -= 1.0;
        max += 1.0;
    }
}

void simpleDrawingWidget::roundOutwards(double& min, double& max) {
    const double range = max - min;
    if (!(range > 0) || !std::isfinite(range))
        return;
    const double unit = std::pow(10.0, std::floor(std::log10(range)) - 1);
    const double low = std::floor(min / unit) * unit;
    const double high = std::ceil(max / unit) * unit;
    if (!std::isfinite(low) || !std::isfinite(high) || !(low <= min) || !(high >= max))
        return;
    min = low;
    max = high;
}

simpleDrawingWidget::ranges_t simpleDrawingWidget::emptyRanges() {
    const double big = std::numeric_limits<double>::max();
    return {big, -big, big, -big};
}

void simpleDrawingWidget::widenBy(ranges_t& ranges, const sourceValues_t& values, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
        if (!values.hasBoth(k))
            continue;
        const auto& v = values.values[k];
        ranges.minX = std::min(ranges.minX, v.x);
        ranges.maxX = std::max(ranges.maxX, v.x);
        ranges.minY = std::min(ranges.minY, v.y);
        ranges.maxY = std::max(ranges.maxY, v.y);
    }
}

void simpleDrawingWidget::computeRanges() {
    // The zoom freezes the data ranges; they are computed when it ends.
    if (zoomed)
        return;
    rangesDirty = false;
    ranges_t r = emptyRanges();
    for (size_t i = 0; i < sources.size(); ++i) {
        const sourceValues_t& values = sourceValues(i);
        valuesCache_t& cache = caches_[i];
        // The records a pass after appends reads again stay out of the kept
        // part; a change before it dropped that part when it was read.
        const size_t entries = values.values.size();
        const size_t settled = entries > sourceTailRecords ? entries - sourceTailRecords : 0;
        if (settled > cache.rangedUpTo) {
            widenBy(cache.settledRanges, values, cache.rangedUpTo, settled);
            cache.rangedUpTo = settled;
        }
        const ranges_t& kept = cache.settledRanges;
        r.minX = std::min(r.minX, kept.minX);
        r.maxX = std::max(r.maxX, kept.maxX);
        r.minY = std::min(r.minY, kept.minY);
        r.maxY = std::max(r.maxY, kept.maxY);
        widenBy(r, values, cache.rangedUpTo, entries);
    }
    double rMinX = r.minX;
    double rMaxX = r.maxX;
    double rMinY = r.minY;
    double rMaxY = r.maxY;
    adjustRanges(rMinX, rMaxX, rMinY, rMaxY);
    // All heights equal before launch, or one record repeated: a flat range
    // would make its scale zero.
    if (rMinX <= rMaxX && rMinY <= rMaxY) {
        widenFlatRange(rMinX, rMaxX);
        widenFlatRange(rMinY, rMaxY);
    }
    minX = rMinX;
    maxX = rMaxX;
    minY = rMinY;
    maxY = rMaxY;
    ranges_t view{rMinX, rMaxX, rMinY, rMaxY};
    roundOutwards(view.minX, view.maxX);
    roundOutwards(view.minY, view.maxY);
    if (view.minX == scaleRanges_.minX && view.maxX == scaleRanges_.maxX && view.minY == scaleRanges_.minY &&
        view.maxY == scaleRanges_.maxY)
        return;
    scaleRanges_ = view;
    redrawNeeded = true;
}

// ------------------------------------------------------------------ render

void simpleDrawingWidget::renderPixmap() {
    refreshBackground();
    redrawNeeded = false;
    dataArrived_ = false;
    baseValid_ = false;
    repaintPending = true;
    ready = false;
    ++renderCount_;
    ++fullRenderCount_;
    xLabels_.clear();
    if (pixmap.isNull())
        return;

    viewMinX = zoomed ? zoomMinX : scaleRanges_.minX;
    viewMaxX = zoomed ? zoomMaxX : scaleRanges_.maxX;
    viewMinY = zoomed ? zoomMinY : scaleRanges_.minY;
    viewMaxY = zoomed ? zoomMaxY : scaleRanges_.maxY;
    rangeX = viewMaxX - viewMinX;
    rangeY = viewMaxY - viewMinY;
    const bool noData = !(minX < maxX) && !(minY < maxY);
    // Ranges a render cannot scale by (only from values at the edge of the
    // double range) count as no data too: the painter never gets an infinite
    // or undefined coordinate.
    const bool unusable = !std::isfinite(rangeX) || !std::isfinite(rangeY) || rangeX <= 0 || rangeY <= 0;
    if (noData || unusable) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(pixmap.rect(), background);
        drawTextAt(painter, pixmap.width() / 2, pixmap.height() / 2, Qt::AlignHCenter | Qt::AlignVCenter,
                   tr("No data to draw"));
        return;
    }

    plotLeft = margin;
    plotTop = margin;
    plotRight = pixmap.width() - 1 - margin;
    plotBottom = pixmap.height() - 1 - margin;
    if (leftBand)
        plotLeft = static_cast<int>(sideBandWidth * dpr);
    if (rightBand)
        plotRight = static_cast<int>(plotRight - sideBandWidth * dpr);
    if (topBand)
        plotTop = static_cast<int>(bandHeight * dpr);
    if (bottomBand)
        plotBottom = static_cast<int>(plotBottom - bandHeight * dpr);
    // Too small a widget leaves no plot to draw into.
    if (plotRight - plotLeft < 1 || plotBottom - plotTop < 1) {
        pixmap.fill(background);
        return;
    }
    scaleX = rangeX / (plotRight - plotLeft + 1);
    scaleY = rangeY / (plotBottom - plotTop + 1);
    if (minGridSpacing < 0)
        minGridSpacing = DesignConfig::instance().graphSpacing * dpr;
    computeGridSteps();

    drawBase();
    composePixmap();
}

size_t simpleDrawingWidget::settledChunks(size_t entries) {
    // Chunks whose last record lies before the records a pass after appends reads again.
    return entries > sourceTailRecords + 1 ? (entries - sourceTailRecords - 1) / curveChunkEntries : 0;
}

void simpleDrawingWidget::drawBase() {
    if (base_.size() != pixmap.size())
        base_ = QPixmap(pixmap.size());
    QPainter painter(&base_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(base_.rect(), background);
    drawGrid(painter);
    size_t rounds = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const size_t entries = sourceValues(i).values.size();
        valuesCache_t& cache = caches_[i];
        cache.changedFrom = entries;
        cache.baseChunks = settledChunks(entries);
        cache.baseStroked = false;
        rounds = std::max(rounds, cache.baseChunks);
    }
    // Chunk by chunk across the curves: the order in which new chunks join later.
    for (size_t c = 0; c < rounds; ++c)
        for (size_t i = 0; i < sources.size(); ++i)
            if (c < caches_[i].baseChunks && drawChunks(painter, i, c, c + 1))
                caches_[i].baseStroked = true;
    baseValid_ = true;
}

void simpleDrawingWidget::renderNewData() {
    dataArrived_ = false;
    // A background the palette changed meanwhile is drawn everywhere.
    const bool sameBackground = palette().brush(QPalette::Current, backgroundRole()).color() == background;
    if (!baseValid_ || !ready || !sameBackground || pixmap.isNull() || base_.size() != pixmap.size()) {
        renderPixmap();
        return;
    }
    // The base image stays when no value it was drawn from changed and the
    // chunks that joined follow the last one in it, as a render from scratch
    // would draw them.
    size_t lastRound = 0;
    size_t lastSource = 0;
    bool any = false;
    for (size_t i = 0; i < sources.size(); ++i) {
        const valuesCache_t& cache = caches_[i];
        if (cache.baseChunks > 0 && cache.baseChunks >= lastRound) {
            lastRound = cache.baseChunks;
            lastSource = i;
            any = true;
        }
    }
    size_t firstRound = std::numeric_limits<size_t>::max();
    size_t rounds = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const size_t entries = sourceValues(i).values.size();
        const valuesCache_t& cache = caches_[i];
        const size_t settled = settledChunks(entries);
        const bool baseKept =
            cache.baseChunks == 0 || cache.changedFrom > cache.baseChunks * curveChunkEntries;
        // Its first new chunk has to come after the last one in the base image.
        const bool joinsInOrder =
            settled == cache.baseChunks || !any ||
            std::make_pair(cache.baseChunks, i) > std::make_pair(lastRound - 1, lastSource);
        if (!baseKept || settled < cache.baseChunks || !joinsInOrder) {
            renderPixmap();
            return;
        }
        if (settled > cache.baseChunks)
            firstRound = std::min(firstRound, cache.baseChunks);
        rounds = std::max(rounds, settled);
    }
    if (rounds > 0 && firstRound < rounds) {
        QPainter painter(&base_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t c = firstRound; c < rounds; ++c)
            for (size_t i = 0; i < sources.size(); ++i)
                if (c >= caches_[i].baseChunks && c < settledChunks(caches_[i].values.values.size()) &&
                    drawChunks(painter, i, c, c + 1))
                    caches_[i].baseStroked = true;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        valuesCache_t& cache = caches_[i];
        cache.baseChunks = settledChunks(cache.values.values.size());
        cache.changedFrom = cache.values.values.size();
    }
    repaintPending = true;
    ++renderCount_;
    composePixmap();
}

void simpleDrawingWidget::composePixmap() {
    xLabels_.clear();
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, base_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const DesignConfig& design = DesignConfig::instance();
    for (size_t i = 0; i < sources.size(); ++i) {
        const sourceValues_t& values = caches_[i].values;
        const size_t entries = values.values.size();
        // The last chunk's last record is also the first of the next one.
        const size_t chunks = entries <= 1 ? entries : (entries - 2) / curveChunkEntries + 1;
        if (drawChunks(painter, i, caches_[i].baseChunks, chunks) || caches_[i].baseStroked)
            continue;
        // Every point of the curve in one place (one record repeated): a
        // stroke of no length shows nothing, a dot at the start of its last
        // part shows the value.
        size_t start = entries;
        for (size_t k = entries; k-- > 0;) {
            if (values.hasBoth(k))
                start = k;
            else if (start < entries)
                break;
        }
        if (start == entries)
            continue;
        const drawSource_t& source = sources[i];
        QPen pen(design.color(source.colorIndex()), source.lineWidth(), penStyleOf(source.lineStyle()));
        pen.setCapStyle(Qt::RoundCap);
        pen.setWidthF(std::max(3.0, source.lineWidth() * 2));
        painter.setPen(pen);
        painter.drawPoint(
            QPointF(valueToPixelX(values.values[start].x), valueToPixelY(values.values[start].y)));
    }
    painter.save();
    drawExtra(painter);
    painter.restore();

    const int w = pixmap.width();
    const int h = pixmap.height();
    painter.fillRect(QRect(QPoint(0, 0), QPoint(plotLeft - 2, h - 1)), background);
    painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, plotTop - 2)), background);
    painter.fillRect(QRect(QPoint(plotRight + 2, 0), QPoint(w + 1, h - 1)), background);
    painter.fillRect(QRect(QPoint(0, plotBottom + 1), QPoint(w - 1, h)), background);

    drawLabels(painter);
    ready = true;
}

void simpleDrawingWidget::computeGridSteps() {
    const double width = plotRight - plotLeft + 1;
    const double height = plotBottom - plotTop + 1;
    const int mx = static_cast<int>(std::trunc(std::log10(rangeX)));
    const int my = static_cast<int>(std::trunc(std::log10(rangeY)));
    // From large to small: each step ends as the smallest candidate whose
    // lines stay more than minGridSpacing apart.
    for (int i = mx + 5; i >= mx - 5; --i) {
        for (double m : {5.0, 2.5, 1.0}) {
            const double cx = m * std::pow(10.0, i);
            const double cy = m * std::pow(10.0, i + my - mx);
            const bool takeX = width / (rangeX / cx) > minGridSpacing;
            const bool takeY = height / (rangeY / cy) > minGridSpacing;
            if (takeX)
                gridStepX = cx;
            if (takeY)
                gridStepY = cy;
            if (!takeX && !takeY)
                break;
        }
    }
    gridStepX = std::max(gridStepX, minGridStep);
    gridStepY = std::max(gridStepY, minGridStep);
}

void simpleDrawingWidget::drawGrid(QPainter& painter) {
    painter.setPen(QPen(DesignConfig::instance().defaultColor, 1));
    forEachGridValue(viewMinX, viewMaxX, gridStepX, [&](double value) {
        const double px = (value - viewMinX) / scaleX + plotLeft;
        if (px >= plotLeft && px <= plotRight)
            painter.drawLine(static_cast<int>(px), plotTop, static_cast<int>(px), plotBottom);
    });
    forEachGridValue(viewMinY, viewMaxY, gridStepY, [&](double value) {
        const int py = static_cast<int>(plotBottom - (value - viewMinY) / scaleY);
        if (py >= plotTop && py <= plotBottom)
            painter.drawLine(plotLeft, py, plotRight, py);
    });
}

bool simpleDrawingWidget::drawChunks(QPainter& painter, size_t i, size_t from, size_t to) {
    const sourceValues_t& values = caches_[i].values;
    const drawSource_t& source = sources[i];
    const size_t entries = values.values.size();
    bool drawn = false;
    for (size_t c = from; c < to; ++c) {
        const size_t first = c * curveChunkEntries;
        const size_t end = std::min(first + curveChunkEntries + 1, entries);
        QPainterPath path;
        path.reserve(static_cast<int>(end - std::min(first, end)));
        bool previous = false;
        bool stroke = false; // some part has two distinct points
        QPointF start;
        // A record without both values breaks the curve.
        for (size_t k = first; k < end; ++k) {
            if (!values.hasBoth(k)) {
                previous = false;
                continue;
            }
            const QPointF point(valueToPixelX(values.values[k].x), valueToPixelY(values.values[k].y));
            if (previous) {
                path.lineTo(point);
                stroke = stroke || point != start;
            } else {
                path.moveTo(point);
                start = point;
            }
            previous = true;
        }
        if (!stroke)
            continue;
        if (!drawn) {
            painter.setPen(QPen(DesignConfig::instance().color(source.colorIndex()), source.lineWidth(),
                                penStyleOf(source.lineStyle())));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(path);
        drawn = true;
    }
    return drawn;
}

void simpleDrawingWidget::drawLabels(QPainter& painter) {
    const DesignConfig& design = DesignConfig::instance();
    QFont font("Arial");
    font.setPointSize(std::max(1, static_cast<int>(11 * dpr)));
    painter.setFont(font);
    painter.setPen(QPen(design.defaultColor, 1));
    if (leftBand)
        painter.drawLine(plotLeft - 2, plotTop, plotLeft - 2, plotBottom);
    if (bottomBand)
        painter.drawLine(plotLeft, plotBottom + 2, plotRight, plotBottom + 2);

    painter.setPen(QPen(design.foregroundColor, 1));
    forEachGridValue(viewMinY, viewMaxY, gridStepY, [&](double value) {
        const double py = plotBottom - (value - viewMinY) / scaleY;
        if (py < plotTop || py > plotBottom || !leftBand)
            return;
        const QString text = yLabelCallback ? yLabelCallback(value) : QString::number(value, 'g', 6);
        drawTextAt(painter, plotLeft - 4, py, Qt::AlignRight | Qt::AlignVCenter, text);
    });

    const QFontMetrics widgetMetrics(this->font());
    forEachGridValue(viewMinX, viewMaxX, gridStepX, [&](double value) {
        const double px = (value - viewMinX) / scaleX + plotLeft;
        if (px < plotLeft || px > plotRight || !bottomBand)
            return;
        const QString text = xLabelText(value);
        xLabels_.push_back({text, px, value, widgetMetrics.horizontalAdvance(text) / 2 + 8, plotBottom + 2});
    });
    thinLabels(xLabels_);
    // A label at either end of the axis is moved inwards as far as it would
    // reach beyond the pixmap, so that it is read whole.
    const QFontMetrics labelMetrics = painter.fontMetrics();
    const double right = pixmap.width() - 1;
    for (axisLabel_t& label : xLabels_) {
        const double half = labelMetrics.horizontalAdvance(label.text) / 2.0;
        const double x = std::max(half, std::min(label.x, right - half));
        drawTextAt(painter, x, label.top, Qt::AlignHCenter | Qt::AlignTop, label.text);
        label.textLeft = x - half;
        label.textRight = x + half;
    }
}

void simpleDrawingWidget::thinLabels(std::vector<axisLabel_t>& labels) {
    const auto overlapping = [&labels] {
        for (size_t i = 1; i < labels.size(); ++i)
            if (labels[i - 1].x + labels[i - 1].halfWidth >= labels[i].x - labels[i].halfWidth)
                return true;
        return false;
    };
    // Every pass halves the labels, so this ends with one label at the latest.
    while (labels.size() > 1 && overlapping()) {
        // Keep the longer of the first two in play: "-1000, -990, ..." loses
        // the first, third ...; labels of equal length lose the second, fourth ...
        const size_t dropFrom = labels[1].text.size() < labels[0].text.size() ? 0 : 1;
        std::vector<axisLabel_t> kept;
        kept.reserve(labels.size() / 2 + 1);
        for (size_t i = 0; i < labels.size(); ++i)
            if (i < dropFrom || (i - dropFrom) % 2 != 0)
                kept.push_back(std::move(labels[i]));
        labels = std::move(kept);
    }
}

void simpleDrawingWidget::drawTextAt(QPainter& painter, double x, double y, int flags, const QString& text) {
    drawAnchoredText(painter, x, y, flags, text);
}

// ------------------------------------------------------------------ events

void simpleDrawingWidget::paintEvent(QPaintEvent*) {
    updateGraph(false);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!pixmap.isNull())
        painter.drawPixmap(QRect(0, 0, width(), height()), pixmap);
    if (!ready)
        return;
    painter.save();
    paintOverlay(painter);
    painter.restore();
    if (rubberBand) {
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(rubberStartX / dpr, rubberStartY / dpr), QPointF(mouseX / dpr, mouseY / dpr)));
    }
}

void simpleDrawingWidget::mouseMoveEvent(QMouseEvent* event) {
    const double ratio = devicePixelRatioF();
    mouseX = static_cast<int>(std::round(event->localPos().x()) * ratio);
    mouseY = static_cast<int>(std::round(event->localPos().y()) * ratio);
    if (rubberBand) {
        if (ready)
            repaintNow();
        return;
    }
    mouseMoveHook(event);
}

void simpleDrawingWidget::mousePressEvent(QMouseEvent* event) {
    mouseMoveEvent(event);
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->button() == Qt::LeftButton && ready) {
        rubberBand = true;
        rubberStartX = mouseX;
        rubberStartY = mouseY;
        return;
    }
    mousePressHook(event);
}

void simpleDrawingWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rubberBand) {
        mouseReleaseHook(event);
        return;
    }
    rubberBand = false;
    const int dx = mouseX - rubberStartX;
    if (dx > minZoomDrag) {
        zoomMinX = pixelToValueX(rubberStartX);
        zoomMaxX = pixelToValueX(mouseX);
        const double y1 = pixelToValueY(rubberStartY);
        const double y2 = pixelToValueY(mouseY);
        zoomMinY = std::min(y1, y2);
        zoomMaxY = std::max(y1, y2);
        // A purely horizontal drag.
        widenFlatRange(zoomMinY, zoomMaxY);
        zoomed = true;
        rangesDirty = true;
        redrawNeeded = true;
    } else if (dx < -minZoomDrag && zoomed) {
        zoomed = false;
        rangesDirty = true;
        redrawNeeded = true;
    }
    repaintNow();
}

void simpleDrawingWidget::leaveEvent(QEvent*) {
    mouseMoveHook(nullptr);
}

void simpleDrawingWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) {
        redrawNeeded = true;
        repaintPending = true;
    }
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------------ pointer

double simpleDrawingWidget::animatedShowPointByDataIndex(int index) {
    double result = -1;
    // Before a render with data there is no scale to place a pointer by.
    if (sources.empty() || !ready || index < 0)
        return result;
    const DesignConfig& design = DesignConfig::instance();
    for (const drawSource_t& source : sources) {
        if (!source.getData)
            continue;
        double x = 0.0;
        double y = 0.0;
        bool found = false;
        {
            const kvBaseTypes::descriptedStrVectorIface* data = nullptr;
            const drawDataHolder_t holder = source.getData(data);
            if (!holder || !data || data->size() <= 1 || index < data->firstIndex() || index > data->lastIndex() ||
                static_cast<size_t>(index) >= data->size())
                continue;
            found = columnReader(source.xColumn, *data).read(static_cast<size_t>(index), x) &&
                    columnReader(source.yColumn, *data).read(static_cast<size_t>(index), y);
        }
        if (!found)
            continue;
        const double fx = valueToWidgetX(x);
        const double fy = valueToWidgetY(y);
        if (!(fx > 0 && fy > 0 && fx < width() && fy < height()))
            continue;
        const int wx = static_cast<int>(fx);
        const int wy = static_cast<int>(fy);
        if (wx <= 0 || wy <= 0)
            continue;
        KVLOGO_I << "Show scroller at: X = " << wx << " Y = " << wy;
        const int revision = sourcesRevision;
        new QAnimPointer(wx, wy, 50, design.color(source.colorIndex()),
                         [this, revision](const QAnimPointer*) { return sourcesRevision == revision; }, this);
        result = wy;
    }
    return result;
}
