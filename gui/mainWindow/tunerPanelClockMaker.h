#pragma once
// The main window's clock panel for the tuner panel.
#include "gui/widgets/hwPanels/hardware/clockPanelMaker.h"

class tunerPanelClockMaker : public clockPanelMaker {
public:
    QWidget* makeClockPanel(QWidget* parent, sessionSource_t source) const override;
};
