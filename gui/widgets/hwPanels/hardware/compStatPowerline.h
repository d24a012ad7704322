#pragma once
// The status tile of a supply line.
#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"

class compStatPowerline : public compStatSimpleBase {
    Q_OBJECT
public:
    static constexpr const char* picture = ":/images/bat.png";

    compStatPowerline(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component);
};
