#pragma once
// A rotary knob drawn from two images, turned by dragging with the mouse. It
// reports every turn step as an angle (degrees, clockwise positive) and the
// pointer's distance from its centre. Locked, it shows a grey back image
// without the mark and ignores drags.
#include <QPixmap>
#include <QWidget>

class widgetRoller : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* markImagePath = ":/images/tunerRotMark.png";
    static constexpr const char* backImagePath = ":/images/tunerRotBack.png";

    explicit widgetRoller(QWidget* parent = nullptr);
    ~widgetRoller() override;

    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    void rotateBy(float degrees);
    float totalAngle() const { return totalAngle_; }

signals:
    void onRoll(float angle, float radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    float totalAngle_ = 0;
    QPixmap markImage_;
    QPixmap backImage_;
    QPixmap backImageDisabled_;
    double centerX_ = 0;
    double centerY_ = 0;
    double radius_ = 1.0;
    bool dragging_ = false;
    float lastAngle_ = 0;
    bool ready_ = false;
    bool locked_ = false;
};
