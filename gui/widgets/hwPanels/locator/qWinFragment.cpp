#include "gui/widgets/hwPanels/locator/qWinFragment.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/hardware/panelFrame.h"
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
        refreshTimer_->deleteLater();
        refreshTimer_ = nullptr;
    }
}

void QWinFragment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPanelFrame(painter, size(), DesignConfig::instance().frameColor());
}
