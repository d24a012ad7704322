#pragma once
// The locator ESA and position control over a locator the test steers: a
// locator whose angles, ESA values, online and calibration state are set by
// the test and which records the targets it is sent, the control shown at a
// given size, pointer moves and clicks as the operator makes them, and the
// pixel checks of the drawing.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace esaTest {

using command_t = std::pair<int, double>;

// Geodetic azimuth = hardware azimuth + offset (mod 360); geodetic elevation
// = 90 - hardware elevation, as a locator whose elevation zero looks up.
class esaLocator : public hardware::hwLocatorBase {
public:
    explicit esaLocator(std::weak_ptr<hardware::zmBaseStationHardware> set = {})
        : hwLocatorBase("esa", std::move(set)) {}

    bool isOnline() const override { return online; }
    vDouble getEsaX() const override { return esaX; }
    vDouble getEsaY() const override { return esaY; }
    vDouble getEsaMax() const override { return esaMax; }
    vDouble getAzimuth() const override { return azimuth; }
    vDouble getElevation() const override { return elevation; }
    vDouble getTargetAzimuth() const override { return targetAzimuth; }
    vDouble getTargetElevation() const override { return targetElevation; }
    bool setTargetAzimuth(double value) override {
        commands.emplace_back(widgetLocatorEsaAndPosCtl::axisAzimuth, value);
        return true;
    }
    bool setTargetElevation(double value) override {
        commands.emplace_back(widgetLocatorEsaAndPosCtl::axisElevation, value);
        return true;
    }
    vDouble deviceToGeoAzimuth(double value, double) const override {
        if (!converts)
            return {};
        return {std::fmod(value + azimuthOffset + 720.0, 360.0)};
    }
    vDouble deviceToGeoElevation(double value) const override {
        if (!converts)
            return {};
        return {90.0 - value};
    }
    bool executeCommand(unsigned command) override {
        return command == hardware::cmdCalibrationRunning && calibrating;
    }

    bool online = true;
    bool calibrating = false;
    bool converts = true;
    double azimuthOffset = 0.0;
    vDouble esaX{0.0};
    vDouble esaY{0.0};
    vDouble esaMax{10.0};
    vDouble azimuth{0.0};
    vDouble elevation{0.0};
    vDouble targetAzimuth{0.0};
    vDouble targetElevation{0.0};
    std::vector<command_t> commands;
};

inline void sendMouse(QWidget& widget, QEvent::Type type, const QPoint& pos) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The pointer comes to pos (the control repaints itself) and clicks there.
inline void clickAt(widgetLocatorEsaAndPosCtl& control, const QPoint& pos) {
    sendMouse(control, QEvent::MouseMove, pos);
    control.grab();
    sendMouse(control, QEvent::MouseButtonPress, pos);
    sendMouse(control, QEvent::MouseButtonRelease, pos);
}

inline int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Some pixel of the area lies within tolerance of the colour.
inline bool hasColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (colourDistance(image.pixelColor(x, y), colour) <= tolerance)
                return true;
    return false;
}

// Pixels of the area that differ from the other image.
inline int differing(const QImage& a, const QImage& b, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// Pixels of the area that differ from the colour.
inline int inked(const QImage& image, const QRect& area, const QColor& background) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() != background.rgb())
                ++count;
    return count;
}

inline QColor paletteColour(size_t index) {
    return DesignConfig::instance().color(index);
}

// The control shown at 300 x 300 (centre (139, 139), radius 136) over the
// test's locator, refreshed once: an ESA maximum of 10 shows 16 degrees
// from the centre to the rim.
class esaControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        locator = std::make_shared<esaLocator>();
        control = std::make_unique<widgetLocatorEsaAndPosCtl>();
        control->resize(300, 300);
    }
    void TearDown() override { control.reset(); }

    void showWith(std::shared_ptr<hardware::hwLocatorBase> shown) {
        control->setLocator(std::move(shown));
        control->setAutoRepaint(true);
        control->show();
        control->timerEventS2();
    }
    void show() { showWith(locator); }
    QImage image() { return control->grab().toImage(); }
    QColor background() const { return control->palette().color(control->backgroundRole()); }

    std::shared_ptr<esaLocator> locator;
    std::unique_ptr<widgetLocatorEsaAndPosCtl> control;
};

} // namespace esaTest
