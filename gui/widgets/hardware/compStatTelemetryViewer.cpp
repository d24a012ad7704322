#include "gui/widgets/hardware/compStatTelemetryViewer.h"

#include "gui/widgets/hardware/graphicLine.h"

compStatTelemetryViewer::compStatTelemetryViewer(QWidget* parent,
                                                 std::weak_ptr<hardware::hwComponentBase> component)
    : compStatSimpleBase(parent, std::move(component)) {
    setIcon(picture);
    graph()->disableHover();
}
