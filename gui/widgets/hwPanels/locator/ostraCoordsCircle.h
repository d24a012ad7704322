#pragma once
// A direction on a compass-like circle: a needle whose angle is the azimuth
// (north up, clockwise) and whose length shrinks with the elevation, with the
// azimuth text in the top left corner and the elevation text in the bottom
// right one. It holds no link to hardware: its owner pushes the values in.
#include <QString>
#include <QWidget>

class ostraCoordsCircle : public QWidget {
    Q_OBJECT
public:
    explicit ostraCoordsCircle(QWidget* parent = nullptr);
    ~ostraCoordsCircle() override;

    void setPosition(double azimuth, double elevation);
    void clearPosition();
    // Shown with the next position; no repaint of their own.
    void setTexts(const QString& azimuthText, const QString& elevationText);

    bool hasPosition() const { return hasPosition_; }
    double azimuth() const { return azimuth_; }
    double elevation() const { return elevation_; }
    // The needle's length for a circle of radius r: r at -10 degrees, r / 2
    // at 90 degrees, linear and not clamped.
    static double needleLength(double radius, double elevation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hasPosition_ = false;
    double azimuth_ = 0.0;
    double elevation_ = 0.0;
    QString azimuthText_;
    QString elevationText_;
};
