#include "gui/widgets/hwPanels/hardware/compStatPowerline.h"

compStatPowerline::compStatPowerline(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component)
    : compStatSimpleBase(parent, std::move(component)) {
    setIcon(picture);
}
