#include "gui/mainWindow/tunerPanelClockMaker.h"

#include "gui/mainWindow/timePanel.h"

#include <utility>

QWidget* tunerPanelClockMaker::makeClockPanel(QWidget* parent, sessionSource_t source) const {
    auto* clock = new timePanel(parent);
    clock->setSessionSource(std::move(source));
    return clock;
}
