#pragma once
// A short-lived marker over a data point: a rotating, pulsing cross of four
// strokes that fades in, stays and fades out (about 1.2 s) and then deletes
// itself; also as soon as its keep-alive function says no.
#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAnimPointer : public QWidget {
    Q_OBJECT
public:
    using keepAlive_t = std::function<bool(const QAnimPointer*)>;

    static constexpr int defaultLifetime = 80;
    static constexpr int tickMs = 15;

    // Shown at once, size x size pixels centred on (x, y) of the parent.
    QAnimPointer(int x, int y, int size, const QColor& color, keepAlive_t keepAlive, QWidget* parent);
    ~QAnimPointer() override;

    int ticks() const { return ticks_; }
    int lifetime() const { return lifetime_; }
    // The strokes' alpha at the current tick.
    int alpha() const;

public slots:
    void onUpdTmr();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int x_;
    int y_;
    int lifetime_ = defaultLifetime;
    QTimer timer_;
    int ticks_ = 0;
    double phase_ = 0.0;
    QColor color_;
    keepAlive_t keepAlive_;
};
