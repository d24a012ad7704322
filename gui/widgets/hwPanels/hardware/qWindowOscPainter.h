#pragma once
// The tracking locator's data window drawn like an oscilloscope: two traces
// of 8-bit samples over a time axis in microseconds with the slant range
// under each time mark, the locator's range window as a shaded band and the
// locator's marker line. The operator reads time and range under the
// pointer, drags a stretch to the right to zoom in (to the left to zoom
// out), drags the band's edges to move the window or change its length on
// the locator, and clicks to step through the display modes that lay the
// hardware set's telemetry view over one of the traces.
//
// The view owns no hardware: every 50 ms tick it locks the session and its
// locator and copies the locator's frame when a newer one arrived. Traces,
// band, marks and overlay live in a widget-sized picture redrawn only when
// something it shows changed; the cursor and the marker are painted over it.
#include "hardware/hwComponents/hwStatusItem.h"
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QTimer;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}
namespace hardware {
class hwLocatorBase;
}

class QWindowOscPainter : public QWidget {
    Q_OBJECT
public:
    // 0 both traces; 1 to 6 lay the telemetry view's graph over a trace (see
    // the table in the source).
    using displayMode = int;
    static constexpr displayMode modeCount = 7;
    static constexpr int leftMargin = 2;
    static constexpr int rightMargin = 2;
    static constexpr int topMargin = 3;
    static constexpr int bottomMargin = 3;
    static constexpr int plotGap = 30;
    static constexpr int tickMs = 50;
    // A zoom lasts at least this many ticks before it may end by itself.
    static constexpr int zoomTicksBeforeRelease = 100;
    // A press and release nearer than this is a click.
    static constexpr int clickDistance = 5;
    // The band's edges can be grabbed this near.
    static constexpr int edgeGrabDistance = 4;
    static constexpr double noCursor = -9999.0;

    // name makes the option key "gui.osc." + name + ".mode" unique.
    QWindowOscPainter(kvApp::kvApplication* app, const std::string& name, QWidget* parent = nullptr);
    ~QWindowOscPainter() override;

    void setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session);
    // True: a tick that brought a change repaints at once.
    void setAutoRepaint(bool on) { autoRepaint_ = on; }

    // Axis mapping of the last drawn picture.
    int valueToPixel(double us) const;
    double pixelToValue(int x) const;

    // What the view holds, for its owner's checks.
    displayMode mode() const { return mode_; }
    bool overlayEnabled() const { return overlayEnabled_; }
    size_t overlaySampleCount() const { return overlaySamples_.size(); }
    bool dataPresent() const { return dataPresent_; }
    const lcp::dataWindowHeader_t& header() const { return header_; }
    bool zoomed() const { return zoomed_; }
    double axisMinimum() const { return axisMinimum_; }
    double axisMaximum() const { return axisMaximum_; }
    // us; noCursor without one.
    double cursorValue() const { return cursorValue_; }
    // 0 none, 1 over the band's begin edge, 2 over its end edge.
    int hoverMode() const { return hoverMode_; }
    // The two plots of the last picture with a time axis.
    QRect topPlot() const { return topPlot_; }
    QRect bottomPlot() const { return bottomPlot_; }
    int windowBeginX() const { return windowBeginX_; }
    int windowEndX() const { return windowEndX_; }
    // The two label texts the view draws for a time: at a time mark (general
    // notation) and at the cursor (whole microseconds).
    QString markText(double us) const;
    QString cursorText(double us) const;

public slots:
    void timerEventS2();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void changeMode(int step);
    void fetchOverlay(const hardware::hwLocatorBase& locator);
    void relayout();
    void redrawPicture();
    void drawTimeMarks(QPainter& painter, int middle);
    void drawPlot(QPainter& painter, const QRect& plot, bool top);
    void drawTrace(QPainter& painter, const QRect& plot, const std::vector<uint8_t>& samples, uint8_t minimum,
                   uint8_t maximum, size_t colorIndex, int alpha);
    void drawOverlay(QPainter& painter, const QRect& plot, int alpha);
    void drawCursor(QPainter& painter);
    void pointerMoved(const QMouseEvent* event);
    void updateCursorValue();
    bool interactive() const { return dataPresent_ && onlineLook_; }

    std::string name_;
    kvApp::kvApplication* app_ = nullptr;
    QString noDataText_;
    int designRevision_ = -1;
    bool onlineLook_ = true;
    bool dataPresent_ = false;
    std::vector<uint8_t> topSamples_;
    std::vector<uint8_t> bottomSamples_;
    uint8_t topMinimum_ = 0;
    uint8_t topMaximum_ = 0;
    uint8_t bottomMinimum_ = 0;
    uint8_t bottomMaximum_ = 0;
    int32_t frameCounter_ = 0;
    lcp::dataWindowHeader_t header_;
    QPixmap picture_;
    QSize pictureSize_; // in widget pixels
    double axisMaximum_ = 0.0;
    double axisMinimum_ = 0.0;
    bool zoomed_ = false;
    bool markerOutOfView_ = false;
    double xScale_ = 1.0;
    int plotLeft_ = -1;
    int pointerX_ = -100;
    int pointerY_ = -100;
    int windowBeginX_ = 0;
    int windowEndX_ = 0;
    double cursorValue_ = noCursor;
    int hoverMode_ = 0;
    bool rangeDrag_ = false;
    bool edgeDrag_ = false;
    int dragStartX_ = 0;
    double dragStartValue_ = 0.0;
    bool pictureStale_ = true;
    QRect topPlot_;
    QRect bottomPlot_;
    QRect windowBand_;
    QTimer* timer_ = nullptr;
    bool autoRepaint_ = false;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    hwStatusItem overlayLine_;
    std::vector<hwStatusPoint> overlaySamples_;
    bool overlayEnabled_ = false;
    int zoomTicks_ = 0;
    displayMode mode_ = 0;
};
