#include "gui/widgets/hwPanels/hardware/widgetFrequencyController.h"

#include "gui/guiUtils/disabledPixmap.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

double powerOfTen(int exponent) {
    return std::pow(10.0, exponent);
}

uint64_t placeOf(int digitCount) {
    uint64_t place = 1;
    for (int i = 1; i < digitCount; ++i)
        place *= 10;
    return place;
}

} // namespace

widgetFrequencyController::widgetFrequencyController(QWidget* parent) : QWidget(parent) {
    loadImage(digits_, digitsImagePath);
    loadImage(arrow_, arrowImagePath);
    loadImage(point_, pointImagePath);
    ready_ = true;
    relayout();
    connect(&repeatTimer_, &QTimer::timeout, this, &widgetFrequencyController::mouseTimerEvent);
    connect(&updateTimer_, &QTimer::timeout, this, &widgetFrequencyController::updateTimerEvent);
    updateTimer_.start(updateMs);
    setMouseTracking(true);
}

widgetFrequencyController::~widgetFrequencyController() = default;

void widgetFrequencyController::setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session) {
    session_ = std::move(session);
}

void widgetFrequencyController::setDigitCount(int count) {
    digitCount_ = count;
    relayout();
}

void widgetFrequencyController::setFractionDigits(int count) {
    fractionDigits_ = count;
    relayout();
}

void widgetFrequencyController::setUnitExponent(int exponent) {
    unitExponent_ = exponent;
    update();
}

void widgetFrequencyController::setRollerStep(double step, bool fixed) {
    rollerStep_ = step;
    fixedStep_ = fixed;
}

void widgetFrequencyController::setDigitsImage(const QString& path) {
    loadImage(digits_, path);
    relayout();
}

void widgetFrequencyController::setArrowImage(const QString& path) {
    loadImage(arrow_, path);
    relayout();
}

void widgetFrequencyController::setPointImage(const QString& path) {
    loadImage(point_, path);
    relayout();
}

void widgetFrequencyController::loadImage(image_t& image, const QString& path) {
    image.normal = QPixmap(path);
    image.grey = makeDisabledPixmap(image.normal);
}

void widgetFrequencyController::relayout() {
    if (!ready_)
        return;
    digitHeight_ = digits_.normal.height() / 10;
    cellWidth_ = std::max(digits_.normal.width(), arrow_.normal.width());
    arrowHeight_ = arrow_.normal.height() / 2;
    const int pointWidth = fractionDigits_ > 0 ? point_.normal.width() : 0;
    setFixedSize(digitCount_ * cellWidth_ + pointWidth + (digitCount_ - 1) * spacing_,
                 digitHeight_ + 2 * arrowHeight_);
    update();
}

void widgetFrequencyController::paintEvent(QPaintEvent*) {
    if (!ready_)
        return;
    QPainter painter(this);
    const QPixmap& digits = gray_ ? digits_.grey : digits_.normal;
    const QPixmap& arrow = gray_ ? arrow_.grey : arrow_.normal;
    const QPixmap& point = gray_ ? point_.grey : point_.normal;
    painter.fillRect(rect(), palette().brush(backgroundRole()));

    const double units = frequency_ / powerOfTen(unitExponent_);
    // A negative or not-a-number frequency shows zeros.
    const uint64_t value = units > 0.0 ? static_cast<uint64_t>(units) : 0;
    uint64_t place = placeOf(digitCount_);
    zones_.clear();
    const int arrowWidth = arrow.width();
    const int digitWidth = digits.width();
    const int pointDigit = digitCount_ - fractionDigits_ - 1;
    int x = 0;
    for (int i = 0; i < digitCount_; ++i) {
        const int d = static_cast<int>((value / place) % 10);
        zones_.push_back({QRect(x, 0, arrowWidth, arrowHeight_), +1, place});
        zones_.push_back({QRect(x, arrowHeight_ + digitHeight_, arrowWidth, arrowHeight_), -1, place});
        painter.drawPixmap(QPoint(x, 0), arrow, QRect(0, 0, arrowWidth, arrowHeight_));
        painter.drawPixmap(QPoint(x, arrowHeight_ + digitHeight_), arrow,
                           QRect(0, arrowHeight_, arrowWidth, arrowHeight_));
        painter.drawPixmap(QPoint(x, arrowHeight_), digits,
                           QRect(0, (9 - d) * digitHeight_, digitWidth, digitHeight_));
        x += cellWidth_ + spacing_;
        if (fractionDigits_ > 0 && i == pointDigit) {
            painter.drawPixmap(QPoint(x, arrowHeight_ + digitHeight_ - point.height()), point);
            x += point.width();
        }
        place /= 10;
    }
}

void widgetFrequencyController::mouseMoveEvent(QMouseEvent* event) {
    hovered_ = arrowZone_t();
    for (const arrowZone_t& zone : zones_)
        if (zone.rect.contains(event->pos())) {
            hovered_ = zone;
            break;
        }
    setCursor(hovered_.direction != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void widgetFrequencyController::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || gray_)
        return;
    repeatTimer_.setInterval(firstRepeatMs);
    repeatTimer_.start();
    stepFrequency();
}

void widgetFrequencyController::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        repeatTimer_.stop();
}

void widgetFrequencyController::mouseTimerEvent() {
    if (repeatTimer_.interval() != repeatMs)
        repeatTimer_.setInterval(repeatMs);
    stepFrequency();
}

void widgetFrequencyController::stepFrequency() {
    if (hovered_.direction == 0) {
        repeatTimer_.stop();
        return;
    }
    applyFrequency(frequency_ + hovered_.direction * powerOfTen(unitExponent_) * double(hovered_.placeValue),
                   true);
    emit onChangeFreq(frequency_);
}

void widgetFrequencyController::changeFreqByRoller(float angle, float radius) {
    const double perDegree = fixedStep_ ? rollerStep_ : 2.0 * radius + 10.0;
    applyFrequency(frequency_ + angle * perDegree, true);
}

void widgetFrequencyController::applyFrequency(double hz, bool send) {
    if (send) {
        if (auto channel = meteoSession::MeteoSessionController::lockTunerChannel(session_)) {
            const auto maximum = channel->getMaxFrequency();
            const auto minimum = channel->getMinFrequency();
            if (maximum.valid && hz > maximum.value)
                hz = maximum.value;
            if (minimum.valid && hz < minimum.value)
                hz = minimum.value;
            channel->setFrequency(hz);
        }
    }
    if (hz != frequency_ || std::isnan(hz) || std::isnan(frequency_)) {
        frequency_ = hz;
        update();
    }
}

void widgetFrequencyController::updateTimerEvent() {
    if (!isVisible())
        return;
    auto channel = meteoSession::MeteoSessionController::lockTunerChannel(session_);
    if (!channel)
        return;
    const auto tuned = channel->getFrequency();
    applyFrequency(tuned.valid ? tuned.value : 0.0, false);
    setGray(!tuned.valid);
}

void widgetFrequencyController::setGray(bool gray) {
    if (gray == gray_)
        return;
    gray_ = gray;
    update();
}
