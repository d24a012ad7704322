#pragma once
// A multi-position switch drawn from a sprite of columns x rows frames, one
// per position (row by row). A click selects the position of the zone it
// falls in (the drawn width cut into one zone per position); inactive, it is
// grey and ignores clicks; a non-zero mode makes it display only.
#include <QPixmap>
#include <QRect>
#include <QWidget>

class widgetSwitch : public QWidget {
    Q_OBJECT
public:
    explicit widgetSwitch(QWidget* parent = nullptr);
    ~widgetSwitch() override;

    void setImage(const QString& file, int columns, int rows, int mode);
    // Fixes the widget to the size of one frame.
    void fitToImage();
    // Limited to 0 .. positions - 1; with emitSignal onPosSet goes out,
    // changed or not.
    void setPosition(int position, bool emitSignal);
    void setInactive(bool inactive);

    int position() const { return position_; }
    bool isInactive() const { return inactive_; }
    int positionCount() const { return columns_ * rows_; }
    // Where the frame was drawn at the last paint.
    QRect drawnRect() const { return drawnRect_; }

signals:
    void onPosSet(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap sprite_;
    QPixmap spriteDisabled_;
    bool ready_ = false;
    int columns_ = 0;
    int rows_ = 0;
    int position_ = 0;
    int mode_ = 0;
    QRect drawnRect_{QPoint(0, 0), QPoint(-1, -1)};
    bool inactive_ = false;
};
