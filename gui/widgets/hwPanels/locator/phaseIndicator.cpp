#include "gui/widgets/hwPanels/locator/phaseIndicator.h"

#include "gui/guiUtils/designConfig.h"
#include "hardware/hwLocatorBase.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

constexpr size_t barColor = 14; // design palette entry

} // namespace

phaseIndicator::phaseIndicator(std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent)
    : QWidget(parent), locator_(std::move(locator)) {
    groups_ = {
        {tr("Azimuth"), {{1, tr("Phase 2")}, {3, tr("Phase 4")}}},
        {tr("Elevation"), {{0, tr("Phase 1")}, {2, tr("Phase 3")}}},
    };
    connect(&timer_, &QTimer::timeout, this, &phaseIndicator::repaintCheck);
    timer_.start(repaintMs);
}

phaseIndicator::~phaseIndicator() = default;

void phaseIndicator::repaintCheck() {
    if (isVisible() && locator_)
        update();
}

void phaseIndicator::measure(const QFontMetrics& metrics) {
    for (phaseGroup_t& group : groups_) {
        group.titleWidth = metrics.horizontalAdvance(group.title);
        group.titleHeight = metrics.height();
        for (phaseBar_t& bar : group.bars) {
            bar.labelWidth = metrics.horizontalAdvance(bar.label);
            bar.labelHeight = metrics.height();
        }
    }
    metricsMeasured_ = true;
}

void phaseIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(backgroundRole()));
    if (!metricsMeasured_)
        measure(painter.fontMetrics());
    drawnBars_.clear();

    const double w = width();
    const double g = (height() - 4.0) / double(groups_.size());
    const auto maximum = locator_ ? locator_->getPhaseRange() : hardware::hwLocatorBase::vInt();
    for (size_t i = 0; i < groups_.size(); ++i) {
        const phaseGroup_t& group = groups_[i];
        const double top = double(i) * g + 2.0;
        painter.drawText(QRectF(2.0, top, w - 4.0, group.titleHeight), Qt::AlignLeft | Qt::AlignTop, group.title);

        int widest = 0;
        for (const phaseBar_t& bar : group.bars)
            widest = std::max(widest, bar.labelWidth);
        const double m = 2.0 + widest;
        const double l = (g - 4.0 - group.titleHeight) / double(group.bars.size());
        for (size_t j = 0; j < group.bars.size(); ++j) {
            const phaseBar_t& bar = group.bars[j];
            const auto value = locator_ ? locator_->getPhase(bar.phaseIndex) : hardware::hwLocatorBase::vInt();
            if (!value.valid || !maximum.valid)
                continue;
            const QRectF barRect(m + 2.0, top + group.titleHeight + 1.0 + double(j) * l, (w - 3.0) - m - 4.0,
                                 l - 2.0);
            // A zero maximum shows an empty bar.
            const int filled =
                maximum.value != 0 ? int(double(value.value) * barRect.width() / double(maximum.value)) : 0;
            painter.setPen(DesignConfig::instance().color(barColor));
            painter.fillRect(QRectF(barRect.left(), barRect.top(), filled, barRect.height()),
                             DesignConfig::instance().color(barColor));
            painter.drawRect(barRect);
            painter.drawText(QRectF(2.0, barRect.top() - 4.0, m - 2.0, barRect.height() + 8.0),
                             Qt::AlignRight | Qt::AlignVCenter, bar.label);
            drawnBars_.push_back({bar.phaseIndex, barRect, filled});
        }
    }
}
