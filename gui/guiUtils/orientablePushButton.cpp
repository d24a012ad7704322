#include "gui/guiUtils/orientablePushButton.h"

#include <algorithm>

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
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
    // Its text's length, not the style's least button width.
    hint = minimumSizeHint();
    if (minimumLength_ > 0 && minimumLength_ > hint.height())
        hint.setHeight(minimumLength_);
    return hint;
}

QSize OrientablePushButton::minimumSizeHint() const {
    const QSize hint = QPushButton::sizeHint();
    if (orientation_ == horizontal)
        return QPushButton::minimumSizeHint();
    // The text with the style's frame and padding around it: the style's
    // least button width does not bind a turned button's length.
    QStyleOptionButton option;
    initStyleOption(&option);
    QString shown = text();
    shown.remove(QRegularExpression("&(?!&)"));
    const QSize content(fontMetrics().horizontalAdvance(shown), fontMetrics().height());
    const QSize least = style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
    return QSize(hint.height(), std::min(least.width(), hint.width()));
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
