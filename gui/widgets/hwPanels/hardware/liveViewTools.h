#pragma once
// What the live hardware views (spectrum, oscilloscope) share: their tick
// timer, their widget-sized picture, the look of an offline device (the
// whole view blurred, so that the last picture stays readable as stale) and
// the application options where they keep their settings.
#include <QObject>
#include <QTimer>

#include <memory>

class QPixmap;
class QSize;
class QWidget;

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptionsHolder;
}

namespace hwPanels {

inline constexpr double offlineBlurRadius = 4.0;

// A timer owned by the view that calls its tick every period; the view
// follows the pointer without a pressed button.
template <class View> QTimer* startTicking(View* view, void (View::*tick)(), int periodMs) {
    auto* timer = new QTimer(view);
    timer->setInterval(periodMs);
    QObject::connect(timer, &QTimer::timeout, view, tick);
    timer->start();
    view->setMouseTracking(true);
    return timer;
}

// A new picture of the widget's size (at its pixel ratio) when the held one
// has another size; true when it was replaced.
bool fitPicture(const QWidget& widget, QPixmap& picture, QSize& pictureSize);

// Blurs the widget while offline and removes the blur once online again;
// applied holds the state last applied and the widget is touched only when
// it changes. True when it changed.
bool applyOnlineLook(QWidget& widget, bool online, bool& applied);

// The application's options; empty without an application.
std::shared_ptr<kvOptions::kvOptionsHolder> viewOptions(kvApp::kvApplication* app);

} // namespace hwPanels
