/*
 * Base for panels that share session, tuner and locator handles. It paints a one-pixel frame and
 * can run a refresh timer. The refresh given here ends that timer, so periodic work goes on only
 * in a class with its own refresh.
 */
#include "gui/widgets/locator/qWinFragment.h"

#include "gui/guiUtils/designConfig.h"
#include "hardware/hwLocatorBase.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int smallestTimerPeriodMs = 4;
}

QWinFragment::QWinFragment(kvApp::kvApplication* application,
                           std::shared_ptr<meteoSession::MeteoSessionController> session,
                           std::shared_ptr<hardware::hwTunerBase> tuner,
                           std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent, int refreshPeriodMs)
    : QWidget(parent), application_(application), session_(std::move(session)), tuner_(std::move(tuner)),
      locator_(std::move(locator)) {
    // A period of 4 ms or less means no timer: 4 creates none, 5 ticks every 5 ms.
    if (refreshPeriodMs > smallestTimerPeriodMs) {
        // No Qt parent: the fragment owns it and deletes it itself.
        refreshTimer_ = new QTimer();
        connect(refreshTimer_, &QTimer::timeout, this, &QWinFragment::refresh);
        refreshTimer_->start(refreshPeriodMs);
    }
}

QWinFragment::~QWinFragment() {
    delete refreshTimer_;
}

void QWinFragment::refresh() {
    if (refreshTimer_ != nullptr) {
        refreshTimer_->stop();
        // This can run inside the timer's own timeout, so deletion waits for the event loop; the
        // null pointer keeps the destructor from deleting it again.
        refreshTimer_->deleteLater();
        refreshTimer_ = nullptr;
    }
}

void QWinFragment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(DesignConfig::instance().frameColor());
    const int w = width();
    const int h = height();
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, 0, h - 1);
    painter.drawLine(0, h - 1, 0, 0);
}
