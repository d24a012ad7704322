#include "gui/mainWindow/timePanel.h"

#include "gui/guiUtils/designConfig.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/timeUtils.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int layoutMargin = 4;
constexpr int layoutSpacing = 3;
// Room kept beside the texts, and the spare room above which the font grows.
constexpr int textReserve = 14;
constexpr int growReserve = 16;
constexpr int frameReserve = 3;
constexpr const char* timePattern = "%H:%M:%S";

} // namespace

timePanel::timePanel(QWidget* parent) : QWidget(parent), clock_(&kvUtils::timeNowRaw) {
    clockLabel_ = new QLabel(QStringLiteral("00:00:00"), this);
    flightLabel_ = new QLabel(QStringLiteral("--:--:--"), this);
    timeCaption_ = new QLabel(tr("Time"), this);
    flyCaption_ = new QLabel(tr("Fly"), this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
    layout->setSpacing(layoutSpacing);
    layout->addWidget(timeCaption_, 0, 0);
    layout->addWidget(clockLabel_, 0, 1);
    layout->addWidget(flyCaption_, 1, 0);
    layout->addWidget(flightLabel_, 1, 1);
    applyFont();

    connect(&timer_, &QTimer::timeout, this, &timePanel::tick);
    timer_.setInterval(tickMs);
    timer_.start();
    fitFont();
    lastWidth_ = width();
}

timePanel::~timePanel() = default;

void timePanel::setSessionSource(sessionSource_t source) {
    sessionSource_ = std::move(source);
}

void timePanel::setClock(clock_t clock) {
    clock_ = std::move(clock);
}

QString timePanel::clockText() const {
    return clockLabel_->text();
}

QString timePanel::flightText() const {
    return flightLabel_->text();
}

double timePanel::shownFlightSeconds(double sondeSeconds, double stationSeconds) {
    if (stationSeconds > sondeSeconds && stationSeconds < sondeSeconds + stationLeadLimit)
        return stationSeconds;
    return sondeSeconds;
}

void timePanel::tick() {
    if (!isVisible() || !sessionSource_)
        return;
    const auto session = sessionSource_();
    if (!session)
        return;
    const double now = clock_();
    clockLabel_->setText(QString::fromStdString(kvUtils::timeFormat(timePattern, now + kvUtils::utcOffsetSeconds())));
    flightLabel_->setText(flightTime(*session));
    fitFont();
}

QString timePanel::flightTime(meteoSession::MeteoSessionController& session) const {
    const QString notRunning = QStringLiteral("--.--.--");
    const auto table = session.getTelemetryData();
    const auto states = session.getStateController();
    if (!table || !states)
        return notRunning;
    const auto guard = table->lockRead();
    if ((states->stateFlags() & meteoSession::sessionStates::stInFlight) == 0 || table->workRangeSize() == 0)
        return notRunning;
    kvBaseTypes::zmTelemetryRecordStruct launch;
    kvBaseTypes::zmTelemetryRecordStruct last;
    if (!table->getRecord(launch, table->beginIndex(), &guard) || !table->getRecord(last, table->endIndex(), &guard))
        return notRunning;
    const double sonde = last.referenceTime - launch.referenceTime;
    const double station = clock_() - launch.systemTime;
    return QString::fromStdString(kvUtils::timeFormat(timePattern, shownFlightSeconds(sonde, station)));
}

void timePanel::applyFont() {
    const QString style = QStringLiteral("font-size: %1px;").arg(fontPx_);
    for (QLabel* label : {clockLabel_, flightLabel_, timeCaption_, flyCaption_})
        label->setStyleSheet(style);
}

void timePanel::fitFont() {
    clockLabel_->ensurePolished();
    const QFontMetrics metrics(clockLabel_->font());
    const auto advance = [&](const QLabel* label) { return metrics.horizontalAdvance(label->text()); };
    const int needed = std::max(advance(clockLabel_) + advance(flightLabel_),
                                advance(timeCaption_) + advance(flyCaption_));
    const int available = width() - frameReserve;
    if (needed + textReserve >= available && fontPx_ > smallestFontPx) {
        mayGrow_ = false;
        --fontPx_;
        applyFont();
        timer_.setInterval(fittingMs);
    } else if (needed + textReserve < width() - growReserve && fontPx_ < largestFontPx && mayGrow_) {
        ++fontPx_;
        applyFont();
        timer_.setInterval(fittingMs);
    } else if (timer_.interval() != tickMs) {
        timer_.setInterval(tickMs);
    }
}

void timePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() > lastWidth_)
        mayGrow_ = true;
    lastWidth_ = event->size().width();
    fitFont();
}

void timePanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(DesignConfig::instance().frameColor());
    const int w = width();
    const int h = height();
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, 0, h - 1);
    painter.drawLine(0, h - 1, 0, 0);
}
