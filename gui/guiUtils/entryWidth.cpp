#include "gui/guiUtils/entryWidth.h"

void fitToEntries(QComboBox& box) {
    box.ensurePolished();
    // Its own least width counts only a few characters, whatever its entries.
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box.setMinimumWidth(box.sizeHint().width());
}
