#include "gui/guiUtils/orientablePushButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

OrientablePushButton::OrientablePushButton(QWidget* parent) : QPushButton(parent) {}

OrientablePushButton::OrientablePushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

OrientablePushButton::OrientablePushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {}

OrientablePushButton::~OrientablePushButton() = default;

QSize OrientablePushButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    if (orientation_ == horizontal)
        return hint;
    hint.transpose();
    if (minimumLength_ > 0 && minimumLength_ > hint.height())
        hint.setHeight(minimumLength_);
    return hint;
}

void OrientablePushButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (orientation_ == clockwise) {
        painter.rotate(90);
        painter.translate(0, -width());
    } else if (orientation_ == counterClockwise) {
        painter.rotate(-90);
        painter.translate(-height(), 0);
    }
    if (orientation_ != horizontal)
        option.rect.setSize(option.rect.size().transposed());
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}
