#include "gui/widgets/hwPanels/hardware/qSpectrPainter.h"

#include "logControl/dsiRegistry.h"
#include "gui/guiUtils/calcGridStep.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/hardware/liveViewTools.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numericUtils.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Where a fault report finds the resampling when it stopped in it.
constexpr int32_t breadcrumbBank = 1;
enum breadcrumbRegister_t : uint8_t {
    crumbActive = 0,
    crumbRow = 1,
    crumbStep = 2,
    crumbSamples = 3,
    crumbColumns = 4,
    crumbOuter = 5,
    crumbInner = 6,
};

// Narrower widgets and plots are not resampled.
constexpr int smallestWidth = 32;
// About one grid line per this many pixels.
constexpr int gridSpacing = 50;
constexpr int maxGridLines = 100;
constexpr double peakTextSwitchHz = 500000000.0;
constexpr int peakMarkerSize = 5;
// The shaded band around the pointer: 15 pixels.
constexpr int selectionBandHalf = 7;

const QColor outOfRangeColor(255, 50, 50, 50);
const QColor selectionFillColor(20, 250, 20, 40);
const QColor selectionShadowColor(20, 20, 20, 130);
const QColor selectionLineColor(0, 250, 0, 250);

std::string waterfallKey(const std::string& name) {
    return "gui.spectrum." + name + ".wfen";
}

QString frequencyText(const QString& khz, const QString& mhz, double hz) {
    return hz > peakTextSwitchHz ? mhz.arg(hz / 1e6, 0, 'f', 1) : khz.arg(hz / 1e3, 0, 'f', 1);
}

} // namespace

QSpectrPainter::QSpectrPainter(kvApp::kvApplication* app, const std::string& name, QWidget* parent)
    : QWidget(parent), name_(name), app_(app) {
    timer_ = hwPanels::startTicking(this, &QSpectrPainter::timerEventS2, tickMs);
    retranslate();
    if (auto options = hwPanels::viewOptions(app_))
        waterfallHidden_ = options->getBool(waterfallKey(name_), false);
}

QSpectrPainter::~QSpectrPainter() = default;

void QSpectrPainter::setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session) {
    session_ = std::move(session);
}

void QSpectrPainter::retranslate() {
    noDataText_ = tr("No data");
    selectedKhzText_ = tr("Selected freq: %1 kHz");
    selectedMhzText_ = tr("Selected freq: %1 MHz");
    peakKhzText_ = tr("Peak freq: %1 kHz");
    peakMhzText_ = tr("Peak freq: %1 MHz");
}

double QSpectrPainter::sampleFrequency(const hardware::tunerChannelInfo_t& spectrum, size_t index) {
    const size_t n = spectrum.values.size();
    const double start = spectrum.offsetFrequency + spectrum.firstFrequency;
    if (n < 2)
        return start;
    return start + (spectrum.lastFrequency - spectrum.firstFrequency) * double(index) / double(n - 1);
}

double QSpectrPainter::columnFrequency(const hardware::tunerChannelInfo_t& spectrum, int column) const {
    const int span = plotRight_ - plotLeft_;
    if (span == 0)
        return spectrum.firstFrequency;
    return spectrum.firstFrequency + (spectrum.lastFrequency - spectrum.firstFrequency) * column / span;
}

const QSpectrPainter::spectrumRow_t* QSpectrPainter::currentRowPtr() const {
    if (rows_.empty())
        return nullptr;
    return &rows_[size_t(std::clamp(currentRow_, 0, int(rows_.size()) - 1))];
}

QColor QSpectrPainter::backgroundColor() const {
    return palette().color(backgroundRole());
}

// ---- Tick -------------------------------------------------------------------

void QSpectrPainter::timerEventS2() {
    if (!isVisible())
        return;
    auto channel = meteoSession::MeteoSessionController::lockTunerChannel(session_);
    if (!channel)
        return;
    hardware::hwTunerBase* tuner = channel->getTuner();
    if (tuner == nullptr)
        return; // no station state to follow
    const hardware::stationState_t state = tuner->getStationState();
    hwPanels::applyOnlineLook(*this, state.online, onlineLook_);

    if (!state.online) {
        // An unreachable tuner counts as a station without power.
        if (powerOn_) {
            powerOn_ = false;
            pictureStale_ = true;
            update();
        }
        return;
    }
    if (state.powerOn != powerOn_) {
        powerOn_ = state.powerOn;
        pictureStale_ = true;
        if (!powerOn_)
            update();
    }
    if (!powerOn_)
        return;

    if (const auto low = channel->getMinFrequency(); low.valid)
        minFrequency_ = low.value;
    if (const auto high = channel->getMaxFrequency(); high.valid)
        maxFrequency_ = high.value;

    // A pending relayout redraws with the measured label height before the
    // next spectrum is taken.
    if (!relayoutPending_) {
        if (!channel->getSpectrum(incoming_.spectrum))
            return;
        storeIncoming();
    }
    relayoutPending_ = false;
    relayout();
    resampleRow(currentRow_);
    pictureStale_ = true;
    if (autoRepaint_)
        update();
}

void QSpectrPainter::storeIncoming() {
    // Zero makes the resampling find the range of the new samples.
    incoming_.maximum = 0.0;
    incoming_.minimum = 0.0;
    incoming_.columns.clear();
    if (waterfallHidden_) {
        rows_.resize(1);
        rows_[0] = incoming_;
        currentRow_ = 0;
    } else if (int(rows_.size()) >= historyDepth) {
        currentRow_ = (currentRow_ + 1) % int(rows_.size());
        rows_[size_t(currentRow_)] = incoming_;
    } else {
        rows_.push_back(incoming_);
        currentRow_ = int(rows_.size()) - 1;
    }
}

// ---- Layout and resampling ----------------------------------------------------

void QSpectrPainter::relayout() {
    if (!hwPanels::fitPicture(*this, picture_, pictureSize_))
        return;
    plotLeft_ = leftMargin;
    plotRight_ = width() - rightMargin - 1;
    bottomRow_ = height() - bottomMargin - 1;
    for (int i = 0; i < int(rows_.size()); ++i)
        resampleRow(i);
    pictureStale_ = true;
}

void QSpectrPainter::resampleRow(int index) {
    dsiSetRegister(breadcrumbBank, crumbActive, 1);
    dsiSetRegister(breadcrumbBank, crumbRow, uint64_t(index));
    dsiSetRegister(breadcrumbBank, crumbStep, 1);
    const int columnCount = plotRight_ - plotLeft_ + 1;
    if (width() < smallestWidth || columnCount < smallestWidth || index < 0 || index >= int(rows_.size()))
        return;
    spectrumRow_t& row = rows_[size_t(index)];
    if (int(row.columns.size()) == columnCount)
        return;
    dsiSetRegister(breadcrumbBank, crumbStep, 2);
    row.columns.assign(size_t(columnCount), 0.0f);
    dsiSetRegister(breadcrumbBank, crumbStep, 3);
    const std::vector<double>& samples = row.spectrum.values;
    const size_t n = samples.size();
    dsiSetRegister(breadcrumbBank, crumbSamples, n);
    dsiSetRegister(breadcrumbBank, crumbColumns, uint64_t(columnCount));
    pictureStale_ = true;
    if (n == 0)
        return; // nothing to spread: the columns stay at the bottom

    if (row.maximum == 0.0 || row.maximum < row.minimum) {
        dsiSetRegister(breadcrumbBank, crumbStep, 4);
        row.maximum = row.minimum = samples[0];
        row.peakIndex = 0;
        for (size_t i = 1; i < n; ++i) {
            dsiSetRegister(breadcrumbBank, crumbStep, 5);
            dsiSetRegister(breadcrumbBank, crumbOuter, i);
            row.minimum = std::min(row.minimum, samples[i]);
            if (samples[i] > row.maximum) {
                row.maximum = samples[i];
                row.peakIndex = int(i);
            }
        }
        dsiSetRegister(breadcrumbBank, crumbStep, 6);
    }
    const double range = row.maximum - row.minimum;
    if (std::isnan(range))
        return;

    const double ratio = double(n) / double(columnCount);
    size_t first = 0;
    for (int c = 0; c < columnCount; ++c) {
        dsiSetRegister(breadcrumbBank, crumbStep, 7);
        dsiSetRegister(breadcrumbBank, crumbOuter, uint64_t(c));
        const auto last = size_t(std::min(std::round(ratio * (c + 1)), double(n - 1)));
        // A flat spectrum lies at the bottom.
        const auto scaled = [&](size_t i) { return range > 0.0 ? (samples[i] - row.minimum) / range : 0.0; };
        double value = scaled(first);
        for (size_t i = first + 1; i < last; ++i) {
            dsiSetRegister(breadcrumbBank, crumbStep, 8);
            dsiSetRegister(breadcrumbBank, crumbInner, i);
            value = std::max(value, scaled(i));
        }
        row.columns[size_t(c)] = float(value);
        if (first <= size_t(row.peakIndex) && size_t(row.peakIndex) <= last)
            row.peakColumn = c;
        dsiSetRegister(breadcrumbBank, crumbStep, 9);
        // Neighbouring columns share their boundary sample.
        first = last;
    }
}

// ---- Colours --------------------------------------------------------------------

void QSpectrPainter::buildColorTable() {
    struct stop_t {
        int index;
        QColor color;
    };
    const QColor background = backgroundColor();
    const stop_t stops[] = {
        {0, QColor(background.red(), background.green(), background.blue())},
        {5, QColor(100, 100, 100)},
        {20, QColor(0, 100, 100)},
        {colorTableSize - 1, QColor(0, 255, 0)},
    };
    for (int j = 0; j < colorTableSize; ++j) {
        for (size_t s = 0; s + 1 < std::size(stops); ++s) {
            const stop_t& a = stops[s];
            const stop_t& b = stops[s + 1];
            if (j < a.index || j > b.index)
                continue;
            const auto mix = [&](int from, int to) {
                return int(float(from) + float(to - from) * float(j - a.index) / float(b.index - a.index));
            };
            colorTable_[size_t(j)] =
                QColor(mix(a.color.red(), b.color.red()), mix(a.color.green(), b.color.green()),
                       mix(a.color.blue(), b.color.blue()));
            break;
        }
    }
    colorTableBuilt_ = true;
}

QColor QSpectrPainter::colorFor(float value) const {
    const int i = int(value * float(colorTableSize - 1));
    return colorTable_[size_t(std::clamp(i, 0, colorTableSize - 1))];
}

// ---- Painting -------------------------------------------------------------------

void QSpectrPainter::paintEvent(QPaintEvent*) {
    if (DesignConfig::instance().isChanged(designRevision_)) {
        buildColorTable();
        pictureStale_ = true;
    }
    relayout();
    if (pictureStale_) {
        pictureStale_ = false;
        if (!colorTableBuilt_)
            buildColorTable();
        redrawPicture();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
    drawOverlay(painter);
}

void QSpectrPainter::redrawPicture() {
    const int w = pictureSize_.width();
    const int h = pictureSize_.height();
    picture_.fill(backgroundColor());
    QPainter painter(&picture_);
    const spectrumRow_t* current = currentRowPtr();
    if (current == nullptr) {
        painter.setPen(DesignConfig::instance().color(10));
        painter.drawText(QRect(0, 0, w - 1, h - 1), Qt::AlignCenter, noDataText_);
        return;
    }
    painter.setFont(font());
    const geometry_t g = geometry();
    const int labelTop = g.labelTop;
    const int plotHeight = g.plotHeight;
    const int columns = plotRight_ - plotLeft_ + 1;
    const hardware::tunerChannelInfo_t& s = current->spectrum;
    const double spanHz = s.lastFrequency - s.firstFrequency;

    if (powerOn_ && minFrequency_ > 0 && spanHz > 0) {
        const double low = s.offsetFrequency + s.firstFrequency;
        const double high = s.offsetFrequency + s.lastFrequency;
        if (low < minFrequency_)
            painter.fillRect(
                QRectF(plotLeft_, topMargin, (minFrequency_ - low) * columns / spanHz, plotHeight),
                outOfRangeColor);
        if (maxFrequency_ < high) {
            const double inside = (maxFrequency_ - low) * columns / spanHz;
            painter.fillRect(QRectF(plotLeft_ + inside, topMargin, columns - inside, plotHeight),
                             outOfRangeColor);
        }
    }
    drawGrid(painter, *current, labelTop);
    if (!waterfallHidden_)
        drawWaterfall(painter, labelTop + labelFontHeight_);
    if (!powerOn_)
        return;

    const int baseline = labelTop - labelGap;
    QPainterPath path;
    for (size_t i = 0; i < current->columns.size(); ++i) {
        const QPointF p(plotLeft_ + int(i), int(float(baseline) - current->columns[i] * float(plotHeight)));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    const int x = plotLeft_ + current->peakColumn;
    path.moveTo(x, topMargin);
    path.lineTo(x - peakMarkerSize, topMargin - peakMarkerSize);
    path.lineTo(x + peakMarkerSize, topMargin - peakMarkerSize);
    path.lineTo(x, topMargin);
    painter.strokePath(path, QPen(palette().color(foregroundRole())));
}

void QSpectrPainter::drawGrid(QPainter& painter, const spectrumRow_t& current, int labelTop) {
    const int w = pictureSize_.width();
    const int h = pictureSize_.height();
    if (w < gridSpacing)
        return;
    const hardware::tunerChannelInfo_t& s = current.spectrum;
    const double fs = s.offsetFrequency + s.firstFrequency;
    const double fe = s.offsetFrequency + s.lastFrequency;
    if (!(fs < fe))
        return;
    const double step =
        calcGridStep((fe - fs) / double(w / gridSpacing), {1, 2.5, 5}, {0, 1, 2, 3, 4, 5, 6, 7});
    const int columns = plotRight_ - plotLeft_ + 1;
    const DesignConfig& design = DesignConfig::instance();
    double f = fs - std::fmod(fs, step) - step;
    for (int k = 0; k < maxGridLines && f <= fe; ++k, f += step) {
        if (f < fs)
            continue;
        const double x = kvUtils::linearInterpolate(fs, fe, 0, plotRight_ - plotLeft_, f);
        if (x < 0 || x > columns)
            continue;
        const int lineX = int(x + plotLeft_);
        painter.setPen(design.defaultColor);
        painter.drawLine(lineX, topMargin, lineX, h - bottomMargin);
        const QString label = tr("%1M").arg(f / 1e6, 0, 'f', 1);
        const QFontMetrics metrics = painter.fontMetrics();
        if (metrics.height() != labelFontHeight_) {
            // The strip is laid out again at the next tick.
            labelFontHeight_ = metrics.height();
            relayoutPending_ = true;
        }
        const int lw = metrics.horizontalAdvance(label);
        if (lw / 2 < lineX && lineX < width() - 1 - lw / 2) {
            painter.setPen(design.foregroundColor);
            const int left = lineX - 1 - lw / 2;
            const QRect box(QPoint(left, labelTop - labelGap - 2),
                            QPoint(left + lw, labelTop - labelGap - 1 + labelFontHeight_));
            painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, label);
        }
    }
}

void QSpectrPainter::drawWaterfall(QPainter& painter, int top) {
    const int n = int(rows_.size());
    if (currentRow_ >= n)
        currentRow_ = n - 1;
    const int columns = plotRight_ - plotLeft_ + 1;
    // Each column value is a two-pixel line from the pixel before its column;
    // background-coloured ones are left out, so they stay transparent here.
    QImage lines(columns + 1, n, QImage::Format_ARGB32);
    lines.fill(Qt::transparent);
    const QRgb background = backgroundColor().rgb();
    for (int k = 0; k < n; ++k) {
        const spectrumRow_t& row = rows_[size_t((currentRow_ - k + n) % n)];
        auto* pixels = reinterpret_cast<QRgb*>(lines.scanLine(k));
        const int count = std::min(int(row.columns.size()), columns);
        for (int i = 0; i < count; ++i) {
            const QRgb c = colorFor(row.columns[size_t(i)]).rgb();
            if (c == background)
                continue;
            pixels[i] = c;
            pixels[i + 1] = c;
        }
    }
    painter.drawImage(plotLeft_ - 1, top, lines);
}

QSpectrPainter::geometry_t QSpectrPainter::geometry() const {
    geometry_t g;
    g.labelTop = bottomRow_ + 1 - rowCount() - labelFontHeight_;
    g.plotHeight = g.labelTop - labelGap - topMargin;
    g.stripBottom = labelFontHeight_ + g.plotHeight;
    return g;
}

void QSpectrPainter::updateSelection() {
    const spectrumRow_t* current = currentRowPtr();
    if (current == nullptr)
        return;
    if (pointerX_ < plotLeft_ || pointerX_ > plotRight_ || pointerY_ > topMargin + geometry().stripBottom) {
        selectedFrequency_ = -1.0;
        return;
    }
    const double f =
        current->spectrum.offsetFrequency + columnFrequency(current->spectrum, pointerX_ - plotLeft_);
    selectedFrequency_ = (f < minFrequency_ || f > maxFrequency_) ? -1.0 : f;
}

void QSpectrPainter::drawOverlay(QPainter& painter) {
    const spectrumRow_t* current = currentRowPtr();
    if (current == nullptr || minFrequency_ < 0 || maxFrequency_ < minFrequency_)
        return;
    updateSelection();
    const int stripBottom = geometry().stripBottom;
    if (powerOn_ && selectedFrequency_ > 0) {
        painter.fillRect(QRect(pointerX_ - selectionBandHalf, topMargin, 2 * selectionBandHalf + 1,
                               stripBottom + labelGap - topMargin),
                         selectionFillColor);
        const QLine line(pointerX_, topMargin + 2, pointerX_, stripBottom + labelGap - 2);
        painter.setPen(QPen(selectionShadowColor, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(line);
        painter.setPen(QPen(selectionLineColor, 1));
        painter.drawLine(line);
    }
    painter.setPen(palette().color(foregroundRole()));
    const QRect all(0, 0, pictureSize_.width() - 1, pictureSize_.height() - 1);
    if (!powerOn_) {
        painter.drawText(all, Qt::AlignLeft | Qt::AlignTop, tr("Power is off"));
        return;
    }
    painter.drawText(all, Qt::AlignLeft | Qt::AlignTop, peakText());
    painter.drawText(all, Qt::AlignRight | Qt::AlignTop, selectionText());
}

QString QSpectrPainter::peakText() const {
    const spectrumRow_t* current = currentRowPtr();
    if (current == nullptr)
        return {};
    const double peak = sampleFrequency(current->spectrum, size_t(current->peakIndex));
    return frequencyText(peakKhzText_, peakMhzText_, peak);
}

QString QSpectrPainter::selectionText() const {
    if (selectedFrequency_ <= 0)
        return {};
    return frequencyText(selectedKhzText_, selectedMhzText_, selectedFrequency_);
}

// ---- Pointer ----------------------------------------------------------------------

void QSpectrPainter::mouseMoveEvent(QMouseEvent* event) {
    pointerX_ = event->pos().x();
    pointerY_ = event->pos().y();
    updateSelection();
    update();
}

void QSpectrPainter::leaveEvent(QEvent* event) {
    pointerX_ = -1;
    selectedFrequency_ = -1.0;
    update();
    QWidget::leaveEvent(event);
}

void QSpectrPainter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        waterfallHidden_ = !waterfallHidden_;
        if (auto options = hwPanels::viewOptions(app_))
            options->setBool(waterfallKey(name_), waterfallHidden_, false);
        pictureStale_ = true;
        update();
    } else if (event->button() == Qt::LeftButton && selectedFrequency_ >= 0 && powerOn_) {
        tuneNearPointer();
    }
}

void QSpectrPainter::tuneNearPointer() {
    const spectrumRow_t* current = currentRowPtr();
    if (current == nullptr)
        return;
    const hardware::tunerChannelInfo_t& s = current->spectrum;
    const int d = pointerX_ - plotLeft_;
    const double lo = std::max(columnFrequency(s, d - selectionHalfWidth), minFrequency_ - s.offsetFrequency);
    const double hi = std::min(columnFrequency(s, d + selectionHalfWidth), maxFrequency_ - s.offsetFrequency);
    const double pointed = selectedFrequency_ - s.offsetFrequency;
    const size_t n = s.values.size();
    int chosen = -1;
    double chosenFrequency = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double fi = sampleFrequency(s, i) - s.offsetFrequency;
        if (fi < lo || fi > hi)
            continue;
        bool take = chosen < 0 || s.values[i] > s.values[size_t(chosen)];
        // Of two equally strong samples the one nearer to the pointer wins.
        if (!take && std::abs(s.values[i] - s.values[size_t(chosen)]) <= 1e-6)
            take = std::abs(pointed - fi) < std::abs(pointed - chosenFrequency);
        if (take) {
            chosen = int(i);
            chosenFrequency = fi;
        }
    }
    if (chosen < 0)
        return;
    if (auto channel = meteoSession::MeteoSessionController::lockTunerChannel(session_))
        channel->setFrequency(s.offsetFrequency + chosenFrequency);
}

void QSpectrPainter::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else
        QWidget::changeEvent(event);
}
