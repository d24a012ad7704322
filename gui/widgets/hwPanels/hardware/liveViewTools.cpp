#include "gui/widgets/hwPanels/hardware/liveViewTools.h"

#include "appCore/kvApplication.h"

#include <QGraphicsBlurEffect>
#include <QPixmap>
#include <QWidget>

namespace hwPanels {

bool fitPicture(const QWidget& widget, QPixmap& picture, QSize& pictureSize) {
    if (pictureSize == widget.size() && !picture.isNull())
        return false;
    pictureSize = widget.size();
    const qreal ratio = widget.devicePixelRatioF();
    picture = QPixmap(pictureSize * ratio);
    picture.setDevicePixelRatio(ratio);
    return true;
}

bool applyOnlineLook(QWidget& widget, bool online, bool& applied) {
    if (online == applied)
        return false;
    applied = online;
    if (online) {
        widget.setGraphicsEffect(nullptr); // deletes the blur
    } else {
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(offlineBlurRadius);
        widget.setGraphicsEffect(blur);
    }
    return true;
}

std::shared_ptr<kvOptions::kvOptionsHolder> viewOptions(kvApp::kvApplication* app) {
    return app != nullptr ? app->getOptions() : nullptr;
}

} // namespace hwPanels
