#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"

#include "gui/widgets/hwPanels/hardware/graphicLine.h"
#include "gui/widgets/hwPanels/hardware/imagePainter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace {

const QColor statOutlineColor(200, 0, 0, 128);

} // namespace

compStatSimpleBase::compStatSimpleBase(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component)
    : QWidget(parent), component_(std::move(component)) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
    layout_->setSpacing(layoutSpacing);
    icon_ = new imagePainter(nullptr);
    layout_->addWidget(icon_, 0, Qt::AlignLeft);
    icon_->setMargin(iconMargin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    graph_ = new graphicLine(this, component_);
    layout_->addWidget(graph_, 0);
    graph_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void compStatSimpleBase::setIcon(const QString& path) {
    icon_->setImage(path);
}

bool compStatSimpleBase::refresh() {
    return graph_->refresh();
}

void compStatSimpleBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = event->size().height();
    icon_->setMinimumWidth(side);
    icon_->setMaximumWidth(side);
}

void compStatSimpleBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(statOutlineColor, 1));
    // The outline runs along columns 1 and w - 2, rows 1 and h - 2.
    painter.drawRect(1, 1, width() - 3, height() - 3);
}
