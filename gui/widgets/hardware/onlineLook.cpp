#include "gui/widgets/hardware/onlineLook.h"

#include <QGraphicsBlurEffect>
#include <QWidget>

namespace hwPanels {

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

} // namespace hwPanels
