#pragma once
// A push button whose label can be painted turned by a quarter turn, for
// narrow vertical buttons beside panels.
#include <QPushButton>

class OrientablePushButton : public QPushButton {
    Q_OBJECT
public:
    enum orientation_t : int { horizontal = 0, clockwise = 1, counterClockwise = 2 };

    explicit OrientablePushButton(QWidget* parent = nullptr);
    OrientablePushButton(const QString& text, QWidget* parent = nullptr);
    OrientablePushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    ~OrientablePushButton() override;

    // None of the setters repaints or updates the geometry.
    int orientation() const { return orientation_; }
    void setOrientation(const int& orientation) { orientation_ = orientation; }
    // The least height of the size hint while turned; 0 or less: none.
    // Turned, the minimum size hint holds the text with the style's padding
    // alone, so that a crowded layout gives way down to the text and no
    // further.
    void setMinimumLength(int length) { minimumLength_ = length; }
    int minimumLength() const { return minimumLength_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimumLength_ = -1;
    int orientation_ = counterClockwise;
};
