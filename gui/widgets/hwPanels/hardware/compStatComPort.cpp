#include "gui/widgets/hwPanels/hardware/compStatComPort.h"

compStatComPort::compStatComPort(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component)
    : compStatSimpleBase(parent, std::move(component)) {
    setIcon(picture);
}
