#pragma once
// The status tile of a cooling fan.
#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"

class compStatFan : public compStatSimpleBase {
    Q_OBJECT
public:
    static constexpr const char* picture = ":/images/fan.png";

    compStatFan(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component);
};
