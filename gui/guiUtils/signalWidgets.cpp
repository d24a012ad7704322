#include "gui/guiUtils/signalWidgets.h"

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::mousePressEvent(QMouseEvent*) {
    emit clicked();
}

QTextEditExtended::QTextEditExtended(QWidget* parent) : QTextEdit(parent) {}

QTextEditExtended::~QTextEditExtended() = default;

void QTextEditExtended::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    emit onEditFinish();
}
