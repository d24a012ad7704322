#pragma once
// The small live graph of one hardware component on the hardware status
// page: each of the component's status values as a polyline that scrolls in
// from the right (newest sample at the right edge), its level marks, a
// legend per line in the top-left corner and, while the pointer hovers over
// the graph, a vertical cursor with the values under it.
//
// The graph keeps no history: every paint asks the component for as many
// samples as the graph has pixel columns. What the last paint drew (legends,
// read-out) is kept only for the owner's checks.
#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace hardware {
class hwComponentBase;
}

class graphicLine : public QWidget {
    Q_OBJECT
public:
    // Palette entries of the level marks and the cursor.
    static constexpr size_t levelColorIndex = 50;
    static constexpr size_t cursorColorIndex = 10;
    static constexpr int boxAlpha = 200;
    // Samples this near the cursor (pixels) feed the read-out.
    static constexpr int hoverReach = 1;

    // One text the last paint drew, with its box.
    struct paintedText_t {
        QString text;
        QColor color;
        QRect box;
    };

    graphicLine(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component);

    // Repaints at once when visible; false once a paint found the component gone.
    bool refresh();
    // No cursor and no read-out from now on.
    void disableHover();

    bool alive() const { return alive_; }
    bool hoverEnabled() const { return hoverEnabled_; }
    int hoverX() const { return hoverX_; }
    bool hoverHit() const { return hoverHit_; }
    double hoverValue() const { return hoverValue_; }
    double hoverSecondValue() const { return hoverSecondValue_; }
    const std::vector<paintedText_t>& legends() const { return legends_; }
    const std::vector<paintedText_t>& readout() const { return readout_; }
    // Empty when the last paint drew no read-out.
    QRect readoutBox() const { return readoutBox_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const std::weak_ptr<hardware::hwComponentBase> component_;
    int hoverX_ = -1;
    double hoverValue_ = 0.0;
    double hoverSecondValue_ = 0.0;
    bool hoverHit_ = false;
    bool alive_ = true;
    bool hoverEnabled_ = true;
    std::vector<paintedText_t> legends_;
    std::vector<paintedText_t> readout_;
    QRect readoutBox_;
};
