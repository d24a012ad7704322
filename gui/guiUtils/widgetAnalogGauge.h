#pragma once
// A dial instrument for the hardware and locator panels: an arc scale with
// coloured segments, ticks and labels, a needle for the current value, a
// caption panel below and, when wanted, the value as text. The caller
// describes the scale as ordered marks, each tying a value to a position along
// the arc (0 left end, 1 right end), so the scale may be piecewise non-linear.
//
// The static part (background, frame, arc, ticks, labels) is rendered into a
// cached image only when the scale, the size or the active state changes;
// every paint copies it and draws the needle and texts over it.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QPainter;

struct gaugeRange_t {
    // Flag bits.
    static constexpr uint32_t thickSegment = 1; // the arc segment ending at this mark
    static constexpr uint32_t longTick = 2;
    static constexpr uint32_t labelled = 4;

    double value = 0.0;
    double position = 0.0;
    QColor segmentColor; // of the arc from this mark to the next
    QColor tickColor;    // of the tick and the label
    uint32_t flags = 0;
};

class widgetAnalogGauge : public QWidget {
    Q_OBJECT
public:
    enum layout_t : int { layoutTall = 1, layoutWide = 2, layoutDial = 3 };

    explicit widgetAnalogGauge(QWidget* parent = nullptr);
    ~widgetAnalogGauge() override;

    void setRanges(std::vector<gaugeRange_t> marks);
    void setCaption(const QString& text);
    void setValue(double newValue);
    void setActive(bool on);
    void setShowValue(int show);
    void setPrecision(int decimals);

    // The position along the arc of a value (clamped into the scale); the
    // first mark's position without an increasing pair around it.
    static double positionOf(const std::vector<gaugeRange_t>& marks, double value);
    // The value text the overlay draws.
    QString valueText() const;
    // The circle through three points; (0, 0) when they are on one line.
    static std::pair<double, double> circleCenter(std::pair<double, double> p1, std::pair<double, double> p2,
                                                  std::pair<double, double> p3);

    // ---- state, for owners and tests
    double currentValue() const { return value; }
    double lastShownValue() const { return shownValue; }
    // The needle's position along the arc at the last overlay; -1 before one.
    double lastNeedlePosition() const { return needlePosition_; }
    int layoutKind() const { return layoutKind_; }
    bool isActive() const { return active; }
    const QPixmap& backgroundImage() const { return background; }
    // The points of the arc as the last render found them.
    std::pair<double, double> arcLeftEnd() const { return leftEnd; }
    std::pair<double, double> arcRightEnd() const { return rightEnd; }
    double captionPanelHeight() const { return panelHeight; }
    // Where the label of mark i was anchored (bottom centre), at the last render.
    const std::vector<std::pair<double, double>>& labelAnchors() const { return labelAnchors_; }

    int layoutOverride = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderBackground();
    void drawFrame(QPainter& painter);
    void drawOverlay(QPainter& painter);
    std::pair<double, double> pointAt(double angle, double radius) const;

    double shownValue = 0.0;
    double value = 0.0;
    int cachedWidth = 0;
    int cachedHeight = 0;
    std::vector<gaugeRange_t> ranges;
    double centerX = 0.0;
    double centerY = 0.0;
    std::pair<double, double> leftEnd{0.0, 0.0};
    std::pair<double, double> rightEnd{0.0, 0.0};
    std::pair<double, double> topPoint{0.0, 0.0};
    double startAngle = 0.0;
    double endAngle = 0.0;
    double tickRadius = 0.0;
    double panelHeight = 0.0;
    QPixmap background;
    bool showValue = true;
    bool backgroundDirty = true;
    int layoutKind_ = 0;
    int border = 3;
    int topInset = 16;
    int precision = -1;
    int sideInset = 16;
    double tickPenWidth = 1.5;
    double thickArcWidth = 3.0;
    double shortTick = 4.0;
    double longTick = 8.0;
    QString caption;
    bool active = true;

    int endsY_ = 0; // the arc ends' height
    double needlePosition_ = -1.0;
    std::vector<std::pair<double, double>> labelAnchors_;
};
