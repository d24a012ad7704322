#include "gui/widgets/guiWidgets/drawnings/adpDrawning.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "geoMath/parcelThermodynamics.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "utilities/numberText.h"
#include "utilities/sessionStateFlags.h"

#include <QBrush>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr double frameLeft = 1000.0;
constexpr double frameRight = 4200.0;
constexpr double frameTop = 1000.0;
constexpr double frameBottom = 3400.0;
constexpr double coldestT = -80.0;
constexpr double warmestT = 40.0;
constexpr double topPressure = 100.0;
constexpr double bottomPressure = 1050.0;
constexpr double parcelMoistLimit = 250.0; // hPa: no moist part at or above this level
constexpr double tropopauseLimit = 150.0;  // hPa: tropopauses above it end the bands
constexpr double bandDepth = 2000.0;       // m above a tropopause
constexpr double barbStaffX = 4460.0;
constexpr double degree = 3.1415 / 180.0;

const char* const moistAdiabatsResource = ":/adp/moistAdiabats.txt";

bool validT(const adpDrawning::record_t& r) { return r.humiTempFilt.temperatureValid; }
bool validTd(const adpDrawning::record_t& r) { return r.humiTempFilt.dewPointValid; }
bool validP(const adpDrawning::record_t& r) { return r.pressureCalcValid; }
bool validH(const adpDrawning::record_t& r) { return r.coordFilt.geopotentialHeightValid; }
double tOf(const adpDrawning::record_t& r) { return r.humiTempFilt.temperature; }
double tdOf(const adpDrawning::record_t& r) { return r.humiTempFilt.dewPoint; }
double pOf(const adpDrawning::record_t& r) { return r.pressureCalc; }
double hOf(const adpDrawning::record_t& r) { return r.coordFilt.geopotentialHeight; }

QPen pen(const QColor& colour, double width) {
    QPen p(colour);
    p.setWidthF(width);
    return p;
}

// Whether segments a-b and c-d cross properly (touching does not count); the crossing into at.
bool properCrossing(QPointF a, QPointF b, QPointF c, QPointF d, QPointF& at) {
    const double d1x = b.x() - a.x(), d1y = b.y() - a.y();
    const double d2x = d.x() - c.x(), d2y = d.y() - c.y();
    const double den = d1x * d2y - d1y * d2x;
    if (den == 0.0)
        return false;
    const double t = ((c.x() - a.x()) * d2y - (c.y() - a.y()) * d2x) / den;
    const double u = ((c.x() - a.x()) * d1y - (c.y() - a.y()) * d1x) / den;
    if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0))
        return false;
    at = QPointF(a.x() + t * d1x, a.y() + t * d1y);
    return true;
}

// The segments (l - 1, l) of a polyline by the Y band they span, so that a
// crossing search looks only at segments that can reach a given Y range.
// Segments with a coordinate that is not a number cross nothing and are left out.
class segmentBuckets {
public:
    explicit segmentBuckets(const std::vector<QPointF>& points) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const QPointF& p : points)
            if (std::isfinite(p.x()) && std::isfinite(p.y()))
                lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
        if (points.size() < 2 || !(hi >= lo))
            return;
        y0_ = lo;
        height_ = std::max((hi - lo) / bucketCount, 1e-9);
        buckets_.resize(bucketCount);
        for (size_t l = 1; l < points.size(); ++l) {
            const QPointF& a = points[l - 1];
            const QPointF& b = points[l];
            if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
                continue;
            for (size_t k = bucket(std::min(a.y(), b.y())); k <= bucket(std::max(a.y(), b.y())); ++k)
                buckets_[k].push_back(static_cast<uint32_t>(l));
        }
    }
    // The segments that may reach [yLow, yHigh], in increasing order.
    void candidates(double yLow, double yHigh, std::vector<uint32_t>& out) const {
        out.clear();
        if (buckets_.empty() || !(yHigh >= y0_) || !(yLow <= y0_ + height_ * bucketCount))
            return;
        for (size_t k = bucket(yLow); k <= bucket(yHigh); ++k)
            out.insert(out.end(), buckets_[k].begin(), buckets_[k].end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    static constexpr size_t bucketCount = 512;
    size_t bucket(double y) const {
        const double k = std::floor((y - y0_) / height_);
        return static_cast<size_t>(std::clamp(k, 0.0, static_cast<double>(bucketCount - 1)));
    }

    double y0_ = 0.0;
    double height_ = 1.0;
    std::vector<std::vector<uint32_t>> buckets_;
};

bool sameBits(const QPointF* a, const QPointF* b, size_t count) {
    static_assert(sizeof(QPointF) == 2 * sizeof(qreal));
    return count == 0 || std::memcmp(a, b, count * sizeof(QPointF)) == 0;
}

// The toolkit compares points and paths with a tolerance; a reused layer
// needs the very same coordinates.
bool samePath(const QPainterPath& a, const QPainterPath& b) {
    if (a.fillRule() != b.fillRule() || a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element ea = a.elementAt(i);
        const QPainterPath::Element eb = b.elementAt(i);
        const QPointF pa(ea.x, ea.y);
        const QPointF pb(eb.x, eb.y);
        if (ea.type != eb.type || !sameBits(&pa, &pb, 1))
            return false;
    }
    return true;
}

} // namespace

// What a render paints, in the painter's own terms: painted through at once,
// or recorded, so that a render can tell whether it would paint exactly what
// the cached layer already holds, and replayed when it would not. Painting
// the same calls with the same arguments onto the same image gives the same
// pixels.
class adpDrawning::drawList {
public:
    explicit drawList(QPainter* direct = nullptr) : direct_(direct) {}

    void setPen(const QPen& pen) { add(kPen, pens_, pen); }
    void setBrush(const QBrush& brush) { add(kBrush, brushes_, brush); }
    void setFont(const QFont& font) { add(kFont, fonts_, font); }
    void drawLine(QPointF a, QPointF b) { add(kLine, shapes_, QPolygonF(QVector<QPointF>{a, b})); }
    void drawEllipse(QPointF centre, double rx, double ry) {
        add(kEllipse, shapes_, QPolygonF(QVector<QPointF>{centre, QPointF(rx, ry)}));
    }
    void drawPolyline(const QPolygonF& points) { add(kPolyline, shapes_, points); }
    void drawPolygon(const QPolygonF& points) { add(kPolygon, shapes_, points); }
    void drawPath(const QPainterPath& path) { add(kPath, paths_, path); }
    void drawText(QPointF at, int flags, const QString& text) {
        textPoints_.push_back(at);
        textFlags_.push_back(flags);
        add(kText, texts_, text);
    }

    void replay(QPainter& painter) const {
        for (const command_t& c : commands_)
            run(painter, c);
    }

    bool sameAs(const drawList& other) const {
        if (commands_.size() != other.commands_.size() || shapes_.size() != other.shapes_.size() ||
            paths_.size() != other.paths_.size() || textPoints_.size() != other.textPoints_.size())
            return false;
        for (size_t i = 0; i < commands_.size(); ++i)
            if (commands_[i].kind != other.commands_[i].kind || commands_[i].item != other.commands_[i].item)
                return false;
        for (size_t i = 0; i < shapes_.size(); ++i)
            if (shapes_[i].size() != other.shapes_[i].size() ||
                !sameBits(shapes_[i].constData(), other.shapes_[i].constData(), shapes_[i].size()))
                return false;
        for (size_t i = 0; i < paths_.size(); ++i)
            if (!samePath(paths_[i], other.paths_[i]))
                return false;
        return sameBits(textPoints_.data(), other.textPoints_.data(), textPoints_.size()) &&
               textFlags_ == other.textFlags_ && pens_ == other.pens_ && brushes_ == other.brushes_ &&
               fonts_ == other.fonts_ && texts_ == other.texts_;
    }

private:
    enum kind_t : uint8_t { kPen, kBrush, kFont, kLine, kEllipse, kPolyline, kPolygon, kPath, kText };
    struct command_t {
        kind_t kind;
        size_t item; // in the list of its kind (shapes_ for the four shapes)
    };

    template <typename List, typename Item> void add(kind_t kind, List& list, const Item& item) {
        list.push_back(item);
        commands_.push_back({kind, list.size() - 1});
        if (!direct_)
            return;
        // Painted through: nothing is kept.
        run(*direct_, commands_.back());
        commands_.pop_back();
        list.pop_back();
        if (kind == kText) {
            textPoints_.pop_back();
            textFlags_.pop_back();
        }
    }

    void run(QPainter& painter, const command_t& c) const {
        switch (c.kind) {
        case kPen:
            painter.setPen(pens_[c.item]);
            break;
        case kBrush:
            painter.setBrush(brushes_[c.item]);
            break;
        case kFont:
            painter.setFont(fonts_[c.item]);
            break;
        case kLine:
            painter.drawLine(shapes_[c.item][0], shapes_[c.item][1]);
            break;
        case kEllipse:
            painter.drawEllipse(shapes_[c.item][0], shapes_[c.item][1].x(), shapes_[c.item][1].y());
            break;
        case kPolyline:
            painter.drawPolyline(shapes_[c.item]);
            break;
        case kPolygon:
            painter.drawPolygon(shapes_[c.item]);
            break;
        case kPath:
            painter.drawPath(paths_[c.item]);
            break;
        case kText: {
            const QPointF& at = textPoints_[c.item];
            simpleDrawingWidget::drawTextAt(painter, at.x(), at.y(), textFlags_[c.item], texts_[c.item]);
            break;
        }
        }
    }

    QPainter* direct_;
    std::vector<command_t> commands_;
    std::vector<QPolygonF> shapes_;
    std::vector<QPainterPath> paths_;
    std::vector<QPen> pens_;
    std::vector<QBrush> brushes_;
    std::vector<QFont> fonts_;
    std::vector<QString> texts_;
    // Where each text goes and its alignment flags.
    std::vector<QPointF> textPoints_;
    std::vector<int> textFlags_;
};

adpDrawning::adpDrawning(QWidget* parent)
    : QWidget(parent), bandBrush_(QPixmap(":/images/stroke5x5tropopa.png")),
      positiveBrush_(QPixmap(":/images/stroke5x5red.png")),
      negativeBrush_(QPixmap(":/images/stroke5x5blue.png")) {
    updTmr.setInterval(100);
    connect(&updTmr, &QTimer::timeout, this, &adpDrawning::updTmrShoot);
    updTmr.start();
}

adpDrawning::~adpDrawning() = default;

void adpDrawning::setSession(std::weak_ptr<meteoSession::MeteoSessionController> s) {
    session = std::move(s);
    redrawNeeded = true;
}

void adpDrawning::setLayerCaching(bool on) {
    caching_ = on;
    gridLayer_ = QPixmap();
    profileLayer_ = QPixmap();
    profileList_.reset();
    redrawNeeded = true;
}

// ------------------------------------------------------------------ geometry and physics

double adpDrawning::diagramX(double t) { return (t + 80.0) * 80.0 / 3.0 + 1000.0; }

double adpDrawning::diagramY(double p) {
    return (std::pow(p, parcelThermo::poissonExponent) - 3.73250157796) / 3.57990178202 * 2400.0 + 1000.0;
}

const std::array<int, adpDrawning::heightScaleCount>& adpDrawning::heightScalePressures() {
    static const std::array<int, heightScaleCount> pressures{1013, 955, 899, 846, 795, 747, 701, 658, 617, 578, 540,
                                                             505,  472, 441, 411, 383, 357, 332, 308, 286, 265, 245,
                                                             227,  210, 194, 179, 166, 153, 142, 131, 121, 112, 104};
    return pressures;
}

double adpDrawning::condensationHeight(double t, double td, double h) { return (t - td) * 122.0 + h; }

adpDrawning::feathers_t adpDrawning::barbFeathers(double v) {
    feathers_t f;
    for (; v >= 25.0; v -= 25.0)
        ++f.pennants;
    for (; v >= 5.0; v -= 5.0)
        ++f.full;
    for (; v >= 2.5; v -= 2.5)
        ++f.half;
    return f;
}

adpDrawning::parcel_t adpDrawning::liftParcel(const std::vector<record_t>& records, int begin, int end,
                                              int startIndex) {
    parcel_t parcel;
    if (records.size() < 2 || begin < 0 || end >= static_cast<int>(records.size()))
        return parcel;
    int j = begin;
    while (j < end && !validT(records[j]))
        ++j;
    if (j >= end)
        return parcel;
    const int s = startIndex != 0 ? startIndex : j;
    if (s < 0 || s > end)
        return parcel;
    const record_t& start = records[s];
    if (!validT(start) || !validTd(start) || !validP(start) || !validH(start) || pOf(start) <= 0.0)
        return parcel;
    parcel.startRecord = s;
    const double theta = parcelThermo::potentialTemperature(tOf(start), pOf(start));
    const double hc = condensationHeight(tOf(start), tdOf(start), hOf(start));
    parcel.condensationHeight = hc;

    int i = j;
    while (i < end && !(validH(records[i]) && hOf(records[i]) >= hc))
        ++i;
    double pc = 0.0;
    if (i < end && validP(records[i])) {
        pc = pOf(records[i]);
        if (i != begin && validH(records[i - 1]) && validP(records[i - 1]) && hOf(records[i]) != hOf(records[i - 1])) {
            const double w = (hc - hOf(records[i - 1])) / (hOf(records[i]) - hOf(records[i - 1]));
            pc = pOf(records[i - 1]) + w * (pOf(records[i]) - pOf(records[i - 1]));
        }
        parcel.condensation = pc > 0.0;
    }
    // Without a record at the condensation level the parcel rises dry to the top.
    const double dryEnd = parcel.condensation ? pc : topPressure;
    for (double p = pOf(start); p > dryEnd; p -= 2.0)
        parcel.points.emplace_back(parcelThermo::dryAdiabat(theta, p), p);
    parcel.dryPoints = parcel.points.size();
    parcel.drawn = true;
    if (!parcel.condensation)
        return parcel;
    const double tc = parcelThermo::dryAdiabat(theta, pc);
    parcel.condensationPressure = pc;
    parcel.condensationTemperature = tc;
    if (pc <= parcelMoistLimit)
        return parcel;
    const double g = parcelThermo::moistInvariant(tc, pc);
    if (!std::isfinite(g))
        return parcel;
    for (double p = pc; p > parcelMoistLimit; p -= 2.0) {
        const double guess = parcelThermo::dryAdiabat(g, p);
        if (!std::isfinite(guess))
            continue;
        if (guess < coldestT)
            break;
        const double h = parcelThermo::temperatureOfInvariant(g, p, coldestT, guess, 0.05);
        if (std::isfinite(h))
            parcel.points.emplace_back(h, p);
    }
    return parcel;
}

const std::vector<adpDrawning::moistAdiabat_t>& adpDrawning::moistAdiabats() {
    static const std::vector<moistAdiabat_t> curves = [] {
        std::vector<moistAdiabat_t> out;
        QFile file(moistAdiabatsResource);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        while (!file.atEnd()) {
            const std::string line = file.readLine().toStdString();
            std::string_view rest(line);
            size_t used = 0;
            const auto label = kvUtils::parseInteger(rest, 10, &used);
            if (!label)
                continue;
            rest.remove_prefix(used);
            const auto count = kvUtils::parseInteger(rest, 10, &used);
            if (!count)
                continue;
            rest.remove_prefix(used);
            moistAdiabat_t curve;
            curve.label = static_cast<int>(*label);
            for (int64_t k = 0; k < *count; ++k) {
                const auto t = kvUtils::parseDouble(rest, &used);
                if (!t)
                    break;
                curve.temperatures.push_back(*t);
                rest.remove_prefix(used);
            }
            out.push_back(std::move(curve));
        }
        return out;
    }();
    return curves;
}

// ------------------------------------------------------------------ update cycle

void adpDrawning::updTmrShoot() {
    if (testAttribute(Qt::WA_WState_Visible))
        updateDiagram(true);
}

void adpDrawning::updateDiagram(bool repaintNow) {
    const double ratio = devicePixelRatioF();
    const QSize size(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    if (pixmap.size() != size) {
        pixmap = size.isEmpty() ? QPixmap() : QPixmap(size);
        redrawNeeded = true;
    }
    dpr_ = ratio;
    if (auto s = session.lock()) {
        if (auto table = s->getTelemetryData()) {
            const int revision = table->changeCounter();
            if (revision != lastRevision) {
                lastRevision = revision;
                redrawNeeded = true;
                resetViewPending = true;
            }
        }
    }
    if (resetViewPending) {
        resetViewPending = false;
        viewMinX = 700.0;
        viewMaxX = 5000.0;
        viewMinY = 800.0;
        viewMaxY = 3600.0;
    }
    if (redrawNeeded)
        render();
    if (repaintNow && repaintPending) {
        repaintPending = false;
        repaint();
    }
}

void adpDrawning::paintEvent(QPaintEvent*) {
    updateDiagram(false);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!pixmap.isNull())
        painter.drawPixmap(QRect(0, 0, width(), height()), pixmap);
}

void adpDrawning::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) {
        redrawNeeded = true;
        repaintPending = true;
    }
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------------ render

QFont adpDrawning::diagramFont() const {
    QFont font("Arial");
    font.setPointSize(std::max(1, static_cast<int>(12 * dpr_)));
    return font;
}

void adpDrawning::moveTo(double x, double y) {
    penX = pixelX(x);
    penY = pixelY(y);
}

void adpDrawning::lineTo(drawList& painter, double x, double y) {
    const double px = pixelX(x);
    const double py = pixelY(y);
    painter.drawLine(QPointF(penX, penY), QPointF(px, py));
    penX = px;
    penY = py;
}

void adpDrawning::textAt(drawList& painter, double x, double y, int flags, const QString& text) {
    painter.drawText(toPixel(x, y), flags, text);
}

void adpDrawning::render() {
    const DesignConfig& design = DesignConfig::instance();
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = design.color(14 + i);
    background = design.windowColor;
    redrawNeeded = false;
    repaintPending = true;
    if (pixmap.isNull()) {
        facts_ = renderFacts_t{};
        curvePoints.clear();
        return;
    }
    ++renderCount_;

    plotLeft = plotTop = margin;
    plotRight = pixmap.width() - 1 - margin;
    plotBottom = pixmap.height() - 1 - margin;
    scaleX = (viewMaxX - viewMinX) / (plotRight - plotLeft + 1);
    scaleY = (viewMaxY - viewMinY) / (plotBottom - plotTop + 1);

    const auto drawStatic = [this](QPaintDevice& device) {
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(QRect(0, 0, device.width(), device.height()), background);
        drawList direct(&painter);
        drawGrid(direct);
        drawDryAdiabats(direct);
        drawMoistAdiabats(direct);
    };
    const auto profilePainter = [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    };
    if (caching_) {
        if (gridLayer_.size() != pixmap.size() || gridColors_ != colors || gridBackground_ != background ||
            gridRatio_ != dpr_) {
            gridLayer_ = QPixmap(pixmap.size());
            drawStatic(gridLayer_);
            gridColors_ = colors;
            gridBackground_ = background;
            gridRatio_ = dpr_;
            ++gridGeneration_;
        }
        pixmap = gridLayer_;
    } else {
        drawStatic(pixmap);
    }

    auto s = session.lock();
    auto table = s ? s->getTelemetryData() : nullptr;
    auto states = s ? s->getStateController() : nullptr;
    if (!s)
        redrawNeeded = true;
    if (!table || !states) {
        facts_ = renderFacts_t{};
        curvePoints.clear();
        return;
    }
    const auto lock = table->lockRead();
    profileKey_t key;
    key.table = table;
    key.revision = table->changeCounter();
    key.tropopauses = table->specPointsTemp() ? table->specPointsTemp()->changeCounter() : -1;
    key.inversions = table->groundInversions() ? table->groundInversions()->changeCounter() : -1;
    key.begin = table->beginIndex();
    key.end = table->endIndex();
    key.records = table->recordCount();
    key.flight = (states->stateFlags() & meteoSession::sessionStates::stMapDrawsFlight) != 0;
    key.grid = gridGeneration_;
    key.view = {viewMinX, viewMaxX, viewMinY, viewMaxY};
    if (caching_ && profileList_ && key == profileKey_) {
        // Nothing the profile is drawn from has moved: the facts and curve points stand too.
        pixmap = profileLayer_;
        return;
    }
    facts_ = renderFacts_t{};
    curvePoints.clear();
    if (!caching_) {
        QPainter painter(&pixmap);
        profilePainter(painter);
        drawList direct(&painter);
        if (key.flight)
            drawProfile(direct, *table);
        ++profilePaints_;
        return;
    }
    auto list = std::make_unique<drawList>();
    if (key.flight)
        drawProfile(*list, *table);
    const bool same = profileList_ && key.grid == profileKey_.grid && list->sameAs(*profileList_);
    profileKey_ = key;
    if (same) {
        pixmap = profileLayer_;
        return;
    }
    {
        QPainter painter(&pixmap);
        profilePainter(painter);
        list->replay(painter);
    }
    ++profilePaints_;
    profileLayer_ = pixmap;
    profileList_ = std::move(list);
}

void adpDrawning::drawGrid(drawList& painter) {
    painter.setFont(diagramFont());
    const QPen framePen = pen(colors[7], 1.1);
    const QPen textPen = pen(colors[8], 1.0);
    painter.setPen(framePen);
    moveTo(frameLeft, frameTop);
    lineTo(painter, frameLeft, frameBottom);
    lineTo(painter, frameRight, frameBottom);
    lineTo(painter, frameRight, frameTop);
    lineTo(painter, frameLeft, frameTop);

    const auto& pressures = heightScalePressures();
    for (int i = 0; i < heightScaleCount; ++i) {
        const double y = diagramY(pressures[i]);
        painter.setPen(i == 0 ? framePen : textPen);
        if (i == 0 || i == heightScaleCount - 1)
            moveTo(870, y), lineTo(painter, 810, y);
        else if (i % 2 == 0)
            moveTo(810, y), lineTo(painter, 840, y);
        else
            moveTo(825, y), lineTo(painter, 840, y);
        if (i % 2 == 0) {
            painter.setPen(textPen);
            textAt(painter, 868.35, y - 1.65, Qt::AlignHCenter | Qt::AlignBottom, QString::number(i / 2));
            if (i == 0)
                textAt(painter, 810, y + 1.65, Qt::AlignRight | Qt::AlignBottom, tr("km"));
        }
    }
    painter.setPen(textPen);
    moveTo(840, 3349.959763592754);
    lineTo(painter, 840, 1028.2266731170544);

    painter.setPen(pen(colors[7], 0.6));
    for (int p = 100; p <= 1050; p += 10) {
        moveTo(frameLeft, diagramY(p));
        lineTo(painter, frameRight, diagramY(p));
    }
    for (int t = -80; t <= 40; ++t) {
        moveTo(diagramX(t), frameTop);
        lineTo(painter, diagramX(t), frameBottom);
    }
    for (int p = 100; p <= 1000; p += 100) {
        const double y = diagramY(p);
        painter.setPen(framePen);
        moveTo(frameLeft, y);
        lineTo(painter, frameRight, y);
        painter.setPen(textPen);
        textAt(painter, 4210, y + 2, Qt::AlignLeft | Qt::AlignVCenter, QString::number(p));
        textAt(painter, 990, y + 2, Qt::AlignRight | Qt::AlignVCenter, QString::number(p));
    }
    for (int t = -80; t <= 40; t += 10) {
        moveTo(diagramX(t), frameTop);
        lineTo(painter, diagramX(t), frameBottom);
        textAt(painter, diagramX(t), 3410, Qt::AlignHCenter | Qt::AlignTop, QString::number(t));
    }
}

void adpDrawning::drawDryAdiabats(drawList& painter) {
    const auto round2 = [](double v, double unit) { return std::round(v / unit) * unit; };
    // Pressure where the adiabat of theta has the temperature t.
    const auto pressureAt = [](double theta, double t) {
        return 1000.0 * std::pow((t + parcelThermo::kelvin) / (theta + parcelThermo::kelvin), 3.4965);
    };
    painter.setPen(pen(colors[1], 1.0));
    for (int theta = -60; theta <= 140; theta += 20) {
        const double pStart = std::min(bottomPressure, round2(pressureAt(theta, warmestT), 0.1));
        const double pEnd = std::max(topPressure, round2(pressureAt(theta, coldestT), 0.1));
        if (pStart <= pEnd)
            continue;
        QPainterPath path;
        const auto add = [&](double p) {
            const QPointF at = toPixel(diagramX(round2(parcelThermo::dryAdiabat(theta, p), 0.01)), diagramY(p));
            path.elementCount() ? path.lineTo(at) : path.moveTo(at);
        };
        add(pStart);
        for (int p = static_cast<int>(std::floor(pStart / 2.0)) * 2; p > pEnd; p -= 2)
            if (p < pStart)
                add(p);
        add(pEnd);
        painter.drawPath(path);
    }
    painter.setPen(pen(colors[1], 1.0));
    for (int theta = -80; theta <= 140; theta += 20) {
        const auto label = [&](double u) {
            const double p = pressureAt(theta, u);
            textAt(painter, diagramX(u), diagramY(p), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(theta));
        };
        label(theta <= 39 ? -78.8 : 38.8);
        if (theta >= 40 && theta <= 100)
            label(-78.8);
    }
}

void adpDrawning::drawMoistAdiabats(drawList& painter) {
    static const std::array<QPointF, 10> labelPoints{
        QPointF(-45.85, 918), QPointF(-31.22, 866), QPointF(-18.95, 812), QPointF(-9.35, 760),
        QPointF(-2.44, 708),  QPointF(2.33, 656),   QPointF(5.36, 602),   QPointF(7.3, 550),
        QPointF(8.28, 498),   QPointF(8.44, 446)};
    painter.setPen(pen(colors[2], 1.0));
    const auto& curves = moistAdiabats();
    for (size_t k = 0; k < curves.size() && k <= 36; k += 4) {
        QPainterPath path;
        const auto& ts = curves[k].temperatures;
        for (size_t i = 0; i < ts.size(); ++i) {
            const QPointF at = toPixel(diagramX(ts[i]), diagramY(bottomPressure - 2.0 * i));
            i ? path.lineTo(at) : path.moveTo(at);
        }
        painter.drawPath(path);
        const QPointF& l = labelPoints[k / 4];
        textAt(painter, diagramX(l.x()), diagramY(l.y()), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::number(curves[k].label));
    }
}

void adpDrawning::drawProfile(drawList& painter, const meteoSession::telemetryDataClass& table) {
    const auto& records = table.telemetry().records();
    if (records.empty())
        return;
    const int begin = table.beginIndex();
    const int end = table.endIndex();
    facts_.profileDrawn = true;
    // Filled first: the barbs and curves take each record's level from here.
    curvePoints.reserve(static_cast<size_t>(end - begin + 1));
    for (int i = begin; i <= end; ++i)
        curvePoints.emplace_back(diagramX(tOf(records[i])), diagramY(pOf(records[i])));
    drawWindBarbs(painter, records, begin, end);
    drawCurves(painter, records, begin, end);
    const int startIndex = drawBands(painter, table, begin, end);
    facts_.parcelStartIndex = startIndex;
    drawParcel(painter, records, begin, end, startIndex);
}

void adpDrawning::drawWindBarbs(drawList& painter, const std::vector<record_t>& records, int begin, int end) {
    painter.setPen(pen(colors[15], 1.5));
    painter.setFont(diagramFont());
    double lastBaseY = 5800.0;
    double lastTipY = 5800.0;
    constexpr double spacing = 100.0 / 9.0;
    for (int r = begin; r <= end; ++r) {
        const record_t& rec = records[r];
        if (!validP(rec) || pOf(rec) < topPressure || pOf(rec) > bottomPressure || !rec.windFilt.dirGradValid ||
            !rec.windFilt.speedValid)
            continue;
        const double y = curvePoints[r - begin].y();
        // The base lies at the level, the tip no lower: a level too close to
        // the last barb is skipped whatever the direction.
        if (30.0 * dpr_ + y + 40.0 > std::min(lastBaseY, lastTipY))
            continue;
        const double a = (90.0 - rec.windFilt.dirGrad) * degree;
        const double c = std::cos(a);
        const double s = std::sin(a);
        const QPointF base(barbStaffX - 50 * c, y);
        const QPointF tip(barbStaffX + 50 * c, y - 100 * s);
        if (30.0 * dpr_ + std::max(base.y(), tip.y()) + 40.0 > std::min(lastBaseY, lastTipY))
            continue;
        lastBaseY = base.y();
        lastTipY = tip.y();
        facts_.barbRecords.push_back(r);
        const auto staff = [&](double h) { return QPointF(base.x() + h * c, y - h * s); };
        const double b = a - 70.0 * degree;
        const QPointF feather(std::cos(b), -std::sin(b));
        painter.drawLine(toPixel(base), toPixel(tip));
        painter.drawEllipse(toPixel(base), 4.0, 4.0);
        double v = rec.windFilt.speed;
        double n = 0;
        for (; v >= 25.0; v -= 25.0, n += 3) {
            const QPointF from = staff(100 - (n - 0.5) * spacing);
            const QPointF out = from + 33.333 * feather;
            const QPointF back = staff(100 - (n + 2) * spacing);
            painter.drawPolyline(QPolygonF(QVector<QPointF>{toPixel(from), toPixel(out), toPixel(back)}));
        }
        for (; v >= 5.0; v -= 5.0, n += 1) {
            const QPointF from = staff(100 - n * spacing);
            painter.drawLine(toPixel(from), toPixel(from + 33.333 * feather));
        }
        for (; v >= 2.5; v -= 2.5, n += 1) {
            const QPointF from = staff(100 - n * spacing);
            painter.drawLine(toPixel(from), toPixel(from + 20.0 * feather));
        }
        textAt(painter, 4580, (base.y() + tip.y()) / 2, Qt::AlignLeft | Qt::AlignVCenter,
               tr("%1° – %2 m/s")
                   .arg(std::lround(rec.windFilt.dirGrad))
                   .arg(std::lround(rec.windFilt.speed)));
    }
}

void adpDrawning::drawCurves(drawList& painter, const std::vector<record_t>& records, int begin, int end) {
    QPainterPath temperature;
    QPainterPath dewPoint;
    for (int r = begin; r <= end; ++r) {
        const record_t& rec = records[r];
        if (!validT(rec) || !validTd(rec) || !validP(rec))
            continue;
        if (pOf(rec) < topPressure)
            break;
        const double y = curvePoints[r - begin].y();
        const QPointF t = toPixel(diagramX(tOf(rec)), y);
        const QPointF td = toPixel(diagramX(tdOf(rec)), y);
        temperature.elementCount() ? temperature.lineTo(t) : temperature.moveTo(t);
        dewPoint.elementCount() ? dewPoint.lineTo(td) : dewPoint.moveTo(td);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(colors[13], 2.0));
    painter.drawPath(temperature);
    painter.setPen(pen(colors[14], 2.0));
    painter.drawPath(dewPoint);
}

void adpDrawning::drawBand(drawList& painter, int first, int last, const QColor& outline) {
    const QPointF& a = curvePoints[first];
    const QPointF& z = curvePoints[last];
    const double right = std::max(a.x(), z.x()) + 500.0;
    QPolygonF polygon;
    for (int k = first; k <= last; ++k)
        polygon << toPixel(curvePoints[k]);
    polygon << toPixel(right, z.y()) << toPixel(right, a.y()) << toPixel(a);
    painter.setPen(pen(outline, 2.0));
    painter.setBrush(bandBrush_);
    painter.drawPolygon(polygon);
    painter.setBrush(Qt::NoBrush);
}

int adpDrawning::drawBands(drawList& painter, const meteoSession::telemetryDataClass& table, int begin,
                           int end) {
    const auto& records = table.telemetry().records();
    painter.setFont(diagramFont());
    if (const auto* temps = table.specPointsTemp()) {
        std::vector<meteoSession::idxSpecPointsTemp::entry_t> tropopauses;
        temps->tropopausePoints(tropopauses);
        for (const auto& tp : tropopauses) {
            const int r = static_cast<int>(tp.first);
            if (r < begin || r > end)
                continue;
            const record_t& rec = records[r];
            if (!validP(rec) || !validH(rec))
                continue;
            if (pOf(rec) < tropopauseLimit)
                break;
            int top = r;
            for (int q = r + 1; q <= end; ++q) {
                if (!validH(records[q]))
                    continue;
                if (hOf(records[q]) > hOf(rec) + bandDepth)
                    break;
                top = q;
            }
            const int first = r - begin;
            const int last = top - begin;
            drawBand(painter, first, last, colors[10]);
            facts_.tropopauseBands.emplace_back(r, top);
            const QPointF& a = curvePoints[first];
            const QPointF& z = curvePoints[last];
            const double right = std::max(a.x(), z.x()) + 500.0;
            const double textX = ((a.x() + z.x()) / 2 + right) / 2;
            painter.setPen(pen(colors[0], 1.0));
            textAt(painter, textX, (a.y() + z.y()) / 2, Qt::AlignHCenter | Qt::AlignVCenter, tr("Tropopause"));
            textAt(painter, textX, a.y() - 3, Qt::AlignHCenter | Qt::AlignBottom,
                   tr("t=%1ºC").arg(tOf(rec), 0, 'f', 1));
            textAt(painter, right + 3, a.y() - 3, Qt::AlignLeft | Qt::AlignVCenter,
                   tr("H=%1km").arg(hOf(rec) / 1000.0, 0, 'f', 2));
        }
    }
    int startIndex = 0;
    bool startFound = false;
    if (const auto* inversions = table.groundInversions()) {
        for (const auto& inversion : inversions->list()) {
            const int first = static_cast<int>(inversion.first);
            const int last = static_cast<int>(inversion.second.topIndex);
            if (first < begin || last > end || first > last)
                continue;
            drawBand(painter, first - begin, last - begin, colors[9]);
            facts_.inversionBands.emplace_back(first, last);
            const QPointF& a = curvePoints[first - begin];
            const QPointF& z = curvePoints[last - begin];
            const double right = std::max(a.x(), z.x()) + 500.0;
            painter.setPen(pen(colors[0], 1.0));
            textAt(painter, ((a.x() + z.x()) / 2 + right) / 2, a.y() - 3, Qt::AlignHCenter | Qt::AlignBottom,
                   tr("dT=%1ºC dH=%2m")
                       .arg(tOf(records[last]) - tOf(records[first]), 0, 'f', 1)
                       .arg(hOf(records[last]) - hOf(records[first]), 0, 'f', 1));
            if (!startFound && validH(records[first]) && hOf(records[first]) < inversionBaseLimit) {
                startFound = true;
                startIndex = last;
            }
        }
    }
    return startIndex;
}

void adpDrawning::drawParcel(drawList& painter, const std::vector<record_t>& records, int begin, int end,
                             int startIndex) {
    parcel_t parcel = liftParcel(records, begin, end, startIndex);
    if (!parcel.drawn)
        return;
    std::vector<QPointF> points;
    points.reserve(parcel.points.size());
    for (const QPointF& tp : parcel.points)
        points.emplace_back(diagramX(tp.x()), diagramY(tp.y()));
    QPainterPath path;
    for (size_t i = 0; i < points.size(); ++i)
        i ? path.lineTo(toPixel(points[i])) : path.moveTo(toPixel(points[i]));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(colors[11], 2.0));
    painter.drawPath(path);

    size_t e = 0;
    if (startIndex != 0) {
        const double ys = diagramY(pOf(records[parcel.startRecord]));
        for (size_t k = 0; k < curvePoints.size(); ++k)
            if (std::fabs(curvePoints[k].y() - ys) <= 5.0) {
                e = k;
                break;
            }
    }
    drawAreas(painter, points, e);

    if (parcel.condensation) {
        const double xc = diagramX(parcel.condensationTemperature);
        const double yc = diagramY(parcel.condensationPressure);
        QPolygonF zigzag;
        zigzag << toPixel(xc, yc);
        for (int k = 1; k < 25; ++k)
            zigzag << toPixel(xc - 7 + 14 * k, k % 2 ? yc - 9 : yc + 9);
        painter.setPen(pen(colors[12], 2.0));
        painter.drawPolyline(zigzag);
        const double lastX = xc - 7 + 14 * 24;
        painter.setFont(diagramFont());
        textAt(painter, lastX + 10, yc - 15, Qt::AlignLeft | Qt::AlignVCenter,
               tr("%1 m").arg(parcel.condensationHeight, 0, 'g'));
        textAt(painter, xc, yc - 39, Qt::AlignLeft | Qt::AlignVCenter, tr("CL"));
    }
    facts_.parcel = std::move(parcel);
}

void adpDrawning::drawAreas(drawList& painter, const std::vector<QPointF>& parcel, size_t e) {
    const QBrush& positive = positiveBrush_;
    const QBrush& negative = negativeBrush_;
    painter.setPen(QPen(Qt::transparent));
    const segmentBuckets buckets(curvePoints);
    std::vector<uint32_t> candidates;
    bool havePrevious = false;
    QPointF previous;
    size_t usedFrom = 0;
    for (size_t i = 1; i < parcel.size(); ++i) {
        const QPointF a = parcel[i - 1];
        const QPointF b = parcel[i];
        buckets.candidates(std::min(a.y(), b.y()), std::max(a.y(), b.y()), candidates);
        for (const uint32_t l : candidates) {
            QPointF at;
            if (!properCrossing(a, b, curvePoints[l - 1], curvePoints[l], at) || at.x() <= 0.0)
                continue;
            QPolygonF polygon;
            if (havePrevious)
                polygon << toPixel(previous);
            for (size_t k = usedFrom; k < i; ++k)
                polygon << toPixel(parcel[k]);
            polygon << toPixel(at);
            for (size_t k = l; k-- > e;)
                polygon << toPixel(curvePoints[k]);
            const QPointF t = curvePoints[l - 1];
            const double side = (t.x() - a.x()) * (b.y() - a.y()) - (b.x() - a.x()) * (t.y() - a.y());
            painter.setBrush(side >= 0 ? positive : negative);
            painter.drawPolygon(polygon);
            ++(side >= 0 ? facts_.positiveAreas : facts_.negativeAreas);
            e = l;
            usedFrom = i;
            havePrevious = at.x() > 0.0 && at.y() > 0.0;
            previous = at;
        }
    }
    painter.setBrush(Qt::NoBrush);
}
