#pragma once
// For the hardware status page and its parts: a component whose status
// values the test scripts (and which records how many samples it was asked
// for), the pointer moved over a widget at a fractional position, and a
// widget's picture as it paints now.
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/hwComponents/hwStatusItem.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kvTest {

class scriptedComponent : public hardware::hwComponentBase {
public:
    struct line_t {
        hwStatusItem item;
        std::vector<hwStatusPoint> points; // newest first
        bool answers = true;
    };

    scriptedComponent(std::weak_ptr<hardware::zmBaseStationHardware> set, std::string name, std::string type)
        : hardware::hwComponentBase(std::move(set), std::move(name), std::move(type)) {}

    std::string getClassName() const override { return getTypeName(); }
    int getStatusValuesCount() const override { return int(lines.size()); }
    bool getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                        int index) override {
        asked.push_back(maxPoints);
        if (index < 0 || size_t(index) >= lines.size() || !lines[size_t(index)].answers)
            return false;
        const line_t& line = lines[size_t(index)];
        item = line.item;
        points.assign(line.points.begin(), line.points.begin() + long(std::min(maxPoints, line.points.size())));
        return true;
    }

    std::vector<line_t> lines;
    std::vector<size_t> asked;
};

// n points, newest first: value from + step * k and time 1000 + k for point k.
inline std::vector<hwStatusPoint> ramp(size_t n, double from, double step) {
    std::vector<hwStatusPoint> points(n);
    for (size_t k = 0; k < n; ++k)
        points[k] = {from + step * double(k), 1000 + k};
    return points;
}

inline hwStatusItem captioned(const char* caption, double minimum = 0.0, double maximum = 1.0) {
    hwStatusItem item;
    item.caption = dt::trString(caption);
    item.minimum = minimum;
    item.maximum = maximum;
    return item;
}

inline void movePointer(QWidget& widget, QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

inline QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace kvTest
