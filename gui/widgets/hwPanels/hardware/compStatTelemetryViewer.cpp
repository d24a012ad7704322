#include "gui/widgets/hwPanels/hardware/compStatTelemetryViewer.h"

#include "gui/widgets/hwPanels/hardware/graphicLine.h"

compStatTelemetryViewer::compStatTelemetryViewer(QWidget* parent,
                                                 std::weak_ptr<hardware::hwComponentBase> component)
    : compStatSimpleBase(parent, std::move(component)) {
    setIcon(picture);
    graph()->disableHover();
}
