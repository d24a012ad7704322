#pragma once
// Two toolkit widgets with one signal more: ClickableLabel reports a press of
// any mouse button; QTextEditExtended reports that it lost the keyboard
// focus (its owner takes the text then).
#include <QLabel>
#include <QTextEdit>

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text = QString(), QWidget* parent = nullptr);
    ~ClickableLabel() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class QTextEditExtended : public QTextEdit {
    Q_OBJECT
public:
    explicit QTextEditExtended(QWidget* parent = nullptr);
    ~QTextEditExtended() override;

signals:
    void onEditFinish();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
