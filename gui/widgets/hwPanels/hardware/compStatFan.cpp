#include "gui/widgets/hwPanels/hardware/compStatFan.h"

compStatFan::compStatFan(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component)
    : compStatSimpleBase(parent, std::move(component)) {
    setIcon(picture);
}
