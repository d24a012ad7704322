#pragma once
// A small framed panel with the local time of day and the flight time of a
// session. It polls on its own 250 ms timer and fits its font to its width:
// shrinking one pixel per 5 ms step until the texts fit, growing up to 22 px
// while more than 30 px are to spare, and not growing again after a shrink
// until the panel gets wider.
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace meteoSession {
class MeteoSessionController;
}

class timePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* trContext = "timePanel";
    using sessionSource_t = std::function<std::shared_ptr<meteoSession::MeteoSessionController>()>;
    using clock_t = std::function<double()>;

    static constexpr int tickMs = 250;
    static constexpr int fittingMs = 5;
    static constexpr int initialFontPx = 14;
    static constexpr int largestFontPx = 22;
    static constexpr int smallestFontPx = 1;
    // The station clock may run ahead of the sonde's time by less than this
    // and still be shown (seconds).
    static constexpr double stationLeadLimit = 120.0;

    explicit timePanel(QWidget* parent);
    ~timePanel() override;

    void setSessionSource(sessionSource_t source);
    // The UTC clock in seconds since 1970 (the system clock unless replaced).
    void setClock(clock_t clock);

    // The flight time shown: the station's elapsed time while it runs less
    // than the limit ahead of the sonde's own, else the sonde's.
    static double shownFlightSeconds(double sondeSeconds, double stationSeconds);

    int fontPixels() const { return fontPx_; }
    QString clockText() const;
    QString flightText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void tick();

private:
    void fitFont();
    void applyFont();
    QString flightTime(meteoSession::MeteoSessionController& session) const;

    int fontPx_ = initialFontPx;
    sessionSource_t sessionSource_;
    clock_t clock_;
    QTimer timer_;
    QLabel* clockLabel_ = nullptr;
    QLabel* flightLabel_ = nullptr;
    QLabel* timeCaption_ = nullptr;
    QLabel* flyCaption_ = nullptr;
    int lastWidth_ = 0;
    bool mayGrow_ = true;
};
