#pragma once
// The frequency dial of the tuner panel: a row of digit images with an up
// arrow above and a down arrow below every digit. An arrow click steps the
// frequency by one unit of its digit (holding repeats), a connected roller
// tunes continuously. Every change goes to the session's tuner channel, and
// the dial reads the channel back every 100 ms, so it shows what the hardware
// reports; a channel without a valid frequency greys the dial, which then
// shows zeros and ignores presses.
//
// The panel that creates the dial chooses the digit count, the decimal point
// and the power of ten of the last digit (kHz with one decimal for the
// base-station tuner, MHz with one decimal for the locator's receiver).
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace meteoSession {
class MeteoSessionController;
}

class widgetFrequencyController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* digitsImagePath = ":/images/numericGreen.png";
    static constexpr const char* arrowImagePath = ":/images/flatArrow.png";
    static constexpr const char* pointImagePath = ":/images/pointGreen.png";
    static constexpr int updateMs = 100;
    static constexpr int firstRepeatMs = 600;
    static constexpr int repeatMs = 50;

    // One arrow's clickable rectangle: +1 up, -1 down (0 in the hovered copy:
    // over no arrow), and the place value (power of ten) of its digit.
    struct arrowZone_t {
        QRect rect;
        int direction = 0;
        uint64_t placeValue = 0;
    };

    explicit widgetFrequencyController(QWidget* parent = nullptr);
    ~widgetFrequencyController() override;

    void setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session);
    void setDigitCount(int count);
    void setFractionDigits(int count);
    void setUnitExponent(int exponent);
    // Hz per degree of roll; without the fixed flag the step grows with the
    // distance from the roller's centre instead.
    void setRollerStep(double step, bool fixed);
    void setDigitsImage(const QString& path);
    void setArrowImage(const QString& path);
    void setPointImage(const QString& path);

    // ---- state, for the panel and tests
    double frequency() const { return frequency_; }
    bool isGray() const { return gray_; }
    int digitCount() const { return digitCount_; }
    int fractionDigits() const { return fractionDigits_; }
    int unitExponent() const { return unitExponent_; }
    double rollerStep() const { return rollerStep_; }
    bool rollerStepFixed() const { return fixedStep_; }
    // As the last paint laid them out.
    const std::vector<arrowZone_t>& arrowZones() const { return zones_; }
    const arrowZone_t& hoveredZone() const { return hovered_; }
    const QTimer& repeatTimer() const { return repeatTimer_; }

public slots:
    void setGray(bool gray);
    void changeFreqByRoller(float angle, float radius);
    void mouseTimerEvent();
    void updateTimerEvent();

signals:
    void onChangeFreq(double freq);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct image_t {
        QPixmap normal;
        QPixmap grey;
    };
    void loadImage(image_t& image, const QString& path);
    void relayout();
    void stepFrequency();
    // With send, clamped to the channel's range and handed to it.
    void applyFrequency(double hz, bool send);

    image_t digits_;
    image_t arrow_;
    image_t point_;
    bool ready_ = false;
    int digitCount_ = 7;
    int fractionDigits_ = 1;
    int unitExponent_ = 2;
    int spacing_ = 2;
    int digitHeight_ = 0;
    int cellWidth_ = 0;
    int arrowHeight_ = 0;
    double frequency_ = 403123456.0;
    std::vector<arrowZone_t> zones_;
    arrowZone_t hovered_;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    bool gray_ = false;
    double rollerStep_ = 0.0;
    bool fixedStep_ = false;
    QTimer repeatTimer_;
    QTimer updateTimer_;
};
