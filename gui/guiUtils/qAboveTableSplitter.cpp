#include "gui/guiUtils/qAboveTableSplitter.h"

#include "appCore/kvApplication.h"
#include "options/kvOptionsHolder.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QAboveTableSplitter::QAboveTableSplitter(QWidget* parent, QWidget* tableWidget, const std::string& tableName,
                                         kvApp::kvApplication* application)
    : QWidget(parent), table(tableWidget), app(application), name(tableName) {
    setFixedHeight(8);
    setMouseTracking(true);
    setCursor(Qt::SplitVCursor);
}

QAboveTableSplitter::~QAboveTableSplitter() = default;

void QAboveTableSplitter::restoreHeight() {
    auto options = app ? app->getOptions() : nullptr;
    if (!options || !table)
        return;
    const int64_t height = options->getLLong(optionKey(), int64_t{-1});
    if (height >= minimumTableHeight)
        table->setMinimumHeight(static_cast<int>(height));
}

void QAboveTableSplitter::saveHeight() {
    if (auto options = app ? app->getOptions() : nullptr; options && table)
        options->setLLong(optionKey(), table->minimumHeight());
}

void QAboveTableSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128, 255));
}

void QAboveTableSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !table)
        return;
    dragging = true;
    pressPos = event->globalPos();
    startHeight = table->height();
}

void QAboveTableSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging = false;
}

void QAboveTableSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || !table)
        return;
    table->setMinimumHeight(std::max(minimumTableHeight, startHeight + event->globalPos().y() - pressPos.y()));
    saveHeight();
}
