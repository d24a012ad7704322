#pragma once
// The status tile of a telemetry view. Its samples are a window of the
// signal, not a history of readings: the graph reads out nothing under the
// pointer.
#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"

class compStatTelemetryViewer : public compStatSimpleBase {
    Q_OBJECT
public:
    static constexpr const char* picture = ":/images/telemetry.png";

    compStatTelemetryViewer(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component);
};
