#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"

#include "gui/guiUtils/calcGridStep.h"
#include "gui/guiUtils/designConfig.h"
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsLinkedCollection.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsBlurEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Design palette entries of the control.
constexpr size_t colourCircleFill = 61;
constexpr size_t colourFarZone = 62;
constexpr size_t colourNearZone = 63;
constexpr size_t colourOutline = 64;
constexpr size_t colourEsaPoint = 65;
constexpr size_t colourHover = 66;
constexpr size_t colourFarText = 67;
constexpr size_t colourNearText = 68;
constexpr size_t colourCalibrating = 69;
constexpr size_t colourNeedle = 70;

// A polled value counts as changed beyond this.
constexpr double changeThreshold = 0.0001;
// The displayed half-range snaps to its target within this many degrees.
constexpr double zoomSnapDegrees = 2.0;
constexpr double degreesToRadians = 0.017453292519943295;
constexpr double offlineBlurRadius = 4.0;
// Grid values skipped in a row before a grid gives up (together with its
// tick count); bounds the walk also when the step is not finite.
constexpr int gridSkipLimit = 50;
constexpr int gridValueLimit = 10000;

const double noElevation = std::numeric_limits<double>::quiet_NaN();

bool moved(double a, double b) {
    return std::fabs(a - b) > changeThreshold;
}

// Fixed-point text; a negative count stands for the formatter's default of six.
QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals < 0 ? 6 : decimals);
}

// A strip squeezed to nothing by a tiny control takes no pointer (QRect
// would turn it round and find the pointer in it).
bool stripHolds(const widgetLocatorEsaAndPosCtl::scaleZone_t& zone, const QPoint& p) {
    return zone.active && zone.rect.isValid() && zone.rect.contains(p);
}

// One grid's walk: ticks = one per 40 pixels of the plot, the round step for
// that many over the half-range, and the first value, a step before two
// half-ranges short of the centre.
struct gridWalk_t {
    int ticks;
    double step;
    double first;
};

gridWalk_t beginGrid(double current, double halfRange, int extent, const std::vector<double>& mantissas,
                     int* decimals) {
    gridWalk_t walk{};
    walk.ticks = (extent + 1) / 40;
    walk.step = calcGridStep(halfRange / walk.ticks, mantissas, {0.0, 1.0, 2.0}, decimals);
    const double start = current - 2.0 * halfRange;
    walk.first = start - std::fmod(start, walk.step) - walk.step;
    return walk;
}

// Counts one more skipped value; true when the grid gives up.
bool skipGridValue(int& skipped, const gridWalk_t& walk) {
    return ++skipped >= gridSkipLimit && skipped >= walk.ticks;
}

// Inclusive pixel rectangle between two corners.
QRect spanning(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

widgetLocatorEsaAndPosCtl::widgetLocatorEsaAndPosCtl(QWidget* parent) : QWidget(parent) {
    zones_[zoneRight].active = true;
    zones_[zoneBottom].active = true;
    connect(&timer_, &QTimer::timeout, this, &widgetLocatorEsaAndPosCtl::timerEventS2);
    timer_.setInterval(refreshPeriodMs);
    timer_.start();
    setMouseTracking(true);
    buildHoverTexts();
    nearText_ = tr("Near");
    farText_ = tr("Far");
    calibratingText_ = tr("Calibrating");
    dirty_ = true;
}

widgetLocatorEsaAndPosCtl::~widgetLocatorEsaAndPosCtl() = default;

void widgetLocatorEsaAndPosCtl::setMeteoSession(
    const std::weak_ptr<meteoSession::MeteoSessionController>& session) {
    session_ = session;
}

void widgetLocatorEsaAndPosCtl::setLocator(std::shared_ptr<hardware::hwLocatorBase> locator) {
    locator_ = std::move(locator);
    if (auto current = currentLocator())
        bindCollection(current->getHardwareOptions());
}

void widgetLocatorEsaAndPosCtl::setLabelPrecision(int decimals) {
    labelPrecision_ = decimals;
    dirty_ = true;
}

std::shared_ptr<hardware::hwLocatorBase> widgetLocatorEsaAndPosCtl::currentLocator() const {
    if (locator_)
        return locator_;
    if (auto session = session_.lock())
        return session->getLocator().lock();
    return {};
}

void widgetLocatorEsaAndPosCtl::sendCommand(const positionCommand_t& command) {
    auto locator = currentLocator();
    if (!locator)
        return;
    if (command.axis == axisAzimuth)
        locator->setTargetAzimuth(command.value);
    else if (command.axis == axisElevation)
        locator->setTargetElevation(command.value);
}

// ---- Refresh ------------------------------------------------------------------

void widgetLocatorEsaAndPosCtl::timerEventS2() {
    if (!isVisible())
        return;
    auto locator = currentLocator();
    if (!locator)
        return;
    checkUpdate();

    const bool online = locator->isOnline();
    if (online != online_) {
        online_ = online;
        dirty_ = true;
        if (online) {
            setGraphicsEffect(nullptr);
        } else {
            auto* blur = new QGraphicsBlurEffect(this);
            blur->setBlurRadius(offlineBlurRadius);
            setGraphicsEffect(blur);
        }
    }

    const auto esaX = locator->getEsaX();
    const auto esaY = locator->getEsaY();
    const auto esaMax = locator->getEsaMax();
    const auto azimuth = locator->getAzimuth();
    const auto elevation = locator->getElevation();
    const auto targetAzimuth = locator->getTargetAzimuth();
    const auto targetElevation = locator->getTargetElevation();

    if (!esaX.valid || !esaY.valid || !azimuth.valid || !elevation.valid) {
        // The picture keeps the last valid state.
        dataValid_ = false;
    } else {
        dataValid_ = true;
        bool update = moved(esaX.value, esaX_) || moved(esaY.value, esaY_) ||
                      moved(azimuth.value, azimuth_) || moved(elevation.value, elevation_) ||
                      moved(esaMax.value, esaMax_) || moved(targetAzimuth.value, targetAzimuth_) ||
                      moved(targetElevation.value, targetElevation_);
        const bool calibrating = locator->executeCommand(hardware::cmdCalibrationRunning);
        if (calibrating != calibrating_) {
            calibrating_ = calibrating;
            update = true;
        }
        if (update) {
            azimuthMax_ = locator->getAzimuthMax().value;
            azimuthMin_ = locator->getAzimuthMin().value;
            elevationMax_ = locator->getElevationMax().value;
            elevationMin_ = locator->getElevationMin().value;
            esaX_ = esaX.value;
            esaY_ = esaY.value;
            esaMax_ = esaMax.value;
            azimuth_ = azimuth.value;
            elevation_ = elevation.value;
            targetAzimuth_ = targetAzimuth.value;
            targetElevation_ = targetElevation.value;
            if (const auto geo = locator->getGeoAzimuth(); geo.valid)
                geoAzimuth_ = geo.value;
            if (const auto geo = locator->getGeoElevation(); geo.valid)
                geoElevation_ = geo.value;
            dirty_ = true;
        }
    }

    if (dataValid_)
        smoothZoomStep();
    if (autoRepaint_ && dirty_)
        repaint();
}

// A change of the ESA maximum zooms over a few refreshes instead of jumping.
void widgetLocatorEsaAndPosCtl::smoothZoomStep() {
    const double target = esaMax_ * viewFactor_;
    for (double* range : {&halfRangeH_, &halfRangeV_}) {
        if (*range < 0) {
            *range = target;
            continue;
        }
        if (std::fabs(target - *range) < changeThreshold)
            continue;
        dirty_ = true;
        const double next = (2.0 * *range + target) / 3.0;
        *range = std::fabs(next - target) <= zoomSnapDegrees ? target : next;
    }
}

void widgetLocatorEsaAndPosCtl::optionsChanged() {
    auto locator = currentLocator();
    if (!locator)
        return;
    auto options = locator->getHardwareOptions();
    if (!options)
        return;
    const double azimuth = options->getDouble("releasepoint.az", missingReleasePoint);
    const double elevation = options->getDouble("releasepoint.el", missingReleasePoint);
    if (azimuth != releaseAzimuth_ || elevation != releaseElevation_) {
        releaseAzimuth_ = azimuth;
        releaseElevation_ = elevation;
        dirty_ = true;
    }
}

// ---- Events -------------------------------------------------------------------

void widgetLocatorEsaAndPosCtl::mouseMoveEvent(QMouseEvent* event) {
    if (!dataValid_ || !online_)
        return;
    const bool cameIn = pointer_.x() < 0;
    pointer_ = event->localPos().toPoint();
    if (cameIn)
        dirty_ = true;
    if (dirty_)
        timerEventS2();
    else
        repaint();
}

void widgetLocatorEsaAndPosCtl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!dataValid_ || !online_)
        return;
    pointer_ = QPoint(-100, -100);
    dirty_ = true;
    timerEventS2();
}

void widgetLocatorEsaAndPosCtl::mousePressEvent(QMouseEvent*) {
    if (!dataValid_ || !online_)
        return;
    for (const scaleZone_t& zone : zones_) {
        if (!stripHolds(zone, pointer_))
            continue;
        if (zone.pointFunction)
            sendCommand(zone.pointFunction(pointer_));
        return;
    }
    if (!std::isnan(pointerAzimuth_) && !std::isnan(pointerElevation_)) {
        sendCommand({axisAzimuth, pointerAzimuth_});
        sendCommand({axisElevation, pointerElevation_});
    }
}

void widgetLocatorEsaAndPosCtl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        repaint();
}

void widgetLocatorEsaAndPosCtl::resizeEvent(QResizeEvent* event) {
    if (!keepSquare_)
        return;
    const int side = event->size().height();
    // The minimum first: the one set for a larger square would stop the shrink.
    setMinimumWidth(side);
    resize(side, side);
    event->ignore();
}

void widgetLocatorEsaAndPosCtl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        buildHoverTexts();
    else
        QWidget::changeEvent(event);
}

void widgetLocatorEsaAndPosCtl::buildHoverTexts() {
    azimuthHoverText_ = tr("Set azimuth") + "\r\n" + tr("Geodetic: %1°");
    elevationHoverText_ = tr("Set elevation") + "\r\n" + tr("Geodetic: %1°");
}

// ---- Drawing ------------------------------------------------------------------

void widgetLocatorEsaAndPosCtl::paintEvent(QPaintEvent*) {
    if (DesignConfig::instance().isChanged(designRevision_))
        dirty_ = true;
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.size() != size() * ratio) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        dirty_ = true;
    }
    if (dirty_) {
        dirty_ = false;
        drawPicture();
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    drawOverlay(painter);
}

int widgetLocatorEsaAndPosCtl::stripLabelPixelSize(int extra) const {
    return (plotRect_.right() - plotRect_.left() + 1) / 50 + extra;
}

void widgetLocatorEsaAndPosCtl::layOut() {
    const int w = width();
    const int h = height();
    const int m = markerSize_;
    scaleZone_t& bottom = zones_[zoneBottom];
    const int bottomTop = h - 1 - marginBottom_ - horizontalStripHeight_;
    bottom.rect = spanning(marginLeft_ + m, bottomTop, w - 1 - marginRight_ - m - 1 - verticalStripWidth_,
                           bottomTop + horizontalStripHeight_ - 1);
    scaleZone_t& right = zones_[zoneRight];
    const int rightEdge = w - 1 - marginRight_ - 1;
    right.rect = spanning(rightEdge - verticalStripWidth_ + 1, marginTop_ + m, rightEdge,
                          h - 1 - marginBottom_ - horizontalStripHeight_ - m);

    const int left = marginLeft_;
    const int top = marginTop_;
    const int freeRight = w - 1 - marginRight_ - verticalStripWidth_ - 1;
    const int freeBottom = h - 1 - marginBottom_ - horizontalStripHeight_ - 1;
    const int dx = freeRight - left;
    const int dy = freeBottom - top;
    cx_ = (left + freeRight) / 2;
    cy_ = (top + freeBottom) / 2;
    const int half = (std::min(dx, dy) + 1) / 2;
    plotRect_ = spanning(cx_ - half, cy_ - half, cx_ + half, cy_ + half);
    radius_ = half;
}

void widgetLocatorEsaAndPosCtl::drawPicture() {
    auto locator = currentLocator();
    const bool calibrating = locator && locator->executeCommand(hardware::cmdCalibrationRunning);
    DesignConfig& design = DesignConfig::instance();

    picture_.fill(palette().color(backgroundRole()));
    QPainter painter(&picture_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    layOut();
    gridLabels_.clear();

    painter.setPen(design.color(calibrating ? colourCalibrating : colourOutline));
    painter.setBrush(design.color(colourCircleFill));
    painter.drawEllipse(QRectF(cx_ - radius_, cy_ - radius_, 2.0 * radius_, 2.0 * radius_));
    if (!locator)
        return;

    drawAzimuthStrip(painter, *locator);
    drawElevationStrip(painter, *locator);
    drawEsaZone(painter, calibrating);
    painter.setPen(design.color(colourOutline));
    painter.drawLine(cx_ - radius_, cy_, cx_ + radius_, cy_);
    painter.drawLine(cx_, cy_ - radius_, cx_, cy_ + radius_);
    drawNeedle(painter, *locator);
    drawAzimuthGrid(painter, *locator);
    drawElevationGrid(painter, *locator);

    if (std::fabs(esaX_) < esaMax_ && std::fabs(esaY_) < esaMax_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(design.color(colourEsaPoint));
        const QPointF point(cx_ + std::round(esaX_ * radius_ / halfRangeH_),
                            cy_ + std::round(esaY_ * radius_ / halfRangeV_));
        const double r = radius_ / 30.0 + 1.0;
        painter.drawEllipse(point, r, r);
    }
}

void widgetLocatorEsaAndPosCtl::drawAzimuthStrip(QPainter& painter, const hardware::hwLocatorBase& locator) {
    scaleZone_t& zone = zones_[zoneBottom];
    const QRect strip = zone.rect;
    const int m = markerSize_;
    const int edge = strip.bottom();
    const int tickEnd = edge - 2 * m;
    painter.drawLine(strip.left(), edge, strip.right(), edge);
    auto position = [&](double v) {
        return static_cast<int>(
            std::lround((v - azimuthMin_) * strip.width() / (azimuthMax_ - azimuthMin_) + strip.left()));
    };
    const int xC = position(azimuth_);
    const int xT = position(targetAzimuth_);
    zone.pointFunction = [this, &zone](const QPoint& p) {
        const QRect r = zone.rect;
        return positionCommand_t{axisAzimuth,
                                 (azimuthMax_ - azimuthMin_) * (p.x() - r.left()) / r.width() + azimuthMin_};
    };
    painter.drawLine(strip.left(), edge, strip.left(), tickEnd);
    painter.drawLine(strip.right(), edge, strip.right(), tickEnd);
    for (int x : {xC, xT}) {
        painter.drawLine(x, edge - 1, x - m, tickEnd);
        painter.drawLine(x + m, tickEnd, x - m, tickEnd);
        painter.drawLine(x, edge - 1, x + m, tickEnd);
    }
    if (stripHolds(zone, pointer_))
        return;
    const auto geo = locator.deviceToGeoAzimuth(azimuth_, noElevation);
    if (!geo.valid)
        return;
    const QFont font = painter.font();
    if (plotRect_.right() - plotRect_.left() > 99) {
        QFont sized = font;
        sized.setPixelSize(stripLabelPixelSize(12));
        painter.setFont(sized);
    }
    const bool alignRight = std::min(xC, xT) - strip.left() <= strip.right() - std::max(xC, xT);
    painter.drawText(spanning(strip.left() + 2, strip.top() - 20, strip.right() - 2, strip.bottom() - 2),
                     Qt::AlignBottom | (alignRight ? Qt::AlignRight : Qt::AlignLeft),
                     fixed(geo.value, labelPrecision_));
    painter.setFont(font);
}

void widgetLocatorEsaAndPosCtl::drawElevationStrip(QPainter& painter,
                                                   const hardware::hwLocatorBase& locator) {
    scaleZone_t& zone = zones_[zoneRight];
    const QRect strip = zone.rect;
    const int m = markerSize_;
    const int edge = strip.right();
    const int tickEnd = edge - 2 * m;
    painter.drawLine(edge, strip.top(), edge, strip.bottom());
    auto position = [&](double v) {
        return static_cast<int>(std::lround(
            (v - elevationMin_) * strip.height() / (elevationMax_ - elevationMin_) + strip.top()));
    };
    const int yC = position(elevation_);
    const int yT = position(targetElevation_);
    zone.pointFunction = [this, &zone](const QPoint& p) {
        const QRect r = zone.rect;
        return positionCommand_t{
            axisElevation, (elevationMax_ - elevationMin_) * (p.y() - r.top()) / r.height() + elevationMin_};
    };
    painter.drawLine(edge, strip.top(), tickEnd, strip.top());
    painter.drawLine(edge, strip.bottom(), tickEnd, strip.bottom());
    for (int y : {yC, yT}) {
        painter.drawLine(edge - 1, y, tickEnd, y - m);
        painter.drawLine(edge - 1, y, tickEnd, y + m);
        painter.drawLine(tickEnd, y - m, tickEnd, y + m);
    }
    if (stripHolds(zone, pointer_))
        return;
    const auto geo = locator.deviceToGeoElevation(elevation_);
    if (!geo.valid)
        return;
    painter.save();
    if (plotRect_.right() - plotRect_.left() > 99) {
        QFont sized = painter.font();
        sized.setPixelSize(stripLabelPixelSize(12));
        painter.setFont(sized);
    }
    const bool atTop = strip.bottom() - std::max(yC, yT) < std::min(yC, yT) - strip.top();
    painter.translate(strip.left() + 2, strip.top() + 2);
    painter.rotate(-90);
    painter.drawText(spanning(-(strip.bottom() - strip.top()) + 5, -20, -1, strip.right() - strip.left() - 4),
                     Qt::AlignBottom | (atTop ? Qt::AlignRight : Qt::AlignLeft),
                     fixed(geo.value, labelPrecision_));
    painter.restore();
}

void widgetLocatorEsaAndPosCtl::drawEsaZone(QPainter& painter, bool calibrating) {
    if (halfRangeH_ <= 1 || halfRangeV_ <= 1)
        return;
    auto channel = meteoSession::MeteoSessionController::lockTunerChannel(session_);
    if (!channel)
        return;
    const auto mode = channel->getLnaMode();
    if (!mode.valid)
        return;
    DesignConfig& design = DesignConfig::instance();
    const bool far = mode.value == 0 || mode.value == 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(design.color(far ? colourFarZone : colourNearZone));
    const int a = std::abs(static_cast<int>(std::lround(-esaMax_ * radius_ / halfRangeH_)));
    const int b = std::abs(static_cast<int>(std::lround(-esaMax_ * radius_ / halfRangeV_)));
    painter.drawRect(QRect(cx_ - a, cy_ - b, 2 * a, 2 * b));

    const QString& text = calibrating ? calibratingText_ : (far ? farText_ : nearText_);
    if (plotRect_.right() - plotRect_.left() > 99) {
        QFont sized = painter.font();
        sized.setPixelSize(stripLabelPixelSize(10));
        painter.setFont(sized);
    }
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(spanning(plotRect_.left() - 2, plotRect_.top() - 2,
                              plotRect_.left() + 1 + metrics.horizontalAdvance(text),
                              plotRect_.top() + 1 + metrics.height()),
                     design.colorWithAlpha(150));
    painter.setPen(design.color(calibrating ? colourCalibrating : (far ? colourFarText : colourNearText)));
    painter.drawText(plotRect_, Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void widgetLocatorEsaAndPosCtl::drawNeedle(QPainter& painter, const hardware::hwLocatorBase& locator) {
    const auto geo = locator.deviceToGeoAzimuth(azimuth_, noElevation);
    if (!geo.valid)
        return;
    const double tip = radius_ * 0.03 + 4.0;
    double length = radius_ - tip;
    // Shorter as the elevation rises: 0.95 at the horizon, 0.5 at the zenith.
    if (const auto e = locator.deviceToGeoElevation(elevation_); e.valid) {
        const double shortened = (0.95 - 0.005 * e.value) * length;
        if (shortened <= length)
            length = shortened;
    }
    QPen pen(DesignConfig::instance().color(colourNeedle), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    const double angle = geo.value * degreesToRadians;
    painter.drawLine(QPointF(cx_, cy_),
                     QPointF(cx_ + std::sin(angle) * length, cy_ - std::cos(angle) * length));

    if (releaseAzimuth_ < -360.0)
        return;
    const auto release = locator.deviceToGeoAzimuth(releaseAzimuth_, releaseElevation_);
    if (!release.valid)
        return;
    // A triangle on the rim pointing at the centre.
    painter.save();
    painter.translate(cx_, cy_);
    painter.rotate(release.value - 90.0);
    const double base = radius_ - 1.5;
    const double inner = radius_ - tip - 1.5;
    painter.drawLine(QPointF(inner, 0), QPointF(base, -0.8 * tip));
    painter.drawLine(QPointF(inner, 0), QPointF(base, 0.8 * tip));
    painter.drawLine(QPointF(base, -0.8 * tip), QPointF(base, 0.8 * tip));
    painter.restore();
}

void widgetLocatorEsaAndPosCtl::drawAzimuthGrid(QPainter& painter, const hardware::hwLocatorBase& locator) {
    if (halfRangeH_ <= 0.1)
        return;
    painter.setPen(DesignConfig::instance().color(colourOutline));
    const gridWalk_t walk = beginGrid(azimuth_, halfRangeH_, plotRect_.right() - plotRect_.left(),
                                      {1.0, 2.5, 5.0}, &azimuthGridDecimals_);
    const QFontMetrics metrics = painter.fontMetrics();
    int labelEnd = -100;
    int skipped = 0;
    double v = walk.first;
    for (int i = 0; i < gridValueLimit; ++i, v += walk.step) {
        const auto geo = locator.deviceToGeoAzimuth(v, noElevation);
        const double xd = cx_ + std::round(radius_ * (v - azimuth_) / halfRangeH_);
        if (std::isfinite(xd) && xd > plotRect_.right())
            break;
        if (!std::isfinite(xd) || xd < plotRect_.left() || !geo.valid) {
            if (skipGridValue(skipped, walk))
                break;
            continue;
        }
        skipped = 0;
        const int x = static_cast<int>(xd);
        painter.drawLine(x, cy_ - 5, x, cy_ + 5);
        const QString label = fixed(geo.value, azimuthGridDecimals_);
        const int w = metrics.horizontalAdvance(label);
        // A value that would run off the control's edge is left out, not cut.
        const bool inside = x - w / 2 >= 0 && x + (w + 1) / 2 <= painter.device()->width();
        if (inside && x - w / 2 - 1 > labelEnd) {
            QRect written;
            painter.drawText(spanning(x - 20, 0, x + 19, cy_ - 6), Qt::AlignHCenter | Qt::AlignBottom, label,
                             &written);
            gridLabels_.push_back(written);
            labelEnd = x + w / 2 + 1;
        }
    }
}

void widgetLocatorEsaAndPosCtl::drawElevationGrid(QPainter& painter, const hardware::hwLocatorBase& locator) {
    if (halfRangeV_ <= 0.1)
        return;
    painter.setPen(DesignConfig::instance().color(colourOutline));
    const gridWalk_t walk = beginGrid(elevation_, halfRangeV_, plotRect_.bottom() - plotRect_.top(),
                                      {1.0, 1.5, 3.0}, &elevationGridDecimals_);
    const int fontHeight = painter.fontMetrics().height();
    int skipped = 0;
    double v = walk.first;
    for (int i = 0; i < gridValueLimit; ++i, v += walk.step) {
        const auto geo = locator.deviceToGeoElevation(v);
        const double yd = cy_ + std::round(radius_ * (v - elevation_) / halfRangeV_);
        if (!geo.valid || !std::isfinite(yd) || yd < plotRect_.top() || yd > plotRect_.bottom()) {
            if (skipGridValue(skipped, walk))
                break;
            continue;
        }
        skipped = 0;
        const int y = static_cast<int>(yd);
        painter.drawLine(cx_ - 5, y, cx_ + 5, y);
        // A value that would run into the azimuth values above the horizontal
        // axis (a small circle puts them close) is left out.
        const QRect box = spanning(cx_ + 4, y, cx_ + 43, y + fontHeight - 1);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter;
        const QString label = fixed(geo.value, elevationGridDecimals_);
        const QRect written = painter.boundingRect(box, flags, label);
        if (std::any_of(gridLabels_.begin(), gridLabels_.end(),
                        [&written](const QRect& other) { return other.intersects(written); }))
            continue;
        painter.drawText(box, flags, label);
        gridLabels_.push_back(written);
    }
}

// ---- Overlay ------------------------------------------------------------------

void widgetLocatorEsaAndPosCtl::drawOverlay(QPainter& painter) {
    painter.drawPixmap(0, 0, picture_);
    auto locator = currentLocator();
    for (size_t i = 0; i < zones_.size(); ++i) {
        scaleZone_t& zone = zones_[i];
        if (!zone.active)
            continue;
        const bool hovered = stripHolds(zone, pointer_);
        if (hovered != zone.hovered) {
            zone.hovered = hovered;
            dirty_ = true;
        }
        if (hovered && zone.pointFunction)
            drawStripHover(painter, i, locator.get());
    }
    drawCrossHair(painter, locator.get());
}

void widgetLocatorEsaAndPosCtl::drawStripHover(QPainter& painter, size_t index,
                                               const hardware::hwLocatorBase* locator) {
    const scaleZone_t& zone = zones_[index];
    const positionCommand_t command = zone.pointFunction(pointer_);
    QString text = "-";
    if (locator) {
        const bool azimuth = command.axis == axisAzimuth;
        const auto geo = azimuth ? locator->deviceToGeoAzimuth(command.value, noElevation)
                                 : locator->deviceToGeoElevation(command.value);
        if (geo.valid)
            text = (azimuth ? azimuthHoverText_ : elevationHoverText_)
                       .arg(fixed(geo.value, (azimuth ? azimuthGridDecimals_ : elevationGridDecimals_) - 1));
    }
    DesignConfig& design = DesignConfig::instance();
    const int flags = int(Qt::TextWordWrap) | Qt::AlignLeft | Qt::AlignTop;
    QRect textRect = painter.boundingRect(plotRect_, flags, text);
    textRect.moveTo(plotRect_.left() +
                        ((plotRect_.right() - plotRect_.left()) - (textRect.right() - textRect.left())) / 2,
                    plotRect_.top() +
                        ((plotRect_.bottom() - plotRect_.top()) - (textRect.bottom() - textRect.top())) / 2);
    const QRect box = textRect.adjusted(-4, -4, 4, 4);
    painter.setPen(design.color(colourHover));
    painter.setBrush(design.colorWithAlpha(200));
    painter.drawRect(box);

    const QRect strip = zone.rect;
    const QPoint p = pointer_;
    if (index == zoneBottom || index == zoneTop) {
        painter.drawLine(p.x(), strip.top(), p.x(), strip.bottom());
        const int x = box.left() + box.width() * (p.x() - strip.left()) / strip.width();
        if (p.y() > cy_)
            painter.drawLine(p.x(), strip.top(), x, box.bottom());
        else
            painter.drawLine(p.x(), strip.bottom(), x, box.top());
    } else {
        painter.drawLine(strip.left(), p.y(), strip.right(), p.y());
        const int y = box.top() + box.height() * (p.y() - strip.top()) / strip.height();
        if (p.x() > cx_)
            painter.drawLine(strip.left(), p.y(), box.right(), y);
        else
            painter.drawLine(strip.right(), p.y(), box.left(), y);
    }
    painter.setPen(design.foregroundColor);
    painter.drawText(textRect, flags, text);
}

void widgetLocatorEsaAndPosCtl::drawCrossHair(QPainter& painter, const hardware::hwLocatorBase* locator) {
    pointerAzimuth_ = std::numeric_limits<double>::quiet_NaN();
    pointerElevation_ = std::numeric_limits<double>::quiet_NaN();
    const double r = radius_;
    const double dx = pointer_.x() - cx_;
    const double dy = pointer_.y() - cy_;
    if (r <= 0.01 || std::hypot(dx, dy) >= r)
        return;
    DesignConfig& design = DesignConfig::instance();
    const QPen pen(design.color(colourHover));
    painter.setPen(pen);
    const int px = pointer_.x();
    const int py = pointer_.y();
    const int hv = static_cast<int>(std::lround(std::sin(std::acos(dx / r)) * r));
    const int hh = static_cast<int>(std::lround(std::cos(std::asin(dy / r)) * r));
    painter.drawLine(px, cy_ - hv, px, cy_ + hv);
    painter.drawLine(cx_ + hh, py, cx_ - hh, py);

    pointerAzimuth_ = dx * halfRangeH_ / r + azimuth_;
    pointerElevation_ = dy * halfRangeV_ / r + elevation_;
    if (!locator)
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int f = metrics.height();
    // A label box is left out when it would lie under the pointer.
    auto label = [&](const QRect& box, const QRect& textRect, int flags, const QString& text) {
        if (box.contains(pointer_))
            return;
        painter.fillRect(box, design.colorAlpha(colourCircleFill, 180));
        painter.setPen(pen);
        painter.drawText(textRect, flags, text);
    };
    if (const auto geo = locator->deviceToGeoAzimuth(pointerAzimuth_, noElevation); geo.valid) {
        const QString text = fixed(geo.value, azimuthGridDecimals_);
        const int w = metrics.horizontalAdvance(text);
        const QRect boxA = spanning(px - w / 2 - 2, cy_ - hv - 2, px - w / 2 + w + 1, cy_ - hv + f + 1);
        label(boxA, boxA, Qt::AlignHCenter | Qt::AlignTop, text);
        QRect boxB = boxA;
        boxB.moveBottom(cy_ + hv - 1);
        label(boxB, boxB.translated(0, -2), Qt::AlignHCenter | Qt::AlignBottom, text);
    }
    if (const auto geo = locator->deviceToGeoElevation(pointerElevation_); geo.valid) {
        const QString text = fixed(geo.value, elevationGridDecimals_);
        const int w = metrics.horizontalAdvance(text);
        const QRect boxC = spanning(cx_ - hh - 2, py - 2 - f / 2, cx_ - hh + w + 1, py - 2 - f / 2 + f + 3);
        label(boxC, boxC, Qt::AlignLeft | Qt::AlignVCenter, text);
        QRect boxD = boxC;
        boxD.moveRight(cx_ + hh + 1);
        label(boxD, boxD.translated(-2, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}
