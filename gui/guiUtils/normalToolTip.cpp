#include "gui/guiUtils/normalToolTip.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

KV_USE_LOG_GROUP(guiLog::toolTip);

namespace {

normalToolTip* current = nullptr;

constexpr size_t textColour = 10;

} // namespace

// ------------------------------------------------------------------ filter

EntireAppFilter::EntireAppFilter(QObject* parent) : QObject(parent) {
    if (parent)
        parent->installEventFilter(this);
}

EntireAppFilter::~EntireAppFilter() {
    if (parent())
        parent()->removeEventFilter(this);
}

bool EntireAppFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    normalToolTip::showToolTip(qobject_cast<QWidget*>(watched), help->pos(), help->globalPos());
    return true;
}

// ------------------------------------------------------------------ tool tip

normalToolTip::normalToolTip(QWidget* parent) : QWidget(parent) {
    hide();
    followTimer.setInterval(25);
    connect(&followTimer, &QTimer::timeout, this, &normalToolTip::followStep);
    followTimer.start();
}

normalToolTip::~normalToolTip() {
    followTimer.stop();
    if (current == this)
        current = nullptr;
}

normalToolTip* normalToolTip::instance() { return current; }

void normalToolTip::showToolTip(QWidget* widget, const QPoint&, const QPoint& globalPosition) {
    QString tip = widget ? widget->toolTip() : QString();
    if (tip == "!") {
        tip.clear();
    } else if (tip.isEmpty()) {
        if (auto* button = qobject_cast<QToolButton*>(widget); button && button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            tip = button->text();
    }
    KVLOG_V << "showToolTip widget = " << static_cast<const void*>(widget) << " msg = " << tip.toStdString();
    if (widget && !tip.isEmpty()) {
        if (!current) {
            KVLOG_V << "make tooltip: " << tip.toStdString();
            current = new normalToolTip(widget->window());
        }
        KVLOG_V << "Update tooltip: " << tip.toStdString();
        current->showText(widget, tip, globalPosition);
    } else if (current) {
        KVLOG_V << "Delete tooltip ";
        delete current;
        current = nullptr;
    }
}

void normalToolTip::showText(QWidget* targetWidget, const QString& newText, const QPoint& globalPosition) {
    QWidget* window = targetWidget->window();
    const bool otherWindow = window != parentWidget();
    if (otherWindow)
        hide();
    target = targetWidget;
    const QPoint position = window->mapFromGlobal(globalPosition);
    if (newText != text) {
        text = newText;
        const QSize size = fontMetrics().size(Qt::AlignLeft | Qt::AlignTop, text) + QSize(2 * padding, 2 * padding);
        if (size != this->size())
            resize(size);
    }
    moveNear(position);
    if (otherWindow)
        setParent(window);
    show();
    raise();
}

void normalToolTip::moveNear(const QPoint& position) { move(position + QPoint(cursorOffset, cursorOffset)); }

void normalToolTip::followStep() {
    if (!isVisible())
        return;
    const QPoint global = QCursor::pos();
    QWidget* under = QApplication::widgetAt(global);
    const QPoint position = parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
    if (position == lastPos)
        return;
    if (under && under == target) {
        awayTicks = 0;
        lastPos = position;
    } else {
        ++awayTicks;
        const QPoint d = position - lastPos;
        if (awayTicks > awayTickLimit || std::hypot(d.x(), d.y()) > awayDistance)
            hide();
    }
    moveNear(position);
}

void normalToolTip::paintEvent(QPaintEvent*) {
    const DesignConfig& design = DesignConfig::instance();
    QPainter painter(this);
    QColor outline = design.color(textColour);
    outline.setAlpha(160);
    painter.setPen(outline);
    painter.setBrush(design.colorWithAlpha(220));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.setPen(design.color(textColour));
    painter.drawText(QRect(padding, padding, width() - 2 * padding, height() - 2 * padding), Qt::AlignLeft | Qt::AlignTop,
                     text);
}
