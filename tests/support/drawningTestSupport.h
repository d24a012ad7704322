#pragma once
// What the graph and special-point drawing tests share: tables of given
// values, sources bound to them, real mouse events and pixel looks.
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "support/syntheticProfile.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvTest {

struct xy_t {
    double x; // temperature ("tmprf")
    double y; // height ("hphef")
};

// A record with the temperature and height; the other values a drawing reads follow from them.
inline kvBaseTypes::zmTelemetryRecordStruct xyRecord(const xy_t& p, double time) {
    return profileRecord({p.y, p.x, std::fabs(p.x), std::fabs(p.x), p.x, 1000.0 - p.y / 10}, time);
}

// Appends one record with the given temperature and height.
inline void appendXyRecord(meteoSession::telemetryDataClass& table, const xy_t& p) {
    const auto lock = table.lockWrite();
    table.appendRecord(xyRecord(p, static_cast<double>(table.recordCount())), &lock);
}

// A telemetry table (with its special-point lists) of records with the given
// temperature and height; the other values a drawing reads follow from them.
inline std::shared_ptr<meteoSession::telemetryDataClass> makeXyTable(const std::vector<xy_t>& points) {
    auto table = std::make_shared<meteoSession::telemetryDataClass>(true, true);
    const auto lock = table->lockWrite();
    for (const xy_t& p : points)
        table->appendRecord(xyRecord(p, static_cast<double>(table->recordCount())), &lock);
    return table;
}

// (record, kind) of special points, in list order.
using points_t = std::vector<std::pair<size_t, int>>;

// A session without application: its own telemetry table, no workers.
inline std::shared_ptr<meteoSession::MeteoSessionController> makeSession() {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    session->init(session);
    return session;
}

// Temperature against height of the table.
inline drawSource_t tableSource(const std::shared_ptr<meteoSession::telemetryDataClass>& table,
                                uint64_t colorIndex = 0, const char* xCode = "tmprf") {
    drawSource_t source;
    source.setSrcFromTelemetry(table);
    EXPECT_TRUE(source.setColumnsFromTelemetry(*table, xCode, "hphef"));
    source.setColorIndex(colorIndex);
    source.setLineWidth(2.2);
    return source;
}

// The special-point list of that name (null when the table has none).
inline meteoSession::idxSpecPoints* specList(const meteoSession::telemetryDataClass& table, const std::string& name) {
    return dynamic_cast<meteoSession::idxSpecPoints*>(table.findExtendedData(name));
}

// Sets points (record, kind) under the table's write lock.
inline void setPoints(meteoSession::telemetryDataClass& table, const std::string& name,
                      const std::vector<std::pair<size_t, int>>& points) {
    const auto lock = table.lockWrite();
    auto* list = specList(table, name);
    ASSERT_NE(list, nullptr);
    for (const auto& [record, kind] : points) {
        ASSERT_NE(list->setPoint(record, kind), nullptr);
        for (size_t p = 0; p < list->size(); ++p)
            if (list->indexAt(p) == record)
                list->setPointType(p, kind);
    }
}

// (record, kind) of every point of the list, in list order.
inline points_t pointsOf(const meteoSession::telemetryDataClass& table,
                                                     const std::string& name) {
    const auto lock = table.lockRead();
    points_t out;
    if (const auto* list = specList(table, name))
        for (size_t p = 0; p < list->size(); ++p)
            out.emplace_back(list->indexAt(p), list->typeAt(p));
    return out;
}

// A widget shown at a fixed size, its first update done.
inline void showAt(QWidget& widget, int w, int h) {
    widget.resize(w, h);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 10000));
}

// A mouse event sent straight to the widget, as the toolkit delivers it.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::NoButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Qt::MouseButtons buttons = button;
    if (type == QEvent::MouseButtonRelease)
        buttons = Qt::NoButton;
    QMouseEvent event(type, pos, pos, widget.mapToGlobal(pos.toPoint()), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

inline void sendLeave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

inline bool nearColour(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the image within tolerance of the colour.
inline int pixelsOf(const QImage& image, const QColor& colour, int tolerance = 12) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (nearColour(image.pixelColor(x, y), colour, tolerance))
                ++count;
    return count;
}

} // namespace kvTest
