#pragma once
// The status tile of a serial port.
#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"

class compStatComPort : public compStatSimpleBase {
    Q_OBJECT
public:
    static constexpr const char* picture = ":/images/comport.png";

    compStatComPort(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component);
};
