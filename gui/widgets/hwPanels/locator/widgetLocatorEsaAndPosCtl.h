#pragma once
// Where the tracking locator's antenna points, and pointing it with the mouse.
// A square view centred on the antenna's current direction shows the ESA
// zone and point, the geodetic needle, the release point and the grids; two
// scale strips (azimuth along the bottom, elevation along the right) show the
// current and target position over the locator's whole hardware range.
// Clicking a strip commands that axis; clicking inside the circle commands
// both axes to the point under the pointer.
//
// The locator is polled every 50 ms; the expensive picture lives in a cached
// pixmap redrawn only when something it shows changed, while pointer movement
// only repaints the overlay (hover box, cross-hair).
#include "options/fastOptionsBase.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace meteoSession {
class MeteoSessionController;
}
namespace hardware {
class hwLocatorBase;
}

class QPainter;

class widgetLocatorEsaAndPosCtl : public QWidget, private kvOptions::fastOptionsBase {
    Q_OBJECT
public:
    static constexpr int axisAzimuth = 1;
    static constexpr int axisElevation = 2;
    static constexpr int refreshPeriodMs = 50;
    // Release point coordinates read from a set that lacks them.
    static constexpr double missingReleasePoint = -1000.0;

    // One axis target, hardware degrees.
    struct positionCommand_t {
        int axis = 0;
        double value = 0.0;
    };

    // A scale strip. The drawing lays it out and installs the function that
    // turns a point of the strip into the command it stands for.
    struct scaleZone_t {
        bool active = false;
        QRect rect;
        bool hovered = false;
        std::function<positionCommand_t(const QPoint&)> pointFunction;
    };
    enum scaleZoneIndex_t { zoneLeft = 0, zoneRight = 1, zoneTop = 2, zoneBottom = 3, zoneCount = 4 };

    explicit widgetLocatorEsaAndPosCtl(QWidget* parent = nullptr);
    ~widgetLocatorEsaAndPosCtl() override;

    void setMeteoSession(const std::weak_ptr<meteoSession::MeteoSessionController>& session);
    // May be empty: the session's own locator is used then.
    void setLocator(std::shared_ptr<hardware::hwLocatorBase> locator);
    // The refresh repaints at once when the picture changed.
    void setAutoRepaint(bool on) { autoRepaint_ = on; }
    // Resizes itself to a square as high as it is given.
    void setKeepSquare(bool on) { keepSquare_ = on; }
    // Decimals of the geodetic labels of the scale strips.
    void setLabelPrecision(int decimals);
    void setDecimals(int decimals) { setLabelPrecision(decimals); }

    // The locator given, else the session's; empty when neither exists.
    std::shared_ptr<hardware::hwLocatorBase> currentLocator() const;
    void sendCommand(const positionCommand_t& command);

    int heightForWidth(int width) const override { return width; }
    bool hasHeightForWidth() const override { return false; }

    // ---- State as the drawing and the mouse see it ----------------------------
    const scaleZone_t& scaleZone(int index) const { return zones_[static_cast<size_t>(index)]; }
    QRect plotRect() const { return plotRect_; }
    QPoint centre() const { return {cx_, cy_}; }
    int radius() const { return radius_; }
    double displayedHalfRangeH() const { return halfRangeH_; }
    double displayedHalfRangeV() const { return halfRangeV_; }
    double pointerAzimuth() const { return pointerAzimuth_; }
    double pointerElevation() const { return pointerElevation_; }
    bool isDataValid() const { return dataValid_; }
    bool isOnlineShown() const { return online_; }
    const QString& hoverText(int axis) const {
        return axis == axisAzimuth ? azimuthHoverText_ : elevationHoverText_;
    }
    const QString& nearText() const { return nearText_; }
    const QString& farText() const { return farText_; }
    const QString& calibratingText() const { return calibratingText_; }
    // Where the last picture wrote the grid values, azimuth first.
    const std::vector<QRect>& gridLabelRects() const { return gridLabels_; }

public slots:
    void timerEventS2();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void optionsChanged() override;
    void buildHoverTexts();
    void smoothZoomStep();
    void drawPicture();
    void layOut();
    void drawAzimuthStrip(QPainter& painter, const hardware::hwLocatorBase& locator);
    void drawElevationStrip(QPainter& painter, const hardware::hwLocatorBase& locator);
    void drawEsaZone(QPainter& painter, bool calibrating);
    void drawNeedle(QPainter& painter, const hardware::hwLocatorBase& locator);
    void drawAzimuthGrid(QPainter& painter, const hardware::hwLocatorBase& locator);
    void drawElevationGrid(QPainter& painter, const hardware::hwLocatorBase& locator);
    void drawOverlay(QPainter& painter);
    void drawStripHover(QPainter& painter, size_t index, const hardware::hwLocatorBase* locator);
    void drawCrossHair(QPainter& painter, const hardware::hwLocatorBase* locator);
    int stripLabelPixelSize(int extra) const;

    QTimer timer_;
    QString azimuthHoverText_;
    QString elevationHoverText_;
    int designRevision_ = -1;
    bool online_ = true;
    bool dataValid_ = false;
    QPixmap picture_;
    bool dirty_ = true;

    int marginLeft_ = 2;
    int marginRight_ = 2;
    int marginTop_ = 3;
    int marginBottom_ = 3;
    int verticalStripWidth_ = 20;
    int horizontalStripHeight_ = 20;
    QRect plotRect_;
    std::array<scaleZone_t, zoneCount> zones_;
    std::vector<QRect> gridLabels_;
    int markerSize_ = 4;
    double viewFactor_ = 1.6;

    double azimuthMax_ = 1.0;
    double azimuthMin_ = -1.0;
    double elevationMax_ = 1.0;
    double elevationMin_ = -1.0;
    double esaX_ = 0.0;
    double esaY_ = 0.0;
    double esaMax_ = 1.0;
    double azimuth_ = 0.0;
    double elevation_ = 0.0;
    double geoAzimuth_ = 0.0;
    double geoElevation_ = 0.0;
    double targetAzimuth_ = 0.0;
    double targetElevation_ = 0.0;
    double pointerAzimuth_ = -1000.0;
    double pointerElevation_ = -1000.0;
    double halfRangeH_ = -1.0;
    double halfRangeV_ = -1.0;
    int azimuthGridDecimals_ = 1;
    int elevationGridDecimals_ = 1;
    QPoint pointer_{-100, -100};
    int cx_ = 0;
    int cy_ = 0;
    int radius_ = 0;

    bool autoRepaint_ = false;
    bool keepSquare_ = false;
    int labelPrecision_ = 4;
    bool calibrating_ = false;
    QString nearText_;
    QString farText_;
    QString calibratingText_;
    double releaseAzimuth_ = 42.0;
    double releaseElevation_ = 0.0;

    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<hardware::hwLocatorBase> locator_;
};
